// sfc-probe: finds the device through the device link alone, says which
// firmware it runs and which cartridge it holds, and reads ROM bytes into a
// file. It needs no Qt, so it builds wherever the lower layers do: the
// Windows build's check that the Win32 platform layer reaches the device.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace probe {

// Exit statuses, as sfc-cli has them.
enum Status : int { exit_ok = 0, exit_failed = 1, exit_usage = 2, exit_no_device = 3 };

// ROM is read in LoROM pieces: ROM offset o at bus bank 0x80 + o / 32 KiB,
// address 0x8000 + o % 32 KiB (80:8000, 81:8000, ...), up to the 4 MiB that
// banks 80-FF reach.
constexpr uint32_t rom_piece = 0x8000;
constexpr uint32_t most_rom_bytes = 0x80 * rom_piece;
uint32_t rom_address(uint32_t rom_offset);

// Runs sfc-probe with its arguments (without the program's name): what it
// found on out, what went wrong on err. Returns the exit status.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace probe
