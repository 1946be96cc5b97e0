// What only the device at the sector level can show, behind fusefat: the
// device link's replies are never a cache's, and a batch reaches the device
// wherever the FAT driver puts CMD.CMD's clusters. (The end-to-end tests run
// at this level too, as Sectors.*.)
#include "common/little_endian.h"
#include "devlink/devlink.h"
#include "devsim/rom_builder.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/fuse_volume.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

struct SectorLevel : ::testing::Test {
    fuse_volume::Volume volume;

    void SetUp() override
    {
        ASSERT_TRUE(fuse_volume::at_sector_level()) << "registered for SFC_DEVICE=sectors only";
        device_state = {};
    }
    void TearDown() override { release_device(); }

    // The first cluster of CMD.CMD, as the root folder on the disk says.
    uint32_t mailbox_cluster()
    {
        std::ifstream disk(volume.disk_image(), std::ios::binary);
        std::vector<uint8_t> boot(512);
        disk.read(reinterpret_cast<char *>(boot.data()), 512);
        const uint32_t root = uint32_t(1 + 2 * get_le(boot.data() + 22, 2)) * 512;
        std::vector<uint8_t> entries(512 * 32);
        disk.seekg(root);
        disk.read(reinterpret_cast<char *>(entries.data()), std::streamsize(entries.size()));
        // A driver may give it a long name, whose parts precede its short entry, last part first.
        std::string long_name;
        for (size_t at = 0; at < entries.size(); at += 32) {
            const uint8_t *e = entries.data() + at;
            if (e[0] == 0xE5) { // deleted
                long_name.clear();
                continue;
            }
            if (e[11] == 0x0F) {
                std::string part;
                for (const int o : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30})
                    if (e[o] != 0 && e[o] != 0xFF)
                        part += char(e[o]);
                long_name = part + long_name;
                continue;
            }
            const std::string short_name(e, e + 11);
            if (long_name == "CMD.CMD" || (long_name.empty() && short_name == "CMD     CMD"))
                return uint32_t(get_le(e + 26, 2));
            long_name.clear();
        }
        return 0;
    }
};

} // namespace

// A reply changed between two reads is seen: nothing between the program and
// the device keeps the first.
TEST_F(SectorLevel, RepliesAreNeverACachesCopy)
{
    MOUNT_OR_SKIP(volume, {"--sram-size=8K"});
    ASSERT_TRUE(connect_device());
    for (const uint8_t value : {0x3C, 0xA5, 0x3C}) {
        const std::vector<uint8_t> block(256, value);
        ASSERT_EQ(bus_ram_write(0x700000, block.data(), 256), 512);
        uint8_t back[16] = {};
        ASSERT_EQ(bus_ram_read(0x700000, back, sizeof back), sizeof back);
        EXPECT_EQ(back[0], value);
    }
}

// Another file takes CMD.CMD's clusters: the program's next batch makes
// CMD.CMD anew elsewhere, and still reaches the device.
TEST_F(SectorLevel, ABatchReachesTheDeviceWhereverItsClustersLie)
{
    MOUNT_OR_SKIP(volume, {"--sram-size=8K"});
    ASSERT_TRUE(connect_device());
    const uint32_t first = mailbox_cluster();
    ASSERT_NE(first, 0u) << "cmd_init gave it a cluster";
    const std::string mailbox = volume.mount_point() + "/CMD.CMD", filler = volume.mount_point() + "/FILLER.BIN";
    ASSERT_EQ(std::remove(mailbox.c_str()), 0);
    std::ofstream(filler, std::ios::binary) << std::string(64 * 1024, 'f');

    const std::vector<uint8_t> block(256, 0x6B);
    ASSERT_EQ(bus_ram_write(0x700100, block.data(), 256), 512);
    uint8_t back[16] = {};
    ASSERT_EQ(bus_ram_read(0x700100, back, sizeof back), sizeof back);
    EXPECT_EQ(back[15], 0x6B);
    EXPECT_NE(mailbox_cluster(), first) << "CMD.CMD lies elsewhere now";
    EXPECT_NE(mailbox_cluster(), 0u);
}

// The device's own FAT volume, behind the FAT driver, as the folder sfc-cli
// names a dump in: the DAT's name differs from the title's in case alone, so
// it is the dump itself, which takes it (with --force too) and stays whole.
TEST_F(SectorLevel, ADumpTakesTheDatsNameThatDiffersInCaseAlone)
{
    devsim::RomSpec recipe;
    recipe.title = "CLI CART";
    recipe.rom_size = 0x20000;
    const std::vector<uint8_t> rom = devsim::build_rom(recipe);
    const std::string cart = volume.path("cart.sfc"), dats = volume.path("dats");
    std::ofstream(cart, std::ios::binary).write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size()));
    std::filesystem::create_directories(dats);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", reference_crc32(rom));
    std::ofstream(dats + "/set.dat") << "<datafile><header><name>Set</name></header><game name=\"CLI Cart\">"
                                     << "<rom name=\"Cli Cart.sfc\" size=\"" << rom.size() << "\" crc=\"" << crc
                                     << "\"/></game></datafile>";
    MOUNT_OR_SKIP(volume, {"--rom=" + cart});
    setenv("XDG_DATA_HOME", volume.path("data").c_str(), 1);
    const std::string out = volume.mount_point() + "/OUT";
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        std::filesystem::remove_all(out);
        ASSERT_TRUE(std::filesystem::create_directories(out));
        std::vector<std::string> command = {SFC_CLI_PROGRAM, "dump", "--output-dir", out, "--dat", dats, "--quiet"};
        if (force)
            command.push_back("--force");
        const pid_t cli = fuse_volume::spawn(command, true);
        int status = -1;
        ASSERT_GT(cli, 0);
        ASSERT_EQ(waitpid(cli, &status, 0), cli);
        EXPECT_TRUE(fuse_volume::succeeded(status));
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(out))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"Cli Cart.sfc"});
        std::ifstream dumped(out + "/Cli Cart.sfc", std::ios::binary);
        const std::vector<uint8_t> held((std::istreambuf_iterator<char>(dumped)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(held == rom) << held.size() << " bytes";
    }
}
