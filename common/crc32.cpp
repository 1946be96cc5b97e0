#include "common/crc32.h"

#include <zlib.h>

#include <type_traits>

static_assert(std::is_same<z_crc_t, uint32_t>::value, "zlib's table entries are 32-bit");

uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t length)
{
    // zlib answers 0 for no buffer at all (its way of asking for the start value).
    if (length == 0)
        return crc;
    return uint32_t(crc32_z(crc, bytes, length));
}

const uint32_t *crc32_table()
{
    return get_crc_table();
}

uint32_t crc32_buffer(const uint8_t *bytes, size_t length)
{
    return crc32_update(0, bytes, length);
}
