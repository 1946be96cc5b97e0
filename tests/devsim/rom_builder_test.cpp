// Test cartridges: header fields where the board shows bus 00:FFC0, a valid
// checksum, a payload that differs from bank to bank, and CRC forcing.
#include "devsim/rom_builder.h"

#include "tests/support/reference_crc32.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using devsim::Board;

namespace {

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t sum(const std::vector<uint8_t> &rom, size_t from, size_t to)
{
    uint32_t s = 0;
    for (size_t i = from; i < to; ++i)
        s += rom[i];
    return s;
}

} // namespace

TEST(RomBuilder, HeaderChecksumPayloadAndForcedCrc)
{
    const struct {
        Board board;
        uint32_t rom_size, sram_size;
        uint32_t header;               // ROM offset of the header
        uint8_t map_mode, rom_exponent, sram_exponent, chip_type;
        uint32_t mirrored_from;        // the checksum counts the part from here ...
        uint32_t mirror_times;         // ... this many times (up to the next power of two, but on the SPC7110)
    } cases[] = {
        {Board::lorom, 0x80000, 0x2000, 0x7FC0, 0x20, 0x09, 0x03, 0x02, 0, 1},
        {Board::hirom, 0x300000, 0, 0xFFC0, 0x21, 0x0C, 0x00, 0x00, 0x200000, 2},
        {Board::exhirom, 0x600000, 0x8000, 0x40FFC0, 0x25, 0x0D, 0x05, 0x02, 0x400000, 2},
        {Board::mbit96, 0xC00000, 0x2000, 0x7FC0, 0x32, 0x0E, 0x03, 0x43, 0x800000, 2},
        {Board::homebrew, 0x40000, 0x8000, 0x7FC0, 0x20, 0x08, 0x05, 0x02, 0, 1},
        // The SPC7110's games: the image as it is; a 3 MiB one twice.
        {Board::spc7110, 0x500000, 0x2000, 0xFFC0, 0x3A, 0x0D, 0x03, 0xF9, 0, 1},
        {Board::spc7110, 0x300000, 0x2000, 0xFFC0, 0x3A, 0x0C, 0x03, 0xF5, 0, 2},
        {Board::sa1, 0x100000, 0x2000, 0x7FC0, 0x23, 0x0A, 0x03, 0x35, 0, 1},
        // The Super FX's save size is in the extended header, not the size byte.
        {Board::superfx, 0x200000, 0x8000, 0x7FC0, 0x20, 0x0B, 0x00, 0x15, 0, 1},
        // 1 MiB and 512 KiB, the second summed twice, as 16 Mbit would hold it.
        {Board::cx4, 0x180000, 0, 0x7FC0, 0x20, 0x0B, 0x00, 0xF3, 0x100000, 2},
        {Board::obc1, 0x200000, 0x2000, 0x7FC0, 0x20, 0x0B, 0x03, 0x25, 0, 1},
        // The chip's RAM is not counted in the header.
        {Board::st010, 0x100000, 0x1000, 0x7FC0, 0x20, 0x0A, 0x00, 0xF6, 0, 1},
        {Board::dsp_lorom, 0x100000, 0x8000, 0x7FC0, 0x20, 0x0A, 0x05, 0x05, 0, 1},
        {Board::dsp_hirom, 0x100000, 0x800, 0xFFC0, 0x21, 0x0A, 0x01, 0x05, 0, 1},
        // 1 MiB, 1 MiB and 1 MiB, the third summed twice, as 32 Mbit would hold it.
        {Board::datapack, 0x300000, 0x8000, 0x7FC0, 0x20, 0x0C, 0x05, 0x02, 0x200000, 2},
        {Board::bsx, 0x100000, 0x8000, 0x7FC0, 0x30, 0x0A, 0x05, 0xE5, 0, 1},
        {Board::hirom_3j0n, 0x280000, 0, 0xFFC0, 0x21, 0x0C, 0x00, 0x00, 0x200000, 4},
        {Board::lorom_2a0n, 0x180000, 0, 0x7FC0, 0x20, 0x0B, 0x00, 0x00, 0x100000, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(devsim::board_name(c.board));
        devsim::RomSpec recipe;
        recipe.board = c.board;
        recipe.title = "A TITLE THAT IS TOO LONG";
        recipe.rom_size = c.rom_size;
        recipe.sram_size = c.sram_size;
        std::vector<uint8_t> rom = devsim::build_rom(recipe);
        ASSERT_EQ(rom.size(), c.rom_size);
        const uint8_t *h = rom.data() + c.header;
        // (The ST010's early extended header ends the title a byte early.)
        EXPECT_EQ(std::string(h, h + 20), "A TITLE THAT IS TOO ");
        EXPECT_EQ(h[0x15], c.map_mode);
        EXPECT_EQ(h[0x16], c.chip_type);
        EXPECT_EQ(h[0x17], c.rom_exponent);
        EXPECT_EQ(h[0x18], c.sram_exponent);

        const auto expect_valid_checksum = [&] {
            const uint32_t expected = sum(rom, 0, c.mirrored_from) + sum(rom, c.mirrored_from, c.rom_size) * c.mirror_times;
            EXPECT_EQ(le16(h + 0x1E), expected & 0xFFFF);
            EXPECT_EQ(le16(h + 0x1C) ^ le16(h + 0x1E), 0xFFFF);
        };
        expect_valid_checksum();

        std::set<std::vector<uint8_t>> banks;
        for (uint32_t at = 0; at < c.rom_size; at += 0x8000)
            banks.insert(std::vector<uint8_t>(rom.begin() + at, rom.begin() + at + 16));
        EXPECT_EQ(banks.size(), c.rom_size / 0x8000) << "every bank differs";

        const std::vector<uint8_t> header_before(h, h + 0x40);
        devsim::force_header_area_crc(rom, c.board, 0xEDC99FF3);
        EXPECT_EQ(reference_crc32(rom.data() + c.header - 0x1FC0, 0x2000), 0xEDC99FF3u);
        EXPECT_TRUE(std::equal(header_before.begin(), header_before.end(), h)) << "header fields and vectors kept";
        expect_valid_checksum();
    }

    // A spoiled checksum is one off the right one; its complement still matches it.
    devsim::RomSpec spoiled;
    spoiled.bad_checksum = true;
    std::vector<uint8_t> bad = devsim::build_rom(spoiled);
    const uint8_t *h = bad.data() + 0x7FC0;
    uint32_t total = sum(bad, 0, bad.size());
    EXPECT_EQ(le16(h + 0x1E), uint16_t(total + 1));
    EXPECT_EQ(le16(h + 0x1C) ^ le16(h + 0x1E), 0xFFFF);

    devsim::RomSpec too_small;
    too_small.board = Board::exhirom;
    too_small.rom_size = 0x400000;
    EXPECT_THROW(devsim::build_rom(too_small), std::invalid_argument);
}

// The extended header before the header, as each kind of cartridge has it:
// none, the later one (marker 0x33 in the header's maker byte; maker and game
// code, expansion RAM, chip subtype), or the ST010's early one (the title's
// last byte 0, zeros, the subtype); and the presets' shapes.
TEST(RomBuilder, ExtendedHeadersAndPresetsAsTheGamesHaveThem)
{
    const struct {
        const char *preset;
        std::string title;
        uint32_t rom_size;
        uint8_t map_mode, chip, rom_exponent, sram_exponent;
        int marker;      // the header's maker byte
        std::string x;   // the 16 bytes before the header, as the preset's games have them; "" to skip
    } cases[] = {
        {"starfox", "STAR FOX             ", 0x100000, 0x20, 0x13, 0x0A, 0x00, 0x00, ""},
        {"stuntracefx", "STUNT RACE FX        ", 0x100000, 0x20, 0x1A, 0x0A, 0x00, 0x33,
         std::string("00ASIM\0\0\0\0\0\0\0\x06\0\0", 16)},
        {"yoshi", "YOSHI'S ISLAND       ", 0x200000, 0x20, 0x15, 0x0B, 0x00, 0x33,
         std::string("00ASIM\0\0\0\0\0\0\0\x05\0\0", 16)},
        {"wintergold", "WINTER GOLD          ", 0x200000, 0x20, 0x15, 0x0B, 0x00, 0x33,
         std::string("00ASIM\0\0\0\0\0\0\0\x06\0\0", 16)},
        {"doom", "DOOM                 ", 0x200000, 0x20, 0x14, 0x0B, 0x00, 0x33,
         std::string("00ASIM\0\0\0\0\0\0\0\x06\0\0", 16)},
        {"megamanx2", "MEGAMAN X2           ", 0x180000, 0x20, 0xF3, 0x0B, 0x00, 0x33,
         std::string("00ASIM\0\0\0\0\0\0\0\0\0\x10", 16)},
        {"megamanx3", "MEGAMAN X3           ", 0x200000, 0x20, 0xF3, 0x0B, 0x00, 0x33,
         std::string("00ASIM\0\0\0\0\0\0\0\0\0\x10", 16)},
        {"metalcombat", "METAL COMBAT         ", 0x200000, 0x20, 0x25, 0x0B, 0x03, 0x00, ""},
        {"st010", std::string("F1 ROC II           \0", 21), 0x100000, 0x20, 0xF6, 0x0A, 0x00, 0x00,
         std::string(15, '\0') + "\x01"},
        {"moritashougi", std::string("MORITA SHOUGI       \0", 21), 0x80000, 0x20, 0xF6, 0x09, 0x00, 0x00,
         std::string(15, '\0') + "\x01"},
        {"dsp", "DSP LOROM            ", 0x100000, 0x20, 0x05, 0x0A, 0x05, 0x00, ""},
        {"rockmanx", "ROCKMAN X            ", 0x180000, 0x20, 0x00, 0x0B, 0x00, 0x00, ""},
        {"sf2turbo", "STREET FIGHTER2 TURBO", 0x280000, 0x21, 0x00, 0x0C, 0x00, 0x00, ""},
        // The title's last character in the title field, then '!' in the map byte.
        {"yuyu", "YUYU NO QUIZ DE GO!GO", 0x100000, '!', 0x00, 0x0A, 0x00, 0x00, ""},
        {"derby96", "DERBY STALLION 96    ", 0x300000, 0x20, 0x02, 0x0C, 0x05, 0x33,
         std::string("00ZDBJ\0\0\0\0\0\0\0\0\0\0", 16)},
        {"soundnovel", "SOUND NOVEL-TCOOL    ", 0x300000, 0x20, 0x02, 0x0C, 0x06, 0x33,
         std::string("00ZSNJ\0\0\0\0\0\0\0\0\0\0", 16)},
        {"bsx", "Satellaview BS-X     ", 0x100000, 0x30, 0xE5, 0x0A, 0x05, 0x33,
         std::string("00ZBSJ\0\0\0\0\0\0\0\0\0\0", 16)},
        // The menu's own size, 512 KiB, in a 4 MiB flash.
        {"npower", "MENU PROGRAM         ", 0x400000, 0x20, 0x02, 0x09, 0x00, 0x33,
         std::string("00MENU\0\0\0\0\0\0\0\0\0\0", 16)},
        // No map, chip, size or maker bytes.
        {"sufami", "ADD-ON BASE CASSETE  ", 0x40000, 0x00, 0x00, 0x00, 0x00, 0x00,
         std::string("B2A9PJ\0\0\0\0\0\0\0\0\0\0", 16)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preset);
        const devsim::Preset *preset = devsim::preset_named(c.preset);
        ASSERT_NE(preset, nullptr);
        const std::vector<uint8_t> rom = devsim::build_rom(preset->recipe);
        ASSERT_EQ(rom.size(), c.rom_size);
        const uint8_t *h = rom.data() + devsim::header_area_offset(preset->recipe.board) + 0x1FC0;
        EXPECT_EQ(std::string(h, h + 21), c.title);
        EXPECT_EQ(h[0x15], c.map_mode);
        EXPECT_EQ(h[0x16], c.chip);
        EXPECT_EQ(h[0x17], c.rom_exponent);
        EXPECT_EQ(h[0x18], c.sram_exponent);
        EXPECT_EQ(h[0x1A], c.marker);
        if (!c.x.empty()) {
            EXPECT_EQ(std::string(h - 16, h), c.x);
        }
    }
    EXPECT_EQ(devsim::preset_named("nonesuch"), nullptr);
}

// The Sufami Turbo's parts as fullsnes lays them out: the BIOS with both IDs
// and the dummy checksum FF FF 00 00; a mini-cart with the first ID only, its
// 14-byte title, its sizes at 0x36 (128 KiB units) and 0x37 (2 KiB units).
TEST(RomBuilder, SufamiTurboBiosAndMiniCarts)
{
    const std::vector<uint8_t> bios = devsim::build_rom(devsim::preset_named("sufami")->recipe);
    EXPECT_EQ(std::string(bios.begin(), bios.begin() + 32), std::string("BANDAI SFC-ADX\0\0SFC-ADX BACKUP\0\0", 32));
    EXPECT_EQ(std::string(bios.begin() + 0x7FD5, bios.begin() + 0x7FE0),
              std::string("\0\0\0\0\0\0\0\xFF\xFF\0\0", 11));

    const struct {
        const char *preset;
        std::string title;
        uint32_t rom_size;
        uint8_t rom_units, save_units;
    } cases[] = {
        {"sdgundamgn", "SD \xB6\xDE\xDD\xC0\xDE\xD1 GN  ", 0x80000, 0x04, 0x04},
        {"poipoi", "POIPOI.Ver1.00", 0x80000, 0x04, 0x01},
        {"minicart1m", "DEVSIM 1M CART", 0x100000, 0x08, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preset);
        const std::vector<uint8_t> rom = devsim::build_rom(devsim::preset_named(c.preset)->recipe);
        ASSERT_EQ(rom.size(), c.rom_size);
        EXPECT_EQ(std::string(rom.begin(), rom.begin() + 16), std::string("BANDAI SFC-ADX\0\0", 16));
        EXPECT_EQ(std::string(rom.begin() + 0x10, rom.begin() + 0x1E), c.title);
        EXPECT_EQ(rom[0x36], c.rom_units);
        EXPECT_EQ(rom[0x37], c.save_units);
    }
    devsim::RomSpec odd = devsim::preset_named("poipoi")->recipe;
    odd.rom_size = 0x90000;
    EXPECT_THROW(devsim::build_rom(odd), std::invalid_argument);
}

// The Nintendo Power flash: the menu's checksum sums its first 0x60000 bytes
// and then, whatever its directory holds, 0xF47C, the open reader's constant
// for the directory taken as erased but for "MULTICASSETTE 32". Its unused
// blocks are erased.
TEST(RomBuilder, NintendoPowerFlashAndItsMenusChecksum)
{
    const std::vector<uint8_t> flash = devsim::build_rom(devsim::preset_named("npower")->recipe);
    ASSERT_EQ(flash.size(), 0x400000u);
    const uint8_t *h = flash.data() + 0x7FC0;
    EXPECT_EQ(le16(h + 0x1E), uint16_t(sum(flash, 0, 0x60000) + 0xF47C));
    EXPECT_EQ(le16(h + 0x1C) ^ le16(h + 0x1E), 0xFFFF);
    EXPECT_EQ(std::string(flash.begin() + 0x61FF0, flash.begin() + 0x62000), "MULTICASSETTE 32");
    EXPECT_TRUE(std::all_of(flash.begin() + 0x100000, flash.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(flash.begin() + 0x70000, flash.begin() + 0x80000, [](uint8_t b) { return b == 0xFF; }));
}

// A save with content, as a played game keeps one: slots headed by the title,
// each with the sum of its payload, never all one byte as a blank save reads.
TEST(RomBuilder, ASaveWithContentAsAGameKeepsOne)
{
    devsim::RomSpec recipe;
    recipe.title = "SFC DRIVER DEMO";
    recipe.sram_size = 0x2000;
    const std::vector<uint8_t> save = devsim::build_save(recipe);
    ASSERT_EQ(save.size(), 0x2000u);
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot + 1);
        const uint8_t *at = save.data() + slot * 0x800;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(at), 22), "SFC DRIVER DEMO SLOT " + std::to_string(slot + 1));
        unsigned sum = 0;
        for (int i = 32; i < 0x800 - 2; ++i)
            sum += at[i];
        EXPECT_EQ(at[0x7FE] | at[0x7FF] << 8, int(sum & 0xFFFF));
    }
    EXPECT_NE(std::count(save.begin(), save.end(), save[40]), std::ptrdiff_t(save.size()));
    EXPECT_TRUE(std::all_of(save.begin() + 0x1800, save.end(), [](uint8_t b) { return b == 0; })) << "the rest cleared";
    recipe.sram_size = 0;
    EXPECT_TRUE(devsim::build_save(recipe).empty());
}
