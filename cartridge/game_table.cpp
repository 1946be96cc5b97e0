/*
 * Builds the constant table from the included rows and finds a cartridge by scanning it from the
 * front.
 */
#include "cartridge/game_table.h"

// 332 bytes of text and five 4-byte numbers: 352, with no padding.
static_assert(sizeof(GameEntry) == 352, "rows keep their fixed layout");

const GameEntry gameTable[] = {
#include "data/game_table.inc"
};
const size_t gameTableRows = sizeof gameTable / sizeof gameTable[0];

const GameEntry *findGame(uint32_t headerCrc, const GameEntry *table, size_t rows)
{
    // Some keys occur twice; the earlier row wins.
    for (size_t i = 0; i < rows; ++i)
        if (table[i].headerCrc == headerCrc)
            return &table[i];
    return nullptr;
}

const GameEntry *findGame(uint32_t headerCrc)
{
    return findGame(headerCrc, gameTable, gameTableRows);
}
