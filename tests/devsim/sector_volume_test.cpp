// The device at the sector level: the FAT16 volume the firmware lays out, its
// read files served from the live device, and commands carried out wherever
// a FAT driver writes them.
#include "devsim/sector_volume.h"

#include "common/little_endian.h"
#include "devlink/devlink.h"
#include "devsim/rom_builder.h"

#include <gtest/gtest.h>

#include <cstring>

using devsim::disk_sector_size;

namespace {

struct StillClock : devsim::Timebase {
    uint64_t now = 0;
    uint64_t now_ms() override { return now; }
    void sleep_ms(unsigned ms) override { now += ms; }
};

struct Disk : ::testing::Test {
    StillClock clock;
    std::vector<uint8_t> rom = devsim::build_rom({});
    devsim::Device device{[this] {
                              devsim::DeviceConfig c;
                              c.rom = rom;
                              c.sram.assign(0x2000, 0x11);
                              return c;
                          }(),
                          clock};
    devsim::FatLayout layout = devsim::lay_out_fat16("SFC-DEVSIM");
    devsim::SectorVolume disk{device, layout};

    std::vector<uint8_t> sector(uint32_t n)
    {
        std::vector<uint8_t> s(disk_sector_size);
        EXPECT_EQ(disk.read(uint64_t(n) * disk_sector_size, s.data(), s.size()), long(disk_sector_size));
        return s;
    }

    // A framed command sector, as the device link sends it.
    static std::vector<uint8_t> command(CommandCode code, uint8_t parameter = 0)
    {
        std::vector<uint8_t> s(disk_sector_size, 0);
        put_command(s.data(), code);
        s[3] = parameter;
        s[0] = sector_marker;
        const uint16_t crc = sector_crc(s.data());
        s[510] = uint8_t(crc >> 8);
        s[511] = uint8_t(crc);
        return s;
    }

    long write(uint32_t n, const std::vector<uint8_t> &bytes, uint32_t within = 0)
    {
        return disk.write(uint64_t(n) * disk_sector_size + within, bytes.data(), bytes.size());
    }

    // The first sector of the data area past the two read files: free clusters.
    uint32_t free_sector() const { return layout.rom.first + layout.rom.count; }
};

} // namespace

// The boot sector and root folder a FAT driver reads: FAT16, 512-byte
// sectors, 16 KiB clusters, 72 MiB, the label, and the three files where the
// layout says.
TEST_F(Disk, LaidOutAsAFat16VolumeWithTheThreeFiles)
{
    EXPECT_EQ(layout.cluster_size, 0x4000u);
    EXPECT_EQ(disk.size(), 72u * 1024 * 1024);
    const std::vector<uint8_t> boot = sector(0);
    // The BIOS parameter block's fields, at their offsets in the boot sector.
    const struct {
        const char *field;
        int at, width;
        uint32_t value;
    } fields[] = {
        {"bytes per sector", 11, 2, 512},
        {"sectors per cluster: 16 KiB", 13, 1, 32},
        {"reserved sectors", 14, 2, 1},
        {"FATs", 16, 1, 2},
        {"root folder entries", 17, 2, 512},
        {"16-bit sector count: none, the 32-bit one holds it", 19, 2, 0},
        {"media descriptor", 21, 1, 0xF8},
        {"32-bit sector count: 72 MiB", 32, 4, 72 * 1024 * 1024 / 512},
        {"extended boot signature", 38, 1, 0x29},
    };
    for (const auto &f : fields)
        EXPECT_EQ(get_le(boot.data() + f.at, f.width), f.value) << f.field;
    EXPECT_EQ(std::string(boot.begin() + 43, boot.begin() + 54), "SFC-DEVSIM ");
    EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 62), "FAT16   ");
    EXPECT_EQ(boot[510], 0x55);
    EXPECT_EQ(boot[511], 0xAA);

    const uint32_t fat_sectors = uint32_t(get_le(boot.data() + 22, 2)), per_cluster = boot[13];
    const uint32_t root = 1 + 2 * fat_sectors, data = root + 32;
    const std::vector<uint8_t> entries = sector(root);
    const struct {
        const char *name;
        devsim::Extent extent;
        uint32_t size;
    } files[] = {{"N-DRIVERDMP", layout.reply, 0x10000}, {"DUMP    ROM", layout.rom, 0x800000}, {"CMD     CMD", {}, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].name);
        const uint8_t *e = entries.data() + 32 * (i + 1);
        EXPECT_EQ(std::string(e, e + 11), files[i].name);
        EXPECT_EQ(get_le(e + 28, 4), files[i].size);
        const uint32_t cluster = uint32_t(get_le(e + 26, 2));
        if (files[i].size) {
            EXPECT_EQ(data + (cluster - 2) * per_cluster, files[i].extent.first);
            EXPECT_EQ(files[i].extent.count * 512, files[i].size);
        } else {
            EXPECT_EQ(cluster, 0u) << "CMD.CMD is empty: its driver gives it clusters";
        }
    }
}

// N-DRIVER.DMP and DUMP.ROM are read from the device, not from what is kept.
TEST_F(Disk, TheReadFilesComeFromTheLiveDevice)
{
    const std::vector<uint8_t> identity = sector(layout.reply.first + 0x8000 / 512);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(identity.data())), "SFC_PCB02_FW303");
    std::vector<uint8_t> bank(0x8000);
    ASSERT_EQ(disk.read(uint64_t(layout.rom.first) * 512 + 0x8000, bank.data(), bank.size()), long(bank.size()));
    EXPECT_TRUE(std::equal(bank.begin(), bank.end(), rom.begin())) << "bus 00:8000 is ROM 0";
    // A driver's write there changes nothing of the file.
    EXPECT_EQ(write(layout.rom.first + 0x8000 / 512, std::vector<uint8_t>(512, 0x77)), 512);
    EXPECT_TRUE(std::equal(bank.begin(), bank.begin() + 512, sector(layout.rom.first + 0x8000 / 512).begin()));
}

// A command is carried out wherever it lands and as often as it is written;
// other sectors are kept as written, commands too; a sector written in two
// parts is carried out once it is whole; a wrong CRC is kept, not carried out.
TEST_F(Disk, CommandsAreCarriedOutWhereverTheyLand)
{
    const uint32_t a = free_sector(), b = free_sector() + 4 * 32; // two clusters apart
    ASSERT_EQ(write(a, command(cmd_init)), 512);
    EXPECT_EQ(device.counters().executed, 1u);
    ASSERT_EQ(write(b, command(cmd_init)), 512);
    EXPECT_EQ(device.counters().executed, 2u);
    EXPECT_EQ(sector(b), command(cmd_init)) << "kept as written";

    // DUMP.ROM shows the lower half of the bus, then the upper: bank 7F:8000
    // reads open bus on LoROM, bank FF:8000 ROM.
    const auto bank_7f_or_ff = [this] {
        std::vector<uint8_t> bytes(16);
        EXPECT_EQ(disk.read(uint64_t(layout.rom.first) * 512 + 0x7F8000, bytes.data(), 16), 16);
        return bytes;
    };
    EXPECT_EQ(bank_7f_or_ff(), std::vector<uint8_t>(16, devsim::open_bus_value));
    const std::vector<uint8_t> upper = command(cmd_rom_window, 1);
    ASSERT_EQ(write(a + 1, std::vector<uint8_t>(upper.begin(), upper.begin() + 100)), 100);
    EXPECT_EQ(device.counters().executed, 2u) << "not whole yet";
    ASSERT_EQ(write(a + 1, std::vector<uint8_t>(upper.begin() + 100, upper.end()), 100), 412);
    EXPECT_EQ(device.counters().executed, 3u);
    const size_t at = 0x7F * 0x8000 % rom.size();
    EXPECT_EQ(bank_7f_or_ff(), std::vector<uint8_t>(rom.begin() + long(at), rom.begin() + long(at) + 16));

    std::vector<uint8_t> spoiled = command(cmd_init);
    spoiled[511] ^= 1;
    ASSERT_EQ(write(a + 2, spoiled), 512);
    EXPECT_EQ(device.counters().executed, 3u);
    EXPECT_EQ(sector(a + 2), spoiled);

    const std::vector<uint8_t> data(1024, 0x5A);
    ASSERT_EQ(write(a + 8, data), 1024);
    EXPECT_EQ(sector(a + 9), std::vector<uint8_t>(data.begin(), data.begin() + 512));
    EXPECT_EQ(sector(a + 40), std::vector<uint8_t>(512, 0)) << "never written: zeros";
}

// While the device is away (a restart, a pulled cable) the disk answers nothing.
TEST_F(Disk, NothingWhileTheDeviceIsAway)
{
    ASSERT_EQ(write(free_sector(), command(cmd_reset)), 512);
    uint8_t s[512];
    EXPECT_EQ(disk.read(0, s, sizeof s), -1);
    EXPECT_EQ(disk.write(0, s, sizeof s), -1);
    clock.now += 2000;
    EXPECT_EQ(disk.read(0, s, sizeof s), 512) << "back after its restart";
}
