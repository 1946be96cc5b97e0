/*
 * Looks up board records by linear search, handing out pointers into the constant table, which
 * callers must not free.
 */
#include "common/boards.h"

#include <cctype>

const BoardInfo *find_board(int code)
{
    for (const BoardInfo &board : board_table)
        if (board.code == code)
            return &board;
    return nullptr;
}

const BoardInfo *find_board_named(const char *name)
{
    for (const BoardInfo &board : board_table) {
        const char *a = board.profile_name, *b = name;
        // Only name is upper-cased, so profile names must be stored in capitals.
        while (*a && std::toupper(static_cast<unsigned char>(*b)) == *a)
            ++a, ++b;
        if (!*a && !*b)
            return &board;
    }
    return nullptr;
}
