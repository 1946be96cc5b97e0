#include "cartridge/header_reader.h"
#include "cartridge/game_table.h"

#include "common/boards.h"
#include "common/crc32.h"
#include "devlink/devlink.h"

#include <cstring>

namespace {

// Offsets of the internal header's fields inside the area.
constexpr uint32_t title_at = header_in_area + header::title;
constexpr uint32_t map_mode_at = header_in_area + header::map_mode;
constexpr uint32_t chip_type_at = header_in_area + header::chip_type;
constexpr uint32_t rom_exponent_at = header_in_area + header::rom_size;
// The Super FX's extended header: its marker (0x33 when present) and the
// expansion RAM's size exponent, at bus 00:FFDA and 00:FFBD.
constexpr int extended_marker_at = 0x1FDA;
constexpr int expansion_ram_at = 0x1FBD;

// Special-chip boards the map mode and chip type give away; other cartridges
// keep the plain layout their map mode says.
int special_board(uint8_t map_mode, uint8_t chip, int plain)
{
    if (chip == 0x43 || chip == 0x45) // S-DD1: ROM behind the bank registers at 00:4804-4807
        return board_mbit96;
    if (map_mode == 0x3A && (chip == 0xF5 || chip == 0xF9))
        return board_spc7110;
    if (map_mode == 0x25 || map_mode == 0x35)
        return board_exhirom;
    // Map mode 0x23 is the SA-1's; chips 0x34 and 0x35 are SA-1 games' by every reference.
    if (map_mode == 0x23 || chip == 0x34 || chip == 0x35)
        return board_sa1;
    return plain;
}

bool is_super_fx(uint8_t chip)
{
    return chip == 0x13 || chip == 0x14 || chip == 0x15 || chip == 0x1A;
}

// One byte of the lower half of the bus, into the area's first byte.
uint8_t probe_byte(uint8_t *area, uint32_t address)
{
    uint8_t sector[sector_size] = {};
    put_command(sector, cmd_rom_window);
    send_sectors(sector, sizeof sector);
    read_rom_window(address, area, 1);
    return area[0];
}

void copy_row(const GameEntry &row, CartInfo &info)
{
    info.title = QString::fromUtf8(row.title, int(strnlen(row.title, sizeof row.title)));
    info.year = QString::fromUtf8(row.year, int(strnlen(row.year, sizeof row.year)));
    info.publisher = QString::fromUtf8(row.publisher, int(strnlen(row.publisher, sizeof row.publisher)));
    info.name = QString::fromUtf8(row.name, int(strnlen(row.name, sizeof row.name)));
    info.romSize = row.romSize;
    info.ramSize = row.ramSize;
    info.mmcType = uint8_t(row.mmcType);
    info.romCrc = row.romCrc;
    info.headerCrc = row.headerCrc;
}

} // namespace

int board_of_header(uint8_t map_mode, uint8_t chip)
{
    const bool hirom = (map_mode & 0xE0) == 0x20 && (map_mode == 0x35 || map_mode == 0x3A || (map_mode & 1));
    return special_board(map_mode, chip, hirom ? board_hirom : board_lorom);
}

QString decode_header_title(const uint8_t *bytes, int length)
{
    QString title;
    for (int i = 0; i < length && bytes[i]; ++i) {
        const uint8_t b = bytes[i];
        if (b < 0x80)
            title += QChar(b);
        else if (b >= 0xA1 && b <= 0xDF)
            title += QChar(0xFF61 + (b - 0xA1)); // half-width katakana block
        else
            title += QChar(QChar::ReplacementCharacter);
    }
    return title;
}

QString file_title(const CartInfo &info)
{
    QString name;
    for (const QChar c : info.title)
        name += c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c) ? QChar('_') : c;
    // No hidden file (a leading dot), and nothing Windows would drop at the end.
    while (name.endsWith(' ') || name.endsWith('.'))
        name.chop(1);
    while (name.startsWith(' ') || name.startsWith('.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("cartridge") : name;
}

bool identifyCartridge(uint8_t *area, CartInfo &info)
{
    const uint32_t crc = crc32_buffer(area, header_area_size);
    if (const GameEntry *row = findGame(crc)) {
        copy_row(*row, info);
        return true;
    }

    const uint8_t map_mode = area[map_mode_at];
    const uint8_t chip = area[chip_type_at];
    const int map_flag = (map_mode & 0xE0) != 0x20 ? 0 : map_mode == 0x35 ? 4 : map_mode == 0x3A ? 1 : map_mode & 1;
    info.mmcType = uint8_t(board_of_header(map_mode, chip));

    const uint8_t tenth_title_char = area[title_at + 9] & 0x0F;
    const uint8_t power = uint8_t(area[rom_exponent_at] - 7);
    const uint32_t exponent_megabits = power < 32 ? 1u << power : 0;
    uint32_t megabits;
    if (chip == 0x45) {
        megabits = 48;
    } else if (chip == 0xF3 && (tenth_title_char == 2 || tenth_title_char == 3)) {
        megabits = tenth_title_char == 2 ? 12 : 16;
    } else if (chip == 0xF5 && map_flag == 1 && exponent_megabits > 24) {
        megabits = 24; // the 3 MiB game's header says 4 MiB; a 2 MiB one's says 2 MiB
    } else if (chip == 0xF9 && map_flag == 1) {
        megabits = 40;
    } else {
        megabits = exponent_megabits;
    }
    info.romSize = megabits << 17;

    info.title = decode_header_title(area + title_at, header::title_size);

    // The Super FX's extended header sits just before the header, in the area
    // read already; only the ordinary SRAM byte is asked of the cartridge.
    if (is_super_fx(chip)) {
        if (area[extended_marker_at] == 0x33)
            info.ramSize = sram_size_from(area[expansion_ram_at]);
        else
            info.ramSize = std::memcmp(area + title_at, "STARFOX2", 8) == 0 ? 65536 : 32768;
    } else {
        // The area is scratch space from here on: the CRC has been taken.
        info.ramSize = sram_size_from(probe_byte(area, header_area_address + header_in_area + header::sram_size));
    }

    info.year = QStringLiteral("unknow");
    info.publisher = QStringLiteral("unknow");
    info.name.clear();
    info.romCrc = 0;
    info.headerCrc = 0;
    return info.romSize != 0;
}
