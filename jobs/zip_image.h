// A zip archive of one file, as collectors keep ROM images: read in place,
// never unpacked to disk.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the one file the archive holds (folders aside), and its name;
// false, with the reason, for an archive that cannot be read, that holds
// other than one file, or whose file says it is larger than `most` bytes
// (refused before it is inflated).
bool read_zip_image(const QString &zip, qint64 most, QByteArray &bytes, QString *member, QString *why);
