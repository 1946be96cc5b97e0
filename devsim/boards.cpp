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
    uint32_t bank_step;  // offset added per bank (0 when every bank shows the same bytes)
    int chunk_register = -1;   // the register whose value picks a 1 MiB ROM chunk
    uint8_t chunk_mask = 0x0F; // the bits of that value that count
    int enable_register = -1;  // the register whose bit 7 must be set for the window to answer
};

constexpr auto rom = BusTarget::rom;
constexpr auto sram = BusTarget::sram;
constexpr auto reg = BusTarget::bank_register;
constexpr uint32_t chunk_size = 0x100000;

// Earlier windows win where two overlap.
constexpr Window lorom_map[] = {
    {0x70, 0x7D, 0x0000, 0x7FFF, sram, 0, 0x8000},
    {0x00, 0x7D, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xFF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

constexpr Window hirom_map[] = {
    {0x20, 0x3F, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xA0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
};

constexpr Window exhirom_map[] = {
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0x400000, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x408000, 0x10000},
};

constexpr Window mbit96_map[] = {
    {0x00, 0x3F, 0x4804, 0x4807, reg, 0, 0},
    {0x80, 0xBF, 0x4804, 0x4807, reg, 0, 0},
    {0x70, 0x7D, 0x0000, 0x7FFF, sram, 0, 0x8000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0xC0, 0xCF, 0x0000, 0xFFFF, rom, 0, 0x10000, 0},
    {0xD0, 0xDF, 0x0000, 0xFFFF, rom, 0, 0x10000, 1},
    {0xE0, 0xEF, 0x0000, 0xFFFF, rom, 0, 0x10000, 2},
    {0xF0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000, 3},
};

constexpr Window homebrew_map[] = {
    {0x30, 0x3F, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xB0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0x00, 0x7D, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xFF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// Registers 0-3 are 00:4830-4833: the SRAM enable, then the data ROM chunk of
// D0-DF, E0-EF and F0-FF (data ROM starts after the 1 MiB of program ROM).
constexpr Window spc7110_map[] = {
    {0x00, 0x3F, 0x4830, 0x4833, reg, 0, 0},
    {0x80, 0xBF, 0x4830, 0x4833, reg, 0, 0},
    {0x00, 0x3F, 0x6000, 0x7FFF, sram, 0, 0, -1, 0x0F, 0},
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0, -1, 0x0F, 0},
    {0x00, 0x0F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x80, 0x8F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0xC0, 0xCF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0xD0, 0xDF, 0x0000, 0xFFFF, rom, chunk_size, 0x10000, 1, 0x07},
    {0xE0, 0xEF, 0x0000, 0xFFFF, rom, chunk_size, 0x10000, 2, 0x07},
    {0xF0, 0xFF, 0x0000, 0xFFFF, rom, chunk_size, 0x10000, 3, 0x07},
};

// Registers 0 and 1 are 00:2226 (the SNES side's BW-RAM write enable, bit 7)
// and 00:2228 (the write-protected area: the first 256 << n bytes).
constexpr Window sa1_map[] = {
    {0x00, 0x3F, 0x2226, 0x2226, reg, 0, 0},
    {0x80, 0xBF, 0x2226, 0x2226, reg, 0, 0},
    {0x00, 0x3F, 0x2228, 0x2228, reg, 1, 0},
    {0x80, 0xBF, 0x2228, 0x2228, reg, 1, 0},
    {0x00, 0x3F, 0x6000, 0x7FFF, sram, 0, 0},
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0},
    {0x40, 0x43, 0x0000, 0xFFFF, sram, 0, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x200000, 0x8000},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000},
};

// The SNES side may write BW-RAM only outside the protected area, unless it
// has enabled writes.
uint32_t sa1_protected_bytes(const BankRegisters &r)
{
    return (r[0] & 0x80) ? 0 : 0x100u << (r[1] & 0x0F);
}

struct BoardRecord {
    Board board;
    const char *name;
    const Window *begin, *end;
    BankRegisters power_up;
    // How many bytes from the start of SRAM bus writes cannot change; null
    // when writes reach all of it.
    uint32_t (*protected_sram)(const BankRegisters &);
};

template <size_t N>
constexpr BoardRecord record(Board board, const char *name, const Window (&map)[N], BankRegisters power_up = {},
                             uint32_t (*protected_sram)(const BankRegisters &) = nullptr)
{
    return {board, name, map, map + N, power_up, protected_sram};
}

const BoardRecord boards[] = {
    record(Board::lorom, "lorom", lorom_map),
    record(Board::hirom, "hirom", hirom_map),
    record(Board::exhirom, "exhirom", exhirom_map),
    record(Board::mbit96, "96mbit", mbit96_map, {0, 1, 2, 3}),
    record(Board::homebrew, "homebrew", homebrew_map),
    record(Board::spc7110, "spc7110", spc7110_map, {0, 0, 1, 2}),
    // At power-up the whole BW-RAM is write-protected.
    record(Board::sa1, "sa1", sa1_map, {0, 0x0F}, sa1_protected_bytes),
};

const BoardRecord &record_of(Board board)
{
    return *std::find_if(std::begin(boards), std::end(boards),
                         [board](const BoardRecord &r) { return r.board == board; });
}

bool answers(const Window &w, const BankRegisters &registers)
{
    return w.enable_register < 0 || (registers[size_t(w.enable_register)] & 0x80);
}

} // namespace

const char *board_name(Board board)
{
    return record_of(board).name;
}

const Board all_boards[7] = {Board::lorom, Board::hirom, Board::exhirom, Board::mbit96,
                             Board::homebrew, Board::spc7110, Board::sa1};

BankRegisters power_up_registers(Board board)
{
    return record_of(board).power_up;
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
        if (bank < w->first_bank || bank > w->last_bank || low < w->first || low > w->last || !answers(*w, registers))
            continue;
        uint32_t offset = w->base + (bank - w->first_bank) * w->bank_step + (low - w->first);
        if (w->chunk_register >= 0)
            offset += (registers[size_t(w->chunk_register)] & w->chunk_mask) * chunk_size;
        return {w->kind, offset, w->last - low + 1};
    }
    // Nothing here: the run ends where the next window of this bank starts.
    uint32_t next = 0x10000;
    for (const Window *w = r.begin; w != r.end; ++w)
        if (bank >= w->first_bank && bank <= w->last_bank && w->first > low)
            next = std::min<uint32_t>(next, w->first);
    return {BusTarget::open_bus, 0, next - low};
}

BusTarget decode(Board board, uint32_t address)
{
    return decode(board, address, power_up_registers(board));
}

uint32_t sram_capacity(Board board)
{
    const BoardRecord &r = record_of(board);
    uint32_t capacity = 0;
    for (const Window *w = r.begin; w != r.end; ++w)
        if (w->kind == BusTarget::sram)
            capacity = std::max(capacity, w->base + (w->last_bank - w->first_bank) * w->bank_step + (w->last - w->first + 1u));
    return capacity;
}

void require_sram_fits(Board board, uint64_t size)
{
    if (size > sram_capacity(board))
        throw std::invalid_argument(std::string("SRAM larger than the ") + board_name(board) + " board reaches");
}

Cartridge::Cartridge(Board board, std::vector<uint8_t> rom_image, std::vector<uint8_t> sram_image)
    : board_(board), rom_(std::move(rom_image)), sram_(std::move(sram_image)), registers_(power_up_registers(board))
{
    require_sram_fits(board, sram_.size());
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
    const BoardRecord &r = record_of(board_);
    if (t.kind == BusTarget::sram && !sram_.empty()) {
        const uint32_t at = t.offset % uint32_t(sram_.size());
        if ((!r.protected_sram || at >= r.protected_sram(registers_)) && at != dead_sram_byte_)
            sram_[at] = value;
    } else if (t.kind == BusTarget::bank_register) {
        registers_[t.offset] = value;
    }
}

} // namespace devsim
