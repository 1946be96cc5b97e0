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

// The eight-byte steps must agree with the byte-at-a-time definition at every
// length and alignment.
TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLength)
{
    uint8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t n = 0; start + n <= sizeof data; ++n) {
            uint32_t crc = 0xFFFFFFFFu;
            for (size_t i = start; i < start + n; ++i) {
                crc ^= data[i];
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            }
            EXPECT_EQ(crc32_buffer(data + start, n), ~crc) << start << "+" << n;
        }
    }
}

// A CRC carried piece by piece, as a dump is written, equals the whole one.
TEST(Crc32, CarriedOverPiecesEqualsTheWhole)
{
    uint8_t data[100];
    for (int i = 0; i < 100; ++i)
        data[i] = uint8_t(i * 91 + 5);
    for (size_t cut = 0; cut <= sizeof data; cut += 9)
        EXPECT_EQ(crc32_update(crc32_buffer(data, cut), data + cut, sizeof data - cut), crc32_buffer(data, sizeof data))
            << cut;
}
