// The saves a write replaced, kept in the data folder's saves/ before it
// wrote: each named after the cartridge's title and the time it was kept
// ("SUPER GAME 2026-12-16 140311.srm"), so that the name alone says whose
// save it is and when. Listed and written back by sfc-cli saves and
// write-save --backup, and the window's "Restore a backed-up save...".
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

struct SaveBackup {
    int number = 0;    // in time order, 1 for the oldest: a later backup never changes an earlier one's
    QString title;     // the cartridge's title, as a file name
    QDateTime time;    // when it was kept
    qint64 size = 0;
    uint32_t crc = 0;  // of its bytes
    QString file;      // its path
};

// The folder that holds them.
QString backup_folder();

// The path a backup of the cartridge titled so (file_title) takes when kept
// now: its name, or "name (2).srm" and so on when that is taken.
QString new_backup_path(const QString &title, const QDateTime &time);

// The title a backup's name gives; "" for a name that is no backup's.
QString backup_title(const QString &file);

// Every backup in the folder, oldest first; with a `title`, only those of the
// titles that hold it (in any case), numbered as among all.
std::vector<SaveBackup> list_backups(const QString &title = QString());

// The backup that `number_or_file` names: its number in list_backups, or its
// file (a path, or a name in the folder). False, with the reason, when none is.
bool find_backup(const QString &number_or_file, SaveBackup &found, QString *why);
