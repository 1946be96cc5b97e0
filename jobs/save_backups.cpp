/*
 * Builds backup file names and reads title and time back out of them, with no index kept beside
 * the files. The name put together in new_backup_path and the pattern in backup_name must
 * therefore change together, or backups already kept drop out of the list. Numbers are worked out
 * afresh from the sorted names at each listing, and find_backup searches that same listing, so a
 * number holds only while no earlier backup is removed.
 */
#include "jobs/save_backups.h"

#include "vocabulary/vocabulary.h"
#include "common/crc32.h"
#include "jobs/data_folder.h"
#include "jobs/user_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FamicomThread", text);
}

const QString time_format = QStringLiteral("yyyy-MM-dd HHmmss");

// "TITLE yyyy-MM-dd HHmmss.srm", or "... (2).srm" for a second one of that second.
const QRegularExpression &backup_name()
{
    // The title part is greedy: a title that itself ends in a date and time keeps it, and only the
    // last stamp is read as the time.
    static const QRegularExpression name(QStringLiteral("^(.+) (\\d{4}-\\d\\d-\\d\\d \\d{6})(?: \\((\\d+)\\))?\\.srm$"));
    return name;
}

} // namespace

QString backup_folder()
{
    return data_folder() + QStringLiteral("/saves");
}

QString new_backup_path(const QString &title, const QDateTime &time)
{
    return unused_name(backup_folder() + QLatin1Char('/') + title + QLatin1Char(' ') + time.toString(time_format),
                       QStringLiteral(".srm"));
}

QString backup_title(const QString &file)
{
    const QRegularExpressionMatch m = backup_name().match(QFileInfo(file).fileName());
    // The pattern checks digits alone; a month 13 passes it and is turned away here by the date
    // parse.
    return m.hasMatch() && QDateTime::fromString(m.captured(2), time_format).isValid() ? m.captured(1) : QString();
}

std::vector<SaveBackup> list_backups(const QString &title)
{
    struct Named {
        SaveBackup backup;
        int second; // "(2)": the second kept in that second
    };
    std::vector<Named> all;
    for (const QFileInfo &f : QDir(backup_folder()).entryInfoList({QStringLiteral("*.srm")}, QDir::Files)) {
        const QRegularExpressionMatch m = backup_name().match(f.fileName());
        const QDateTime time = m.hasMatch() ? QDateTime::fromString(m.captured(2), time_format) : QDateTime();
        if (!time.isValid())
            continue;
        SaveBackup b;
        b.title = m.captured(1);
        b.time = time;
        b.size = f.size();
        b.file = f.absoluteFilePath();
        all.push_back({b, m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()});
    }
    std::sort(all.begin(), all.end(), [](const Named &a, const Named &b) {
        // The suffix is compared as a number, so "(10)" comes after "(2)", and a plain name counts
        // as 1. The title settles ties between cartridges kept in the same second.
        return std::tie(a.backup.time, a.second, a.backup.title) < std::tie(b.backup.time, b.second, b.backup.title);
    });
    std::vector<SaveBackup> listed;
    for (size_t i = 0; i < all.size(); ++i) {
        SaveBackup b = all[i].backup;
        // Numbered before the title filter: if only the third of five matches, it is listed as 3,
        // the number find_backup takes.
        b.number = int(i) + 1;
        if (!title.isEmpty() && !b.title.contains(title, Qt::CaseInsensitive))
            continue;
        // Saves are small: their CRCs are taken for the listing, where a file
        // that cannot be read keeps none.
        QFile file(b.file);
        QString why;
        if (open_regular_file(file, &why)) {
            const QByteArray bytes = file.readAll();
            b.crc = crc32_buffer(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        }
        listed.push_back(b);
    }
    return listed;
}

bool find_backup(const QString &number_or_file, SaveBackup &found, QString *why)
{
    bool is_number = false;
    const int number = number_or_file.toInt(&is_number);
    const std::vector<SaveBackup> all = list_backups();
    const QString in_folder = QDir(backup_folder()).absoluteFilePath(number_or_file);
    for (const SaveBackup &b : all) {
        // Text that parses as a number is not tried as a file; 0 or a negative number matches
        // nothing, as numbering starts at 1.
        if (is_number ? b.number == number
                      : same_file(b.file, number_or_file) || (QFileInfo::exists(in_folder) && same_file(b.file, in_folder))) {
            found = b;
            return true;
        }
    }
    *why = is_number ? tr("there is no backed-up save number %1 (there are %2)").arg(number).arg(all.size())
                     : tr("%1 is no backed-up save in %2").arg(shown_name(number_or_file), shown_name(backup_folder()));
    return false;
}
