// Numbers stored low byte first, as the device's command sectors and replies
// and the cartridge's header hold them.
#pragma once

#include <cstdint>

// Writes the low `width` bytes of value (1 to 4) from `at` on.
inline void put_le(uint8_t *at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Reads `width` bytes (1 to 4) from `at` on.
inline uint32_t get_le(const uint8_t *at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}
