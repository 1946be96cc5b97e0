#include "jobs/image_check.h"

#include "common/boards.h"
#include "common/checksum.h"
#include "common/little_endian.h"
#include "common/snes_header.h"

#include <algorithm>

namespace {

// Sizes a cartridge can have come in steps of 1 Mbit.
constexpr size_t step = 0x20000;

// No cartridge is larger than the most ROM a board reaches: the real size of
// an overdump is looked for up to there, and no further. So the search costs
// a bounded number of passes over the image, however large the file.
constexpr size_t largest_reach()
{
    size_t most = 0;
    for (const BoardInfo &board : board_table)
        most = board.rom_reach > most ? board.rom_reach : most;
    return most;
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

// Whether past `real` the image shows its top part repeated whole, any number
// of times, then a run of one byte to its end, as a board that leaves the
// rest unmapped shows it (the run being open bus). Only for a `real` that the
// header's size rounds up: over half of it and short of it.
bool open_bus_past(const uint8_t *image, size_t size, size_t real, const BoardInfo &board)
{
    const uint8_t exponent = image[board.header_offset + header::rom_size];
    const size_t said = exponent >= 7 && exponent <= 21 ? size_t(1024) << exponent : 0;
    if (real <= said / 2 || real >= said)
        return false;
    const size_t power = power_below(real), top = real - power;
    size_t at = real;
    while (top != 0 && at + top <= size && std::equal(image + at, image + at + top, image + power))
        at += top;
    return at < size && std::all_of(image + at, image + size, [run = image[at]](uint8_t b) { return b == run; });
}

ImageCheck checked(const uint8_t *image, size_t size, const BoardInfo &board)
{
    ImageCheck c;
    c.size = size;
    c.no_checksum = board.checksum == ChecksumRule::none;
    c.has_header = !c.no_checksum && size >= board.header_offset + header::end;
    c.computed = snes_checksum(image, size, board.checksum);
    if (c.has_header) {
        c.complement = uint16_t(get_le(image + board.header_offset + header::complement, 2));
        c.checksum = uint16_t(get_le(image + board.header_offset + header::checksum, 2));
    }
    return c;
}

} // namespace

ImageCheck check_image(const uint8_t *image, size_t size, const BoardInfo &board, bool trim)
{
    // Without a checksum of its own there is no evidence to cut on; a flash
    // image is the whole flash, whatever its unused blocks hold.
    if (!trim || board.checksum == ChecksumRule::none || board.checksum == ChecksumRule::nintendo_power)
        return checked(image, size, board);
    for (size_t real = step; real < size && real <= largest_reach(); real += step) {
        if (real < board.header_offset + header::end ||
            !(repeats_past(image, size, real) || open_bus_past(image, size, real, board)))
            continue;
        ImageCheck c = checked(image, real, board);
        if (c.checksum_ok()) {
            c.trimmed = true;
            return c;
        }
    }
    return checked(image, size, board);
}
