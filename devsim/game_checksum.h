// The header checksum a test cartridge carries, summed as the games sum
// theirs (fullsnes, "SNES Cartridge ROM Header": the ROM's bytes added up,
// the checksum and its complement counted as FF FF 00 00). Written here from
// the references rather than taken from the program, so that a test's
// cartridge can tell the program's checksum wrong.
#pragma once

#include "devsim/boards.h"

#include <cstdint>
#include <vector>

namespace devsim {

// The checksum of a board's cartridge holding `rom`, whose checksum and
// complement bytes hold FF FF 00 00 already.
uint16_t game_checksum(Board board, const std::vector<uint8_t> &rom);

} // namespace devsim
