// The user's own files around a job: the save file a save write reads, and the
// file a dump or a save read ends in. A job never blocks on, and never
// replaces, something that is not a plain file.
#pragma once

#include <QString>

class QFile;

// "-": standard output, for a dump or a save read.
bool is_standard_output(const QString &name);

// Why a job of `size` bytes may not end in the file `name`, in one line; ""
// when it may. Refused: an empty name, something that is not a regular file
// (a device node, a FIFO, a folder, whether or not through links), and a
// folder where the file system says fewer bytes are free than the file needs.
QString target_refusal(const QString &name, qint64 size);

// Opens an existing regular file for reading, never waiting in the open (as
// for a FIFO with no writer). False, with the reason, for anything else.
bool open_regular_file(QFile &file, QString *why);

// `stem` + `suffix` where no file has that name yet, else the first free one
// of "stem (2)suffix", "stem (3)suffix", ...
QString unused_name(const QString &stem, const QString &suffix);

// Whether the two names are one file: the same path once made absolute, the
// same once links are followed, or the same file on the same device.
bool same_file(const QString &a, const QString &b);
