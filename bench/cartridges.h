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
    const char *volume; // the mount directory's name, hence the volume's label
    const char *script; // its mapper script
    uint32_t rom_size;
    uint32_t sram_size;
    uint32_t sram_at;     // bus address of SRAM 0; the next bank holds the next window
    uint32_t sram_window; // SRAM bytes per bank
};

constexpr Cartridge hirom = {devsim::Board::hirom, "BENCH-HIROM", "sfc_hirom.nut", 0x400000, 0x20000, 0x206000, 0x2000};
constexpr Cartridge mbit96 = {devsim::Board::mbit96, "BENCH-96MBIT", "sfc_96mbit.nut", 0xC00000, 0, 0x700000, 0x8000};
constexpr Cartridge cartridges[] = {hirom, mbit96};

std::vector<uint8_t> rom_image(const Cartridge &c);
std::vector<uint8_t> sram_image(const Cartridge &c);

// Writes every cartridge's ROM and SRAM files into dir and makes its mount
// point there; prints one line per volume: its mount point, then the
// sfc-devsim options that mount it. False when a file cannot be written.
bool prepare(const std::string &dir, std::ostream &volumes);

} // namespace bench
