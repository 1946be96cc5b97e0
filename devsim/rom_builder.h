// Test cartridges: ROM images with a valid internal header where the board's
// map puts it (bus 00:FFC0), and a deterministic payload in which every bank
// differs. Some boards' images have more shape: the Nintendo Power's flash (its
// menu's directory, its unused blocks erased), the Sufami Turbo's BIOS and
// mini-carts (their own headers, fullsnes's).
#pragma once

#include "common/snes_header.h"
#include "devsim/boards.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

struct RomSpec {
    Board board = Board::lorom;
    std::string title = "DEVSIM TEST CART";  // 21 bytes in the header, space padded
    uint32_t rom_size = 0x100000;             // bytes
    uint32_t sram_size = 0;                   // bytes; only for the header's fields
    std::optional<uint8_t> map_mode;          // default: the board's usual value
    std::optional<uint8_t> chip_type;         // default: the board's usual chip (0x02 with SRAM, else 0x00, on plain boards)
    std::optional<uint8_t> chip_subtype;      // default: the board's (0 on boards without a custom chip)
    std::optional<ExtendedHeader> extended;   // default: the board's
    std::optional<std::string> game_code;     // 4 letters, in a later extended header; default: the board's
    // On the sufami board: a mini-cart rather than the base unit's BIOS. Its
    // title is 14 bytes at offset 0x10, its sizes in its bytes 0x36 and 0x37.
    bool minicart = false;
    uint32_t seed = 1;                        // of the payload
    bool bad_checksum = false;                // a checksum (with its complement) one off the right one
};

// Cartridges shaped like real games: their board, header bytes, extended
// header and sizes (devsim/README.md, "Test cartridges").
struct Preset {
    const char *name;  // for sfc-mkrom --preset
    const char *games; // whose shape it has
    RomSpec recipe;
};
extern const std::vector<Preset> presets;
const Preset *preset_named(const std::string &name);

// ROM offset behind bus 00:E000, the start of the header area
// (common/snes_header.h).
uint32_t header_area_offset(Board board);

// The map mode and chip type bytes a board's cartridges usually carry.
uint8_t default_map_mode(Board board);
uint8_t default_chip_type(const RomSpec &recipe);

// Throws std::invalid_argument when the ROM is too small to hold the header
// area or the sizes are not whole kilobytes.
std::vector<uint8_t> build_rom(const RomSpec &recipe);

// A save as a game keeps one in its battery-backed RAM (recipe.sram_size
// bytes): three slots of its own, each headed by the title and the slot's
// number, with a payload and a 16-bit sum, and the rest cleared; never all
// alike, as a blank or absent save reads. Empty when the recipe has no SRAM.
std::vector<uint8_t> build_save(const RomSpec &recipe);

// Patches four bytes at the start of the header area (bus 00:E000, outside the
// header fields) so that the CRC-32 of the area becomes crc, and keeps the
// ROM checksum valid by adjusting bytes at the start of the ROM.
void force_header_area_crc(std::vector<uint8_t> &rom, Board board, uint32_t crc);

} // namespace devsim
