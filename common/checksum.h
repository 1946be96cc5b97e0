// The SNES internal checksum: the 16-bit sum of every byte of the ROM.
#pragma once

#include <cstddef>
#include <cstdint>

// How a board's games sum a ROM whose size is not a power of two.
enum class ChecksumRule {
    // Its top part repeated up to the next power of two, as the cartridge's
    // address lines mirror it.
    mirrored,
    // The SPC7110's games: the image as it is; a 3 MiB one summed twice.
    spc7110,
    // A Nintendo Power flash: its menu's, over the first 512 KiB with the
    // menu's directory (0x60000-0x7FFFF) taken as erased but for the
    // "MULTICASSETTE 32" at 0x61FF0.
    nintendo_power,
    // None: the Sufami Turbo's BIOS and mini-carts carry no checksum.
    none,
};

uint16_t snes_checksum(const uint8_t *rom, size_t size, ChecksumRule rule = ChecksumRule::mirrored);
