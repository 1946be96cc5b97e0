#include "devsim/rom_builder.h"
#include "devsim/game_checksum.h"
#include "common/crc32.h"
#include "common/little_endian.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace devsim {

namespace {

uint32_t exponent_for(uint32_t bytes)
{
    uint32_t e = 0;
    while ((1024u << e) < bytes)
        ++e;
    return e;
}

uint32_t header_at(Board board)
{
    return header_area_offset(board) + header_in_area;
}

void put_text(uint8_t *to, const std::string &text, size_t size)
{
    std::fill_n(to, size, ' ');
    std::copy_n(text.begin(), std::min(text.size(), size), to);
}

// The extended header and the size fields that say the save RAM's size.
void put_save_and_extended_header(uint8_t *header, const RomSpec &recipe)
{
    const TestCartridge &c = test_cartridge(recipe.board);
    const uint8_t save_exponent = uint8_t(recipe.sram_size ? exponent_for(recipe.sram_size) : 0);
    header[header::sram_size] = c.save_field == SaveField::size_byte ? save_exponent : 0;
    std::fill(header + header::sram_size + 1, header + header::complement, 0); // country, maker, version
    uint8_t *x = header - extended::size;
    switch (recipe.extended.value_or(c.extended)) {
    case ExtendedHeader::none:
        return;
    case ExtendedHeader::later:
        header[header::maker] = extended::marker;
        std::fill_n(x, extended::size, 0);
        put_text(x + extended::maker, "00", 2);
        put_text(x + extended::game_code, recipe.game_code.value_or(c.game_code), extended::game_code_size);
        x[extended::expansion_ram] = c.save_field == SaveField::expansion ? save_exponent : 0;
        break;
    case ExtendedHeader::early:
        header[header::title + header::title_size - 1] = 0;
        std::fill_n(x, extended::size, 0);
        break;
    }
    x[extended::chip_subtype] = recipe.chip_subtype.value_or(c.subtype);
}

// Entry b is the index of the CRC-32 table entry whose top byte is b: no two
// entries share a top byte, so the CRC can be walked back.
std::array<uint8_t, 256> entries_by_top_byte()
{
    std::array<uint8_t, 256> by_top_byte{};
    for (uint32_t i = 0; i < 256; ++i)
        by_top_byte[crc32_table()[i] >> 24] = uint8_t(i);
    return by_top_byte;
}

// The payload: xorshift32 from the seed, so that every bank differs.
std::vector<uint8_t> payload(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> rom(size);
    uint32_t state = seed * 0x9E3779B9u + 0x7F4A7C15u;
    for (uint8_t &b : rom) {
        state ^= state << 13; // xorshift32
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }
    return rom;
}

// The Sufami Turbo's IDs (fullsnes): the BIOS begins with both, a mini-cart with the first.
constexpr char sufami_game_id[] = "BANDAI SFC-ADX", sufami_save_id[] = "SFC-ADX BACKUP";

void put_sufami_ids(uint8_t *at, bool save_id_too)
{
    std::fill_n(at, 0x20, 0);
    std::copy_n(sufami_game_id, 14, at);
    if (save_id_too)
        std::copy_n(sufami_save_id, 14, at + 0x10);
}

// The base unit's BIOS: the IDs at 0; at 0x7FB0 the maker "B2" and game code
// "A9PJ", then zeros; its title (whatever the recipe's); no map, chip or size
// bytes; the dummy checksum FF FF 00 00.
std::vector<uint8_t> build_sufami_bios(const RomSpec &recipe)
{
    std::vector<uint8_t> rom = payload(recipe.rom_size, recipe.seed);
    put_sufami_ids(rom.data(), true);
    uint8_t *header = rom.data() + 0x7FC0, *x = header - extended::size;
    std::fill_n(x, extended::size, 0);
    put_text(x + extended::maker, "B2", 2);
    put_text(x + extended::game_code, recipe.game_code.value_or("A9PJ"), extended::game_code_size);
    put_text(header + header::title, "ADD-ON BASE CASSETE", header::title_size);
    std::fill(header + header::map_mode, header + header::complement, 0);
    put_le(header + header::complement, 0xFFFF, 2);
    put_le(header + header::checksum, 0x0000, 2);
    return rom;
}

// A mini-cart (fullsnes, "Sufami Turbo Game ROM Header"): the first ID; the
// title, 14 bytes; the vectors into bank 20; an ID of the game; its ROM size
// in 128 KiB (0x36) and its save's in 2 KiB (0x37); no checksum.
std::vector<uint8_t> build_minicart(const RomSpec &recipe)
{
    if (recipe.rom_size % 0x20000 || recipe.sram_size % 0x800 || recipe.rom_size / 0x20000 > 0xFF ||
        recipe.sram_size / 0x800 > 0xFF)
        throw std::invalid_argument("no mini-cart of " + std::to_string(recipe.rom_size) + " bytes with " +
                                    std::to_string(recipe.sram_size) + " bytes of save");
    std::vector<uint8_t> rom = payload(recipe.rom_size, recipe.seed);
    put_sufami_ids(rom.data(), false);
    put_text(rom.data() + 0x10, recipe.title, 14);
    for (uint32_t v = 0; v < 6; ++v)
        put_le(rom.data() + 0x20 + 2 * v, 0x8000 + 0x10 * v, 2);
    std::fill_n(rom.data() + 0x2C, 4, 0);
    put_le(rom.data() + 0x30, recipe.seed & 0xFFFFFF, 3);
    rom[0x33] = 0;
    rom[0x34] = 0;
    rom[0x35] = recipe.sram_size ? 1 : 0;
    rom[0x36] = uint8_t(recipe.rom_size / 0x20000);
    rom[0x37] = uint8_t(recipe.sram_size / 0x800);
    std::fill_n(rom.data() + 0x38, 8, 0);
    return rom;
}

// A Nintendo Power flash (fullsnes): the menu in block 0, 512 KiB of LoROM
// whose header gives its own size; its directory at 0x60000, one entry of
// 0x2000 bytes per file (a game in block 1 here, the rest unused), with
// "MULTICASSETTE 32" at 0x61FF0; 0x70000-0x7FFFF erased; a game in block 1,
// blocks 2-7 erased.
void shape_flash(std::vector<uint8_t> &flash, uint8_t *header)
{
    constexpr uint32_t block = 0x80000, directory = 0x60000, entry = 0x2000;
    header[header::rom_size] = uint8_t(exponent_for(block));
    std::fill(flash.begin() + directory, flash.begin() + block, 0xFF);
    uint8_t *game = flash.data() + directory;
    std::fill_n(game, 0x200, 0);
    game[0x00] = 0;  // its index
    game[0x01] = 1;  // its first 512 KiB block
    game[0x02] = 0;  // its first 2 KiB block of save RAM
    put_text(game + 0x07, "SHVC-ASIJ-  ", 12);
    put_text(game + entry - 0x10, "MULTICASSETTE 32", 16);
    std::fill(flash.begin() + 2 * block, flash.end(), 0xFF);
}

} // namespace

namespace {

RomSpec shaped(Board board, const char *title, uint32_t rom_size, uint32_t sram_size, uint8_t chip,
               std::optional<ExtendedHeader> extended = std::nullopt)
{
    RomSpec r;
    r.board = board;
    r.title = title;
    r.rom_size = rom_size;
    r.sram_size = sram_size;
    r.chip_type = chip;
    r.extended = extended;
    return r;
}

RomSpec with_code(RomSpec r, const char *game_code)
{
    r.game_code = game_code;
    return r;
}

RomSpec with_map_mode(RomSpec r, uint8_t map_mode)
{
    r.map_mode = map_mode;
    return r;
}

RomSpec minicart(const char *title, uint32_t rom_size, uint32_t sram_size, uint32_t seed)
{
    RomSpec r = shaped(Board::sufami, title, rom_size, sram_size, 0);
    r.minicart = true;
    r.seed = seed;
    return r;
}

} // namespace

const std::vector<Preset> presets = {
    {"starfox", "Star Fox / Starwing (MARIO chip, no extended header, 32 KiB of RAM without battery)",
     shaped(Board::superfx, "STAR FOX", 0x100000, 0x8000, 0x13, ExtendedHeader::none)},
    {"stuntracefx", "Stunt Race FX (GSU-1, 64 KiB of battery-backed RAM)",
     shaped(Board::superfx, "STUNT RACE FX", 0x100000, 0x10000, 0x1A)},
    {"yoshi", "Yoshi's Island (GSU-2, 32 KiB of battery-backed RAM)",
     shaped(Board::superfx, "YOSHI'S ISLAND", 0x200000, 0x8000, 0x15)},
    {"wintergold", "Winter Gold (GSU-2, 64 KiB of battery-backed RAM)",
     shaped(Board::superfx, "WINTER GOLD", 0x200000, 0x10000, 0x15)},
    {"doom", "Doom (GSU-2, SHVC-1CB0N7S: 2 MiB, 64 KiB of RAM without battery)",
     shaped(Board::superfx, "DOOM", 0x200000, 0x10000, 0x14)},
    {"megamanx2", "Mega Man X2 / Rockman X2 (CX4, 1.5 MiB on two ROM chips)",
     shaped(Board::cx4, "MEGAMAN X2", 0x180000, 0, 0xF3)},
    {"megamanx3", "Mega Man X3 / Rockman X3 (CX4, 2 MiB on one ROM chip)",
     shaped(Board::cx4, "MEGAMAN X3", 0x200000, 0, 0xF3)},
    {"metalcombat", "Metal Combat: Falcon's Revenge (OBC1, 8 KiB save)",
     shaped(Board::obc1, "METAL COMBAT", 0x200000, 0x2000, 0x25)},
    {"st010", "F1 ROC II (ST010: 1 MiB, the chip's 4 KiB save)",
     shaped(Board::st010, "F1 ROC II", 0x100000, 0x1000, 0xF6)},
    {"moritashougi", "Hayazashi Nidan Morita Shougi (ST011: 512 KiB, the chip's 4 KiB save)",
     shaped(Board::st010, "MORITA SHOUGI", 0x80000, 0x1000, 0xF6)},
    {"dsp", "LoROM with a DSP and a save (SHVC-1B5B)", shaped(Board::dsp_lorom, "DSP LOROM", 0x100000, 0x8000, 0x05)},
    {"rockmanx", "Rockman X, first revision (SHVC-2A0N-01#A: 1.5 MiB, header 2 MiB, the rest open bus)",
     shaped(Board::lorom_2a0n, "ROCKMAN X", 0x180000, 0, 0x00)},
    {"sf2turbo", "Street Fighter II Turbo (SHVC-3J0N-01: 2.5 MiB, header 4 MiB, then its last 512 KiB, then open bus)",
     shaped(Board::hirom_3j0n, "STREET FIGHTER2 TURBO", 0x280000, 0, 0x00)},
    {"yuyu", "Yuyu no Quiz de Go!Go! (its title runs into the map byte: '!' says HiROM, the board is LoROM)",
     with_map_mode(shaped(Board::lorom, "YUYU NO QUIZ DE GO!GO", 0x100000, 0, 0x00), '!')},
    {"derby96", "Derby Stallion 96 (BSC-1A5M-02: 3 MiB laid out for a data pack slot, 32 KiB save, ZDBJ)",
     with_code(shaped(Board::datapack, "DERBY STALLION 96", 0x300000, 0x8000, 0x02), "ZDBJ")},
    {"soundnovel", "Sound Novel Tsukuru (BSC-1A7M-10: 3 MiB laid out for a data pack slot, 64 KiB save, ZSNJ)",
     with_code(shaped(Board::datapack, "SOUND NOVEL-TCOOL", 0x300000, 0x10000, 0x02), "ZSNJ")},
    {"bsx", "Satellaview BS-X BIOS cartridge (chip 0xE5, 1 MiB, 32 KiB of battery-backed RAM at 10-17:5000)",
     with_code(shaped(Board::bsx, "Satellaview BS-X", 0x100000, 0x8000, 0xE5), "ZBSJ")},
    {"npower", "Nintendo Power (4 MiB flash: the menu, MENU, with its directory, a game, erased blocks)",
     with_code(shaped(Board::npower, "MENU PROGRAM", 0x400000, 0, 0x02), "MENU")},
    {"sufami", "Sufami Turbo base unit (256 KiB BIOS, no map, size or checksum bytes)",
     shaped(Board::sufami, "ADD-ON BASE CASSETE", 0x40000, 0, 0x00)},
    {"sdgundamgn", "Sufami Turbo mini-cart: SD Gundam Generation (512 KiB, 8 KiB save)",
     minicart("SD \xB6\xDE\xDD\xC0\xDE\xD1 GN", 0x80000, 0x2000, 2)},
    {"poipoi", "Sufami Turbo mini-cart: Poi Poi Ninja (512 KiB, 2 KiB save)",
     minicart("POIPOI.Ver1.00", 0x80000, 0x800, 3)},
    {"minicart1m", "Sufami Turbo mini-cart of the largest size (1 MiB, no save)",
     minicart("DEVSIM 1M CART", 0x100000, 0, 4)},
};

const Preset *preset_named(const std::string &name)
{
    for (const Preset &p : presets)
        if (name == p.name)
            return &p;
    return nullptr;
}

uint32_t header_area_offset(Board board)
{
    return decode(board, 0x00E000).offset;
}

uint8_t default_map_mode(Board board)
{
    return test_cartridge(board).map_mode;
}

uint8_t default_chip_type(const RomSpec &recipe)
{
    // The SPC7110's chip byte gives its games' sizes: 0xF9 for 40 Mbit.
    if (recipe.board == Board::spc7110 && recipe.rom_size > 0x300000)
        return 0xF9;
    const TestCartridge &c = test_cartridge(recipe.board);
    return recipe.sram_size ? c.chip_with_sram : c.chip;
}

std::vector<uint8_t> build_rom(const RomSpec &recipe)
{
    if (recipe.board == Board::sufami && recipe.minicart)
        return build_minicart(recipe);
    const uint32_t h = header_at(recipe.board);
    const uint32_t smallest = recipe.board == Board::npower ? 0x100000 : h + header::end;
    if (recipe.rom_size < smallest || recipe.rom_size % 1024 || recipe.sram_size % 1024)
        throw std::invalid_argument(std::string("no ") + board_name(recipe.board) + " ROM of " +
                                    std::to_string(recipe.rom_size) + " bytes with " + std::to_string(recipe.sram_size) +
                                    " bytes of SRAM");
    if (recipe.board == Board::sufami)
        return build_sufami_bios(recipe);
    std::vector<uint8_t> rom = payload(recipe.rom_size, recipe.seed);

    uint8_t *header = rom.data() + h;
    put_text(header + header::title, recipe.title, header::title_size);
    header[header::map_mode] = recipe.map_mode.value_or(default_map_mode(recipe.board));
    header[header::chip_type] = recipe.chip_type.value_or(default_chip_type(recipe));
    header[header::rom_size] = uint8_t(exponent_for(recipe.rom_size));
    put_save_and_extended_header(header, recipe);
    if (recipe.board == Board::npower)
        shape_flash(rom, header);
    // The checksum and its complement always add 0x1FE to the sum, whatever they hold.
    put_le(header + header::complement, 0xFFFF, 2);
    put_le(header + header::checksum, 0x0000, 2);
    const uint16_t checksum = uint16_t(game_checksum(recipe.board, rom) + (recipe.bad_checksum ? 1 : 0));
    put_le(header + header::complement, checksum ^ 0xFFFF, 2);
    put_le(header + header::checksum, checksum, 2);
    return rom;
}

std::vector<uint8_t> build_save(const RomSpec &recipe)
{
    std::vector<uint8_t> save(recipe.sram_size, 0x00);
    const uint32_t slot = recipe.sram_size / 4; // three slots, and a quarter left clear
    uint32_t state = recipe.seed * 0x85EBCA6Bu + 0x27D4EB2Fu;
    for (uint32_t n = 0; n < 3 && slot >= 64; ++n) {
        uint8_t *at = save.data() + n * slot;
        const std::string head = recipe.title + " SLOT " + std::to_string(n + 1);
        std::copy(head.begin(), head.begin() + std::min<size_t>(head.size(), 32), at);
        uint16_t sum = 0;
        for (uint32_t i = 32; i < slot - 2; ++i) {
            state ^= state << 13; // xorshift32
            state ^= state >> 17;
            state ^= state << 5;
            at[i] = uint8_t(state >> 24);
            sum = uint16_t(sum + at[i]);
        }
        put_le(at + slot - 2, sum, 2);
    }
    return save;
}

void force_header_area_crc(std::vector<uint8_t> &rom, Board board, uint32_t crc)
{
    static const std::array<uint8_t, 256> by_top_byte = entries_by_top_byte();
    const uint32_t *table = crc32_table();
    const uint32_t area = header_area_offset(board);
    if (rom.size() < area + header_area_size)
        throw std::invalid_argument("the ROM does not reach the header area");
    uint8_t *data = rom.data() + area;
    const int32_t before = data[0] + data[1] + data[2] + data[3];

    // Walk back from the final register to the one wanted right after the four
    // patch bytes.
    uint32_t r = ~crc;
    for (uint32_t i = header_area_size; i-- > 4;) {
        const uint8_t index = by_top_byte[r >> 24];
        r = ((r ^ table[index]) << 8) | uint8_t(index ^ data[i]);
    }
    // The four table indexes that reach it depend on the top bytes alone.
    uint8_t indexes[4];
    for (int k = 3; k >= 0; --k) {
        indexes[k] = by_top_byte[r >> 24];
        r = (r ^ table[indexes[k]]) << 8;
    }
    uint32_t c = 0xFFFFFFFFu; // register at the start of the area
    for (int k = 0; k < 4; ++k) {
        data[k] = uint8_t(c ^ indexes[k]);
        c = (c >> 8) ^ table[indexes[k]];
    }

    // Give the byte sum back what the patch took, from the bytes just before
    // the area: every checksum rule counts them as often as the area's own.
    int32_t excess = data[0] + data[1] + data[2] + data[3] - before;
    for (size_t i = area; excess != 0;) {
        --i;
        const int32_t step = excess > 0 ? -std::min<int32_t>(excess, rom[i]) : std::min<int32_t>(-excess, 255 - rom[i]);
        rom[i] = uint8_t(rom[i] + step);
        excess += step;
    }
}

} // namespace devsim
