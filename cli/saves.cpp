// sfc-cli saves: the saves a write replaced, which write-save --backup
// writes back by number or file.
#include "cli/cli.h"

#include "vocabulary/vocabulary.h"
#include "common/size_text.h"
#include "jobs/save_backups.h"

#include <QJsonArray>

// Walks the backups once, giving each a printed row and a JSON object in the same order, then
// closes with a hint or a word that there are none, and hands the array to finish.
int list_saves(const Arguments &arguments)
{
    // value(0) gives an empty string where no title was named, which the message for an empty list
    // tells apart below.
    const QString title = arguments.files.value(0);
    const std::vector<SaveBackup> backups = list_backups(title);
    QJsonArray list;
    for (const SaveBackup &b : backups) {
        // Padded to eight hex digits, so 0x1A2B reads 0x00001a2b; the row and the JSON share this
        // text.
        const QString crc = QStringLiteral("0x%1").arg(b.crc, 8, 16, QLatin1Char('0'));
        // The number fills %1 first; the other five go in by one call, so a title that itself
        // holds "%3" is printed as it stands.
        print_line(QStringLiteral("%1  %2  %3  %4  %5  %6")
                       .arg(b.number, 3)
                       .arg(b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QString::fromStdString(size_words(uint32_t(b.size), false)).leftJustified(6), crc, b.title,
                            shown_name(b.file)));
        list.append(QJsonObject{{QStringLiteral("number"), b.number},
                                {QStringLiteral("title"), b.title},
                                {QStringLiteral("time"), b.time.toString(Qt::ISODate)},
                                {QStringLiteral("size"), b.size},
                                {QStringLiteral("crc32"), crc},
                                {QStringLiteral("file"), b.file}});
    }
    if (backups.empty())
        print_line(title.isEmpty() ? QStringLiteral("No saves were backed up in %1.").arg(shown_name(backup_folder()))
                                   : QStringLiteral("No saves of a title holding \"%1\" were backed up in %2.")
                                         .arg(title, shown_name(backup_folder())));
    else
        print_line(QStringLiteral("write-save --backup N writes one back; the save it replaces is kept first."));
    // Finding no backups is no failure: "saves" is then an empty array, and the status still
    // exit_ok.
    return finish(arguments, exit_ok, {{QStringLiteral("saves"), list}});
}
