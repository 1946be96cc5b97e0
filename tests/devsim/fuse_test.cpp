// sfc-devsim mounted for real and found by the Linux platform layer like a
// plugged-in device. Needs /dev/fuse and the right to mount; under CI it must run.
#include "devlink/devlink.h"
#include "devsim/rom_builder.h"
#include "platform/linux_backend.h"
#include "tests/support/fuse_volume.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A read through the page cache.
std::vector<uint8_t> buffered_read(const std::string &path, size_t count)
{
    std::vector<uint8_t> bytes(count);
    const int fd = open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && pread(fd, bytes.data(), count, 0) == ssize_t(count);
    if (fd >= 0)
        close(fd);
    return ok ? bytes : std::vector<uint8_t>();
}

} // namespace

TEST(FuseVolume, FoundByThePlatformLayerAndFreshOnlyPastTheCache)
{
    fuse_volume::Volume volume;
    devsim::RomSpec recipe;
    recipe.title = "FUSE CART";
    recipe.sram_size = 0x2000;
    const std::vector<uint8_t> rom = devsim::build_rom(recipe);
    std::ofstream(volume.path("cart.sfc"), std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size()));

    MOUNT_OR_SKIP(volume, {"--rom=" + volume.path("cart.sfc"), "--board=lorom", "--sram=" + volume.path("save.srm")});

    device_state = {};
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(std::string(device_state.volume_label), "SFC-DEVSIM");
    EXPECT_EQ(identity_label(),
              "SFC_PCB02_FW303");

    std::vector<uint8_t> area(0x2000);
    ASSERT_EQ(bus_cpu_read(0x00E000, area.data(), 0x2000), 0x2000);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), rom.begin() + 0x6000));

    // The SRAM file did not exist: the SRAM size comes from the header (8 KiB).
    const std::string reply_file = volume.mount_point() + "/N-DRIVER.DMP";
    const std::vector<uint8_t> cached = buffered_read(reply_file, 16);
    ASSERT_EQ(cached.size(), 16u);
    const std::vector<uint8_t> block(256, 0x3C);
    ASSERT_EQ(bus_ram_write(0x700000, block.data(), 256), 512);
    uint8_t fresh[16] = {};
    EXPECT_EQ(bus_ram_read(0x700000, fresh, 16), 16u);
    EXPECT_EQ(fresh[0], 0x3C) << "O_DIRECT reaches the device";
    EXPECT_NE(cached[0], fresh[0]);
    EXPECT_TRUE(buffered_read(reply_file, 16) == cached) << "a buffered read shows the cached, stale reply";

    release_device(); // the claim on the volume goes: nothing of it stays open
    ASSERT_TRUE(volume.unmount());
    const std::vector<uint8_t> sram = read_file(volume.path("save.srm"));
    ASSERT_EQ(sram.size(), 0x2000u) << "SRAM written back at unmount";
    EXPECT_EQ(sram[0], 0x3C);
    EXPECT_EQ(sram[255], 0x3C);
    EXPECT_EQ(sram[256], 0xFF);
}

// What the Wine end-to-end check mounts with: a buffered read is fresh when
// the file is opened anew, and Wine's label file holds the label.
TEST(FuseVolume, ForWineFreshOnEveryOpenAndALabelFile)
{
    fuse_volume::Volume volume;
    MOUNT_OR_SKIP(volume, {"--sram-size=8K", "--drop-cache-on-open", "--wine-label=MY STICK"});

    device_state = {};
    ASSERT_TRUE(connect_device());
    const std::string reply_file = volume.mount_point() + "/N-DRIVER.DMP";
    const std::vector<uint8_t> cached = buffered_read(reply_file, 16);
    ASSERT_EQ(cached.size(), 16u);
    const std::vector<uint8_t> block(256, 0x3C);
    ASSERT_EQ(bus_ram_write(0x700000, block.data(), 256), 512);
    uint8_t fresh[16] = {};
    ASSERT_EQ(bus_ram_read(0x700000, fresh, 16), 16u);
    EXPECT_NE(cached[0], fresh[0]);
    EXPECT_TRUE(buffered_read(reply_file, 16) == std::vector<uint8_t>(fresh, fresh + 16))
        << "the cached pages were dropped when the file was opened";

    const std::string label_file = volume.mount_point() + "/.windows-label";
    const std::vector<uint8_t> label = read_file(label_file);
    EXPECT_EQ(std::string(label.begin(), label.end()), "MY STICK");
    EXPECT_LT(open(label_file.c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EACCES);
}

// The claim on a device volume reaches past this program: another program's
// backend (a description of its own, as flock counts) cannot claim it until it
// is let go. The claim holds the volume's root open; released, it can go.
TEST(FuseVolume, AClaimHoldsOffOtherPrograms)
{
    fuse_volume::Volume volume;
    MOUNT_OR_SKIP(volume, {});
    platform::LinuxBackend first, second;
    char letter = 'D';
    while (letter < 'Z' && first.volume_root(letter) != volume.mount_point())
        ++letter;
    ASSERT_TRUE(first.bind_volume(letter));
    ASSERT_TRUE(second.bind_volume(letter));
    EXPECT_TRUE(first.claim_volume());
    EXPECT_FALSE(second.claim_volume());
    first.release_files();
    EXPECT_TRUE(second.claim_volume());
    EXPECT_FALSE(first.claim_volume());
    second.release_files();
    EXPECT_TRUE(volume.unmount()) << "nothing of the claim is left open";
}
