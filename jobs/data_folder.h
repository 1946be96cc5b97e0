// The folder the program keeps its own data in: saves/ (the saves a save
// write replaced), dat/ (the user's DAT files) and logs/ (the job log). It is
// $XDG_DATA_HOME/sfc-driver (%LOCALAPPDATA%\sfc-driver on Windows); the
// settings stay where they always were, under the organisation's names.
#pragma once

#include <QString>

QString data_folder();

// Earlier versions kept saves/ and dat/ under the organisation's names
// (QStandardPaths::AppDataLocation). Moves them into data_folder(), once:
// files of the same name in both are kept, an identical old copy dropped and
// a different one renamed. Returns the line that says what moved; "" when
// there was nothing to move.
QString move_old_data();
