#include "cartridge/header_reader.h"
#include "cartridge/game_table.h"

#include "common/boards.h"
#include "common/crc32.h"
#include "devlink/devlink.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets of the internal header's fields inside the area.
constexpr uint32_t title_at = header_in_area + header::title;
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

// Headers whose title runs on into the map byte, and the board the
// references read them as: their title's bytes at 00:FFC0, map byte included.
struct TitleOverMapByte {
    const char *bytes;
    int board;
};
constexpr TitleOverMapByte titles_over_map_byte[] = {
    {"YUYU NO QUIZ DE GO!GO!", board_lorom}, // the map byte '!' says HiROM
};

int board_of(const ChipInfo &chip, const uint8_t *header)
{
    if (chip.board > 0)
        return chip.board;
    for (const TitleOverMapByte &t : titles_over_map_byte)
        if (std::memcmp(header + header::title, t.bytes, std::strlen(t.bytes)) == 0)
            return t.board;
    return map_mode_board(header[header::map_mode]);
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
    case RomRule::mbit24:
        return 24;
    case RomRule::mbit32:
        return 32;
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
    show_rom_half(0);
    read_rom_window(address, area, 1);
    return area[0];
}

// The Sufami Turbo (fullsnes, "Sufami Turbo"). Its base unit's header: the
// title "ADD-ON BASE CASSETE" (one T), and no map, chip or size bytes; its
// BIOS's ROM begins with the two IDs it compares a mini-cart's and a save's
// with. A mini-cart begins with the first ID (and not the second, which only
// the BIOS has), then its title; its byte 0x36 gives its ROM size in 128 KiB,
// 0x37 its save's in 2 KiB. Slot A's ROM shows from 20:8000, slot B's from 40:8000.
namespace sufami {
constexpr char base_title[] = "ADD-ON BASE CASSETE";
constexpr char game_id[] = "BANDAI SFC-ADX", save_id[] = "SFC-ADX BACKUP";
constexpr uint32_t id_size = 14, second_id = 0x10, part_title = 0x10, part_title_size = 14, rom_units = 0x36,
                   save_units = 0x37, bios_bus = 0x008000, bios_size = 0x40000;
constexpr struct {
    int board;
    uint32_t bus;
} slot_parts[] = {{board_sufami_a, 0x208000}, {board_sufami_b, 0x408000}};
} // namespace sufami

bool probe(uint32_t address, uint8_t *into, uint32_t count)
{
    return bus_cpu_read(address, into, count) == int32_t(count);
}

bool ids_match(const uint8_t *bytes, bool game, bool save)
{
    using namespace sufami;
    return (std::memcmp(bytes, game_id, id_size) == 0) == game &&
           (std::memcmp(bytes + second_id, save_id, id_size) == 0) == save;
}

// The Sufami Turbo's parts, the base unit first; none when the area is not
// its base unit's. Each part's header is read with the rest of its first bank:
// a FAT driver (fusefat) gives the wrong bytes to a read that starts in the
// cluster where a read of less than a cluster ended, as the dump of the part
// read last would.
std::vector<SlotPart> sufami_parts(const uint8_t *area)
{
    using namespace sufami;
    std::vector<uint8_t> bank(0x8000);
    uint8_t *const bytes = bank.data();
    if (std::memcmp(area + title_at, base_title, sizeof base_title - 1) != 0 ||
        !probe(bios_bus, bytes, uint32_t(bank.size())) || !ids_match(bytes, true, true))
        return {};
    std::vector<SlotPart> parts;
    parts.push_back({board_sufami_bios, true, decode_header_title(area + title_at, header::title_size), bios_size, 0});
    for (const auto &slot : slot_parts) {
        SlotPart part;
        part.board = slot.board;
        part.present = probe(slot.bus, bytes, uint32_t(bank.size())) && ids_match(bytes, true, false);
        if (part.present) {
            part.title = decode_header_title(bytes + part_title, part_title_size);
            part.romSize = bytes[rom_units] * 0x20000u;
            part.ramSize = bytes[save_units] * 0x800u;
        }
        parts.push_back(part);
    }
    return parts;
}

// The part a job reads: the wanted board's, if it is there; else the first
// mini-cart there, else the base unit.
const SlotPart &part_read(const std::vector<SlotPart> &parts, int wanted_board)
{
    for (const SlotPart &p : parts)
        if (p.board == wanted_board && p.present)
            return p;
    for (const SlotPart &p : parts)
        if (p.present && p.board != parts.front().board)
            return p;
    return parts.front();
}

// What a memory pack slot shows at C0:0000, where every reading maps a pack.
PackSlot pack_slot(int board)
{
    if (board != board_bsx && board != board_datapack)
        return PackSlot::none;
    uint8_t bytes[256];
    if (!probe(0xC00000, bytes, sizeof bytes))
        return PackSlot::none;
    const bool alike = std::all_of(bytes, bytes + sizeof bytes, [&](uint8_t b) { return b == bytes[0]; });
    return alike ? PackSlot::empty_or_blank : PackSlot::holds_data;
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
    return board_of(find_chip(chip_bytes_of(header)), header);
}

bool title_runs_into_map_byte(const uint8_t *header)
{
    const auto text = [](uint8_t b) { return (b >= 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF); };
    const uint8_t last = header[header::title + header::title_size - 1], map = header[header::map_mode];
    return std::all_of(header + header::title, header + header::title + header::title_size, text) && last != ' ' &&
           map > 0x20 && map < 0x7F;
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

bool identifyCartridge(uint8_t *area, CartInfo &info, int wanted_board)
{
    const uint32_t crc = crc32_buffer(area, header_area_size);
    if (const GameEntry *row = findGame(crc)) {
        copy_row(*row, info);
        return true;
    }
    info.year = QLatin1String(unknown_field);
    info.publisher = QLatin1String(unknown_field);
    info.name.clear();
    info.romCrc = 0;
    info.headerCrc = 0;

    info.parts = sufami_parts(area);
    if (!info.parts.empty()) {
        const SlotPart &part = part_read(info.parts, wanted_board);
        info.chip = {};
        info.mmcType = uint8_t(part.board);
        info.title = part.title;
        info.romSize = part.romSize;
        info.ramSize = part.ramSize;
        info.pack = PackSlot::none;
        return true;
    }

    const uint8_t *header = area + header_in_area;
    const ChipInfo &chip = find_chip(chip_bytes_of(header));
    info.chip = {&chip, header[header::chip_type]};
    info.mmcType = uint8_t(board_of(chip, header));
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
    info.pack = pack_slot(info.mmcType);
    return info.romSize != 0;
}
