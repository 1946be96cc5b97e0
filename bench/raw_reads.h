// The baselines: the bytes a job moves, moved by the bare command exchanges
// they need (through the device link, on device_state's drive), with no job
// worker and no script host in the way, and the ROM in the largest reads the
// bus windows allow.
#pragma once

#include "bench/cartridges.h"

#include <cstdint>

namespace bench {

// The whole ROM into dest (rom_size bytes, aligned for direct reads).
bool raw_rom_read(const Cartridge &c, uint8_t *dest);
// The whole SRAM into dest (sram_size bytes): cmd_ram_read exchanges of 1024 bytes.
bool raw_sram_read(const Cartridge &c, uint8_t *dest);

} // namespace bench
