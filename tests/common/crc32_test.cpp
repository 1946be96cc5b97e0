#include "common/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc32, CheckValuesOfKnownInputs)
{
    const struct {
        const char *text;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(crc32_buffer(reinterpret_cast<const uint8_t *>(c.text), strlen(c.text)), c.crc) << c.text;
}
