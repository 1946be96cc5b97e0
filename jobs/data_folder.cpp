#include "jobs/data_folder.h"
#include "jobs/user_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DataFolder", text);
}

bool same_bytes(const QString &a, const QString &b)
{
    QFile one(a), other(b);
    if (one.size() != other.size() || !one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly))
        return false;
    while (!one.atEnd())
        if (one.read(1 << 20) != other.read(1 << 20))
            return false;
    return true;
}

// Moves `from` into `to`, a folder of the same name: whole when `to` is not
// there yet, else file by file. False when something stayed behind.
bool move_folder(const QString &from, const QString &to)
{
    if (!QFileInfo::exists(to))
        return QDir().mkpath(QFileInfo(to).absolutePath()) && QDir().rename(from, to);
    bool all = true;
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            all = move_folder(entry.filePath(), target) && all;
        } else if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            all = QFile::rename(entry.filePath(), target) && all;
        } else if (entry.isFile() && same_bytes(entry.filePath(), target)) {
            all = QFile::remove(entry.filePath()) && all;
        } else {
            const QString suffix = entry.suffix().isEmpty() ? QString() : QLatin1Char('.') + entry.suffix();
            all = QFile::rename(entry.filePath(), unused_name(to + QLatin1Char('/') + entry.completeBaseName(), suffix)) &&
                  all;
        }
    }
    return QDir().rmdir(from) && all;
}

} // namespace

QString data_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sfc-driver");
}

QString move_old_data()
{
    const QString old = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString now = data_folder();
    if (QDir(old) == QDir(now))
        return QString();
    QStringList moved;
    bool all = true;
    for (const char *sub : {"saves", "dat"}) {
        const QString from = old + QLatin1Char('/') + QLatin1String(sub);
        if (!QFileInfo(from).isDir())
            continue;
        all = move_folder(from, now + QLatin1Char('/') + QLatin1String(sub)) && all;
        moved << QLatin1String(sub) + QLatin1Char('/');
    }
    if (moved.isEmpty())
        return QString();
    // The old folders go too, once nothing is left in them.
    QDir().rmdir(old);
    QDir().rmdir(QFileInfo(old).absolutePath());
    const QString what = moved.join(QStringLiteral(" and "));
    return all ? tr("Moved %1 from %2 to %3, where the program now keeps its data.")
                     .arg(what, QDir::toNativeSeparators(old), QDir::toNativeSeparators(now))
               : tr("Moved %1 from %2 to %3, where the program now keeps its data; what could not be moved is "
                    "still in %2.")
                     .arg(what, QDir::toNativeSeparators(old), QDir::toNativeSeparators(now));
}
