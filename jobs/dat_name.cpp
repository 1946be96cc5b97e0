/*
 * Turns a DAT's name into a file name with the wanted suffix, and renames a file to such a name
 * within its own folder. The rename first refuses names that are not plain, then settles what
 * already answers to the name, and only then touches the disk. Its caller's path changes only when
 * the rename succeeds; each refusal leaves it as it was.
 */
#include "jobs/dat_name.h"

#include "vocabulary/vocabulary.h"
#include "jobs/user_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

// Whether something answers to the name: a file, a folder, or a link, even one to nothing.
bool taken(const QString &name)
{
    const QFileInfo there(name);
    return there.exists() || there.isSymLink();
}

// Gives `from` the name `to`, in place of whatever has that name; false, with the reason, when it cannot.
bool rename_over(const QString &from, const QString &to, QString *why)
{
    // The error_code overload reports failure without throwing; u8path matches the UTF-8 that
    // toStdString gives.
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(from.toStdString()), std::filesystem::u8path(to.toStdString()),
                            error);
    if (error)
        *why = QString::fromLocal8Bit(error.message().c_str());
    return !error;
}

} // namespace

bool plain_file_name(const QString &name)
{
    // Refusing a leading dot also refuses "." and "..", which hold no separator.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           std::none_of(name.begin(), name.end(), [](QChar c) {
               return c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c);
           });
}

QString dat_name_with_suffix(const QString &dat_name, const QString &suffix)
{
    // An extension is a short word after the last dot: "Game v1.1 (USA)" has none.
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,4}$"));
    QString stem = dat_name;
    const QRegularExpressionMatch found = extension.match(stem);
    // A match at position 0 is the whole name, so ".bin" becomes ".bin.sfc" and not ".sfc";
    // "Game.bin" becomes "Game.sfc".
    if (found.hasMatch() && found.capturedStart() > 0)
        stem.truncate(found.capturedStart());
    return stem + QLatin1Char('.') + suffix;
}

Renamed rename_as_dat_names(QString &file, const QString &name, bool replace, const Say &say)
{
    if (!plain_file_name(name)) {
        say(tr("The DAT's name for this file is no plain file name: the dump keeps its name."));
        return Renamed::kept;
    }
    const QDir folder = QFileInfo(file).absoluteDir();
    const QString named = folder.absoluteFilePath(name), ours = QFileInfo(file).fileName();
    if (name == ours)
        return Renamed::done;
    bool itself = false;
    if (taken(named)) {
        const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The listing gives names as stored: if "game.sfc" is found but only "GAME.SFC" is listed,
        // the volume ignores case and the match is our file.
        itself = !entries.contains(name) && name.compare(ours, Qt::CaseInsensitive) == 0;
        // Checked before `replace`, since POSIX rename between two hard links of one file does
        // nothing yet reports success.
        if (!itself && same_file(named, file)) {
            say(tr("%1 is the dump itself under another name: the dump keeps its name.").arg(shown_name(named)));
            return Renamed::kept;
        }
        if (!itself && !replace)
            return Renamed::taken;
    }
    QString why;
    bool renamed = false;
    if (itself) {
        const QString between = unused_name(file + QStringLiteral(".renaming"), QString());
        if (rename_over(file, between, &why)) {
            renamed = rename_over(between, named, &why);
            // The second step failed, so the file gets its old name back.
            if (!renamed)
                rename_over(between, file, &why);
        }
    } else {
        renamed = rename_over(file, named, &why);
    }
    if (!renamed) {
        say(tr("The dump could not be renamed to %1 (%2): it keeps its name.").arg(shown_name(named), why));
        return Renamed::kept;
    }
    file = named;
    say(tr("Renamed as the DAT names it: %1").arg(shown_name(named)));
    return Renamed::done;
}
