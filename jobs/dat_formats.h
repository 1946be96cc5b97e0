// The formats a DAT file comes in, each read as it comes, never held whole:
// logiqx XML, clrmamepro text, and zips of DATs in either.
#pragma once

#include "jobs/dat_files.h"

#include <QString>

#include <atomic>

// Text from a DAT file is printed on one line of the console, and no longer
// than a name: the rest is cut, and an ellipsis says so.
QString one_line(QString text);

// Whether the reader has been told to stop; then nothing it read is kept.
bool stopped(const std::atomic<bool> *stop);

// Whether a name is a DAT's, by its end: .dat or .xml, in any case.
bool is_dat_name(const QString &name);

// Reads a DAT file, or a zip of them, into dats: a line in problems, that
// names it `shown`, for what cannot be read.
void read_dat_file(const QString &path, const QString &shown, DatFiles &dats, const std::atomic<bool> *stop);
