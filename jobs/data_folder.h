// The folder the program keeps its own data in: saves/ (the saves a save
// write replaced), dat/ (the user's DAT files) and logs/ (the job log). It is
// $XDG_DATA_HOME/sfc-driver (~/.local/share/sfc-driver where XDG_DATA_HOME is
// unset or not an absolute path; %LOCALAPPDATA%\sfc-driver on Windows); the
// settings stay where they always were, under the organisation's names.
#pragma once

#include <QString>

QString data_folder();

// Earlier versions kept saves/ and dat/ under the organisation's names
// (QStandardPaths::AppDataLocation). Moves them into data_folder(): files of
// the same name in both are kept, an identical old copy dropped and a
// different one renamed; a file is never removed before it is in the new
// folder, and one folder reached by two names moves nothing. What cannot be
// moved (a link, a file system that refuses) stays and is tried again at the
// next start. Returns the line that says what moved, or why something stayed
// (that once); "" when there is nothing to say.
QString move_old_data();
