// The cartridges the benchmark reads. Built by the simulated device's ROM
// builder from fixed seeds, so every run moves the same bytes and can check them.
#pragma once

#include "devsim/boards.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct Cartridge {
    devsim::Board board;
    const char *volume; // the mount directory's name, hence the volume's label (and a setting's suffix)
    uint32_t rom_size;
    uint32_t sram_size;
    uint32_t sram_at;     // bus address of SRAM 0; the next bank holds the next window
    uint32_t sram_window; // SRAM bytes per bank
};

constexpr Cartridge hirom = {devsim::Board::hirom, "BENCH-HIROM", 0x400000, 0x20000, 0x306000, 0x2000};
constexpr Cartridge lorom = {devsim::Board::lorom, "BENCH-LOROM", 0x400000, 0, 0x700000, 0x8000};
constexpr Cartridge mbit96 = {devsim::Board::mbit96, "BENCH-96MBIT", 0xC00000, 0, 0x700000, 0x8000};
constexpr Cartridge spc7110 = {devsim::Board::spc7110, "BENCH-SPC7110", 0x500000, 0, 0x006000, 0x2000};
constexpr Cartridge superfx = {devsim::Board::superfx, "BENCH-SUPERFX", 0x200000, 0, 0x700000, 0x10000};
// The save writes' own, so that the save reads always find the save they expect.
constexpr Cartridge saves = {devsim::Board::hirom, "BENCH-SAVES", 0x100000, 0x20000, 0x306000, 0x2000};
constexpr Cartridge cartridges[] = {hirom, lorom, mbit96, spc7110, superfx, saves};

// How the simulated device is run: each cartridge is mounted once per setting.
struct Setting {
    const char *name;    // as the figures name it
    const char *suffix;  // of its volumes' labels
    const char *options; // sfc-devsim's
};

// A USB 2.0-like pace first: that is what the goals are set for.
constexpr Setting capped = {"20 MB/s cap", "-CAP", "--max-read-rate=20000000"};
constexpr Setting uncapped = {"uncapped", "", ""};
constexpr Setting settings[] = {capped, uncapped};
// The capped device as the disk it is, behind fusefat, a real FAT driver: for
// one cartridge, the HiROM one, to set beside its capped row.
constexpr Setting through_fat = {"20 MB/s cap, fusefat", "-FAT", "--max-read-rate=20000000"};

std::string volume_label(const Cartridge &c, const Setting &s);
// The drive letter of the mounted volume with that label, 0 when there is none.
char letter_of(const Cartridge &c, const Setting &s);

std::vector<uint8_t> rom_image(const Cartridge &c);
std::vector<uint8_t> sram_image(const Cartridge &c);

// Writes every cartridge's ROM and SRAM files into dir and makes a mount point
// there for each setting; prints one line per volume: its mount point, then
// the sfc-devsim options that mount it. The volume behind fusefat is one line
// "fat DISK_FOLDER MOUNT_POINT OPTIONS": sfc-devsim --sectors at the disk
// folder, fusefat at the mount point, made in media (a folder under
// /run/media, where removable media are). False when a file cannot be written.
bool prepare(const std::string &dir, const std::string &media, std::ostream &volumes);

} // namespace bench
