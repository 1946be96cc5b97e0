// The CRC-32 of IEEE 802.3 by its definition, a bit at a time: what the
// tests expect a dump's CRC to be, apart from the program's own, table- or
// library-driven one that they check.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint32_t reference_crc32(const uint8_t *data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Of a QByteArray, a std::vector<uint8_t> or any bytes with data() and size().
template <typename Bytes>
uint32_t reference_crc32(const Bytes &bytes)
{
    return reference_crc32(reinterpret_cast<const uint8_t *>(bytes.data()), size_t(bytes.size()));
}
