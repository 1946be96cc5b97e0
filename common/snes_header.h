// The cartridge's internal header: where it sits on the bus, where its fields
// are, and what its SRAM size byte means. The program reads it and the
// simulated device's cartridges carry it.
#pragma once

#include <cstdint>

// The 8 KiB header area, bus 00:E000-FFFF on every board.
constexpr uint32_t header_area_address = 0xE000;
constexpr uint32_t header_area_size = 0x2000;
// Where the header itself (bus 00:FFC0) begins in the area.
constexpr uint32_t header_in_area = 0x1FC0;

// Offsets of the header's fields from its start.
namespace header {
constexpr uint32_t title = 0x00, title_size = 21, map_mode = 0x15, chip_type = 0x16, rom_size = 0x17,
                   sram_size = 0x18, country = 0x19, maker = 0x1A, version = 0x1B, complement = 0x1C,
                   checksum = 0x1E, end = 0x20;
}

// The extended header, the 16 bytes before the header (bus 00:FFB0-FFBF).
// Cartridges from 1994 on have one when the header's maker byte is 0x33; the
// ST010/ST011 games an early one, all zeros but its chip subtype, when the
// title's last byte is 0.
namespace extended {
constexpr uint32_t size = 0x10, maker = 0x00, game_code = 0x02, game_code_size = 4, expansion_ram = 0x0D,
                   chip_subtype = 0x0F;
constexpr uint8_t marker = 0x33; // the header's maker byte when the later extended header is there
}

// The SRAM size an exponent byte gives: 1024 << exponent bytes. 0 and 0xFF
// mean no SRAM, and so does an exponent from 22 on, whose size 32 bits cannot hold.
constexpr uint32_t sram_size_from(uint8_t exponent)
{
    if (exponent == 0 || exponent == 0xFF || exponent >= 22)
        return 0;
    return 1024u << exponent;
}
