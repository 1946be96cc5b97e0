#include "common/chips.h"

#include "common/boards.h"
#include "common/snes_header.h"
#include "common/table_row.h"

#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t mib = 0x100000;

// A row of chip_table: its chip byte, the name Info says and the board that
// reads it, then each other field it sets, by the field's name. A field the
// row does not name keeps its default.
class ChipRow : public TableRow<ChipRow, ChipInfo> {
public:
    constexpr ChipRow(int chip, const char *name, int board)
    {
        info_.chip = chip;
        info_.name = name;
        info_.board = board;
    }
    constexpr ChipRow subtype(int byte) const { return with(&ChipInfo::subtype, byte); }
    constexpr ChipRow game_code(const char *code) const { return with(&ChipInfo::game_code, code); }
    constexpr ChipRow rom_over(uint32_t bytes) const { return with(&ChipInfo::rom_over, bytes); }
    constexpr ChipRow battery() const { return with(&ChipInfo::battery, true); }
    constexpr ChipRow rom(RomRule rule) const { return with(&ChipInfo::rom, rule); }
    constexpr ChipRow save(SaveRule rule) const { return with(&ChipInfo::save, rule); }
};

} // namespace

// Earlier records win. Chip bytes, subtypes and game codes: fullsnes's
// cartridge header chapter; the boards that read them: devsim/README.md.
constexpr ChipInfo chip_table[] = {
    // Cartridges a game code tells apart from plain ones with the same chip byte.
    ChipRow(0x00, "Super Game Boy 2", map_mode_board).game_code("042J"),
    // The menu's header: the flash read is 4 MiB whatever the menu's size.
    ChipRow(0x02, "Nintendo Power", board_npower).game_code("MENU").battery().rom(RomRule::mbit32),
    ChipRow(0x02, "X-Band modem", no_board).game_code("XBND").battery(),
    // The BS-X BIOS cartridge, whose game code (ZBSJ) a data pack slot's would match too.
    ChipRow(0xE5, "Satellaview BS-X", board_bsx).battery(),
    // Derby Stallion 96 and Sound Novel Tsukuru: 3 MiB laid out as no plain
    // board lays it; the other data pack slot cartridges have other maps.
    ChipRow(-1, "Satellaview data pack slot", board_datapack).game_code("ZDBJ").battery().rom(RomRule::mbit24),
    ChipRow(-1, "Satellaview data pack slot", board_datapack).game_code("ZSNJ").battery().rom(RomRule::mbit24),
    ChipRow(-1, "Satellaview data pack slot", no_board).game_code("Z???").battery(),
    // No chip: ROM, ROM and RAM, ROM and battery-backed RAM.
    ChipRow(0x00, nullptr, map_mode_board),
    ChipRow(0x01, nullptr, map_mode_board),
    ChipRow(0x02, nullptr, map_mode_board).battery(),
    ChipRow(0x03, "DSP", map_mode_board),
    ChipRow(0x04, "DSP", map_mode_board),
    ChipRow(0x05, "DSP", map_mode_board).battery(),
    ChipRow(0x13, "Super FX (MARIO chip)", board_superfx).save(SaveRule::expansion),
    // A ROM over 1 MiB is a GSU-2's, the smaller ones a GSU-1's.
    ChipRow(0x14, "Super FX (GSU-2)", board_superfx).rom_over(mib).save(SaveRule::expansion),
    ChipRow(0x14, "Super FX (GSU-1)", board_superfx).save(SaveRule::expansion),
    ChipRow(0x15, "Super FX (GSU-2)", board_superfx).rom_over(mib).battery().save(SaveRule::expansion),
    ChipRow(0x15, "Super FX (GSU-1)", board_superfx).battery().save(SaveRule::expansion),
    ChipRow(0x1A, "Super FX (GSU-1)", board_superfx).battery().save(SaveRule::expansion),
    ChipRow(0x25, "OBC1", board_obc1).battery(),
    ChipRow(0x32, "SA-1", board_sa1).battery(),
    ChipRow(0x33, "SA-1", board_sa1),
    ChipRow(0x34, "SA-1", board_sa1),
    ChipRow(0x35, "SA-1", board_sa1).battery(),
    ChipRow(0x43, "S-DD1", board_mbit96),
    ChipRow(0x45, "S-DD1", board_mbit96).battery().rom(RomRule::mbit48),
    ChipRow(0x55, "S-RTC", no_board).battery(),
    ChipRow(0xE3, "Super Game Boy", map_mode_board),
    ChipRow(0xF3, "CX4", board_cx4).subtype(0x10).rom(RomRule::title_digit),
    ChipRow(0xF5, "SPC7110", board_spc7110).subtype(0x00).battery().rom(RomRule::spc7110_24),
    ChipRow(0xF9, "SPC7110 with real-time clock", board_spc7110).subtype(0x00).battery().rom(RomRule::spc7110_40),
    ChipRow(0xF6, "ST010/ST011", board_st010).subtype(0x01).battery().save(SaveRule::on_chip_4k),
    ChipRow(0xF5, "ST018", no_board).subtype(0x02).battery(),
    // Any other chip byte names a coprocessor this table does not know.
    ChipRow(-1, "coprocessor", no_board),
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
