// sfc-devsim's command line, read without mounting anything: every wrong
// option is named and ends the program with status 2, and the SRAM that a
// ROM's header asks for is the size the program reads from that header.
#include "common/snes_header.h"
#include "devsim/command_line.h"
#include "devsim/rom_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct StoppedClock : devsim::Timebase {
    uint64_t now_ms() override { return 0; }
    void sleep_ms(unsigned) override {}
};

struct CommandLine : ::testing::Test {
    StoppedClock clock;
    std::string dir;
    devsim::VolumeSetup setup;
    std::string out, err;
    std::vector<std::string> left_for_fuse;

    void SetUp() override
    {
        char name[] = "/tmp/sfc-devsim-options-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string file(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // sfc-devsim MOUNTPOINT -f OPTIONS..., read as the program reads it.
    std::optional<int> read(const std::vector<std::string> &options)
    {
        std::vector<std::string> argv = {"sfc-devsim", "/mnt/SFC-DEVSIM", "-f"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char *> pointers;
        for (std::string &a : argv)
            pointers.push_back(a.data());
        fuse_args args = FUSE_ARGS_INIT(int(pointers.size()), pointers.data());
        std::ostringstream o, e;
        setup = devsim::VolumeSetup();
        const std::optional<int> status = devsim::read_command_line(args, clock, setup, o, e);
        left_for_fuse.assign(args.argv, args.argv + args.argc);
        fuse_opt_free_args(&args);
        out = o.str();
        err = e.str();
        return status;
    }
};

} // namespace

TEST_F(CommandLine, EveryWrongOptionIsNamedAndEndsWithStatus2)
{
    const std::string missing = dir + "/missing.sfc";
    const std::string empty = file("empty.sfc", {});
    const std::string short_flash = file("short-flash.bin", std::vector<uint8_t>(1024));
    const struct {
        std::vector<std::string> options;
        std::string reason;
        bool usage; // the usage follows the reason: the option itself is wrong
    } cases[] = {
        {{"--board=snes"}, "unknown board: snes", true},
        {{"--sram-size=8Q"}, "bad SRAM size: 8Q", true},
        {{"--rom=" + missing}, "cannot read ROM image " + missing, true},
        {{"--rom=" + empty}, "cannot read ROM image " + empty, true},
        {{"--mode=asleep"}, "bad mode: asleep", true},
        {{"--reset-ms=soon"}, "bad reset time: soon", true},
        {{"--vanish-after=never"}, "bad command count: never", true},
        {{"--fail-writes=some"}, "bad write count: some", true},
        {{"--stale-replies=many"}, "bad reply count: many", true},
        {{"--fresh-replies-first=1G"}, "bad reply count: 1G", true},
        {{"--max-read-rate=fast"}, "bad read rate: fast", true},
        {{"--reset-into=limbo"}, "bad mode: limbo", true},
        {{"--open-bus=floating"}, "bad open bus: floating", true},
        {{"--slot-a=" + missing}, "cannot read the slot's ROM image " + missing, true},
        {{"--slot-b-sram=" + empty}, "a save for an empty slot: " + empty, true},
        // Well-formed options that describe a device there cannot be.
        {{"--boot-label=BOOT_SFC301_AND_MORE"}, "a label has at most 16 characters", false},
        {{"--sram-size=1M"}, "SRAM larger than the lorom board reaches", false},
        {{"--board=spc7110", "--sram-size=16K"}, "SRAM larger than the spc7110 board reaches", false},
        {{"--flash=" + short_flash}, "a firmware image is 20480 bytes", false},
        {{"--board=sufami", "--slot-a=" + short_flash, "--slot-a-sram=" + file("big.srm", std::vector<uint8_t>(0x40000))},
         "a slot's save larger than the sufami board reaches", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.front());
        EXPECT_EQ(read(c.options), 2);
        const std::string said = "sfc-devsim: " + c.reason + "\n";
        EXPECT_EQ(err.substr(0, said.size()), said);
        EXPECT_EQ(err.find("usage: sfc-devsim") == said.size(), c.usage) << err;
        EXPECT_FALSE(setup.device);
    }

    // Against that, options that are right make the device and leave FUSE its own.
    EXPECT_EQ(read({"--board=hirom", "--sram-size=8K", "--mode=bootloader", "--fail-writes=all"}), std::nullopt) << err;
    ASSERT_TRUE(setup.device);
    EXPECT_EQ(setup.device->mode(), devsim::Mode::bootloader);
    EXPECT_EQ(setup.device->sram().size(), 0x2000u);
    EXPECT_EQ(left_for_fuse, (std::vector<std::string>{"sfc-devsim", "/mnt/SFC-DEVSIM", "-f"}));
    EXPECT_EQ(err, "");
}

// A ROM image given without an SRAM file or size: the device gets the SRAM
// its header's byte gives the program, and a size the board cannot reach is
// refused rather than taken for none.
TEST_F(CommandLine, SramSizeFromTheHeaderAsTheProgramReadsIt)
{
    const struct {
        uint8_t byte;
        uint32_t size; // what the byte means
        bool fits;     // in a LoROM board's 448 KiB
    } cases[] = {
        {0x00, 0, true},           {0x01, 0x800, true},       {0x03, 0x2000, true},
        {0x08, 0x40000, true},     {0x09, 0x80000, false},    {0x14, 0x40000000, false},
        {0x15, 0x80000000, false}, {0x16, 0, true},           {0xFF, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(sram_size_from(c.byte), c.size) << "as the program's header reader reads it";
        std::vector<uint8_t> rom = devsim::build_rom(devsim::RomSpec());
        rom[devsim::header_area_offset(devsim::Board::lorom) + header_in_area + header::sram_size] = c.byte;
        const std::optional<int> status = read({"--rom=" + file("cart.sfc", rom)});
        if (c.fits) {
            ASSERT_EQ(status, std::nullopt) << err;
            EXPECT_EQ(setup.device->sram().size(), c.size);
        } else {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(err, "sfc-devsim: SRAM larger than the lorom board reaches\n");
        }
    }
}

// The cartridges in the slots: a mini-cart's save is the file's, else the
// size its header gives, erased; the save files are kept for the write-back.
TEST_F(CommandLine, SlotsTakeTheirCartridgesAndSaves)
{
    devsim::RomSpec cart = devsim::preset_named("sdgundamgn")->recipe; // an 8 KiB save in its header
    const std::string a = file("a.sfc", devsim::build_rom(cart));
    const std::string b = file("b.sfc", devsim::build_rom(devsim::preset_named("poipoi")->recipe));
    const std::string b_save = file("b.srm", std::vector<uint8_t>(0x800, 0x42));
    ASSERT_EQ(read({"--board=sufami", "--slot-a=" + a, "--slot-b=" + b, "--slot-b-sram=" + b_save,
                    "--slot-a-sram=" + dir + "/new.srm"}),
              std::nullopt)
        << err;
    EXPECT_EQ(setup.device->slot_sram(0), std::vector<uint8_t>(0x2000, 0xFF));
    EXPECT_EQ(setup.device->slot_sram(1), std::vector<uint8_t>(0x800, 0x42));
    EXPECT_EQ(setup.slot_sram_files[0], dir + "/new.srm");
    EXPECT_EQ(setup.slot_sram_files[1], b_save);
    EXPECT_EQ(read({"--board=sufami"}), std::nullopt) << err;
    EXPECT_TRUE(setup.device->slot_sram(0).empty());
    EXPECT_EQ(setup.slot_sram_files[0], "");
}
