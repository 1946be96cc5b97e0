// Zip archives read from memory, never unpacked to disk: any archive opened
// (zipped DAT files), and the one file of an archive of one, as collectors
// keep ROM images.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct zip; // libzip's zip_t

// A zip archive held in memory, opened read-only, discarded with its handle;
// its bytes stay the caller's and must outlive it.
using ZipArchive = std::unique_ptr<struct zip, void (*)(struct zip *)>;
// Null, with libzip's reason, when the bytes are no archive it can read.
ZipArchive open_zip(const QByteArray &bytes, QString *why);

// The bytes of the one file the archive holds (folders aside), and its name;
// false, with the reason, for an archive that cannot be read, that holds
// other than one file, or whose file says it is larger than `most` bytes
// (refused before it is inflated).
bool read_zip_image(const QString &zip, qint64 most, QByteArray &bytes, QString *member, QString *why);
