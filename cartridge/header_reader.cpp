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
constexpr uint32_t maker_at = header_in_area + header::maker;
constexpr uint32_t expansion_ram_at = header_in_area - extended::size + extended::expansion_ram;

// The board a map mode says, for cartridges whose chip has no board of its own.
int map_mode_board(uint8_t map_mode)
{
    if (map_mode == 0x25 || map_mode == 0x35)
        return board_exhirom;
    if (map_mode == 0x23) // the SA-1's, whatever the chip byte says
        return board_sa1;
    const bool hirom = (map_mode & 0xE0) == 0x20 && (map_mode == 0x3A || (map_mode & 1));
    return hirom ? board_hirom : board_lorom;
}

int board_of(const ChipInfo &chip, uint8_t map_mode)
{
    return chip.board > 0 ? chip.board : map_mode_board(map_mode);
}

// The ROM size in Mbit, by the chip's rule; the exponent's 1 << (R - 7) Mbit
// otherwise, nothing for an exponent that 32 bits cannot hold.
uint32_t rom_megabits(const ChipInfo &chip, const uint8_t *header)
{
    const uint8_t map_mode = header[header::map_mode];
    const int map_flag = (map_mode & 0xE0) != 0x20 ? 0 : map_mode == 0x35 ? 4 : map_mode == 0x3A ? 1 : map_mode & 1;
    const uint8_t power = uint8_t(header[header::rom_size] - 7);
    const uint32_t exponent = power < 32 ? 1u << power : 0;
    switch (chip.rom) {
    case RomRule::exponent:
        return exponent;
    case RomRule::mbit48:
        return 48;
    case RomRule::title_digit: {
        const uint8_t digit = header[header::title + 9] & 0x0F;
        return digit == 2 ? 12 : digit == 3 ? 16 : exponent;
    }
    case RomRule::spc7110_24:
        return map_flag == 1 && exponent > 24 ? 24 : exponent; // the 3 MiB game's header says 4 MiB
    case RomRule::spc7110_40:
        return map_flag == 1 ? 40 : exponent;
    }
    return exponent;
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

int board_of_header(const uint8_t *header)
{
    return board_of(find_chip(chip_bytes_of(header)), header[header::map_mode]);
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

    const uint8_t *header = area + header_in_area;
    const ChipInfo &chip = find_chip(chip_bytes_of(header));
    info.chip = {&chip, header[header::chip_type]};
    info.mmcType = uint8_t(board_of(chip, area[map_mode_at]));
    info.romSize = rom_megabits(chip, header) << 17;
    info.title = decode_header_title(area + title_at, header::title_size);

    switch (chip.save) {
    case SaveRule::header:
        // The area is scratch space from here on: the CRC has been taken.
        info.ramSize = sram_size_from(probe_byte(area, header_area_address + header_in_area + header::sram_size));
        break;
    case SaveRule::expansion:
        // Without a battery the chip's RAM is work RAM: nothing in it outlives the power.
        if (!chip.battery)
            info.ramSize = 0;
        // The extended header sits just before the header, in the area read already.
        else if (area[maker_at] == extended::marker)
            info.ramSize = sram_size_from(area[expansion_ram_at]);
        else
            info.ramSize = std::memcmp(area + title_at, "STARFOX2", 8) == 0 ? 65536 : 32768;
        break;
    case SaveRule::on_chip_4k:
        info.ramSize = 0x1000;
        break;
    }

    info.year = QStringLiteral("unknow");
    info.publisher = QStringLiteral("unknow");
    info.name.clear();
    info.romCrc = 0;
    info.headerCrc = 0;
    return info.romSize != 0;
}
