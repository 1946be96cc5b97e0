#include "common/chips.h"

#include "common/boards.h"
#include "common/snes_header.h"

#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t mib = 0x100000;

} // namespace

// Earlier records win. Chip bytes, subtypes and game codes: fullsnes's
// cartridge header chapter; the boards that read them: devsim/README.md.
const ChipInfo chip_table[] = {
    // Cartridges a game code tells apart from plain ones with the same chip byte.
    {0x00, -1, "042J", 0, "Super Game Boy 2", false, map_mode_board, RomRule::exponent, SaveRule::header},
    // The menu's header: the flash read is 4 MiB whatever the menu's size.
    {0x02, -1, "MENU", 0, "Nintendo Power", true, board_npower, RomRule::mbit32, SaveRule::header},
    {0x02, -1, "XBND", 0, "X-Band modem", true, no_board, RomRule::exponent, SaveRule::header},
    // The BS-X BIOS cartridge, whose game code (ZBSJ) a data pack slot's would match too.
    {0xE5, -1, nullptr, 0, "Satellaview BS-X", true, board_bsx, RomRule::exponent, SaveRule::header},
    // Derby Stallion 96 and Sound Novel Tsukuru: 3 MiB laid out as no plain
    // board lays it; the other data pack slot cartridges have other maps.
    {-1, -1, "ZDBJ", 0, "Satellaview data pack slot", true, board_datapack, RomRule::mbit24, SaveRule::header},
    {-1, -1, "ZSNJ", 0, "Satellaview data pack slot", true, board_datapack, RomRule::mbit24, SaveRule::header},
    {-1, -1, "Z???", 0, "Satellaview data pack slot", true, no_board, RomRule::exponent, SaveRule::header},
    // No chip: ROM, ROM and RAM, ROM and battery-backed RAM.
    {0x00, -1, nullptr, 0, nullptr, false, map_mode_board, RomRule::exponent, SaveRule::header},
    {0x01, -1, nullptr, 0, nullptr, false, map_mode_board, RomRule::exponent, SaveRule::header},
    {0x02, -1, nullptr, 0, nullptr, true, map_mode_board, RomRule::exponent, SaveRule::header},
    {0x03, -1, nullptr, 0, "DSP", false, map_mode_board, RomRule::exponent, SaveRule::header},
    {0x04, -1, nullptr, 0, "DSP", false, map_mode_board, RomRule::exponent, SaveRule::header},
    {0x05, -1, nullptr, 0, "DSP", true, map_mode_board, RomRule::exponent, SaveRule::header},
    {0x13, -1, nullptr, 0, "Super FX (MARIO chip)", false, board_superfx, RomRule::exponent, SaveRule::expansion},
    // A ROM over 1 MiB is a GSU-2's, the smaller ones a GSU-1's.
    {0x14, -1, nullptr, mib, "Super FX (GSU-2)", false, board_superfx, RomRule::exponent, SaveRule::expansion},
    {0x14, -1, nullptr, 0, "Super FX (GSU-1)", false, board_superfx, RomRule::exponent, SaveRule::expansion},
    {0x15, -1, nullptr, mib, "Super FX (GSU-2)", true, board_superfx, RomRule::exponent, SaveRule::expansion},
    {0x15, -1, nullptr, 0, "Super FX (GSU-1)", true, board_superfx, RomRule::exponent, SaveRule::expansion},
    {0x1A, -1, nullptr, 0, "Super FX (GSU-1)", true, board_superfx, RomRule::exponent, SaveRule::expansion},
    {0x25, -1, nullptr, 0, "OBC1", true, board_obc1, RomRule::exponent, SaveRule::header},
    {0x32, -1, nullptr, 0, "SA-1", true, board_sa1, RomRule::exponent, SaveRule::header},
    {0x33, -1, nullptr, 0, "SA-1", false, board_sa1, RomRule::exponent, SaveRule::header},
    {0x34, -1, nullptr, 0, "SA-1", false, board_sa1, RomRule::exponent, SaveRule::header},
    {0x35, -1, nullptr, 0, "SA-1", true, board_sa1, RomRule::exponent, SaveRule::header},
    {0x43, -1, nullptr, 0, "S-DD1", false, board_mbit96, RomRule::exponent, SaveRule::header},
    {0x45, -1, nullptr, 0, "S-DD1", true, board_mbit96, RomRule::mbit48, SaveRule::header},
    {0x55, -1, nullptr, 0, "S-RTC", true, no_board, RomRule::exponent, SaveRule::header},
    {0xE3, -1, nullptr, 0, "Super Game Boy", false, map_mode_board, RomRule::exponent, SaveRule::header},
    {0xF3, 0x10, nullptr, 0, "CX4", false, board_cx4, RomRule::title_digit, SaveRule::header},
    {0xF5, 0x00, nullptr, 0, "SPC7110", true, board_spc7110, RomRule::spc7110_24, SaveRule::header},
    {0xF9, 0x00, nullptr, 0, "SPC7110 with real-time clock", true, board_spc7110, RomRule::spc7110_40,
     SaveRule::header},
    {0xF6, 0x01, nullptr, 0, "ST010/ST011", true, board_st010, RomRule::exponent, SaveRule::on_chip_4k},
    {0xF5, 0x02, nullptr, 0, "ST018", true, no_board, RomRule::exponent, SaveRule::header},
    // Any other chip byte names a coprocessor this table does not know.
    {-1, -1, nullptr, 0, "coprocessor", false, no_board, RomRule::exponent, SaveRule::header},
};
const size_t chip_count = sizeof chip_table / sizeof chip_table[0];

namespace {

bool code_matches(const char *pattern, const char (&code)[4])
{
    for (size_t i = 0; i < sizeof code; ++i) {
        const bool any = pattern[i] == '?' && std::isalnum(static_cast<unsigned char>(code[i]));
        if (!any && pattern[i] != code[i])
            return false;
    }
    return true;
}

bool matches(const ChipInfo &r, const ChipBytes &b)
{
    return (r.chip < 0 || r.chip == b.chip) && (r.subtype < 0 || r.subtype == b.subtype) &&
           (!r.game_code || code_matches(r.game_code, b.game_code)) && (r.rom_over == 0 || b.rom_size > r.rom_over);
}

} // namespace

ChipBytes chip_bytes_of(const uint8_t *header)
{
    const uint8_t *extended = header - extended::size;
    const uint8_t exponent = header[header::rom_size];
    ChipBytes b;
    b.chip = header[header::chip_type];
    // Only the custom chips have a subtype; the byte is there for them in both
    // kinds of extended header.
    if ((b.chip & 0xF0) == 0xF0)
        b.subtype = extended[extended::chip_subtype];
    if (header[header::maker] == extended::marker)
        std::memcpy(b.game_code, extended + extended::game_code, extended::game_code_size);
    b.rom_size = exponent >= 7 && exponent <= 21 ? 1024u << exponent : 0;
    return b;
}

const ChipInfo &find_chip(const ChipBytes &bytes)
{
    for (size_t i = 0; i + 1 < chip_count; ++i)
        if (matches(chip_table[i], bytes))
            return chip_table[i];
    return chip_table[chip_count - 1];
}

bool CartridgeChip::unknown() const
{
    return info == &chip_table[chip_count - 1];
}

std::string CartridgeChip::name() const
{
    if (!info || !info->name)
        return {};
    if (!unknown())
        return info->name;
    static const char digits[] = "0123456789ABCDEF";
    return std::string(info->name) + " 0x" + digits[byte >> 4] + digits[byte & 15];
}
