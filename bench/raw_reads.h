// The baselines: the bytes a job moves, moved by the bare command exchanges
// the protocol needs (through the device link, on device_state's drive), with
// no job worker and no script host in the way, and the ROM in the largest
// reads the board's bus windows allow.
#pragma once

#include "bench/cartridges.h"

#include <cstdint>

namespace bench {

// The whole ROM into dest (rom_size bytes, aligned for direct reads).
bool raw_rom_read(const Cartridge &c, uint8_t *dest);
// The whole SRAM into dest (sram_size bytes): plain cmd_ram_read exchanges of
// 1024 bytes, each a command and a read of its reply, nothing else.
bool raw_sram_read(const Cartridge &c, uint8_t *dest);
// What a save write needs of the device: the save read (kept before it is
// replaced; into scratch) and then source written in the script's 8 KiB batches.
// read_seconds: how long the read took.
bool raw_sram_write(const Cartridge &c, const uint8_t *source, uint8_t *scratch, double *read_seconds);

} // namespace bench
