// Each board read and written through the device link the way a mapper script
// would, following the bus maps of devsim/README.md.
#include "tests/support/sim.h"

#include <functional>
#include <numeric>

using devsim::Board;

namespace {

// A piece of ROM read in one bus_cpu_read; set_registers (96-Mbit) runs first.
struct RomRead {
    uint32_t bus, rom_offset, length;
    std::function<void()> set_registers;
};

struct BoardCase {
    Board board;
    uint32_t rom_size, sram_size;
    uint32_t header_area; // ROM offset shown at bus 00:E000
    uint32_t sram_bus;    // first SRAM window
    uint32_t sram_window; // bytes per bank; further banks follow
    std::vector<RomRead> reads;
    std::function<void()> open_sram = nullptr; // what makes the SRAM answer and take writes, if anything
};

std::function<void()> write_registers(std::vector<std::pair<uint32_t, uint8_t>> writes)
{
    return [=] {
        for (const auto &w : writes)
            ASSERT_EQ(bus_cpu_write(w.first, &w.second, 1), 512);
    };
}

std::vector<RomRead> lorom_banks(uint32_t size, uint8_t high_from)
{
    // 32 KiB banks at xx:8000; from bank high_from on, through the 80-FF mirror.
    std::vector<RomRead> reads;
    for (uint32_t b = 0; b < size / 0x8000; ++b) {
        const uint32_t bank = b < high_from ? b : 0x80 + b;
        reads.push_back({bank << 16 | 0x8000, b * 0x8000, 0x8000, nullptr});
    }
    return reads;
}

std::vector<RomRead> mbit96_chunks()
{
    // Chunk c through register c % 4 and its 1 MiB window C0/D0/E0/F0.
    std::vector<RomRead> reads;
    for (uint8_t c = 0; c < 12; ++c) {
        const uint32_t r = c % 4;
        reads.push_back({0xC00000 + r * 0x100000, c * 0x100000u, 0x100000,
                         [=] { ASSERT_EQ(bus_cpu_write(0x004804 + r, &c, 1), 512); }});
    }
    return reads;
}

const BoardCase board_cases[] = {
    {Board::lorom, 0x200000, 0x10000, 0x6000, 0x700000, 0x8000, lorom_banks(0x200000, 32)},
    {Board::hirom, 0x400000, 0x8000, 0xE000, 0x206000, 0x2000,
     {{0x400000, 0, 0x200000, nullptr}, {0xE00000, 0x200000, 0x200000, nullptr}}},
    {Board::exhirom, 0x600000, 0x4000, 0x40E000, 0x806000, 0x2000,
     {{0xC00000, 0, 0x400000, nullptr}, {0x400000, 0x400000, 0x200000, nullptr}}},
    {Board::mbit96, 0xC00000, 0x10000, 0x6000, 0x700000, 0x8000, mbit96_chunks()},
    {Board::homebrew, 0x80000, 0x4000, 0x6000, 0x306000, 0x2000, lorom_banks(0x80000, 8)},
    // Program ROM at C0-CF, data ROM chunks 0-2 at D0-FF as at power-up, then chunk 3 through 00:4831.
    {Board::spc7110, 0x500000, 0x2000, 0xE000, 0x006000, 0x2000,
     {{0xC00000, 0, 0x100000, nullptr},
      {0xD00000, 0x100000, 0x300000, nullptr},
      {0xD00000, 0x400000, 0x100000, write_registers({{0x004831, 3}})}},
     write_registers({{0x004830, 0x80}})},
    {Board::sa1, 0x400000, 0x8000, 0x6000, 0x400000, 0x8000, {{0xC00000, 0, 0x400000, nullptr}},
     write_registers({{0x002226, 0x80}})},
};

void PrintTo(const BoardCase &c, std::ostream *out)
{
    *out << devsim::board_name(c.board);
}

struct Boards : Sim, ::testing::WithParamInterface<BoardCase> {};

} // namespace

TEST_P(Boards, WholeImageAndHeaderAreaReadBackThroughTheMap)
{
    const BoardCase &c = GetParam();
    devsim::DeviceConfig config = cartridge(c.board, c.rom_size, c.sram_size);
    const std::vector<uint8_t> rom = config.rom;
    plug(std::move(config));
    ASSERT_TRUE(connect_device());

    std::vector<uint8_t> image(c.rom_size, 0);
    std::vector<bool> covered(c.rom_size, false);
    for (const RomRead &r : c.reads) {
        if (r.set_registers)
            r.set_registers();
        ASSERT_EQ(bus_cpu_read(r.bus, image.data() + r.rom_offset, r.length), int32_t(r.length)) << std::hex << r.bus;
        std::fill_n(covered.begin() + r.rom_offset, r.length, true);
    }
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](bool b) { return b; }));
    EXPECT_TRUE(image == rom) << "the image read back differs";

    std::vector<uint8_t> area(0x2000);
    ASSERT_EQ(bus_cpu_read(0x00E000, area.data(), 0x2000), 0x2000);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), rom.begin() + c.header_area));
    EXPECT_EQ(std::string(area.begin() + 0x1FC0, area.begin() + 0x1FD5), "DEVSIM TEST CART     ");
}

TEST_P(Boards, SramRoundTripWalksConsecutiveBanks)
{
    const BoardCase &c = GetParam();
    devsim::Device &device = plug(cartridge(c.board, c.rom_size, c.sram_size));
    ASSERT_TRUE(connect_device());
    if (c.open_sram)
        c.open_sram();

    std::vector<uint8_t> data(c.sram_size);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + i / 251);
    std::vector<uint8_t> back(c.sram_size, 0);
    for (uint32_t at = 0; at < c.sram_size; at += c.sram_window) {
        const uint32_t bus = c.sram_bus + (at / c.sram_window << 16);
        bus_ram_write(bus, data.data() + at, c.sram_window);
        EXPECT_EQ(bus_ram_read(bus, back.data() + at, c.sram_window), c.sram_window);
    }
    EXPECT_TRUE(back == data);
    EXPECT_TRUE(device.sram() == data) << "the windows must reach consecutive SRAM";
}

INSTANTIATE_TEST_SUITE_P(Devsim, Boards, ::testing::ValuesIn(board_cases),
                         [](const ::testing::TestParamInfo<BoardCase> &info) {
                             return std::string("b") + devsim::board_name(info.param.board);
                         });

TEST(BoardDecoding, SmallMemoriesMirrorAndWritesReachOnlySramAndRegisters)
{
    std::vector<uint8_t> rom(0x8000);
    std::iota(rom.begin(), rom.end(), 0);
    devsim::Cartridge cart(Board::mbit96, rom, std::vector<uint8_t>(0x800, 0));
    uint8_t b[4];
    cart.read(0x018000, b, 2); // bank 1 of a one-bank ROM mirrors bank 0
    EXPECT_EQ(b[0], rom[0]);
    EXPECT_EQ(b[1], rom[1]);
    cart.write(0x700805, 0x5A); // 2 KiB SRAM mirrors in its 32 KiB window
    EXPECT_EQ(cart.sram()[5], 0x5A);
    cart.write(0x008000, 0x00); // ROM ignores writes
    cart.read(0x008000, b, 1);
    EXPECT_EQ(b[0], rom[0]);
    cart.write(0x804806, 9);
    EXPECT_EQ(cart.registers()[2], 9);
    cart.read(0x002000, b, 4); // nothing there
    EXPECT_EQ(b[0], devsim::open_bus_value);
    EXPECT_EQ(b[3], devsim::open_bus_value);
    cart.reset();
    EXPECT_EQ(cart.registers(), devsim::power_up_registers(Board::mbit96));
    EXPECT_THROW(devsim::Cartridge(Board::homebrew, rom, std::vector<uint8_t>(0x40000)), std::invalid_argument);
}

TEST(BoardDecoding, SpecialChipsGateTheirSram)
{
    std::vector<uint8_t> rom(0x100000, 0x11);
    uint8_t b = 0;

    // SPC7110: SRAM answers only while 00:4830 bit 7 is set, in every bank alike.
    devsim::Cartridge spc(Board::spc7110, rom, std::vector<uint8_t>(0x2000, 0x22));
    spc.read(0x006000, &b, 1);
    EXPECT_EQ(b, devsim::open_bus_value);
    spc.write(0x004830, 0x80);
    spc.write(0x357FFF, 0x33);
    spc.read(0x007FFF, &b, 1);
    EXPECT_EQ(b, 0x33);
    EXPECT_EQ(devsim::sram_capacity(Board::spc7110), 0x2000u);

    // SA-1: BW-RAM takes writes only outside the protected area, or once 00:2226 bit 7 is set.
    devsim::Cartridge sa1(Board::sa1, rom, std::vector<uint8_t>(0x8000, 0));
    sa1.write(0x400010, 1);
    EXPECT_EQ(sa1.sram()[0x10], 0) << "all protected at power-up";
    sa1.write(0x002228, 0x00); // protect the first 256 bytes only
    sa1.write(0x400010, 2);
    sa1.write(0x400100, 3);
    EXPECT_EQ(sa1.sram()[0x10], 0);
    EXPECT_EQ(sa1.sram()[0x100], 3);
    sa1.write(0x002226, 0x80);
    sa1.write(0x006010, 4); // the 00:6000 window shows BW-RAM's first 8 KiB
    EXPECT_EQ(sa1.sram()[0x10], 4);
    sa1.reset();
    sa1.write(0x400200, 5);
    EXPECT_EQ(sa1.sram()[0x200], 0) << "protected again after a restart";
}
