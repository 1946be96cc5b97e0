#include "devsim/rom_builder.h"
#include "common/boards.h"
#include "common/checksum.h"
#include "common/crc32.h"
#include "common/little_endian.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace devsim {

namespace {

uint32_t exponent_for(uint32_t bytes)
{
    uint32_t e = 0;
    while ((1024u << e) < bytes)
        ++e;
    return e;
}

uint32_t header_at(Board board)
{
    return header_area_offset(board) + header_in_area;
}

// A simulated board's number is the program's board code, whose record says
// how the board's games sum their checksum.
ChecksumRule checksum_rule(Board board)
{
    return find_board(int(board))->checksum;
}

// Entry b is the index of the CRC-32 table entry whose top byte is b: no two
// entries share a top byte, so the CRC can be walked back.
std::array<uint8_t, 256> entries_by_top_byte()
{
    std::array<uint8_t, 256> by_top_byte{};
    for (uint32_t i = 0; i < 256; ++i)
        by_top_byte[crc32_table()[i] >> 24] = uint8_t(i);
    return by_top_byte;
}

} // namespace

uint32_t header_area_offset(Board board)
{
    return decode(board, 0x00E000).offset;
}

uint8_t default_map_mode(Board board)
{
    return test_cartridge(board).map_mode;
}

uint8_t default_chip_type(const RomSpec &recipe)
{
    // The SPC7110's chip byte gives its games' sizes: 0xF9 for 40 Mbit.
    if (recipe.board == Board::spc7110 && recipe.rom_size > 0x300000)
        return 0xF9;
    const TestCartridge &c = test_cartridge(recipe.board);
    return recipe.sram_size ? c.chip_with_sram : c.chip;
}

std::vector<uint8_t> build_rom(const RomSpec &recipe)
{
    const uint32_t h = header_at(recipe.board);
    if (recipe.rom_size < h + header::end || recipe.rom_size % 1024 || recipe.sram_size % 1024)
        throw std::invalid_argument(std::string("no ") + board_name(recipe.board) + " ROM of " +
                                    std::to_string(recipe.rom_size) + " bytes with " + std::to_string(recipe.sram_size) +
                                    " bytes of SRAM");
    std::vector<uint8_t> rom(recipe.rom_size);
    uint32_t state = recipe.seed * 0x9E3779B9u + 0x7F4A7C15u;
    for (uint8_t &b : rom) {
        state ^= state << 13; // xorshift32
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }

    uint8_t *header = rom.data() + h;
    std::fill_n(header + header::title, header::title_size, ' ');
    std::copy_n(recipe.title.begin(), std::min<size_t>(recipe.title.size(), header::title_size), header + header::title);
    header[header::map_mode] = recipe.map_mode.value_or(default_map_mode(recipe.board));
    header[header::chip_type] = recipe.chip_type.value_or(default_chip_type(recipe));
    header[header::rom_size] = uint8_t(exponent_for(recipe.rom_size));
    header[header::sram_size] = uint8_t(recipe.sram_size ? exponent_for(recipe.sram_size) : 0);
    std::fill(header + header::sram_size + 1, header + header::complement, 0); // region, maker, version
    // The checksum and its complement always add 0x1FE to the sum, whatever they hold.
    put_le(header + header::complement, 0xFFFF, 2);
    put_le(header + header::checksum, 0x0000, 2);
    const uint16_t checksum =
        uint16_t(snes_checksum(rom.data(), rom.size(), checksum_rule(recipe.board)) + (recipe.bad_checksum ? 1 : 0));
    put_le(header + header::complement, checksum ^ 0xFFFF, 2);
    put_le(header + header::checksum, checksum, 2);
    return rom;
}

void force_header_area_crc(std::vector<uint8_t> &rom, Board board, uint32_t crc)
{
    static const std::array<uint8_t, 256> by_top_byte = entries_by_top_byte();
    const uint32_t *table = crc32_table();
    const uint32_t area = header_area_offset(board);
    if (rom.size() < area + header_area_size)
        throw std::invalid_argument("the ROM does not reach the header area");
    uint8_t *data = rom.data() + area;
    const int32_t before = data[0] + data[1] + data[2] + data[3];

    // Walk back from the final register to the one wanted right after the four
    // patch bytes.
    uint32_t r = ~crc;
    for (uint32_t i = header_area_size; i-- > 4;) {
        const uint8_t index = by_top_byte[r >> 24];
        r = ((r ^ table[index]) << 8) | uint8_t(index ^ data[i]);
    }
    // The four table indexes that reach it depend on the top bytes alone.
    uint8_t indexes[4];
    for (int k = 3; k >= 0; --k) {
        indexes[k] = by_top_byte[r >> 24];
        r = (r ^ table[indexes[k]]) << 8;
    }
    uint32_t c = 0xFFFFFFFFu; // register at the start of the area
    for (int k = 0; k < 4; ++k) {
        data[k] = uint8_t(c ^ indexes[k]);
        c = (c >> 8) ^ table[indexes[k]];
    }

    // Give the byte sum back what the patch took, from the bytes just before
    // the area: every checksum rule counts them as often as the area's own.
    int32_t excess = data[0] + data[1] + data[2] + data[3] - before;
    for (size_t i = area; excess != 0;) {
        --i;
        const int32_t step = excess > 0 ? -std::min<int32_t>(excess, rom[i]) : std::min<int32_t>(-excess, 255 - rom[i]);
        rom[i] = uint8_t(rom[i] + step);
        excess += step;
    }
}

} // namespace devsim
