#include "jobs/image_check.h"

#include "common/checksum.h"

#include <algorithm>

namespace {

// Sizes a cartridge can have come in steps of 1 Mbit.
constexpr size_t step = 0x20000;
// Offsets of the checksum's complement and the checksum in the header.
constexpr uint32_t complement_at = 0x1C, checksum_at = 0x1E, header_end = 0x20;

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

size_t power_below(size_t n)
{
    size_t power = 1;
    while (power * 2 <= n)
        power *= 2;
    return power;
}

// Whether every byte past `real` repeats a byte before it: the image over
// again, or its top part repeated up to the next power of two, that block
// then over again.
bool repeats_past(const uint8_t *image, size_t size, size_t real)
{
    if (std::equal(image + real, image + size, image))
        return true;
    const size_t power = power_below(real), top = real - power;
    if (top == 0 || power % top != 0)
        return false;
    const size_t block = std::min(size, 2 * power);
    for (size_t at = real; at < block; at += top)
        if (!std::equal(image + at, image + std::min(at + top, block), image + power))
            return false;
    return std::equal(image + block, image + size, image);
}

ImageCheck checked(const uint8_t *image, size_t size, uint32_t header_offset)
{
    ImageCheck c;
    c.size = size;
    c.has_header = size >= header_offset + header_end;
    c.computed = snes_checksum(image, size);
    if (c.has_header) {
        c.complement = le16(image + header_offset + complement_at);
        c.checksum = le16(image + header_offset + checksum_at);
    }
    return c;
}

} // namespace

ImageCheck check_image(const uint8_t *image, size_t size, uint32_t header_offset)
{
    for (size_t real = step; real < size; real += step) {
        if (real < header_offset + header_end || !repeats_past(image, size, real))
            continue;
        ImageCheck c = checked(image, real, header_offset);
        if (c.checksum_ok()) {
            c.trimmed = true;
            return c;
        }
    }
    return checked(image, size, header_offset);
}
