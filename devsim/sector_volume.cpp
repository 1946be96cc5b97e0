#include "devsim/sector_volume.h"

#include "common/little_endian.h"
#include "devlink/devlink.h"

#include <algorithm>
#include <cstring>

namespace devsim {

namespace {

constexpr uint32_t bytes_per_sector = disk_sector_size;
// 16 KiB clusters: every batch the program sends (at most 32 sectors, an
// 8 KiB piece of a save) fits in one. fusefat, the FAT driver the tests have,
// cannot grow a file it has truncated by more than one cluster.
constexpr uint32_t sectors_per_cluster = 32;
constexpr uint32_t reserved_sectors = 1;
constexpr uint32_t fat_count = 2;
constexpr uint32_t root_entries = 512;
constexpr uint32_t root_sectors = root_entries * 32 / bytes_per_sector;
// 72 MiB: room for both read files and for CMD.CMD, in enough clusters for
// FAT16 (at least 4085). Only the sectors a driver writes are kept.
constexpr uint32_t total_sectors = 72 * 1024 * 1024 / bytes_per_sector;
constexpr uint32_t cluster_bytes = sectors_per_cluster * bytes_per_sector;
// Each FAT holds an entry of 2 bytes for every cluster, and the two first ones.
constexpr uint32_t fat_sectors = (total_sectors / sectors_per_cluster * 2 + 4 + bytes_per_sector - 1) / bytes_per_sector;
constexpr uint32_t data_start = reserved_sectors + fat_count * fat_sectors + root_sectors;
static_assert((total_sectors - data_start) / sectors_per_cluster >= 4085, "a FAT16 volume has at least 4085 clusters");

struct DirectoryEntry {
    const char *name; // 11 characters, 8.3 without the dot
    uint8_t attributes;
    uint16_t first_cluster;
    uint32_t size;
};

void put_entry(uint8_t *at, const DirectoryEntry &e)
{
    std::memcpy(at, e.name, 11);
    at[11] = e.attributes;
    // 2026-01-01 00:00 for every time the entry has.
    const uint16_t date = uint16_t((2026 - 1980) << 9 | 1 << 5 | 1);
    put_le(at + 14, 0, 2);
    put_le(at + 16, date, 2);
    put_le(at + 18, date, 2);
    put_le(at + 22, 0, 2);
    put_le(at + 24, date, 2);
    put_le(at + 26, e.first_cluster, 2);
    put_le(at + 28, e.size, 4);
}

} // namespace

FatLayout lay_out_fat16(const std::string &label)
{
    FatLayout layout;
    layout.sector_count = total_sectors;
    layout.cluster_size = cluster_bytes;
    const auto sector = [&layout](uint32_t n) { return layout.sectors[n].data(); };
    uint8_t *boot = sector(0);
    char padded[11];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, label.data(), std::min(label.size(), sizeof padded));

    // The boot sector's BIOS parameter block, as a formatter of removable media writes it.
    const uint8_t jump[] = {0xEB, 0x3C, 0x90};
    std::memcpy(boot, jump, 3);
    std::memcpy(boot + 3, "SFCDEVSM", 8);
    put_le(boot + 11, bytes_per_sector, 2);
    boot[13] = uint8_t(sectors_per_cluster);
    put_le(boot + 14, reserved_sectors, 2);
    boot[16] = uint8_t(fat_count);
    put_le(boot + 17, root_entries, 2);
    put_le(boot + 19, 0, 2); // 65536 sectors or more: the 32-bit count below
    boot[21] = 0xF8;         // media descriptor
    put_le(boot + 22, fat_sectors, 2);
    put_le(boot + 24, 32, 2); // sectors per track
    put_le(boot + 26, 2, 2);  // heads
    put_le(boot + 32, total_sectors, 4);
    boot[36] = 0x80; // drive number
    boot[38] = 0x29;          // extended boot signature
    put_le(boot + 39, 0x5FC05FC0, 4);
    std::memcpy(boot + 43, padded, 11);
    std::memcpy(boot + 54, "FAT16   ", 8);
    boot[510] = 0x55;
    boot[511] = 0xAA;

    // The two read files, contiguous from cluster 2 on.
    const uint32_t reply_clusters = reply_file_size / cluster_bytes, rom_clusters = rom_file_size / cluster_bytes;
    const uint16_t reply_first = 2, rom_first = uint16_t(reply_first + reply_clusters);
    const auto put_fat_entry = [&](uint32_t cluster, uint16_t value) {
        for (uint32_t f = 0; f < fat_count; ++f) {
            const uint32_t at = cluster * 2;
            put_le(sector(reserved_sectors + f * fat_sectors + at / bytes_per_sector) + at % bytes_per_sector, value, 2);
        }
    };
    put_fat_entry(0, 0xFFF8);
    put_fat_entry(1, 0xFFFF);
    for (uint32_t c = 0; c < reply_clusters + rom_clusters; ++c) {
        const uint32_t cluster = reply_first + c;
        const bool last = c + 1 == reply_clusters || c + 1 == reply_clusters + rom_clusters;
        put_fat_entry(cluster, uint16_t(last ? 0xFFFF : cluster + 1));
    }

    uint8_t *root = sector(reserved_sectors + fat_count * fat_sectors);
    char label_entry[12];
    std::memcpy(label_entry, padded, 11);
    label_entry[11] = 0;
    put_entry(root, {label_entry, 0x08, 0, 0});
    put_entry(root + 32, {"N-DRIVERDMP", 0x01, reply_first, reply_file_size});
    put_entry(root + 64, {"DUMP    ROM", 0x01, rom_first, rom_file_size});
    put_entry(root + 96, {"CMD     CMD", 0x00, 0, 0});

    const auto extent = [&](uint16_t first_cluster, uint32_t bytes) {
        return Extent{data_start + (first_cluster - 2u) * sectors_per_cluster, bytes / bytes_per_sector};
    };
    layout.reply = extent(reply_first, reply_file_size);
    layout.rom = extent(rom_first, rom_file_size);
    return layout;
}

SectorVolume::SectorVolume(Device &device, FatLayout layout) : device_(device), layout_(std::move(layout)) {}

long SectorVolume::read(uint64_t offset, uint8_t *dest, size_t count)
{
    if (!device_.present())
        return -1;
    if (offset >= size())
        return 0;
    count = size_t(std::min<uint64_t>(count, size() - offset));
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const uint32_t sector = uint32_t(at / bytes_per_sector);
        const Extent *file = layout_.reply.holds(sector) ? &layout_.reply : layout_.rom.holds(sector) ? &layout_.rom
                                                                                                      : nullptr;
        // To the end of this file's sectors, or of the stored ones before the next file.
        uint64_t end = offset + count;
        if (file)
            end = std::min<uint64_t>(end, uint64_t(file->first + file->count) * bytes_per_sector);
        else
            for (const Extent *e : {&layout_.reply, &layout_.rom})
                if (e->first > sector)
                    end = std::min<uint64_t>(end, uint64_t(e->first) * bytes_per_sector);
        const size_t n = size_t(end - at);
        if (file) {
            const long got = device_.read(file == &layout_.reply ? File::reply : File::rom,
                                          at - uint64_t(file->first) * bytes_per_sector, dest + done, n);
            if (got != long(n))
                return done > 0 ? long(done) : -1;
        } else {
            // Sector by sector from what is kept; a sector never written reads zeros.
            for (size_t k = 0; k < n;) {
                const uint32_t s = uint32_t((at + k) / bytes_per_sector), in = uint32_t((at + k) % bytes_per_sector);
                const size_t m = std::min<size_t>(n - k, bytes_per_sector - in);
                const auto found = layout_.sectors.find(s);
                if (found == layout_.sectors.end())
                    std::memset(dest + done + k, 0, m);
                else
                    std::memcpy(dest + done + k, found->second.data() + in, m);
                k += m;
            }
        }
        done += n;
    }
    return long(done);
}

long SectorVolume::write(uint64_t offset, const uint8_t *data, size_t count)
{
    if (!device_.present())
        return -1;
    if (offset >= size() || count > size() - offset)
        return -1;
    for (size_t done = 0; done < count;) {
        const uint64_t at = offset + done;
        const uint32_t sector = uint32_t(at / bytes_per_sector);
        const size_t n = size_t(std::min<uint64_t>(count - done, bytes_per_sector - at % bytes_per_sector));
        // The read files' sectors are the device's, not the driver's.
        if (layout_.reply.holds(sector) || layout_.rom.holds(sector)) {
            done += n;
            continue;
        }
        DiskSector &whole = kept(sector);
        std::memcpy(whole.data() + at % bytes_per_sector, data + done, n);
        done += n;
        // A whole sector that frames a command is carried out, as it arrives;
        // a write the device fails (a fault on demand) fails on the disk.
        if (at % bytes_per_sector + n == bytes_per_sector && whole[0] == sector_marker) {
            const uint16_t crc = sector_crc(whole.data());
            if (whole[510] == uint8_t(crc >> 8) && whole[511] == uint8_t(crc)) {
                const bool taken = device_.truncate_mailbox() && device_.write_mailbox(0, whole.data(), bytes_per_sector) > 0;
                device_.close_mailbox();
                if (!taken)
                    return done > n ? long(done - n) : -1;
            }
        }
    }
    return long(count);
}

} // namespace devsim
