// The SNES internal checksum: the 16-bit sum of every byte of the ROM.
#pragma once

#include <cstddef>
#include <cstdint>

// A size that is not a power of two counts its top part repeated up to the
// next power of two, as the cartridge's address lines mirror it.
uint16_t snes_checksum(const uint8_t *rom, size_t size);
