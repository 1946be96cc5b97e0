#include "jobs/job_log.h"

#include "jobs/data_folder.h"

#include "vocabulary/vocabulary.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("JobLog", text);
}

QString chosen;
// The log open now, and the file whose trouble has been said.
std::unique_ptr<QFile> open_log;
QString trouble_said_for;
// The job being logged, and its header line until its first line is written.
bool in_job = false;
QString header_program, header_command, header_device, header_cartridge;
bool header_due = false;

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "));
}

// Opens `path` for appending, never waiting in the open or in a write (a FIFO
// would wait for a reader, and then for it to read): only a regular file is
// taken. Null, with the reason, when it cannot be.
std::unique_ptr<QFile> open_for_appending(const QString &path, QString *why)
{
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *why = tr("it is not a regular file");
        return nullptr;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = tr("it is not a regular file");
        return nullptr;
    }
    // Each batch of lines is one write of its own (write_all), which the
    // append mode puts whole at the end, whoever else writes there.
    if (file->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return file;
    ::close(fd);
#else
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        *why = tr("it is not a regular file");
        return nullptr;
    }
    if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file;
#endif
    *why = file->errorString();
    return nullptr;
}

// Whether the open log is still the file of its name: the day's file the
// user removed is made again.
bool still_there(const QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return fstat(file.handle(), &st) == 0 && st.st_nlink > 0;
#else
    return QFileInfo::exists(file.fileName());
#endif
}

// Writes the bytes at the log's end; false, with the reason, when they do not all fit.
bool write_all(QFile &file, const QByteArray &bytes, QString *why)
{
#ifdef Q_OS_UNIX
    // The system's own write: its error says why (a full disk, say). A
    // short one is followed by another, which says why it was short.
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.handle(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            return false;
        }
        done += n;
    }
    return true;
#else
    if (file.write(bytes) == bytes.size())
        return true;
    *why = file.errorString();
    return false;
#endif
}

} // namespace

bool set_job_log(const QString &file, QString *why)
{
    std::unique_ptr<QFile> opened;
    if (!file.isEmpty() && !(opened = open_for_appending(file, why)))
        return false;
    chosen = file;
    open_log = std::move(opened);
    return true;
}

QString job_log_file()
{
    return chosen.isEmpty()
               ? data_folder() + QStringLiteral("/logs/") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log")
               : chosen;
}

void begin_logged_job(const QString &program, const QString &command, const QString &device,
                      const QString &cartridge)
{
    in_job = header_due = true;
    header_program = program;
    header_command = command;
    header_device = device;
    header_cartridge = cartridge;
}

void name_logged_cartridge(const QString &cartridge)
{
    header_cartridge = cartridge;
}

void end_logged_job()
{
    in_job = header_due = false;
}

QString log_line(const QString &text)
{
    if (!in_job)
        return QString();
    if (text == QLatin1String(console_rule)) {
        end_logged_job();
        return QString();
    }
    const QString path = job_log_file();
    QString why;
    // The day's file is made with its folder, and a new one begins at
    // midnight; a file named by the user is the one opened at the start.
    if (chosen.isEmpty() && (!open_log || open_log->fileName() != path || !still_there(*open_log))) {
        open_log.reset();
        if (QDir().mkpath(QFileInfo(path).absolutePath()))
            open_log = open_for_appending(path, &why);
        else
            why = tr("its folder cannot be made");
    }
    QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    QByteArray bytes;
    // One line of its own, its fields apart, and the job's own lines after it.
    if (header_due)
        bytes += (stamp() + tr("==== %1: %2 | device: %3 | cartridge: %4")
                                .arg(header_program, header_command,
                                     header_device.isEmpty() ? tr("not known yet") : header_device,
                                     header_cartridge.isEmpty() ? tr("not known yet") : header_cartridge))
                     .toUtf8() +
                 '\n';
    for (const QString &line : lines.split(QLatin1Char('\n')))
        bytes += (stamp() + line).toUtf8() + '\n';
    if (open_log && write_all(*open_log, bytes, &why)) {
        header_due = false;
        return QString();
    }
    if (trouble_said_for == path)
        return QString();
    trouble_said_for = path;
    return tr("The job log %1 cannot be written (%2): its lines are lost from here on; the job goes on.").arg(path, why);
}
