// sfc-probe against the in-process device: what it prints, the ROM file it
// writes, and that it touches nothing when it cannot do what it was asked.
#include "probe/probe.h"

#include "tests/support/sim.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The output file carries the running test's name, so that tests sharing the temporary folder do
// not read or remove each other's file. It does not exist until a test or the probe writes it.
struct Probe : Sim {
    std::string out, err;
    const std::string file =
        (std::filesystem::temp_directory_path() /
         (std::string("sfc-probe-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin"))
            .string();

    ~Probe() override { std::filesystem::remove(file); }

    // Both strings are replaced on each call, so they hold what the latest run printed and nothing
    // from the runs before it.
    int run(const std::vector<std::string> &args)
    {
        std::ostringstream o, e;
        const int status = probe::run(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }

    // A file that is missing reads as an empty vector, because the stream fails to open.
    std::vector<uint8_t> written() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

devsim::DeviceConfig lorom_cartridge(const std::string &title, uint32_t rom_size)
{
    devsim::RomSpec recipe;
    recipe.title = title;
    recipe.rom_size = rom_size;
    devsim::DeviceConfig config;
    config.rom = devsim::build_rom(recipe);
    return config;
}

} // namespace

TEST(ProbeAddresses, LoRomPiecesFromBank80)
{
    // An offset maps to bank 0x80 + offset / 0x8000, at 0x8000 + offset % 0x8000 within it. Offset
    // 0x8000 is therefore 81:8000, and the last address, FF:FFFF, is offset 0x3FFFFF, which puts
    // the limit at 0x400000 bytes.
    EXPECT_EQ(probe::rom_address(0), 0x808000u);
    EXPECT_EQ(probe::rom_address(0x7FFF), 0x80FFFFu);
    EXPECT_EQ(probe::rom_address(0x8000), 0x818000u);
    EXPECT_EQ(probe::rom_address(probe::most_rom_bytes - 1), 0xFFFFFFu);
}

TEST_F(Probe, PrintsTheDeviceAndTitleAndReadsTheRom)
{
    // Half-width katakana in the title are not ASCII: they print as '?'.
    const devsim::DeviceConfig config = lorom_cartridge("PROBE TEST \xB1\xB2", 0x100000);
    const std::vector<uint8_t> rom = config.rom;
    plug(config);
    backend.add_drive('E', true, "STICK");

    ASSERT_EQ(run({}), probe::exit_ok) << err;
    EXPECT_EQ(out, "Device: D: (label SFC-DEVSIM), firmware SFC_PCB02_FW303\nTitle: PROBE TEST ??\n");

    const uint32_t n = 0x8000 * 3 + 100; // whole pieces and a part of one
    ASSERT_EQ(run({"--drive", "d:", "--rom-bytes", std::to_string(n), "--output", file}), probe::exit_ok) << err;
    // Compared from "ROM:" on because the device and title lines come first; 80:8000 is the
    // address of offset 0.
    EXPECT_EQ(out.substr(out.find("ROM:")), "ROM: " + std::to_string(n) + " bytes from 80:8000 into " + file + "\n");
    EXPECT_EQ(written(), std::vector<uint8_t>(rom.begin(), rom.begin() + n));

    // The count may also be hexadecimal. This one is the whole ROM, exactly 32 pieces, and
    // replaces the shorter file of the run before.
    ASSERT_EQ(run({"--rom-bytes", "0x100000", "--output", file}), probe::exit_ok) << err;
    EXPECT_EQ(written(), rom);
}

TEST_F(Probe, NoDeviceAndADriveThatIsNotTheDevice)
{
    backend.add_drive('D', true, "STICK");
    EXPECT_EQ(run({}), probe::exit_no_device);
    EXPECT_EQ(err, "No device found.\n");

    // A device elsewhere is left alone when the drive named is not it.
    devsim::Device &device = backend.add_device('F', lorom_cartridge("ELSEWHERE", 0x80000));
    EXPECT_EQ(run({"--drive", "D"}), probe::exit_no_device);
    EXPECT_EQ(err, "No device on D:.\n");
    // The search stopped at the named drive: the device on F: has executed no command.
    EXPECT_EQ(device.counters().executed, 0u);
    EXPECT_EQ(run({"--drive", "F"}), probe::exit_ok) << err;
}

TEST_F(Probe, WrongUsageTouchesNothing)
{
    devsim::Device &device = plug(lorom_cartridge("USAGE", 0x80000));
    const std::vector<std::vector<std::string>> wrong = {
        {"--rom-bytes", "100"},
        {"--output", "x.bin"},
        {"--rom-bytes", "0", "--output", "x.bin"},
        {"--rom-bytes", std::to_string(probe::most_rom_bytes + 1), "--output", "x.bin"},
        {"--rom-bytes", "12Q", "--output", "x.bin"},
        {"--drive", "C"},
        {"--drive", "DE"},
        {"--drive"},
        {"--verbose"},
    };
    for (const auto &args : wrong) {
        EXPECT_EQ(run(args), probe::exit_usage) << args[0];
        EXPECT_NE(err.find("Usage: sfc-probe"), std::string::npos) << args[0];
    }
    // Still zero after all the wrong calls, so the arguments are refused before any command goes
    // out.
    EXPECT_EQ(device.counters().executed, 0u);
    EXPECT_EQ(run({"--help"}), probe::exit_ok);
    EXPECT_EQ(out.rfind("Usage: sfc-probe", 0), 0u);
}

TEST_F(Probe, AReadCutShortLeavesTheFileAsItWas)
{
    devsim::DeviceConfig config = lorom_cartridge("CUT SHORT", 0x100000);
    // The third piece starts at file offset 0x10000, which is address 0x828000, or 0x028000
    // without its top bit. Two pieces have been read by then, yet none of them may reach the file.
    config.faults.vanish_at_rom_offset = 0x028000; // at the third piece
    plug(config);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // probe runs.
    std::ofstream(file) << "kept";

    EXPECT_EQ(run({"--rom-bytes", "0x40000", "--output", file}), probe::exit_failed);
    EXPECT_EQ(err, "The ROM read failed.\n");
    EXPECT_EQ(written(), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
}
