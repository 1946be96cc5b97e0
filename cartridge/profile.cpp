/*
 * Guards the profile's board and sizes: a setter looks the value up in its table and stores it
 * only when found.
 */
#include "cartridge/profile.h"

namespace {

template <size_t N>
bool listed(const ComboItem (&items)[N], int value)
{
    for (const ComboItem &item : items)
        if (item.value == value)
            return true;
    return false;
}

bool take(bool held, int &field, int value)
{
    if (held)
        field = value;
    return held;
}

} // namespace

bool set_board(Profile &profile, int code)
{
    return take(find_board(code) != nullptr, profile.board, code);
}

bool set_rom_size(Profile &profile, int size)
{
    return take(listed(romSizeItems, size), profile.rom_size, size);
}

bool set_ram_size(Profile &profile, int size)
{
    return take(listed(ramSizeItems, size), profile.ram_size, size);
}

bool take_part_sizes(Profile &profile)
{
    // The first part with the profile's board decides. When its ROM size is refused, the RAM size
    // is not tried and the profile stays unchanged.
    for (const Profile::Part &part : profile.parts)
        if (part.board == profile.board)
            return set_rom_size(profile, part.rom_size) && set_ram_size(profile, part.ram_size);
    return false;
}
