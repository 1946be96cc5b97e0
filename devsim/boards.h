// Cartridge boards: how each one decodes a 24-bit bus address, and the
// cartridge (ROM, SRAM, bank registers) seen through that decoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

enum class Board { lorom, hirom, exhirom, mbit96, homebrew };

// "lorom", "hirom", "exhirom", "96mbit", "homebrew".
const char *board_name(Board board);
std::optional<Board> board_named(const std::string &name);

// The 96-Mbit board's bank registers; the other boards have none.
constexpr size_t bank_register_count = 4;
using BankRegisters = std::array<uint8_t, bank_register_count>;
constexpr BankRegisters power_up_registers = {0, 1, 2, 3};

// What one bus address reaches.
struct BusTarget {
    enum Kind { open_bus, rom, sram, bank_register } kind = open_bus;
    // ROM or SRAM offset before mirroring, or the register's index.
    uint32_t offset = 0;
    // Bytes from this address to the end of its window within the bank:
    // the addresses up to there reach consecutive offsets.
    uint32_t run = 1;
};

BusTarget decode(Board board, uint32_t address, const BankRegisters &registers = power_up_registers);
// The most SRAM the board's windows reach.
uint32_t sram_capacity(Board board);

// Value read where nothing drives the bus.
constexpr uint8_t open_bus_value = 0xFF;

class Cartridge {
public:
    // Throws std::invalid_argument when the SRAM is larger than the board reaches.
    Cartridge(Board board, std::vector<uint8_t> rom, std::vector<uint8_t> sram);

    Board board() const { return board_; }
    const std::vector<uint8_t> &sram() const { return sram_; }
    const BankRegisters &registers() const { return registers_; }

    // Reads count bus bytes from address on (wrapping at 24 bits). A ROM or
    // SRAM smaller than its window mirrors.
    void read(uint32_t address, uint8_t *dest, size_t count) const;
    // A bus write: reaches SRAM and bank registers; ROM and open bus ignore it.
    void write(uint32_t address, uint8_t value);
    // Power-up state of the board's registers.
    void reset() { registers_ = power_up_registers; }

private:
    Board board_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> sram_;
    BankRegisters registers_ = power_up_registers;
};

} // namespace devsim
