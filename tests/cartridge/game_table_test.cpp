/*
 * Checks the search for a game by its header checksum, in the built-in table and in a small one
 * made by the test. A hit gives a pointer to the row, a miss a null pointer.
 */
#include "cartridge/game_table.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GameTable, LookupsInTheBuiltInRows)
{
    const GameEntry *smw = findGame(0xEDC99FF3);
    ASSERT_TRUE(smw);
    EXPECT_STREQ(smw->title, "Super Mario World (USA)");
    EXPECT_EQ(smw->romSize, 524288u);
    EXPECT_EQ(smw->ramSize, 2048u);
    EXPECT_EQ(smw->mmcType, 1u);
    EXPECT_EQ(smw->romCrc, 0xB19ED489u);
    EXPECT_STREQ(smw->name, "");

    const GameEntry *tales = findGame(0x11E08794);
    ASSERT_TRUE(tales);
    EXPECT_EQ(tales->mmcType, 3u);
    EXPECT_STREQ(tales->name, "テイルズ オブ ファンタジア");

    const GameEntry *proto = findGame(0xE263482A);
    ASSERT_TRUE(proto);
    // Not a power of two: the size comes from the row as it stands, without rounding.
    EXPECT_EQ(proto->romSize, 112722u);

    EXPECT_EQ(findGame(0), nullptr);
    EXPECT_EQ(findGame(0x12345678), nullptr);
    EXPECT_STREQ(gameTable[0].title, "'96 Zenkoku Koukou Soccer Senshuken (Jpn)");
}

TEST(GameTable, EarlierRowWinsForADuplicateKey)
{
    GameEntry rows[4] = {};
    const char *titles[] = {"Before", "Super 4WD - The Baja (Jpn)", "Super 8 (USA)", "After"};
    const uint32_t keys[] = {1, 0xC13FD83D, 0xC13FD83D, 2};
    for (int i = 0; i < 4; ++i) {
        std::strcpy(rows[i].title, titles[i]);
        rows[i].headerCrc = keys[i];
    }
    // Rows 1 and 2 share this key, and row 1 is returned.
    EXPECT_STREQ(findGame(0xC13FD83D, rows, 4)->title, "Super 4WD - The Baja (Jpn)");
    // The row behind the duplicates is still reached.
    EXPECT_STREQ(findGame(2, rows, 4)->title, "After");
    EXPECT_EQ(findGame(3, rows, 4), nullptr);
}
