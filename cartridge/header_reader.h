// Works out which cartridge is inserted from its 8 KiB header area (bus
// 0xE000-0xFFFF): by the title table, else by decoding the internal header
// and probing the cartridge for its SRAM size.
#pragma once

#include "common/chips.h"
#include "common/snes_header.h"

#include <QString>

#include <cstdint>
#include <vector>

// A cartridge in a slot of the one inserted (the Sufami Turbo's base unit
// and mini-carts), with the board record that reads it.
struct SlotPart {
    int board = 0;
    bool present = false; // nothing answers in an empty slot
    QString title;
    uint32_t romSize = 0, ramSize = 0;
};

// What a memory pack slot (the BS-X's, the data pack boards') shows.
enum class PackSlot {
    none,           // the cartridge has no such slot
    empty_or_blank, // every byte alike: an empty slot and an erased pack read so
    holds_data,
};

// What the header path says of a year or a publisher it cannot know.
inline constexpr char unknown_field[] = "unknow";

struct CartInfo {
    QString title;
    QString year;
    QString publisher;
    QString name; // alternative title, may be empty
    uint32_t romSize = 0;
    uint32_t ramSize = 0; // 0 when there is no SRAM
    uint8_t mmcType = 0;
    uint32_t romCrc = 0;
    uint32_t headerCrc = 0;
    CartridgeChip chip; // what its header names beside ROM and RAM; not looked at for a table row
    std::vector<SlotPart> parts; // what its slots hold, the base unit first; empty when it has none
    PackSlot pack = PackSlot::none;
};

// Fills info and returns whether the cartridge was identified. On the header
// path it talks to the device found by connect_device(), and uses the first
// byte of area as scratch space. A cartridge of slots (the Sufami Turbo) is
// taken as the part `wanted_board` reads, when it is the board of one of its
// parts, else as its first mini-cart present, else as its base unit.
bool identifyCartridge(uint8_t *area, CartInfo &info, int wanted_board = 0);

// The board that reads the cartridge whose header this is (bus 00:FFC0, its
// extended header readable before it): its chip's, else the one its map mode
// says (a code of common/boards.h).
int board_of_header(const uint8_t *header);

// Whether the header's title seems to run on into its map byte: the title
// fills its 21 bytes with text, its last byte no space, and the map byte is a
// character too. Such a map byte says nothing of the board.
bool title_runs_into_map_byte(const uint8_t *header);

// Header titles are ASCII with JIS X 0201 half-width katakana.
QString decode_header_title(const uint8_t *bytes, int length);

// The cartridge's title as a file name: trailing spaces dropped, characters
// that file names cannot hold replaced by "_"; "cartridge" when it has none.
QString file_title(const CartInfo &info);
