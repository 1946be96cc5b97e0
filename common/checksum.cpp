#include "common/checksum.h"

namespace {

uint32_t sum(const uint8_t *data, size_t size)
{
    uint32_t s = 0;
    for (size_t i = 0; i < size; ++i)
        s += data[i];
    return s;
}

uint32_t mirrored_sum(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t power = 1;
    while (power * 2 <= size)
        power *= 2;
    if (power == size)
        return sum(data, size);
    const size_t rest = size - power;
    size_t rest_power = 1;
    while (rest_power < rest)
        rest_power *= 2;
    return sum(data, power) + mirrored_sum(data + power, rest) * uint32_t(power / rest_power);
}

} // namespace

uint16_t snes_checksum(const uint8_t *rom, size_t size)
{
    return uint16_t(mirrored_sum(rom, size));
}
