// Little-endian field writer shared by the sector builders.
#pragma once

#include <cstdint>

inline void put_le(uint8_t *at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
