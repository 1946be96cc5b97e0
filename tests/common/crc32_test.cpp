#include "common/crc32.h"

#include "tests/support/reference_crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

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


// zlib takes several bytes a step, from an aligned address on: it must agree
// with the byte-at-a-time definition at every length and alignment.
TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLength)
{
    uint8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t n = 0; start + n <= sizeof data; ++n)
            EXPECT_EQ(crc32_buffer(data + start, n), reference_crc32(data + start, n)) << start << "+" << n;
    }
}

// A CRC carried piece by piece, as a dump is written, equals the whole one;
// an empty piece (even one with no buffer at all) leaves it as it was.
TEST(Crc32, CarriedOverPiecesEqualsTheWhole)
{
    uint8_t data[100];
    for (int i = 0; i < 100; ++i)
        data[i] = uint8_t(i * 91 + 5);
    for (size_t cut = 0; cut <= sizeof data; cut += 9)
        EXPECT_EQ(crc32_update(crc32_buffer(data, cut), data + cut, sizeof data - cut), crc32_buffer(data, sizeof data))
            << cut;
    EXPECT_EQ(crc32_update(0xCBF43926u, nullptr, 0), 0xCBF43926u);
    EXPECT_EQ(crc32_buffer(nullptr, 0), 0u);

    // Pieces of uneven sizes over a buffer large enough for zlib's widest steps.
    std::vector<uint8_t> big(300000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13 + (i >> 11));
    uint32_t crc = 0;
    for (size_t at = 0, n = 1; at < big.size(); at += n, n = n * 3 + 7)
        crc = crc32_update(crc, big.data() + at, std::min(n, big.size() - at));
    EXPECT_EQ(crc, reference_crc32(big.data(), big.size()));
}

// The table the ROM builder walks CRCs back with: entries of the standard table.
TEST(Crc32, TableHoldsTheStandardEntries)
{
    const uint32_t *table = crc32_table();
    EXPECT_EQ(table[0], 0x00000000u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}
