/*
 * Checks the names and files a job is given before any data moves. Targets are judged by name,
 * through target_refusal and unused_name, which only look at the file system and create nothing.
 * Sources are judged by open_regular_file, which on Unix examines the opened descriptor itself.
 * Failures come back as text for the caller to show.
 */
#include "jobs/user_files.h"

#include "vocabulary/vocabulary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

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
    return QCoreApplication::translate("FamicomThread", text);
}

} // namespace

bool is_standard_output(const QString &name)
{
    return name == QLatin1String("-");
}

QString target_refusal(const QString &name, qint64 size)
{
    if (name.isEmpty())
        return tr("No file name was given: nothing was read.");
    // Tested before the file system is asked, since "-" here is no path and has no folder to
    // measure.
    if (is_standard_output(name))
        return {};
    // QFileInfo follows links: a link to a device node is a device node, and
    // the file would have been renamed over the node itself.
    const QFileInfo target(name);
    // A name that does not exist yet passes; only an existing non-file is refused.
    if (target.exists() && !target.isFile())
        return tr("%1 is not a regular file: nothing was read or written.").arg(shown_name(name));
    const QStorageInfo volume(target.absolutePath());
    // A volume that cannot be queried, or that reports negative free space, refuses nothing. The
    // space of a file about to be replaced is not counted as free.
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < size)
        return tr("%1 has %2 bytes free and the file needs %3: nothing was read.")
            .arg(shown_name(target.absolutePath()))
            .arg(volume.bytesAvailable())
            .arg(size);
    return {};
}

QString unused_name(const QString &stem, const QString &suffix)
{
    QString path = stem + suffix;
    // Numbering starts at 2, the plain name being the first: with "a.sav" and "a (2).sav" present,
    // the result is "a (3).sav".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" (%1)").arg(n) + suffix;
    return path;
}

bool same_file(const QString &a, const QString &b)
{
    const QFileInfo one(a), other(b);
    if (one.absoluteFilePath() == other.absoluteFilePath())
        return true;
    const QString canonical = one.canonicalFilePath();
    // The canonical path is empty for a missing file, so without the first test two different
    // missing files would count as one.
    if (!canonical.isEmpty() && canonical == other.canonicalFilePath())
        return true;
#ifdef Q_OS_UNIX
    struct stat x, y;
    // Device and inode also match hard links, whose paths differ even once links are followed.
    return stat(QFile::encodeName(a).constData(), &x) == 0 && stat(QFile::encodeName(b).constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#else
    return false;
#endif
}

bool open_regular_file(QFile &file, QString *why)
{
#ifdef Q_OS_UNIX
    // Opened without waiting, then looked at: a FIFO is refused before any read.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno has to be read before another call can change it.
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st;
    // A folder can be opened read-only too, so it is this test that turns it away. On success the
    // descriptor passes to the QFile, which closes it; on each failure it is closed here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = tr("%1 is not a regular file.").arg(file.fileName());
        return false;
    }
    // O_NONBLOCK changes nothing for a regular file's reads.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
#else
    // A missing file goes on to the open below, which supplies the reason.
    if (QFileInfo::exists(file.fileName()) && !QFileInfo(file.fileName()).isFile()) {
        *why = tr("%1 is not a regular file.").arg(file.fileName());
        return false;
    }
    if (file.open(QIODevice::ReadOnly))
        return true;
#endif
    *why = file.errorString();
    return false;
}
