#include "jobs/file_digests.h"

#include "common/crc32.h"

#include <QCryptographicHash>

FileDigests digests_of(const uint8_t *bytes, size_t size)
{
    const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));
    return {crc32_buffer(bytes, size), QCryptographicHash::hash(whole, QCryptographicHash::Sha1),
            QCryptographicHash::hash(whole, QCryptographicHash::Md5)};
}
