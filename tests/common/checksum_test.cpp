#include "common/checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The byte a ROM of `size` bytes shows at address i: past the largest power of
// two below its size, the address lines repeat the rest, itself mirrored so.
size_t mirrored(size_t i, size_t size)
{
    size_t low = 1;
    while (low * 2 <= size)
        low *= 2;
    i %= 2 * low;
    return i < low || size == low ? i % low : low + mirrored(i - low, size - low);
}

// The byte sum over the addresses up to the next power of two.
uint16_t mirrored_reference(const uint8_t *image, size_t size)
{
    size_t power = 1;
    while (power < size)
        power *= 2;
    uint32_t sum = 0;
    for (size_t i = 0; size > 0 && i < power; ++i)
        sum += image[mirrored(i, size)];
    return uint16_t(sum);
}

} // namespace

// The checksum counts a size that is not a power of two as if its top part
// were repeated up to the next power of two.
TEST(SnesChecksum, TopPartRepeatedUpToThePowerOfTwo)
{
    const size_t sizes[] = {0x8000, 0x100000, 0x140000, 0x180000, 0x280000, 0x300000, 0x500000, 0x600000, 0xC00000};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> image(size);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 31 + (i >> 12));
        EXPECT_EQ(snes_checksum(image.data(), image.size()), mirrored_reference(image.data(), size));
    }
    EXPECT_EQ(snes_checksum(nullptr, 0), 0);
    const uint8_t bytes[] = {0xFF, 0xFF, 0x02};
    EXPECT_EQ(snes_checksum(bytes, 2), 0x01FE);
}

// Summed a word at a time: every start, every length, and runs of 0xFF long
// enough to fill the word lanes as far as they go.
TEST(SnesChecksum, AgreesWithTheByteSumAtEveryAlignmentAndLength)
{
    std::vector<uint8_t> data(4200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i < 2100 ? 0xFF : uint8_t(i * 77 + 3);
    for (size_t start = 0; start < 8; ++start)
        for (size_t n = 0; start + n <= data.size(); n += n < 40 ? 1 : 97)
            ASSERT_EQ(snes_checksum(data.data() + start, n), mirrored_reference(data.data() + start, n))
                << start << "+" << n;
}

// The SPC7110's games sum the image as it is, a 3 MiB one twice, where other
// boards repeat the top part up to the next power of two (12 Mbit as 8 and
// 2 x 4, 20 Mbit as 16 and 4 x 4, 24 Mbit as 16 and 2 x 8; 28 Mbit as 16,
// then its 12 as 8 and 2 x 4). The Sufami Turbo's carry none. An image of
// zeros with 0x12 first and 0x34 last.
TEST(SnesChecksum, Spc7110GamesSumTheImageAsItIs)
{
    const struct {
        size_t size;
        uint16_t mirrored, spc7110;
    } cases[] = {
        {0x180000, 0x12 + 2 * 0x34, 0x46},
        {0x200000, 0x46, 0x46},
        {0x280000, 0x12 + 4 * 0x34, 0x46},
        {0x300000, 0x12 + 2 * 0x34, 2 * 0x46},
        {0x380000, 0x12 + 2 * 0x34, 0x46},
        {0x500000, 0x12 + 4 * 0x34, 0x46},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> image(c.size);
        image.front() = 0x12;
        image.back() = 0x34;
        EXPECT_EQ(snes_checksum(image.data(), c.size), c.mirrored);
        EXPECT_EQ(snes_checksum(image.data(), c.size, ChecksumRule::spc7110), c.spc7110);
        EXPECT_EQ(snes_checksum(image.data(), c.size, ChecksumRule::none), 0);
    }
}

// A Nintendo Power flash sums its menu: the first 0x60000 bytes, then the
// directory and what follows as erased but for "MULTICASSETTE 32", whatever
// they and the rest of the flash hold. That part adds 0xF47C, the open
// reader's constant. An image of zeros with 0x12 first.
TEST(SnesChecksum, NintendoPowerSumsItsMenuAsItsDirectoryWereErased)
{
    for (const size_t size : {size_t(0x80000), size_t(0x400000)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> flash(size);
        flash.front() = 0x12;
        EXPECT_EQ(snes_checksum(flash.data(), size, ChecksumRule::nintendo_power), uint16_t(0x12 + 0xF47C));
        flash[0x60000] = 0x77;       // the directory
        flash[size - 1] = 0x99;      // and the flash past the menu count for nothing
        EXPECT_EQ(snes_checksum(flash.data(), size, ChecksumRule::nintendo_power), uint16_t(0x12 + 0xF47C));
        flash[0x5FFFF] = 0x01;
        EXPECT_EQ(snes_checksum(flash.data(), size, ChecksumRule::nintendo_power), uint16_t(0x13 + 0xF47C));
    }
}
