// The cartridge profile: what the program believes about the inserted
// cartridge. The Info report fills one, the jobs are made from one, and the
// profile panel (Settings) shows and edits one.
#pragma once

#include "cartridge/profile_lists.h"
#include "common/boards.h"
#include "common/chips.h"

#include <vector>

struct Profile {
    int system = 0;                        // the row of the system list: SFC/SNES
    int board = board_lorom;               // a code of the board table
    int rom_size = romSizeItems[0].value;  // bytes, a value of romSizeItems
    int ram_size = ramSizeItems[0].value;  // bytes, a value of ramSizeItems
    bool verify = false;                   // read a save back after writing it
    // The chip Info found on the cartridge. One that no board reads keeps
    // every job from running until a board is picked by hand, which clears it.
    CartridgeChip chip;
    // The sizes Info found for each part of a cartridge of slots (the Sufami
    // Turbo's base unit and mini-carts), by the board that reads it: picking
    // one of those boards by hand takes its sizes too.
    struct Part {
        int board, rom_size, ram_size;
    };
    std::vector<Part> parts;
};

// Each takes the value only when a row of its list holds it; otherwise the
// profile stays as it was. True when it took it.
bool set_board(Profile &profile, int code);
bool set_rom_size(Profile &profile, int size);
bool set_ram_size(Profile &profile, int size);
// The sizes Info found for the profile's board, when it is a part's: true when it took them.
bool take_part_sizes(Profile &profile);
