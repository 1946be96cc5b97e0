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
    // Where the SRAM's later windows are not in later banks: shows window n at sram_bus.
    std::function<void(uint8_t n)> page_sram = nullptr;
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
    {Board::hirom, 0x400000, 0x8000, 0xE000, 0x306000, 0x2000,
     {{0x400000, 0, 0x200000, nullptr}, {0xE00000, 0x200000, 0x200000, nullptr}}},
    {Board::exhirom, 0x600000, 0x4000, 0x40E000, 0xA06000, 0x2000,
     {{0xC00000, 0, 0x400000, nullptr}, {0x400000, 0x400000, 0x200000, nullptr}}},
    {Board::mbit96, 0xC00000, 0x8000, 0x6000, 0x700000, 0x8000, mbit96_chunks()},
    {Board::homebrew, 0x80000, 0x4000, 0x6000, 0x306000, 0x2000, lorom_banks(0x80000, 8)},
    // Program ROM and data chunk 0 at C0-DF as at power-up; then, with 00:4834
    // set to reach 8 MiB of data ROM, chunks 1 and 2 at E0-FF as at power-up,
    // then chunk 3 through 00:4833.
    {Board::spc7110, 0x500000, 0x2000, 0xE000, 0x006000, 0x2000,
     {{0xC00000, 0, 0x200000, nullptr},
      {0xE00000, 0x200000, 0x200000, write_registers({{0x004834, 3}})},
      {0xF00000, 0x400000, 0x100000, write_registers({{0x004833, 3}})}},
     write_registers({{0x004830, 0x80}})},
    // BW-RAM read at 40:0000 on; written 8 KiB at a time through 00:6000, paged by 00:2224.
    {Board::sa1, 0x400000, 0x8000, 0x6000, 0x006000, 0x2000, {{0xC00000, 0, 0x400000, nullptr}},
     write_registers({{0x002226, 0x80}}),
     [](uint8_t n) { ASSERT_EQ(bus_cpu_write(0x002224, &n, 1), 512); }},
    // ROM from bank 00 up (80-BF are open bus); save RAM 64 KiB a bank from 70:0000.
    {Board::superfx, 0x200000, 0x10000, 0x6000, 0x700000, 0x10000, lorom_banks(0x200000, 64)},
    // 1.5 MiB on two ROM chips: 00:7F52 set to 0 first. No save RAM.
    {Board::cx4, 0x180000, 0, 0x6000, 0x006000, 0x2000,
     [] {
         std::vector<RomRead> reads = lorom_banks(0x180000, 64);
         reads.front().set_registers = write_registers({{0x007F52, 0}});
         return reads;
     }()},
    // The chip's 4 KiB at 68:0000.
    {Board::st010, 0x100000, 0x1000, 0x6000, 0x680000, 0x1000, lorom_banks(0x100000, 0)},
    // Boards with a DSP, read as LoROM and HiROM read them.
    {Board::dsp_lorom, 0x100000, 0x8000, 0x6000, 0x700000, 0x8000, lorom_banks(0x100000, 0)},
    {Board::dsp_hirom, 0x100000, 0x800, 0xE000, 0x306000, 0x800, {{0xC00000, 0, 0x100000, nullptr}}},
    // The first two MiB from bank 00 up, the third from bank 80; save RAM at 70-71.
    {Board::datapack, 0x300000, 0x10000, 0x6000, 0x700000, 0x8000,
     [] {
         std::vector<RomRead> reads = lorom_banks(0x200000, 64);
         for (RomRead r : lorom_banks(0x100000, 0))
             reads.push_back({r.bus, 0x200000 + r.rom_offset, r.length, nullptr});
         return reads;
     }()},
    // The battery-backed RAM in 4 KiB windows at 10-17:5000.
    {Board::bsx, 0x100000, 0x8000, 0x6000, 0x105000, 0x1000, lorom_banks(0x100000, 0)},
    // The whole flash at C0-FF once the chip is woken and sent 04h. No save RAM reachable.
    {Board::npower, 0x400000, 0, 0x6000, 0x006000, 0x2000,
     {{0xC00000, 0, 0x400000,
       write_registers({{0x002400, 0x09}, {0x002401, 0x28}, {0x002401, 0x84}, {0x002400, 0x06}, {0x002400, 0x39},
                        {0x002400, 0x04}})},
      // Then the menu again, as at power-up, where the header area shows.
      {0x808000, 0, 0x8000, write_registers({{0x002400, 0x09}, {0x002401, 0x28}, {0x002401, 0x84}, {0x002400, 0x80}})}}},
    // Boards that do not mirror, read where they decode.
    {Board::hirom_3j0n, 0x280000, 0, 0xE000, 0x306000, 0x2000, {{0xC00000, 0, 0x280000, nullptr}}},
    {Board::lorom_2a0n, 0x180000, 0, 0x6000, 0x700000, 0x8000, lorom_banks(0x180000, 0)},
    // (The OBC1's save, behind its ports, has tests of its own below, and so
    // does the Sufami Turbo, whose parts are in its slots.)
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
    // (The ST010's early extended header ends the title a byte early.)
    EXPECT_EQ(std::string(area.begin() + 0x1FC0, area.begin() + 0x1FD4), "DEVSIM TEST CART    ");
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
        const uint8_t n = uint8_t(at / c.sram_window);
        if (c.page_sram)
            c.page_sram(n);
        const uint32_t bus = c.sram_bus + (c.page_sram ? 0 : uint32_t(n) << 16);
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

    // SA-1: BW-RAM takes writes through 00:6000-7FFF only outside the
    // protected area, or once 00:2226 bit 7 is set; never at 40-43.
    devsim::Cartridge sa1(Board::sa1, rom, std::vector<uint8_t>(0x8000, 0));
    sa1.write(0x006010, 1);
    EXPECT_EQ(sa1.sram()[0x10], 0) << "all protected at power-up";
    sa1.write(0x002228, 0x00); // protect the first 256 bytes only
    sa1.write(0x006010, 2);
    sa1.write(0x006100, 3);
    EXPECT_EQ(sa1.sram()[0x10], 0);
    EXPECT_EQ(sa1.sram()[0x100], 3);
    sa1.write(0x002226, 0x80);
    sa1.write(0x806010, 4);
    EXPECT_EQ(sa1.sram()[0x10], 4);
    sa1.write(0x400020, 5);
    EXPECT_EQ(sa1.sram()[0x20], 0) << "a direct write at 40:0020 changes nothing, even enabled";
    // 41:0020 is BW-RAM 0x10020, which this 32 KiB BW-RAM mirrors at 0x20.
    sa1.write(0x410020, 5);
    EXPECT_EQ(sa1.sram()[0x20], 0) << "nor one at 41:0020";
    sa1.write(0x002224, 3); // 00:6000 shows the fourth 8 KiB block
    sa1.write(0x006001, 6);
    EXPECT_EQ(sa1.sram()[0x6001], 6);
    sa1.read(0x406001, &b, 1);
    EXPECT_EQ(b, 6) << "read back where the save is read";
    sa1.read(0x002226, &b, 1);
    EXPECT_EQ(b, devsim::open_bus_value) << "the registers are write-only";
    sa1.reset();
    sa1.write(0x006200, 7);
    EXPECT_EQ(sa1.sram()[0x200], 0) << "protected again after a restart";
}

// The SPC7110's data ROM size register 00:4834: at power-up the windows at
// D0-FF reach 1 MiB of data ROM, so E0 and F0 repeat chunk 0; a chunk from 4
// on reads nothing unless the size is 8 MiB; bit 2 puts program ROM at D0-DF.
// Past its end the data ROM repeats itself, never the program ROM.
TEST(BoardDecoding, Spc7110DataRomFollowsItsSizeRegister)
{
    std::vector<uint8_t> rom(0x500000); // 1 MiB program ROM, 4 MiB data ROM
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i >> 20 | 0x10); // 0x10 in program ROM, 0x11.. in data chunk 0..
    devsim::Cartridge spc(Board::spc7110, rom, std::vector<uint8_t>(0x2000));
    const auto at = [&spc](uint32_t address) {
        uint8_t b = 0;
        spc.read(address, &b, 1);
        return b;
    };
    const struct {
        std::vector<std::pair<uint32_t, uint8_t>> writes;
        uint8_t d0, e0, f0;
    } cases[] = {
        {{}, 0x11, 0x11, 0x11},                                // power-up: 1 MiB, chunks 0, 1, 2 all chunk 0
        {{{0x004834, 1}}, 0x11, 0x12, 0x11},                   // 2 MiB
        {{{0x004834, 2}}, 0x11, 0x12, 0x13},                   // 4 MiB
        {{{0x004834, 3}, {0x004833, 4}}, 0x11, 0x12, 0x11},    // chunk 4 past a 4 MiB data ROM repeats chunk 0
        {{{0x004834, 2}, {0x004833, 4}}, 0x11, 0x12, 0xFF},    // chunk 4 read while the size is under 8 MiB
        {{{0x004834, 7}, {0x004831, 2}}, 0x10, 0x12, 0x13},    // bit 2: D0-DF show program ROM
    };
    for (const auto &c : cases) {
        spc.reset();
        for (const auto &w : c.writes)
            spc.write(w.first, w.second);
        EXPECT_EQ(at(0xD00000), c.d0);
        EXPECT_EQ(at(0xE00000), c.e0);
        EXPECT_EQ(at(0xF00000), c.f0);
    }
}

// The save windows every reference agrees on, and nothing beyond them.
TEST(BoardDecoding, SaveWindowsAreOnlyWhereEveryReferenceAgrees)
{
    const struct {
        Board board;
        uint32_t address;
        bool sram;
    } cases[] = {
        {Board::hirom, 0x306000, true},   {Board::hirom, 0xB06000, true},   {Board::hirom, 0x206000, false},
        {Board::hirom, 0xA06000, false},  {Board::exhirom, 0xA06000, true}, {Board::exhirom, 0x806000, false},
        {Board::exhirom, 0x206000, false}, {Board::mbit96, 0x700000, true}, {Board::mbit96, 0x710000, false},
        {Board::lorom, 0x7D0000, true},   {Board::sa1, 0x406000, true},     {Board::sa1, 0x446000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(devsim::board_name(c.board)) + " " + std::to_string(c.address));
        EXPECT_EQ(devsim::decode(c.board, c.address).kind == devsim::BusTarget::sram, c.sram);
    }
}

// What a Super FX board decodes is what the MARIO chip, GSU-1 and GSU-2 boards
// all decode: ROM only in banks 00-3F, save RAM linear at 70-71; the banks
// some of them mirror ROM in are open bus, and so is the GSU-1/2's window of
// save RAM at 6000, which the MARIO chip's board lacks.
TEST(BoardDecoding, SuperFxDecodesWhatEveryChipDoes)
{
    std::vector<uint8_t> rom(0x200000);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i >> 15); // the bank number of LoROM
    std::vector<uint8_t> sram(0x10000);
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(i >> 8);
    const devsim::Cartridge gsu(Board::superfx, rom, sram);
    const struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {
        {0x008000, 0x00}, {0x3FFFFF, 0x3F}, {0x1F8000, 0x1F}, {0x708000, 0x80}, {0x70FFFF, 0xFF},
        {0x710100, 0x01}, // a 64 KiB save repeats in bank 71
        {0x808000, 0xFF}, {0xBF8000, 0xFF}, {0x400000, 0xFF}, {0xC00000, 0xFF}, {0x006000, 0xFF},
        {0x720000, 0xFF}, {0x003000, devsim::chip_value}, // the GSU's registers
    };
    for (const auto &c : cases) {
        uint8_t b = 0x5A;
        gsu.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value) << std::hex << c.address;
    }
    EXPECT_EQ(devsim::sram_capacity(Board::superfx), 0x20000u);
}

// 00:7F52 picks one ROM chip (1, at power-up) or two (0). On a board of two
// chips set to one, the first chip answers for the second's addresses too;
// on a board of one chip set to two, nothing answers there.
TEST(BoardDecoding, Cx4RomChipsFollow7F52)
{
    const auto at = [](const devsim::Cartridge &cart, uint32_t address) {
        uint8_t b = 0;
        cart.read(address, &b, 1);
        return b;
    };
    for (const uint32_t size : {0x180000u, 0x200000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> rom(size);
        for (size_t i = 0; i < rom.size(); ++i)
            rom[i] = uint8_t(i >> 15 | 0x80);
        devsim::Cartridge cx4(Board::cx4, rom, {});
        EXPECT_EQ(at(cx4, 0x007F52), 1) << "power-up, readable";
        EXPECT_EQ(at(cx4, 0x1F8000), 0x9F) << "the first MiB in either setting";
        const bool two_chips = size == 0x180000;
        EXPECT_EQ(at(cx4, 0x208000), two_chips ? 0x80 : 0xA0) << "bank 20 at power-up";
        cx4.write(0x807F52, 0);
        EXPECT_EQ(at(cx4, 0x207F52 & 0xFF7F52), 0);
        EXPECT_EQ(at(cx4, 0x208000), two_chips ? 0xA0 : devsim::open_bus_value) << "bank 20 set to two chips";
        EXPECT_EQ(at(cx4, 0x006000), devsim::chip_value);
        EXPECT_EQ(at(cx4, 0x408000), devsim::open_bus_value);
        EXPECT_EQ(at(cx4, 0xC00000), devsim::open_bus_value);
        cx4.reset();
        EXPECT_EQ(at(cx4, 0x007F52), 1);
    }
    EXPECT_EQ(devsim::sram_capacity(Board::cx4), 0u);
}

// The OBC1's save: 8 KiB at 6000-7FFF of banks 00-3F and 80-BF, nowhere else;
// over its last bytes the chip's ports 7FF0-7FF4, which reach the object
// that save bytes 0x1FF5 and 0x1FF6 pick, never bytes 0x1FF0-0x1FF4 themselves.
TEST(BoardDecoding, Obc1PortsCoverTheLastSaveBytes)
{
    std::vector<uint8_t> sram(0x2000);
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(i * 3 + (i >> 8));
    sram[0x1FF5] = 0x01; // the table at 0x1800
    sram[0x1FF6] = 0x05; // object 5: bytes 0x1814-0x1817, two extra bits at bits 2-3 of 0x1A01
    devsim::Cartridge obc1(Board::obc1, std::vector<uint8_t>(0x100000, 0x11), sram);
    const auto at = [&obc1](uint32_t address) {
        uint8_t b = 0;
        obc1.read(address, &b, 1);
        return b;
    };
    EXPECT_EQ(at(0x006000), sram[0]);
    EXPECT_EQ(at(0x3F7FEF), sram[0x1FEF]);
    EXPECT_EQ(at(0x007FF0), sram[0x1814]);
    EXPECT_EQ(at(0x807FF3), sram[0x1817]);
    EXPECT_EQ(at(0x007FF4), sram[0x1A01]);
    EXPECT_EQ(at(0x007FF5), 0x01);
    EXPECT_EQ(at(0x007FF6), 0x05);
    EXPECT_EQ(at(0x700000), devsim::open_bus_value) << "not the LoROM save window";
    EXPECT_EQ(at(0x706000), devsim::open_bus_value);

    obc1.write(0x007FF1, 0xA5);
    EXPECT_EQ(obc1.sram()[0x1815], 0xA5);
    EXPECT_EQ(obc1.sram()[0x1FF1], sram[0x1FF1]) << "the byte behind the port";
    const uint8_t extra = obc1.sram()[0x1A01];
    obc1.write(0x007FF4, 0xFE); // two bits, at bits 2-3
    EXPECT_EQ(obc1.sram()[0x1A01], uint8_t((extra & ~0x0C) | 0x08));
    obc1.write(0x007FF5, 0x00); // the table at 0x1C00
    EXPECT_EQ(at(0x007FF0), obc1.sram()[0x1C14]);
    obc1.write(0x007FEF, 0x3C);
    EXPECT_EQ(obc1.sram()[0x1FEF], 0x3C);
    obc1.write(0x700000, 0x77);
    EXPECT_EQ(obc1.sram()[0], sram[0]);
    EXPECT_EQ(devsim::sram_capacity(Board::obc1), 0x2000u);
}

// The ST010/ST011's 4 KiB at 68-6F:0000-0FFF, every bank alike; the chip's
// registers at 60:0000; nothing else in those banks.
TEST(BoardDecoding, St010RamSitsIn68To6F)
{
    std::vector<uint8_t> sram(0x1000);
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(i + (i >> 8));
    const devsim::Cartridge st(Board::st010, std::vector<uint8_t>(0x100000, 0x22), sram);
    const struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {
        {0x680000, sram[0]},   {0x680FFF, sram[0xFFF]}, {0x6F0123, sram[0x123]}, {0xE80456, sram[0x456]},
        {0x681000, 0xFF},      {0x700000, 0xFF},        {0x600000, devsim::chip_value},
        {0x808000, 0x22},
    };
    for (const auto &c : cases) {
        uint8_t b = 0x5A;
        st.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value) << std::hex << c.address;
    }
    EXPECT_EQ(devsim::sram_capacity(Board::st010), 0x1000u);
}

// A DSP answers where a plain board of its kind has nothing a LoROM or HiROM
// read of a cartridge its size reaches.
TEST(BoardDecoding, DspRegistersSitOutsideThePlainWindows)
{
    std::vector<uint8_t> rom(0x100000);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i >> 15 | 0x40);
    const struct {
        Board board;
        uint32_t address;
        uint8_t value;
    } cases[] = {
        {Board::dsp_lorom, 0x808000, 0x40}, {Board::dsp_lorom, 0x9F8000, 0x5F},
        {Board::dsp_lorom, 0xA08000, devsim::chip_value}, {Board::dsp_lorom, 0x308000, devsim::chip_value},
        {Board::dsp_lorom, 0x700000, 0x33}, {Board::dsp_lorom, 0x710000, 0xFF},
        {Board::dsp_hirom, 0xC10000, 0x42}, {Board::dsp_hirom, 0x006000, devsim::chip_value},
        {Board::dsp_hirom, 0x306000, 0x33}, {Board::dsp_hirom, 0x206000, 0xFF},
    };
    for (const auto &c : cases) {
        const devsim::Cartridge cart(c.board, rom, std::vector<uint8_t>(0x800, 0x33));
        uint8_t b = 0x5A;
        cart.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value) << devsim::board_name(c.board) << std::hex << " " << c.address;
        EXPECT_EQ(devsim::board_code(c.board), c.board == Board::dsp_lorom ? 1 : 2);
    }
}

// Where nothing drives the bus, a held open bus reads the value last driven
// (by a read or a write), a pulled-up one 0xFF. The boards that do not
// mirror and the boards with slots hold theirs.
TEST(BoardDecoding, OpenBusHoldsTheLastValueDrivenOrReads0xFF)
{
    std::vector<uint8_t> rom(0x180000);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i * 7 + (i >> 15));
    const auto tail = [](const devsim::Cartridge &cart, uint32_t before, uint32_t address) {
        uint8_t bytes[3] = {};
        cart.read(before, bytes, 1);
        cart.read(address, bytes + 1, 2);
        return std::vector<uint8_t>(bytes, bytes + 3);
    };
    const devsim::Cartridge held(Board::lorom_2a0n, rom, {});
    EXPECT_EQ(devsim::open_bus_of(Board::lorom_2a0n), devsim::OpenBus::held);
    EXPECT_EQ(tail(held, 0xAFFFFF, 0xB08000), (std::vector<uint8_t>{rom[0x17FFFF], rom[0x17FFFF], rom[0x17FFFF]}));
    EXPECT_EQ(tail(held, 0x808000, 0x308000), (std::vector<uint8_t>{rom[0], rom[0], rom[0]}));
    devsim::Cartridge written(Board::lorom_2a0n, rom, {});
    written.write(0x002000, 0x5A);
    uint8_t b = 0;
    written.read(0xF00000, &b, 1);
    EXPECT_EQ(b, 0x5A) << "a write drives the bus too";
    const devsim::Cartridge pulled(Board::lorom_2a0n, rom, {}, {}, devsim::OpenBus::pulled_up);
    EXPECT_EQ(tail(pulled, 0xAFFFFF, 0xB08000), (std::vector<uint8_t>{rom[0x17FFFF], 0xFF, 0xFF}));
    EXPECT_EQ(devsim::open_bus_of(Board::lorom), devsim::OpenBus::pulled_up);
}

// SHVC-3J0N-01 and SHVC-2A0N-01#A decode only part of the banks a plain
// board of their kind does; past a 2.5 MiB ROM, bsnes's fold shows its last
// 512 KiB again at E8-EF.
TEST(BoardDecoding, BoardsThatDoNotMirrorDecodeOnlyTheirWindows)
{
    std::vector<uint8_t> big(0x280000), small(0x180000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i >> 16 | 0x80); // the HiROM bank number
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = uint8_t(i >> 15); // the LoROM bank number
    const struct {
        Board board;
        uint32_t address;
        int value; // -1: open bus (0xFF, pulled up here)
    } cases[] = {
        {Board::hirom_3j0n, 0xC00000, 0x80}, {Board::hirom_3j0n, 0xE7FFFF, 0xA7}, {Board::hirom_3j0n, 0xE80000, 0xA0},
        {Board::hirom_3j0n, 0xEFFFFF, 0xA7}, {Board::hirom_3j0n, 0xF00000, -1},  {Board::hirom_3j0n, 0x400000, 0x80},
        {Board::hirom_3j0n, 0x708000, -1},   {Board::hirom_3j0n, 0x278000, 0xA7}, {Board::hirom_3j0n, 0x308000, -1},
        {Board::hirom_3j0n, 0x2F8000, 0xA7}, {Board::hirom_3j0n, 0xB08000, -1}, // 2F folds as EF does
        {Board::lorom_2a0n, 0x808000, 0x00}, {Board::lorom_2a0n, 0xAF8000, 0x2F}, {Board::lorom_2a0n, 0xB08000, -1},
        {Board::lorom_2a0n, 0x2F8000, 0x2F}, {Board::lorom_2a0n, 0x308000, -1},  {Board::lorom_2a0n, 0xC00000, 0x00},
        {Board::lorom_2a0n, 0xC08000, 0x00}, {Board::lorom_2a0n, 0x6F0000, 0x2F}, {Board::lorom_2a0n, 0xF08000, -1},
        {Board::lorom_2a0n, 0x700000, -1},
    };
    for (const auto &c : cases) {
        const devsim::Cartridge cart(c.board, c.board == Board::hirom_3j0n ? big : small, {}, {},
                                     devsim::OpenBus::pulled_up);
        uint8_t b = 0x5A;
        cart.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value < 0 ? 0xFF : c.value) << devsim::board_name(c.board) << std::hex << " " << c.address;
    }
    EXPECT_EQ(devsim::sram_capacity(Board::hirom_3j0n), 0u);
    EXPECT_EQ(devsim::board_code(Board::hirom_3j0n), 2);
    EXPECT_EQ(devsim::board_code(Board::lorom_2a0n), 1);
}

// The data pack board: 1st MiB at 00-1F, 2nd at 20-3F and A0-BF, 3rd at
// 80-9F; save RAM at 70-71:0000-7FFF only; the pack read-only at C0-DF in
// 32 KiB chunks, each in both halves of its bank; nothing at 40-6F.
TEST(BoardDecoding, DataPackBoardLaysItsThreeMegabytesOut)
{
    std::vector<uint8_t> rom(0x300000), pack(0x100000), sram(0x10000);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i >> 15); // the LoROM bank number
    for (size_t i = 0; i < pack.size(); ++i)
        pack[i] = uint8_t(0x80 | i >> 15);
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(0x40 | i >> 12);
    devsim::Slots slots;
    slots[0].rom = pack;
    devsim::Cartridge cart(Board::datapack, rom, sram, slots, devsim::OpenBus::pulled_up);
    const struct {
        uint32_t address;
        int value; // -1: open bus
    } cases[] = {
        {0x008000, 0x00}, {0x1F8000, 0x1F}, {0x208000, 0x20}, {0x3F8000, 0x3F}, {0xA08000, 0x20}, {0xBF8000, 0x3F},
        {0x808000, 0x40}, {0x9F8000, 0x5F}, {0x400000, -1},   {0x6F8000, -1},   {0x700000, 0x40}, {0x717FFF, 0x4F},
        {0x708000, -1},   {0x720000, -1},   {0xF00000, -1},   {0xC00000, 0x80}, {0xC08000, 0x80}, {0xC10000, 0x81},
        {0xDF8000, 0x9F}, {0xE00000, -1},
    };
    for (const auto &c : cases) {
        uint8_t b = 0x5A;
        cart.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value < 0 ? 0xFF : c.value) << std::hex << c.address;
    }
    cart.write(0xC00000, 0x12);
    uint8_t b = 0;
    cart.read(0xC00000, &b, 1);
    EXPECT_EQ(b, 0x80) << "the pack takes no bus writes";
    EXPECT_EQ(devsim::sram_capacity(Board::datapack), 0x10000u);
}

// The BS-X BIOS cartridge as its MCC powers up: battery-backed RAM in 4 KiB
// windows at 10-17:5000-5FFF; the PSRAM, which is no save, at 70-77; the
// MCC at 00-0F:5000; a pack linear and read-only at 40-4F and C0-CF.
TEST(BoardDecoding, BsxKeepsItsSaveApartFromThePsram)
{
    std::vector<uint8_t> rom(0x100000, 0x11), sram(0x8000), pack(0x100000);
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(i >> 12 | 0x20);
    for (size_t i = 0; i < pack.size(); ++i)
        pack[i] = uint8_t(i >> 16 | 0x60);
    devsim::Slots slots;
    slots[0].rom = pack;
    devsim::Cartridge cart(Board::bsx, rom, sram, slots, devsim::OpenBus::pulled_up);
    const struct {
        uint32_t address;
        int value; // -1: open bus
    } cases[] = {
        {0x105000, 0x20}, {0x115000, 0x21}, {0x175FFF, 0x27}, {0x185000, -1},   {0x104FFF, -1},
        {0x005000, devsim::chip_value},     {0x0F5000, devsim::chip_value},     {0x106000, -1},
        {0x808000, 0x11}, {0x9F8000, 0x11}, {0xA08000, -1},   {0x400000, 0x60}, {0x4F0000, 0x6F},
        {0xC08000, 0x60}, {0xCF0000, 0x6F}, {0xD00000, -1},
    };
    for (const auto &c : cases) {
        uint8_t b = 0x5A;
        cart.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value < 0 ? 0xFF : c.value) << std::hex << c.address;
    }
    uint8_t psram[16] = {};
    cart.read(0x700000, psram, sizeof psram);
    EXPECT_FALSE(std::equal(psram, psram + sizeof psram, sram.begin())) << "70:0000 is not the save";
    cart.write(0x700000, 0x99);
    cart.read(0x700000, psram, 1);
    EXPECT_EQ(psram[0], 0x99);
    EXPECT_EQ(cart.sram()[0], sram[0]) << "the PSRAM is not the save";
    cart.write(0x125000, 0x77);
    EXPECT_EQ(cart.sram()[0x2000], 0x77);
    EXPECT_EQ(devsim::sram_capacity(Board::bsx), 0x8000u);
}

// The Sufami Turbo: the BIOS at 00-1F/80-9F, repeating; slot A's ROM at
// 20-3F/A0-BF and its save at 60-63:8000-FFFF; slot B's at 40-5F/C0-DF and
// 70-73:8000-FFFF; an empty slot's windows, the lower halves and the rest
// open bus.
TEST(BoardDecoding, SufamiTurboSlotsAndTheirSaves)
{
    std::vector<uint8_t> bios(0x40000, 0x11);
    devsim::Slots slots;
    slots[1].rom.resize(0x80000);
    for (size_t i = 0; i < slots[1].rom.size(); ++i)
        slots[1].rom[i] = uint8_t(0x80 | i >> 15);
    slots[1].sram.assign(0x2000, 0x33);
    devsim::Cartridge cart(Board::sufami, bios, {}, slots, devsim::OpenBus::pulled_up);
    const struct {
        uint32_t address;
        int value; // -1: open bus
    } cases[] = {
        {0x008000, 0x11}, {0x1F8000, 0x11}, {0x878000, 0x11}, {0x000000, -1},   {0x208000, -1},
        {0xA08000, -1},   {0x608000, -1},   {0x408000, 0x80}, {0x4F8000, 0x8F}, {0x508000, 0x80},
        {0xC18000, 0x81}, {0xC10000, -1},   {0x708000, 0x33}, {0x738000, 0x33}, {0x700000, -1},
        {0x748000, -1},   {0xE08000, -1},
    };
    for (const auto &c : cases) {
        uint8_t b = 0x5A;
        cart.read(c.address, &b, 1);
        EXPECT_EQ(b, c.value < 0 ? 0xFF : c.value) << std::hex << c.address;
    }
    cart.write(0x708001, 0x44);
    cart.write(0x608001, 0x55); // slot A is empty
    cart.write(0x408000, 0x66); // ROM
    EXPECT_EQ(cart.slot_sram(1)[1], 0x44);
    EXPECT_TRUE(cart.slot_sram(0).empty());
    uint8_t b = 0;
    cart.read(0x408000, &b, 1);
    EXPECT_EQ(b, 0x80);
    EXPECT_EQ(devsim::sram_capacity(Board::sufami, devsim::BusTarget::slot_sram), 0x20000u);
    devsim::Slots too_big;
    too_big[0].rom.resize(0x80000);
    too_big[0].sram.resize(0x40000);
    EXPECT_THROW(devsim::Cartridge(Board::sufami, bios, {}, too_big), std::invalid_argument);
}

// Nintendo Power's MX15001: 7Dh at 00:2400-2407 while locked; woken only by
// its sequence (09h at 2400, 28h and 84h at 2401, 06h and 39h at 2400), then
// command 04h shows the whole flash at C0-FF; once awake the sequence's first
// three writes come before a command; 80h shows the menu again and locks it.
TEST(BoardDecoding, NintendoPowerMapsItsFlashOnlyAfterItsSequence)
{
    std::vector<uint8_t> flash(0x400000);
    for (size_t i = 0; i < flash.size(); ++i)
        flash[i] = uint8_t(i >> 16); // the HiROM bank number
    const auto at = [](const devsim::Cartridge &cart, uint32_t address) {
        uint8_t b = 0x5A;
        cart.read(address, &b, 1);
        return b;
    };
    const auto send = [](devsim::Cartridge &cart, std::vector<std::pair<uint32_t, uint8_t>> writes) {
        for (const auto &w : writes)
            cart.write(w.first, w.second);
    };
    const std::vector<std::pair<uint32_t, uint8_t>> wake = {
        {0x002400, 0x09}, {0x002401, 0x28}, {0x002401, 0x84}, {0x002400, 0x06}, {0x002400, 0x39}};
    devsim::Cartridge np(Board::npower, flash, {}, {}, devsim::OpenBus::pulled_up);
    EXPECT_EQ(at(np, 0x002400), 0x7D);
    EXPECT_EQ(at(np, 0x002407), 0x7D);
    EXPECT_EQ(at(np, 0x012400), 0xFF) << "bank 00 only";
    EXPECT_EQ(at(np, 0x008000), 0x00) << "the menu as LoROM";
    EXPECT_EQ(at(np, 0x0F8000), 0x07);
    EXPECT_EQ(at(np, 0x108000), 0x00) << "the menu's 512 KiB repeat";
    EXPECT_EQ(at(np, 0xC00000), 0xFF);

    send(np, {{0x002400, 0x09}, {0x002401, 0x84}, {0x002401, 0x28}, {0x002400, 0x06}, {0x002400, 0x39},
              {0x002400, 0x04}});
    EXPECT_EQ(at(np, 0x002400), 0x7D) << "out of order: still locked";
    EXPECT_EQ(at(np, 0xC10000), 0xFF);

    send(np, wake);
    send(np, {{0x002400, 0x04}});
    EXPECT_EQ(at(np, 0x002400), 0x2A);
    EXPECT_EQ(at(np, 0xC00000), 0x00);
    EXPECT_EQ(at(np, 0xC10000), 0x01);
    EXPECT_EQ(at(np, 0xFFFFFF), 0x3F);
    EXPECT_EQ(at(np, 0x008000), 0xFF) << "nothing but C0-FF";

    send(np, {{0x002400, 0x09}, {0x002401, 0x28}, {0x002401, 0x84}, {0x002400, 0x80}});
    EXPECT_EQ(at(np, 0x002400), 0x7D) << "locked again";
    EXPECT_EQ(at(np, 0x0F8000), 0x07) << "the menu again";
    EXPECT_EQ(at(np, 0xC10000), 0xFF);
    np.reset();
    EXPECT_EQ(at(np, 0x002400), 0x7D);
}
