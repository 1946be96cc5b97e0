#include "common/checksum.h"

#include <gtest/gtest.h>

#include <vector>

// The checksum counts a size that is not a power of two as if its top part
// were repeated up to the next power of two: so it equals the plain sum over
// the image as the cartridge's address lines show it at that power of two.
TEST(SnesChecksum, TopPartRepeatedUpToThePowerOfTwo)
{
    const struct {
        size_t size, power; // an image of `size` bytes and the power of two it fills
    } cases[] = {{0x8000, 0x8000},   {0x100000, 0x100000}, {0x140000, 0x200000}, {0x180000, 0x200000},
                 {0x280000, 0x400000}, {0x300000, 0x400000}, {0x500000, 0x800000}, {0x600000, 0x800000},
                 {0xC00000, 0x1000000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> image(c.size);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 31 + (i >> 12));
        size_t low = 1;
        while (low * 2 <= c.size)
            low *= 2;
        uint32_t sum = 0;
        for (size_t i = 0; i < c.power; ++i)
            sum += image[i < low ? i : low + (i - low) % (c.size - low == 0 ? low : c.size - low)];
        EXPECT_EQ(snes_checksum(image.data(), image.size()), uint16_t(sum));
    }
    EXPECT_EQ(snes_checksum(nullptr, 0), 0);
    const uint8_t bytes[] = {0xFF, 0xFF, 0x02};
    EXPECT_EQ(snes_checksum(bytes, 2), 0x01FE);
}
