/*
 * Extends one running CRC-32 through the listed sizes in ascending order, so the last entry that
 * matches is the longest prefix.
 */
#include "jobs/dat_prefix.h"

#include "common/crc32.h"

#include <QCryptographicHash>

#include <map>

const DatEntry *longest_listed_prefix(const DatFiles &dats, const uint8_t *image, size_t size)
{
    std::map<size_t, std::vector<const DatEntry *>> by_size;
    for (const DatEntry &entry : dats.entries)
        if (entry.size > 0 && entry.size < size)
            by_size[entry.size].push_back(&entry);
    const DatEntry *longest = nullptr;
    uint32_t crc = 0;
    size_t done = 0;
    for (const auto &[prefix, entries] : by_size) {
        // Only the bytes since the last listed size are fed in: with sizes 0x80000 and 0x100000,
        // the second step adds 0x80000 bytes.
        crc = crc32_update(crc, image + done, prefix - done);
        done = prefix;
        QByteArray sha1;
        for (const DatEntry *entry : entries) {
            if (entry->crc != crc)
                continue;
            // Hashed at most once per size, and only after a CRC match.
            if (!entry->sha1.isEmpty() && sha1.isEmpty())
                sha1 = QCryptographicHash::hash(
                    QByteArray::fromRawData(reinterpret_cast<const char *>(image), int(prefix)),
                    QCryptographicHash::Sha1);
            if (entry->sha1.isEmpty() || entry->sha1 == sha1) {
                longest = entry;
                break;
            }
        }
    }
    return longest;
}
