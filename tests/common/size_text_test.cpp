// Sizes typed on a command line, as sfc-cli, sfc-devsim and sfc-mkrom take
// them, and sizes said as the profile's lists say them.
#include "common/size_text.h"

#include <gtest/gtest.h>

TEST(SizeText, BytesKMOrTheProfilesWordsAndNothingThatWouldWrap)
{
    const struct {
        const char *text;
        std::optional<uint32_t> size;
    } cases[] = {
        {"8192", 8192u},
        {"0", 0u},
        {"8K", 8192u},
        {"8k", 8192u},
        {"8 K", 8192u},       // the save RAM list's words
        {"1536KB", 0x180000u}, // Info's
        {"12M", 0xC00000u},
        {"1536K", 0x180000u},
        {"12 Mbit", 0x180000u}, // the ROM list's words
        {"12Mbit", 0x180000u},
        {"12mbit", 0x180000u},
        {"96 MBIT", 0xC00000u},
        {"4095M", 4095u << 20},
        {"4096M", std::nullopt},        // 2^32: one past what 32 bits hold
        {"32768Mbit", std::nullopt},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
        {"-17592186044416M", std::nullopt}, // wraps to 0 if the sign were let through
        {" 8K", std::nullopt},
        {"8  K", std::nullopt},
        {"12MB", std::nullopt}, // 10^6 or 2^20 bytes: neither is guessed
        {"8Q", std::nullopt},
        {"M", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_size(c.text), c.size) << c.text;
}

TEST(SizeText, SaidAsTheProfilesListsSayThem)
{
    const struct {
        uint32_t bytes;
        const char *rom, *ram;
    } cases[] = {
        {0x180000, "12 Mbit", "1536 K"},
        {0x7E0000, "63 Mbit", "8064 K"},
        {0x2000, "8 K", "8 K"},
        {0x28000, "160 K", "160 K"},
        {1000, "1000 bytes", "1000 bytes"},
        {0, "0 K", "0 K"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rom_size_words(c.bytes), c.rom) << c.bytes;
        EXPECT_EQ(ram_size_words(c.bytes), c.ram) << c.bytes;
    }
}
