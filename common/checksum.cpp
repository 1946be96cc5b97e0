/*
 * Adds up a ROM image's bytes by the rule the caller names and keeps the low 16 bits. The rules
 * that sum at all share one fast loop and differ in which bytes count and how often. Totals are
 * 32-bit and may wrap, which leaves the low 16 bits right.
 */
#include "common/checksum.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t sum(const uint8_t *data, size_t size)
{
    // Eight bytes at a time, in four 16-bit lanes that each take at most 2 x 255
    // per word: 128 words fill them no further than 65280, then they are added up.
    constexpr uint64_t low_bytes = 0x00FF00FF00FF00FFull;
    uint32_t s = 0;
    while (size >= 8) {
        uint64_t lanes = 0;
        for (int n = 0; n < 128 && size >= 8; ++n, data += 8, size -= 8) {
            uint64_t word;
            std::memcpy(&word, data, 8);
            // Even and odd bytes are added separately, two per lane; the host's byte order does
            // not change a sum.
            lanes += (word & low_bytes) + (word >> 8 & low_bytes);
        }
        s += uint32_t(lanes & 0xFFFF) + uint32_t(lanes >> 16 & 0xFFFF) + uint32_t(lanes >> 32 & 0xFFFF) +
             uint32_t(lanes >> 48);
    }
    for (; size > 0; --size)
        s += *data++;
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
    // For 3 MiB, power is 2 MiB and rest_power 1 MiB, so the last 1 MiB counts twice; the
    // recursion first fills out a rest that is itself no power of two.
    return sum(data, power) + mirrored_sum(data + power, rest) * uint32_t(power / rest_power);
}

// What the menu's directory is summed as, whatever it holds.
constexpr size_t menu_size = 0x80000, directory_at = 0x60000;
constexpr char directory_mark[] = "MULTICASSETTE 32";

uint32_t menu_sum(const uint8_t *data, size_t size)
{
    const size_t mark = sizeof directory_mark - 1;
    // The directory's bytes are never read: all but the mark's 16 count as 0xFF, 131056 of them.
    uint32_t s = sum(data, std::min(size, directory_at)) + uint32_t(menu_size - directory_at - mark) * 0xFF;
    for (size_t i = 0; i < mark; ++i)
        s += uint8_t(directory_mark[i]);
    return s;
}

} // namespace

uint16_t snes_checksum(const uint8_t *rom, size_t size, ChecksumRule rule)
{
    switch (rule) {
    case ChecksumRule::mirrored:
        return uint16_t(mirrored_sum(rom, size));
    case ChecksumRule::spc7110:
        return uint16_t(sum(rom, size) * (size == 0x300000 ? 2 : 1));
    case ChecksumRule::nintendo_power:
        return uint16_t(menu_sum(rom, size));
    case ChecksumRule::none:
        return 0;
    }
    return 0;
}
