#include "jobs/data_folder.h"
#include "jobs/user_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DataFolder", text);
}

// A location as Qt finds it, but under ~/.local/share where XDG_DATA_HOME is
// a relative path: the XDG base directory rules say to ignore such a value,
// which would otherwise name a folder under whatever the working folder is.
QString writable(QStandardPaths::StandardLocation kind)
{
    QString path = QStandardPaths::writableLocation(kind);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString set = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (!set.isEmpty() && QDir::isRelativePath(set) && path.startsWith(set))
        path = QDir::homePath() + QStringLiteral("/.local/share") + path.mid(set.size());
#endif
    return path;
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

// What a move did: how many entries it moved, and why the first that stayed behind did.
struct Moved {
    int moved = 0;
    QString left; // "" when nothing stayed behind

    void stays(const QString &why)
    {
        if (left.isEmpty())
            left = why;
    }
};

// Puts the file `path` (or the file a link there points to) into the folder
// `to` under its name, unless `to` holds the same bytes under that name, and
// under a free name when it holds others; then removes `path`. A file is
// never removed before its bytes are in `to`, nor when it is the very file
// of that name in `to`.
void place(const QFileInfo &entry, const QString &to, Moved &result)
{
    const QString path = entry.filePath(), there = to + QLatin1Char('/') + entry.fileName();
    const QFileInfo existing(there);
    const bool link = entry.isSymLink();
    // A link takes its file's bytes along: moved as it is, a relative one
    // would point elsewhere, and one to a file that moves would point nowhere.
    const auto put = [&](const QString &name) { return link ? QFile::copy(path, name) : QFile::rename(path, name); };
    bool done;
    if (same_file(path, there)) {
        if (!link)
            return; // in the new folder already, under both names
        done = true;
    } else if (!existing.exists() && !existing.isSymLink()) {
        done = put(there);
    } else if (existing.isFile() && same_bytes(path, there)) {
        done = true;
    } else {
        const QString suffix = entry.suffix().isEmpty() ? QString() : QLatin1Char('.') + entry.suffix();
        done = put(unused_name(to + QLatin1Char('/') + entry.completeBaseName(), suffix));
    }
    if (done && (link || QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
        done = QFile::remove(path);
    if (done)
        ++result.moved;
    else
        result.stays(tr("%1 cannot be moved").arg(QDir::toNativeSeparators(path)));
}

// Moves what `from` holds into `to`, a folder of the same name, entry by
// entry (across file systems a file is copied, then removed). One folder
// reached by two names (through a link, either way) moves nothing. A link to
// a file moves as the file it points to; a link to a folder, or to nothing,
// stays where it is.
void move_folder(const QString &from, const QString &to, Moved &result)
{
    if (same_file(from, to))
        return;
    if (QFileInfo(from).isSymLink()) {
        result.stays(tr("%1 is a link, which stays where it is").arg(QDir::toNativeSeparators(from)));
        return;
    }
    // The folder, or the first of its parents that is there, must be a folder.
    QFileInfo target(to);
    while (!target.exists() && !target.isSymLink() && !target.isRoot())
        target = QFileInfo(target.absolutePath());
    if (!target.isDir()) {
        result.stays(tr("%1 is not a folder").arg(QDir::toNativeSeparators(target.absoluteFilePath())));
        return;
    }
    if (!QFileInfo::exists(to) && !QDir().mkpath(to)) {
        result.stays(tr("%1 cannot be made").arg(QDir::toNativeSeparators(to)));
        return;
    }
    // Entry by entry, never the folder whole: a relative link in it would
    // point elsewhere from the new place. Links are looked at first, while
    // the files they point to are still there.
    QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::stable_partition(entries.begin(), entries.end(), [](const QFileInfo &e) { return e.isSymLink(); });
    for (const QFileInfo &entry : entries) {
        const QString shown = QDir::toNativeSeparators(entry.filePath());
        if (entry.isSymLink() && !entry.exists())
            result.stays(tr("%1 is a link to nothing, which stays where it is").arg(shown));
        else if (entry.isSymLink() && !entry.isFile())
            result.stays(tr("%1 is a link to a folder, which stays where it is").arg(shown));
        else if (entry.isDir())
            move_folder(entry.filePath(), to + QLatin1Char('/') + entry.fileName(), result);
        else
            place(entry, to, result);
    }
    QDir().rmdir(from);
}

} // namespace

QString data_folder()
{
    return writable(QStandardPaths::GenericDataLocation) + QStringLiteral("/sfc-driver");
}

QString move_old_data()
{
    const QString old = writable(QStandardPaths::AppDataLocation);
    const QString now = data_folder();
    if (same_file(old, now))
        return QString();
    QStringList subs;
    Moved result;
    for (const char *sub : {"saves", "dat"}) {
        const QString from = old + QLatin1Char('/') + QLatin1String(sub);
        const QString to = now + QLatin1Char('/') + QLatin1String(sub);
        if (!QFileInfo(from).isDir() || same_file(from, to))
            continue;
        move_folder(from, to, result);
        subs << QLatin1String(sub) + QLatin1Char('/');
    }
    if (result.moved == 0 && result.left.isEmpty())
        return QString();
    // The old folders go too, once nothing is left in them.
    QDir().rmdir(old);
    QDir().rmdir(QFileInfo(old).absolutePath());
    const QString what = subs.join(QStringLiteral(" and ")), from = QDir::toNativeSeparators(old),
                  to = QDir::toNativeSeparators(now);
    const QString line =
        result.left.isEmpty() ? tr("Moved %1 from %2 to %3, where the program now keeps its data.").arg(what, from, to)
        : result.moved > 0
            ? tr("Moved %1 from %2 to %3, where the program now keeps its data; what could not be moved is still in "
                 "%2 (%4).")
                  .arg(what, from, to, result.left)
            : tr("Nothing of %1 could be moved from %2 to %3, where the program now keeps its data (%4): it is "
                 "still in %2.")
                  .arg(what, from, to, result.left);
    // What stayed behind is tried again at every start; the same news is said once.
    if (!result.left.isEmpty()) {
        QSettings said;
        const QString news = what + QLatin1Char('\n') + result.left;
        if (said.value(QStringLiteral("data_folder/left_behind")).toString() == news)
            return QString();
        said.setValue(QStringLiteral("data_folder/left_behind"), news);
    }
    return line;
}
