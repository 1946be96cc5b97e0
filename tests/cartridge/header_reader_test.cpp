#include "cartridge/header_reader.h"

#include "devlink/devlink.h"
#include "devsim/devsim.h"
#include "tests/support/fake_backend.h"
#include "tests/support/qt_print.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Fields {
    int map_mode = -1, chip = -1, rom_exponent = -1, sram_exponent = -1;
    const char *title = nullptr; // 21 bytes, written as they are
    int subtype = -1;            // the extended header's chip subtype (00:FFBF)
    const char *game_code = nullptr; // 4 bytes of a later extended header, whose marker it sets
};

// A LoROM test cartridge with the given header fields, its area read as the Info button does.
struct Served {
    devsim::InProcessBackend backend;
    std::vector<uint8_t> area = std::vector<uint8_t>(header_area_size);
    devsim::Device *device = nullptr;

    explicit Served(const Fields &f, uint32_t force_crc = 0)
    {
        devsim::RomSpec recipe;
        recipe.rom_size = 0x100000;
        std::vector<uint8_t> rom = devsim::build_rom(recipe);
        uint8_t *header = rom.data() + devsim::header_area_offset(recipe.board) + header_in_area;
        if (f.map_mode >= 0) header[header::map_mode] = uint8_t(f.map_mode);
        if (f.chip >= 0) header[header::chip_type] = uint8_t(f.chip);
        if (f.rom_exponent >= 0) header[header::rom_size] = uint8_t(f.rom_exponent);
        if (f.sram_exponent >= 0) header[header::sram_size] = uint8_t(f.sram_exponent);
        if (f.title) std::memcpy(header, f.title, 21);
        if (f.subtype >= 0) header[-1] = uint8_t(f.subtype);
        if (f.game_code) {
            header[header::maker] = 0x33;
            std::memcpy(header - 0x0E, f.game_code, 4);
        }
        if (force_crc) devsim::force_header_area_crc(rom, recipe.board, force_crc);
        devsim::DeviceConfig config;
        config.rom = rom;
        device = &backend.add_device('D', config);
        device_state = {};
        EXPECT_TRUE(connect_device());
        EXPECT_EQ(bus_cpu_read(header_area_address, area.data(), header_area_size), int32_t(header_area_size));
    }
};

} // namespace

TEST(HeaderReader, DecodesMapModesChipTypesExponentsAndSram)
{
    const struct {
        const char *what;
        Fields fields;
        int mmc;
        uint32_t rom, ram;
        bool identified;
    } cases[] = {
        {"LoROM with 8 KiB", {0x20, 0x02, 0x09, 0x03}, 1, 524288, 8192, true},
        {"HiROM without SRAM", {0x21, 0x00, 0x0C, 0x00}, 2, 4194304, 0, true},
        {"0x35 is ExHiROM", {0x35, 0x00, 0x0A, 0x00}, 3, 1048576, 0, true},
        {"0x25 is ExHiROM", {0x25, 0x02, 0x0D, 0x03}, 3, 8388608, 8192, true},
        {"0x23 is the SA-1", {0x23, 0x35, 0x0B, 0x03}, 7, 2097152, 8192, true},
        {"0x23 is the SA-1 whatever the chip", {0x23, 0x00, 0x0B, 0x00}, 7, 2097152, 0, true},
        // Chips 0x32-0x35 are the SA-1's.
        {"chip 0x34 is the SA-1", {0x20, 0x34, 0x0B, 0x00}, 7, 2097152, 0, true},
        {"chip 0x35 is the SA-1", {0x30, 0x35, 0x0B, 0x03}, 7, 2097152, 8192, true},
        {"chip 0x33 is the SA-1", {0x20, 0x33, 0x0B, 0x00}, 7, 2097152, 0, true},
        {"chip 0x32 is the SA-1", {0x20, 0x32, 0x0B, 0x00}, 7, 2097152, 0, true},
        {"0x31", {0x31, 0x00, 0x0A, 0x00}, 2, 1048576, 0, true},
        {"0x30", {0x30, 0x00, 0x0A, 0x00}, 1, 1048576, 0, true},
        {"0x41 is outside 0x20-0x3F", {0x41, 0x00, 0x0A, 0x00}, 1, 1048576, 0, true},
        // The 3 MiB game's header says 4 MiB; a 2 MiB one's says 2 MiB.
        {"0x3A with 0xF5 saying 4 MiB: 24 Mbit", {0x3A, 0xF5, 0x0C, 0x03, nullptr, 0x00}, 6, 3145728, 8192, true},
        {"0x3A with 0xF5 saying 2 MiB: the exponent", {0x3A, 0xF5, 0x0B, 0x03, nullptr, 0x00}, 6, 2097152, 8192, true},
        {"0x3A with 0xF9 is the SPC7110", {0x3A, 0xF9, 0x0A, 0x03, nullptr, 0x00}, 6, 5242880, 8192, true},
        {"0x3A with another chip is HiROM", {0x3A, 0x02, 0x0A, 0x00}, 2, 1048576, 0, true},
        {"0xF5 on another map mode: the SPC7110 by the exponent", {0x20, 0xF5, 0x0A, 0x00, nullptr, 0x00}, 6,
         1048576, 0, true},
        {"0xF9 on 0x35: the SPC7110 by the exponent", {0x35, 0xF9, 0x0B, 0x00, nullptr, 0x00}, 6, 2097152, 0, true},
        {"0x45 is the S-DD1 at 48 Mbit", {0x20, 0x45, 0x0A, 0x01}, 4, 6291456, 2048, true},
        {"0x43 is the S-DD1 by the exponent", {0x31, 0x43, 0x0C, 0x03}, 4, 4194304, 8192, true},
        {"0xF3, tenth character 2", {0x20, 0xF3, 0x0A, 0x00, "ABCDEFGHI2           ", 0x10}, 9, 1572864, 0, true},
        {"0xF3, tenth character 3", {0x20, 0xF3, 0x0A, 0x00, "ABCDEFGHI3           ", 0x10}, 9, 2097152, 0, true},
        {"0xF3, tenth character B", {0x20, 0xF3, 0x0A, 0x00, "ABCDEFGHIB           ", 0x10}, 9, 1572864, 0, true},
        {"0xF3, tenth character A: the exponent", {0x20, 0xF3, 0x0B, 0x00, "ABCDEFGHIA           ", 0x10}, 9,
         2097152, 0, true},
        {"0xF3 of another subtype: the exponent", {0x20, 0xF3, 0x0B, 0x00, "ABCDEFGHI2           ", 0x11}, 1,
         2097152, 0, true},
        {"exponent 0x06 gives nothing", {0x20, 0x00, 0x06, 0x00}, 1, 0, 0, false},
        {"exponent 0x0D", {0x20, 0x00, 0x0D, 0x00}, 1, 8388608, 0, true},
        {"exponent 0x16 overflows to 0", {0x20, 0x00, 0x16, 0x00}, 1, 0, 0, false},
        {"no SRAM: 0xFF", {0x20, 0x02, 0x0A, 0xFF}, 1, 1048576, 0, true},
        {"SRAM exponent 0x15", {0x20, 0x02, 0x0A, 0x15}, 1, 1048576, 0x80000000u, true},
        {"SRAM exponent 0x16 overflows to 0", {0x20, 0x02, 0x0A, 0x16}, 1, 1048576, 0, true},
        // The test cartridges leave the extended header's marker at 00:FFDA 0.
        {"Super FX without the marker", {0x20, 0x1A, 0x0A, 0x00}, 8, 1048576, 32768, true},
        // The MARIO chip's RAM has no battery: work RAM, no save.
        {"the MARIO chip", {0x20, 0x13, 0x0A, 0x00}, 8, 1048576, 0, true},
        {"Super FX titled STARFOX2", {0x20, 0x1A, 0x0A, 0x00, "STARFOX2             "}, 8, 1048576, 65536, true},
        // The ST010/ST011 keep 4 KiB in the chip, which the header's size byte does not count.
        {"0xF6 of subtype 1 is the ST010/ST011", {0x20, 0xF6, 0x0A, 0x00, nullptr, 0x01}, 11, 1048576, 4096, true},
        {"0x25 is the OBC1", {0x20, 0x25, 0x0B, 0x03}, 10, 2097152, 8192, true},
        {"a DSP is read as its map mode says", {0x21, 0x05, 0x0A, 0x01}, 2, 1048576, 2048, true},
        // The title runs into the map byte, whose '!' says HiROM: the references read it as LoROM.
        {"Yuyu no Quiz de Go!Go!", {0x21, 0x00, 0x0A, 0x00, "YUYU NO QUIZ DE GO!GO"}, 1, 1048576, 0, true},
        {"another title before a '!' map byte", {0x21, 0x00, 0x0A, 0x00, "YUYU NO QUIZ DE GO!GA"}, 2, 1048576, 0,
         true},
        // The data pack slot's 3 MiB, whatever the exponent; the Nintendo Power's whole flash.
        {"Derby Stallion 96", {0x20, 0x02, 0x0C, 0x05, nullptr, -1, "ZDBJ"}, 12, 3145728, 32768, true},
        {"Sound Novel Tsukuru", {0x20, 0x02, 0x0B, 0x06, nullptr, -1, "ZSNJ"}, 12, 3145728, 65536, true},
        {"the BS-X", {0x30, 0xE5, 0x0A, 0x05, nullptr, -1, "ZBSJ"}, 13, 1048576, 32768, true},
        {"Nintendo Power's menu", {0x20, 0x02, 0x09, 0x00, nullptr, -1, "MENU"}, 14, 4194304, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Served served(c.fields);
        CartInfo info;
        EXPECT_EQ(identifyCartridge(served.area.data(), info), c.identified);
        EXPECT_EQ(info.mmcType, c.mmc);
        EXPECT_EQ(info.romSize, c.rom);
        EXPECT_EQ(info.ramSize, c.ram);
        EXPECT_EQ(info.year, "unknow");
        EXPECT_EQ(info.publisher, "unknow");
        EXPECT_TRUE(info.name.isEmpty());
        EXPECT_EQ(info.romCrc, 0u);
        EXPECT_EQ(info.headerCrc, 0u);
    }
}

// What the header names beside ROM and RAM, as Info says it, and whether a
// board of the program reads it; a chip without one leaves the board its map
// mode says in the profile, for the user to pick by hand.
TEST(HeaderReader, NamesTheChipAndWhetherABoardReadsIt)
{
    const struct {
        const char *what;
        Fields fields;
        std::string chip; // "" when there is none
        bool battery, unsupported;
        int mmc;
    } cases[] = {
        {"ROM and battery-backed RAM", {0x20, 0x02, 0x0A, 0x03}, "", true, false, 1},
        {"a DSP", {0x20, 0x03, 0x0A, 0x00}, "DSP", false, false, 1},
        {"a DSP with a save", {0x21, 0x05, 0x0A, 0x01}, "DSP", true, false, 2},
        {"the MARIO chip", {0x20, 0x13, 0x0A, 0x00}, "Super FX (MARIO chip)", false, false, 8},
        {"a GSU without battery on 2 MiB", {0x20, 0x14, 0x0B, 0x00}, "Super FX (GSU-2)", false, false, 8},
        {"a GSU on 1 MiB", {0x20, 0x15, 0x0A, 0x00}, "Super FX (GSU-1)", true, false, 8},
        {"a GSU on 2 MiB", {0x20, 0x15, 0x0B, 0x00}, "Super FX (GSU-2)", true, false, 8},
        {"the GSU-1 of 0x1A", {0x20, 0x1A, 0x0A, 0x00}, "Super FX (GSU-1)", true, false, 8},
        {"the OBC1", {0x20, 0x25, 0x0B, 0x03}, "OBC1", true, false, 10},
        {"the SA-1", {0x23, 0x35, 0x0B, 0x03}, "SA-1", true, false, 7},
        {"the S-DD1", {0x32, 0x43, 0x0C, 0x00}, "S-DD1", false, false, 4},
        {"the S-RTC alone", {0x35, 0x55, 0x0C, 0x03}, "S-RTC", true, true, 3},
        {"the Super Game Boy", {0x20, 0xE3, 0x09, 0x00}, "Super Game Boy", false, false, 1},
        {"the Super Game Boy 2, by its game code", {0x20, 0x00, 0x09, 0x00, nullptr, -1, "042J"}, "Super Game Boy 2",
         false, false, 1},
        {"the Satellaview BS-X", {0x20, 0xE5, 0x09, 0x03}, "Satellaview BS-X", true, false, 13},
        {"the Satellaview BS-X with its game code", {0x30, 0xE5, 0x0A, 0x05, nullptr, -1, "ZBSJ"}, "Satellaview BS-X",
         true, false, 13},
        {"Nintendo Power, by its game code", {0x20, 0x02, 0x0C, 0x03, nullptr, -1, "MENU"}, "Nintendo Power", true,
         false, 14},
        {"a data pack slot, by its game code", {0x20, 0x02, 0x0A, 0x03, nullptr, -1, "ZBJJ"},
         "Satellaview data pack slot", true, true, 1},
        {"Derby Stallion 96's data pack slot", {0x20, 0x02, 0x0C, 0x05, nullptr, -1, "ZDBJ"},
         "Satellaview data pack slot", true, false, 12},
        {"Sound Novel Tsukuru's data pack slot", {0x20, 0x02, 0x0C, 0x06, nullptr, -1, "ZSNJ"},
         "Satellaview data pack slot", true, false, 12},
        {"RPG Tsukuru 2's data pack slot, of another shape", {0x20, 0x02, 0x0B, 0x06, nullptr, -1, "ZR2J"},
         "Satellaview data pack slot", true, true, 1},
        {"an old two-letter code beginning with Z is none", {0x20, 0x02, 0x0A, 0x03, nullptr, -1, "ZB  "}, "", true,
         false, 1},
        {"the CX4", {0x20, 0xF3, 0x0B, 0x00, nullptr, 0x10}, "CX4", false, false, 9},
        {"the SPC7110", {0x3A, 0xF5, 0x0B, 0x03, nullptr, 0x00}, "SPC7110", true, false, 6},
        {"the SPC7110 with its clock", {0x3A, 0xF9, 0x0B, 0x03, nullptr, 0x00}, "SPC7110 with real-time clock", true,
         false, 6},
        {"the ST010/ST011", {0x20, 0xF6, 0x0A, 0x00, nullptr, 0x01}, "ST010/ST011", true, false, 11},
        {"the ST018", {0x20, 0xF5, 0x0B, 0x03, nullptr, 0x02}, "ST018", true, true, 1},
        {"a custom chip of an unknown subtype", {0x20, 0xF5, 0x0B, 0x03, nullptr, 0x07}, "coprocessor 0xF5", false,
         true, 1},
        {"an unknown chip byte", {0x21, 0x77, 0x0B, 0x03}, "coprocessor 0x77", false, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Served served(c.fields);
        CartInfo info;
        ASSERT_TRUE(identifyCartridge(served.area.data(), info));
        EXPECT_EQ(info.chip.name(), c.chip);
        ASSERT_NE(info.chip.info, nullptr);
        EXPECT_EQ(info.chip.info->battery, c.battery);
        EXPECT_EQ(info.chip.unsupported(), c.unsupported);
        EXPECT_EQ(info.mmcType, c.mmc);
    }
}

// The Super FX's extended header is part of the area read already: its marker
// and expansion RAM byte are taken from there, with no question to the device.
TEST(HeaderReader, SuperFxExtendedHeaderComesFromTheArea)
{
    FakeBackend fake;
    fake.add_device('D');
    device_state = {};
    ASSERT_TRUE(connect_device());
    const struct {
        uint8_t chip, marker, exponent;
        const char *title;
        uint32_t ram;
    } cases[] = {
        {0x15, 0x33, 0x05, "", 32768},  {0x15, 0x33, 0x06, "", 65536},  {0x1A, 0x33, 0x00, "", 0},
        {0x13, 0x33, 0xFF, "", 0},      {0x15, 0x32, 0x05, "", 32768},  {0x1A, 0x00, 0x05, "STARFOX2", 65536},
        // No battery: whatever the extended header says of the chip's RAM, there is no save.
        {0x14, 0x33, 0x05, "", 0},      {0x13, 0x33, 0x05, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.chip));
        std::vector<uint8_t> area(header_area_size, 0);
        std::memcpy(area.data() + 0x1FC0, c.title, std::strlen(c.title));
        area[0x1FD5] = 0x20;
        area[0x1FD6] = c.chip;
        area[0x1FD7] = 0x0A;
        area[0x1FDA] = c.marker;
        area[0x1FBD] = c.exponent;
        fake.mailbox_writes.clear();
        fake.reads.clear();
        CartInfo info;
        EXPECT_TRUE(identifyCartridge(area.data(), info));
        EXPECT_EQ(info.ramSize, c.ram);
        EXPECT_TRUE(fake.mailbox_writes.empty() && fake.reads.empty()) << "nothing asked of the device";
    }
}

// The Sufami Turbo is known by its base unit's title and the BIOS's two IDs,
// each mini-cart by its own header (title, ROM size in 128 KiB at 0x36, save
// in 2 KiB at 0x37); a slot is empty when its first ID is not there. The
// cartridge is taken as the part the wanted board reads, if it is there.
TEST(HeaderReader, SufamiTurboPartsAreKnownByTheirOwnHeaders)
{
    // A mini-cart's header, written here byte by byte as fullsnes lays it out.
    const auto minicart = [](const char *title, uint8_t rom_units, uint8_t save_units) {
        std::vector<uint8_t> rom(rom_units * 0x20000u, 0x44);
        std::memcpy(rom.data(), "BANDAI SFC-ADX\0\0", 16);
        std::memcpy(rom.data() + 0x10, title, 14);
        rom[0x36] = rom_units;
        rom[0x37] = save_units;
        return rom;
    };
    devsim::RomSpec bios;
    bios.board = devsim::Board::sufami;
    bios.rom_size = 0x40000;
    const struct {
        const char *what;
        bool a, b;
        int wanted, mmc;
        QString title;
        uint32_t rom, ram;
    } cases[] = {
        {"both slots, none wanted: slot A", true, true, 0, 16, "GAME ONE      ", 0x80000, 0x2000},
        {"both slots, B wanted", true, true, 17, 17, "GAME TWO      ", 0x100000, 0x800},
        {"both slots, the BIOS wanted", true, true, 15, 15, "ADD-ON BASE CASSETE  ", 0x40000, 0},
        {"slot B alone, A wanted: slot B", false, true, 16, 17, "GAME TWO      ", 0x100000, 0x800},
        {"empty slots: the BIOS", false, false, 0, 15, "ADD-ON BASE CASSETE  ", 0x40000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        devsim::InProcessBackend backend;
        devsim::DeviceConfig config;
        config.board = devsim::Board::sufami;
        config.rom = devsim::build_rom(bios);
        if (c.a)
            config.inserted[0].rom = minicart("GAME ONE      ", 4, 4);
        if (c.b)
            config.inserted[1].rom = minicart("GAME TWO      ", 8, 1);
        backend.add_device('D', config);
        device_state = {};
        ASSERT_TRUE(connect_device());
        std::vector<uint8_t> area(header_area_size);
        ASSERT_EQ(bus_cpu_read(header_area_address, area.data(), header_area_size), int32_t(header_area_size));
        CartInfo info;
        ASSERT_TRUE(identifyCartridge(area.data(), info, c.wanted));
        EXPECT_EQ(info.mmcType, c.mmc);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.romSize, c.rom);
        EXPECT_EQ(info.ramSize, c.ram);
        EXPECT_EQ(info.chip.name(), "");
        ASSERT_EQ(info.parts.size(), 3u);
        EXPECT_EQ(info.parts[0].board, 15);
        EXPECT_EQ(info.parts[1].board, 16);
        EXPECT_EQ(info.parts[2].board, 17);
        EXPECT_EQ(info.parts[1].present, c.a);
        EXPECT_EQ(info.parts[2].present, c.b);
    }
}

// The base unit's title alone is not enough: without the BIOS's IDs at
// 00:8000 it is a plain cartridge, whose zero size bytes identify nothing.
TEST(HeaderReader, TheSufamiTitleWithoutItsIdsIsNoSufamiTurbo)
{
    Served served({0x00, 0x00, 0x00, 0x00, "ADD-ON BASE CASSETE  "});
    CartInfo info;
    EXPECT_FALSE(identifyCartridge(served.area.data(), info));
    EXPECT_TRUE(info.parts.empty());
}

// A memory pack slot: a pack holding data is seen at C0:0000; an empty slot
// and an erased pack read alike, as does an empty slot whose open bus reads 0xFF.
TEST(HeaderReader, AMemoryPackHoldingDataIsSeenInItsSlot)
{
    devsim::RomSpec recipe;
    recipe.board = devsim::Board::datapack;
    recipe.rom_size = 0x300000;
    const struct {
        const char *what;
        devsim::Board board;
        std::vector<uint8_t> pack;
        devsim::OpenBus open_bus;
        PackSlot seen;
    } cases[] = {
        {"data pack board, empty", devsim::Board::datapack, {}, devsim::OpenBus::held, PackSlot::empty_or_blank},
        {"data pack board, empty, pulled up", devsim::Board::datapack, {}, devsim::OpenBus::pulled_up,
         PackSlot::empty_or_blank},
        {"data pack board, an erased pack", devsim::Board::datapack, std::vector<uint8_t>(0x100000, 0xFF),
         devsim::OpenBus::held, PackSlot::empty_or_blank},
        {"data pack board, a pack with data", devsim::Board::datapack, devsim::build_rom(recipe),
         devsim::OpenBus::held, PackSlot::holds_data},
        {"BS-X, a pack with data", devsim::Board::bsx, devsim::build_rom(recipe), devsim::OpenBus::held,
         PackSlot::holds_data},
        {"BS-X, empty", devsim::Board::bsx, {}, devsim::OpenBus::held, PackSlot::empty_or_blank},
        {"a plain board has no slot", devsim::Board::lorom, {}, devsim::OpenBus::held, PackSlot::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        devsim::RomSpec cart;
        cart.board = c.board;
        cart.rom_size = devsim::test_cartridge(c.board).rom_size;
        devsim::InProcessBackend backend;
        devsim::DeviceConfig config;
        config.board = c.board;
        config.rom = devsim::build_rom(cart);
        config.inserted[0].rom = c.pack;
        config.open_bus = c.open_bus;
        backend.add_device('D', config);
        device_state = {};
        ASSERT_TRUE(connect_device());
        std::vector<uint8_t> area(header_area_size);
        ASSERT_EQ(bus_cpu_read(header_area_address, area.data(), header_area_size), int32_t(header_area_size));
        CartInfo info;
        ASSERT_TRUE(identifyCartridge(area.data(), info));
        EXPECT_EQ(info.pack, c.seen);
    }
}

// A title that fills its field with text and runs on into a map byte that is
// a character too; a padded title, or a map byte that is a space or no
// character, does not.
TEST(HeaderReader, ATitleThatRunsIntoTheMapByte)
{
    const struct {
        const char *bytes; // title and map byte, 22 bytes
        bool runs;
    } cases[] = {
        {"YUYU NO QUIZ DE GO!GO!", true},
        {"ABCDEFGHIJKLMNOPQRSTU#", true},
        {"\xBD\xB0\xCA\xDF\xB0 \xCF\xD8\xB5" "ABCDEFGHIJKL1", true},
        {"SUPER MARIOWORLD     !", false}, // padded
        {"ABCDEFGHIJKLMNOPQRSTU ", false}, // 0x20: LoROM, and a space
        {"ABCDEFGHIJKLMNOPQRSTU\x80", false},
        {"ABCDEFGHIJ\0LMNOPQRSTU!", false},
    };
    for (const auto &c : cases) {
        uint8_t header[header::end] = {};
        std::memcpy(header, c.bytes, 22);
        EXPECT_EQ(title_runs_into_map_byte(header), c.runs) << c.bytes;
    }
}

TEST(HeaderReader, TitleKeepsItsLengthSpacesAndHalfWidthKana)
{
    const struct {
        const char *bytes;
        QString title;
    } cases[] = {
        {"DEVSIM TEST CART     ", "DEVSIM TEST CART     "},
        {"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTU"},
        {"SHORT\0GARBAGE-AFTER!!", "SHORT"},
        {"\xBD\xB0\xCA\xDF\xB0 \xCF\xD8\xB5           ", QString::fromUtf8("ｽｰﾊﾟｰ ﾏﾘｵ           ")},
        {"BAD\x80\xE0                ", QString("BAD") + QChar(0xFFFD) + QChar(0xFFFD) + QString(16, ' ')},
    };
    for (const auto &c : cases) {
        Served served({0x20, 0x00, 0x0A, 0x00, c.bytes});
        CartInfo info;
        identifyCartridge(served.area.data(), info);
        EXPECT_EQ(info.title, c.title);
    }
}

TEST(HeaderReader, TableMatchTakesTheRowWithoutAskingTheDevice)
{
    Served served({}, 0xEDC99FF3);
    const unsigned commands = served.device->counters().executed;
    CartInfo info;
    ASSERT_TRUE(identifyCartridge(served.area.data(), info));
    EXPECT_EQ(served.device->counters().executed, commands);
    EXPECT_EQ(info.title, "Super Mario World (USA)");
    EXPECT_EQ(info.year, "1991");
    EXPECT_EQ(info.publisher, "Nintendo");
    EXPECT_EQ(info.romSize, 524288u);
    EXPECT_EQ(info.ramSize, 2048u);
    EXPECT_EQ(info.mmcType, 1);
    EXPECT_EQ(info.headerCrc, 0xEDC99FF3u);
    EXPECT_EQ(info.romCrc, 0xB19ED489u);
}

// The title as a file name: never a hidden file, no character a file system
// refuses, nothing Windows drops at the end, never empty.
TEST(HeaderReader, FileTitleIsAPlainVisibleName)
{
    const struct {
        const char *title, *file;
    } cases[] = {
        {"SUPER GAME           ", "SUPER GAME"},
        {".HIDDEN", "HIDDEN"},
        {" ..DOTS. ", "DOTS"},
        {"A/B:C*D?", "A_B_C_D_"},
        {"...", "cartridge"},
        {"                     ", "cartridge"},
    };
    for (const auto &c : cases) {
        CartInfo info;
        info.title = QString::fromLatin1(c.title);
        EXPECT_EQ(file_title(info), c.file) << c.title;
    }
}
