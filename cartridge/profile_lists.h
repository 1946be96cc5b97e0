// The built-in rows of the cartridge profile's size lists. A row's value is
// what the profile stores, a byte count. The MMC type list is the board table
// (common/boards.h): its rows, in order, store their codes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ComboItem {
    int32_t index; // the row's position in its drop-down list
    int32_t value;
    char label[16]; // ASCII, NUL-padded
};

// 1 Mbit = 131072 bytes. There is no 64 Mbit row.
inline constexpr ComboItem romSizeItems[] = {
    {0, 0x20000, "1 Mbit"},
    {1, 0x40000, "2 Mbit"},
    {2, 0x80000, "4 Mbit"},
    {3, 0x100000, "8 Mbit"},
    {4, 0x180000, "12 Mbit"},
    {5, 0x200000, "16 Mbit"},
    {6, 0x280000, "20 Mbit"},
    {7, 0x300000, "24 Mbit"},
    {8, 0x400000, "32 Mbit"},
    {9, 0x500000, "40 Mbit"},
    {10, 0x600000, "48 Mbit"},
    {11, 0xC00000, "96 Mbit"},
};

// "K" = 1024 bytes; the smallest save RAM the profile holds is 2 K. The last
// row is a cartridge without save RAM, on which no save job runs.
inline constexpr ComboItem ramSizeItems[] = {
    {0, 0x800, "2 K"},
    {1, 0x1000, "4 K"},
    {2, 0x2000, "8 K"},
    {3, 0x4000, "16 K"},
    {4, 0x8000, "32 K"},
    {5, 0x10000, "64 K"},
    {6, 0x20000, "128 K"},
    {7, 0, "None"},
};

// The label of the row that holds the value; nullptr when no row does.
template <size_t N>
constexpr const char *label_of(const ComboItem (&items)[N], int32_t value)
{
    for (const ComboItem &item : items)
        if (item.value == value)
            return item.label;
    return nullptr;
}
