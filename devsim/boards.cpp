#include "devsim/boards.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace devsim {

namespace {

// One window of a board's map: a range of addresses, repeated in a range of
// banks, reaching consecutive offsets of one memory.
struct Window {
    uint8_t first_bank, last_bank;
    uint16_t first, last; // addresses within each bank, inclusive
    BusTarget::Kind kind;
    uint32_t base;       // offset at first_bank:first (the register index for registers)
    uint32_t bank_step;  // offset added per bank
    int chunk_register;  // -1, or the register whose value picks a 1 MiB ROM chunk
};

constexpr auto rom = BusTarget::rom;
constexpr auto sram = BusTarget::sram;
constexpr auto reg = BusTarget::bank_register;
constexpr uint32_t chunk_size = 0x100000;

// Earlier windows win where two overlap.
constexpr Window lorom_map[] = {
    {0x70, 0x7D, 0x0000, 0x7FFF, sram, 0, 0x8000, -1},
    {0x00, 0x7D, 0x8000, 0xFFFF, rom, 0, 0x8000, -1},
    {0x80, 0xFF, 0x8000, 0xFFFF, rom, 0, 0x8000, -1},
};

constexpr Window hirom_map[] = {
    {0x20, 0x3F, 0x6000, 0x7FFF, sram, 0, 0x2000, -1},
    {0xA0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000, -1},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000, -1},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0, 0x10000, -1},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000, -1},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000, -1},
};

constexpr Window exhirom_map[] = {
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000, -1},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000, -1},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000, -1},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0x400000, 0x10000, -1},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x408000, 0x10000, -1},
};

constexpr Window mbit96_map[] = {
    {0x00, 0x3F, 0x4804, 0x4807, reg, 0, 0, -1},
    {0x80, 0xBF, 0x4804, 0x4807, reg, 0, 0, -1},
    {0x70, 0x7D, 0x0000, 0x7FFF, sram, 0, 0x8000, -1},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0, 0x8000, -1},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0, 0x8000, -1},
    {0xC0, 0xCF, 0x0000, 0xFFFF, rom, 0, 0x10000, 0},
    {0xD0, 0xDF, 0x0000, 0xFFFF, rom, 0, 0x10000, 1},
    {0xE0, 0xEF, 0x0000, 0xFFFF, rom, 0, 0x10000, 2},
    {0xF0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000, 3},
};

constexpr Window homebrew_map[] = {
    {0x30, 0x3F, 0x6000, 0x7FFF, sram, 0, 0x2000, -1},
    {0xB0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000, -1},
    {0x00, 0x7D, 0x8000, 0xFFFF, rom, 0, 0x8000, -1},
    {0x80, 0xFF, 0x8000, 0xFFFF, rom, 0, 0x8000, -1},
};

struct BoardRecord {
    Board board;
    const char *name;
    const Window *begin, *end;
};

template <size_t N>
constexpr BoardRecord record(Board board, const char *name, const Window (&map)[N])
{
    return {board, name, map, map + N};
}

constexpr BoardRecord boards[] = {
    record(Board::lorom, "lorom", lorom_map),
    record(Board::hirom, "hirom", hirom_map),
    record(Board::exhirom, "exhirom", exhirom_map),
    record(Board::mbit96, "96mbit", mbit96_map),
    record(Board::homebrew, "homebrew", homebrew_map),
};

const BoardRecord &record_of(Board board)
{
    return *std::find_if(std::begin(boards), std::end(boards),
                         [board](const BoardRecord &r) { return r.board == board; });
}

} // namespace

const char *board_name(Board board)
{
    return record_of(board).name;
}

std::optional<Board> board_named(const std::string &name)
{
    for (const BoardRecord &r : boards)
        if (name == r.name)
            return r.board;
    return std::nullopt;
}

BusTarget decode(Board board, uint32_t address, const BankRegisters &registers)
{
    const uint32_t bank = (address >> 16) & 0xFF;
    const uint32_t low = address & 0xFFFF;
    const BoardRecord &r = record_of(board);
    for (const Window *w = r.begin; w != r.end; ++w) {
        if (bank < w->first_bank || bank > w->last_bank || low < w->first || low > w->last)
            continue;
        uint32_t offset = w->base + (bank - w->first_bank) * w->bank_step + (low - w->first);
        if (w->chunk_register >= 0)
            offset += (registers[size_t(w->chunk_register)] & 0x0F) * chunk_size;
        return {w->kind, offset, w->last - low + 1};
    }
    // Nothing here: the run ends where the next window of this bank starts.
    uint32_t next = 0x10000;
    for (const Window *w = r.begin; w != r.end; ++w)
        if (bank >= w->first_bank && bank <= w->last_bank && w->first > low)
            next = std::min<uint32_t>(next, w->first);
    return {BusTarget::open_bus, 0, next - low};
}

uint32_t sram_capacity(Board board)
{
    const BoardRecord &r = record_of(board);
    uint32_t capacity = 0;
    for (const Window *w = r.begin; w != r.end; ++w)
        if (w->kind == BusTarget::sram)
            capacity = std::max(capacity, w->base + (w->last_bank - w->first_bank + 1u) * w->bank_step);
    return capacity;
}

Cartridge::Cartridge(Board board, std::vector<uint8_t> rom_image, std::vector<uint8_t> sram_image)
    : board_(board), rom_(std::move(rom_image)), sram_(std::move(sram_image))
{
    if (sram_.size() > sram_capacity(board))
        throw std::invalid_argument(std::string("SRAM larger than the ") + board_name(board) + " board reaches");
}

void Cartridge::read(uint32_t address, uint8_t *dest, size_t count) const
{
    while (count > 0) {
        address &= 0xFFFFFF;
        const BusTarget t = decode(board_, address, registers_);
        size_t n = std::min<size_t>(count, t.run);
        const std::vector<uint8_t> *memory = t.kind == BusTarget::rom ? &rom_ : t.kind == BusTarget::sram ? &sram_ : nullptr;
        if (memory && !memory->empty()) {
            const size_t at = t.offset % memory->size(); // a small memory mirrors
            n = std::min(n, memory->size() - at);
            std::memcpy(dest, memory->data() + at, n);
        } else if (t.kind == BusTarget::bank_register) {
            n = 1;
            *dest = registers_[t.offset];
        } else {
            std::memset(dest, open_bus_value, n);
        }
        dest += n;
        address += uint32_t(n);
        count -= n;
    }
}

void Cartridge::write(uint32_t address, uint8_t value)
{
    const BusTarget t = decode(board_, address & 0xFFFFFF, registers_);
    if (t.kind == BusTarget::sram && !sram_.empty()) {
        sram_[t.offset % sram_.size()] = value;
    } else if (t.kind == BusTarget::bank_register) {
        registers_[t.offset] = value;
    }
}

} // namespace devsim
