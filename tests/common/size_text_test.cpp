// Sizes typed on a command line, as sfc-cli, sfc-devsim and sfc-mkrom take them.
#include "common/size_text.h"

#include <gtest/gtest.h>

TEST(SizeText, BytesOrKOrMAndNothingThatWouldWrap)
{
    const struct {
        const char *text;
        std::optional<uint32_t> size;
    } cases[] = {
        {"8192", 8192u},
        {"0", 0u},
        {"8K", 8192u},
        {"8k", 8192u},
        {"12M", 0xC00000u},
        {"1536K", 0x180000u},
        {"4095M", 4095u << 20},
        {"4096M", std::nullopt},        // 2^32: one past what 32 bits hold
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
        {"-17592186044416M", std::nullopt}, // wraps to 0 if the sign were let through
        {"12MB", std::nullopt},
        {"8Q", std::nullopt},
        {"M", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_size(c.text), c.size) << c.text;
}
