#include "jobs/job_log.h"

#include "jobs/data_folder.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

QString chosen;

bool append(const QString &path, const QByteArray &bytes, QString *why)
{
    // Opened for each line: a day's file begins at midnight, and two
    // programs' lines interleave whole (append mode), never overwrite.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(bytes) != bytes.size()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool set_job_log(const QString &file, QString *why)
{
    if (!file.isEmpty() && !append(file, QByteArray(), why))
        return false;
    chosen = file;
    return true;
}

QString job_log_file()
{
    return chosen.isEmpty()
               ? data_folder() + QStringLiteral("/logs/") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log")
               : chosen;
}

void log_line(const QString &text)
{
    // The day's file is made with its folder; a file named by the user is not.
    if (chosen.isEmpty())
        QDir().mkpath(data_folder() + QStringLiteral("/logs"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "));
    QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    QByteArray bytes;
    for (const QString &line : lines.split(QLatin1Char('\n')))
        bytes += (stamp + line).toUtf8() + '\n';
    append(job_log_file(), bytes, nullptr);
}
