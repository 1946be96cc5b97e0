// The device as an operating system meets it: a run of 512-byte sectors
// holding a small FAT16 volume, with the device's label and its three files
// in the root. The firmware laid the volume out once and knows where its
// files lie:
//  - the sectors of N-DRIVER.DMP and DUMP.ROM are read from the live device
//    (the last reply and the identity block, the chosen half of the bus);
//  - every written sector that carries the marker and a valid CRC is a
//    command, carried out as it arrives, wherever the FAT driver put it (the
//    driver allocates CMD.CMD's clusters as it likes);
//  - every other sector (boot sector, FATs, directory, CMD.CMD's data) is
//    kept as written, so the file system stays what its driver made it.
// The device behind it is the same Device as the file-level volume's.
#pragma once

#include "devsim/device.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace devsim {

// Where a file of the volume lies: contiguous sectors from `first`.
struct Extent {
    uint32_t first = 0, count = 0;
    bool holds(uint32_t sector) const { return sector >= first && sector - first < count; }
};

constexpr uint32_t disk_sector_size = 512;
using DiskSector = std::array<uint8_t, disk_sector_size>;

// The FAT16 volume the firmware lays out: its sectors, and where its two
// read files lie in them. CMD.CMD is made empty; its driver gives it clusters.
struct FatLayout {
    uint32_t sector_count = 0;
    std::map<uint32_t, DiskSector> sectors; // those not zero: boot sector, FATs, root folder
    Extent reply, rom;
    uint32_t cluster_size = 0; // bytes
};
// label: up to 11 characters, as FAT keeps it (upper case).
FatLayout lay_out_fat16(const std::string &label);

class SectorVolume {
public:
    SectorVolume(Device &device, FatLayout layout);

    uint64_t size() const { return uint64_t(layout_.sector_count) * disk_sector_size; }
    // As a block device answers: -1 while the device is away.
    long read(uint64_t offset, uint8_t *dest, size_t count);
    long write(uint64_t offset, const uint8_t *data, size_t count);

private:
    // A sector kept as written: made zero the first time it is asked for.
    DiskSector &kept(uint32_t sector) { return layout_.sectors[sector]; }

    Device &device_;
    FatLayout layout_; // its sectors are the driver's from now on
};

} // namespace devsim
