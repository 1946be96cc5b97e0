#include "devsim/game_checksum.h"

#include <cstddef>

namespace devsim {

namespace {

uint32_t byte_sum(const uint8_t *bytes, size_t count)
{
    uint32_t s = 0;
    for (size_t i = 0; i < count; ++i)
        s += bytes[i];
    return s;
}

size_t largest_power_of_two_in(size_t size)
{
    size_t p = 1;
    while (p * 2 <= size)
        p *= 2;
    return p;
}

// Which byte of a ROM of `size` bytes its address lines show at `address`,
// and how many addresses from there show the bytes after it. A size that is
// no power of two is the bigger chip, then the smaller one mirrored up to the
// bigger one's size (fullsnes, "ROM Size / Checksum Notes": 10 Mbit reads as
// 8 Mbit and 4 x 2 Mbit); a smaller part of odd size is laid out so again.
struct Seen {
    size_t offset, run;
};

Seen seen_at(size_t address, size_t size)
{
    const size_t big = largest_power_of_two_in(size);
    if (big == size)
        return {address % big, big - address % big};
    address %= 2 * big;
    if (address < big)
        return {address, big - address};
    const Seen rest = seen_at(address - big, size - big);
    return {big + rest.offset, rest.run};
}

// A game sums what its address lines show over the size its header rounds
// up to: the next power of two.
uint32_t sum_as_addressed(const std::vector<uint8_t> &rom)
{
    size_t addressed = 1;
    while (addressed < rom.size())
        addressed *= 2;
    uint32_t s = 0;
    for (size_t address = 0; address < addressed;) {
        const Seen at = seen_at(address, rom.size());
        s += byte_sum(rom.data() + at.offset, at.run);
        address += at.run;
    }
    return s;
}

// A Nintendo Power menu's sum: its first 0x60000 bytes, then its directory
// (0x60000-0x7FFFF) as if erased but for "MULTICASSETTE 32" at 0x61FF0, which
// adds 0xF47C (the open reader's constant), whatever the directory and the
// rest of the flash hold.
constexpr size_t menu_directory = 0x60000;
constexpr uint32_t erased_directory_sum = 0xF47C;

} // namespace

uint16_t game_checksum(Board board, const std::vector<uint8_t> &rom)
{
    if (rom.empty())
        return 0;
    switch (board) {
    case Board::spc7110:
        // The image as it is, a 3 MiB one twice (fullsnes's SPC7110 table:
        // 2 MB once, 3 MB twice, 5 MB once).
        return uint16_t(byte_sum(rom.data(), rom.size()) * (rom.size() == 0x300000 ? 2 : 1));
    case Board::npower:
        return uint16_t(byte_sum(rom.data(), menu_directory) + erased_directory_sum);
    default:
        return uint16_t(sum_as_addressed(rom));
    }
}

} // namespace devsim
