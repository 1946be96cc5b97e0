#include "cartridge/header_reader.h"

#include "devlink/devlink.h"
#include "devsim/devsim.h"
#include "fake_backend.h"
#include "qt_print.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Fields {
    int map_mode = -1, chip = -1, rom_exponent = -1, sram_exponent = -1;
    const char *title = nullptr; // 21 bytes, written as they are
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
        uint8_t *header = rom.data() + devsim::header_area_offset(recipe.board) + devsim::header_in_area;
        if (f.map_mode >= 0) header[devsim::header::map_mode] = uint8_t(f.map_mode);
        if (f.chip >= 0) header[devsim::header::chip_type] = uint8_t(f.chip);
        if (f.rom_exponent >= 0) header[devsim::header::rom_size] = uint8_t(f.rom_exponent);
        if (f.sram_exponent >= 0) header[devsim::header::sram_size] = uint8_t(f.sram_exponent);
        if (f.title) std::memcpy(header, f.title, 21);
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
        {"0x35 is HiROM, not ExHiROM", {0x35, 0x00, 0x0A, 0x00}, 2, 1048576, 0, true},
        {"0x31", {0x31, 0x00, 0x0A, 0x00}, 2, 1048576, 0, true},
        {"0x30", {0x30, 0x00, 0x0A, 0x00}, 1, 1048576, 0, true},
        {"0x41 is outside 0x20-0x3F", {0x41, 0x00, 0x0A, 0x00}, 1, 1048576, 0, true},
        {"0x3A with 0xF5", {0x3A, 0xF5, 0x0A, 0x00}, 2, 3145728, 0, true},
        {"0x3A with 0xF9", {0x3A, 0xF9, 0x0A, 0x00}, 2, 5242880, 0, true},
        {"0xF5 without the flag uses the exponent", {0x20, 0xF5, 0x0A, 0x00}, 1, 1048576, 0, true},
        {"0x45 is 48 Mbit HiROM", {0x20, 0x45, 0x0A, 0x01}, 2, 6291456, 2048, true},
        {"0xF3, tenth character 2", {0x20, 0xF3, 0x0A, 0x00, "ABCDEFGHI2           "}, 1, 1572864, 0, true},
        {"0xF3, tenth character 3", {0x20, 0xF3, 0x0A, 0x00, "ABCDEFGHI3           "}, 1, 2097152, 0, true},
        {"0xF3, tenth character B", {0x20, 0xF3, 0x0A, 0x00, "ABCDEFGHIB           "}, 1, 1572864, 0, true},
        {"0xF3, tenth character A: the exponent", {0x20, 0xF3, 0x0B, 0x00, "ABCDEFGHIA           "}, 1, 2097152, 0, true},
        {"exponent 0x06 gives nothing", {0x20, 0x00, 0x06, 0x00}, 1, 0, 0, false},
        {"exponent 0x0D", {0x20, 0x00, 0x0D, 0x00}, 1, 8388608, 0, true},
        {"exponent 0x16 overflows to 0", {0x20, 0x00, 0x16, 0x00}, 1, 0, 0, false},
        {"no SRAM: 0xFF", {0x20, 0x02, 0x0A, 0xFF}, 1, 1048576, 0, true},
        {"SRAM exponent 0x15", {0x20, 0x02, 0x0A, 0x15}, 1, 1048576, 0x80000000u, true},
        {"SRAM exponent 0x16 overflows to 0", {0x20, 0x02, 0x0A, 0x16}, 1, 1048576, 0, true},
        // The Super FX marker at 00:7FDA is open bus on this board: not 0x33.
        {"Super FX without the marker", {0x20, 0x13, 0x0A, 0x00}, 1, 1048576, 32768, true},
        {"Super FX titled STARFOX2", {0x20, 0x1A, 0x0A, 0x00, "STARFOX2             "}, 1, 1048576, 65536, true},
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

TEST(HeaderReader, SuperFxMarkerLeadsToTheExpansionRamByte)
{
    // A flat window lets the test put bytes where this family of boards keeps its extended header.
    FakeBackend fake;
    fake.add_device('D');
    device_state = {};
    ASSERT_TRUE(connect_device());
    std::vector<uint8_t> &window = *fake.lookup("D:\\DUMP.ROM");
    const struct {
        uint8_t marker, exponent;
        uint32_t ram;
    } cases[] = {{0x33, 0x05, 32768}, {0x33, 0x00, 0}, {0x33, 0xFF, 0}, {0x32, 0x05, 32768}};
    for (const auto &c : cases) {
        window[0x7FDA] = c.marker;
        window[0x7FBD] = c.exponent;
        std::vector<uint8_t> area(header_area_size, 0);
        area[0x1FD5] = 0x20;
        area[0x1FD6] = 0x14;
        area[0x1FD7] = 0x0A;
        CartInfo info;
        EXPECT_TRUE(identifyCartridge(area.data(), info));
        EXPECT_EQ(info.ramSize, c.ram) << std::hex << int(c.marker) << " " << int(c.exponent);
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
