#include "common/boards.h"

#include <cctype>

namespace {

// A row names its fields, so one can leave out a field no board goes without:
// without its script no job could run on it, and without its ROM reach every
// dump would be refused.
constexpr bool every_board_has_script_and_rom_reach()
{
    for (const BoardInfo &board : board_table)
        if (!board.script || board.rom_reach == 0)
            return false;
    return true;
}
static_assert(every_board_has_script_and_rom_reach(), "a row of board_table lacks its script or its ROM reach");

} // namespace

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
