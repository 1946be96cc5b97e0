// What identifies a file's bytes: their CRC-32, SHA-1 and MD5.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct FileDigests {
    uint32_t crc = 0;
    QByteArray sha1, md5; // empty until taken
};

FileDigests digests_of(const uint8_t *bytes, size_t size);
