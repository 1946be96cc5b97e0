// What a cartridge carries beside its ROM and save RAM, as its header says: the
// chip byte (bus 00:FFD6), for the custom chips their subtype (00:FFBF), and
// for a few cartridges the game code (00:FFB2). One record per chip, read by
// the header reader, the Info report, the job door and sfc-cli; nothing else
// says what a chip byte means. Where each fact comes from: devsim/README.md,
// "Chips".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Who reads a chip's cartridge, when no board code of common/boards.h does.
enum ChipBoard : int {
    // No board of the program: the chip is named and its jobs are refused
    // until the user picks a board by hand.
    no_board = 0,
    // The plain board its map mode says: the chip answers only outside the
    // windows that board reads.
    map_mode_board = -1,
};

// How the ROM size is found when the header's exponent byte is not the whole truth.
enum class RomRule {
    exponent,
    mbit24,      // 24 Mbit, whatever the exponent says
    mbit32,      // 32 Mbit, whatever the exponent says
    mbit48,      // 48 Mbit, whatever the exponent says
    title_digit, // the tenth title character's low four bits: 2 is 12 Mbit, 3 is 16 Mbit, else the exponent
    spc7110_24,  // on the SPC7110's map mode, 24 Mbit where the exponent says more
    spc7110_40,  // on the SPC7110's map mode, 40 Mbit
};

// How the save RAM size is found.
enum class SaveRule {
    header,     // the header's size byte
    expansion,  // the extended header's expansion RAM byte; without one, 32 KiB (64 KiB when titled STARFOX2)
    on_chip_4k, // 4 KiB inside the chip, whatever the header's size byte says
};

struct ChipInfo {
    int chip;                        // the chip byte; -1: any
    int subtype = -1;                // the subtype byte, which only chip bytes 0xF0-0xFF have; -1: any
    const char *game_code = nullptr; // the later extended header's game code, '?' for any letter or digit; nullptr: any
    uint32_t rom_over = 0;           // only for a ROM larger than this many bytes; 0: any
    const char *name;                // as Info says it; nullptr: the cartridge has no chip
    bool battery = false;            // its save RAM keeps its contents
    int board;                       // a BoardCode, or a ChipBoard
    RomRule rom = RomRule::exponent;
    SaveRule save = SaveRule::header;
};

// The header's bytes that name its chip.
struct ChipBytes {
    uint8_t chip = 0, subtype = 0;
    char game_code[4] = {}; // zeros when the cartridge has no later extended header
    uint32_t rom_size = 0;  // as the exponent byte says it
};

// Reads them from a header (bus 00:FFC0) whose extended header, the 16 bytes
// before it, is readable too.
ChipBytes chip_bytes_of(const uint8_t *header);

// The first record that matches: never null, as the last record takes every
// chip byte the others do not know.
const ChipInfo &find_chip(const ChipBytes &bytes);

// What a header names: its record, and the chip byte it was found by.
struct CartridgeChip {
    const ChipInfo *info = nullptr; // nullptr: not looked at (a cartridge of the title table)
    uint8_t byte = 0;

    // As Info and the refusal say it ("Super FX (GSU-2)", "coprocessor 0x77");
    // "" when there is no chip.
    std::string name() const;
    // A chip no board of the program reads.
    bool unsupported() const { return info && info->board == no_board; }
    // A chip byte no record knows.
    bool unknown() const;
};

// Every record, the catch-all last.
extern const ChipInfo chip_table[];
extern const size_t chip_count;
