// Cartridge boards: how each one decodes a 24-bit bus address, and the
// cartridge (ROM, SRAM, bank registers) seen through that decoding.
#pragma once

#include "common/boards.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// The boards with a board code of the program are numbered as those codes,
// so that such a simulated board names the record of common/boards.h that
// reads it; the others follow (board_code says which record reads them).
// The Sufami Turbo is one board that three records read (its BIOS, slot A,
// slot B): it is numbered as the BIOS's, and the slots' codes have no board
// of their own.
enum class Board {
    lorom = 1,
    hirom,
    exhirom,
    mbit96,
    homebrew,
    spc7110,
    sa1,
    superfx,
    cx4,
    obc1,
    st010,
    datapack,
    bsx,
    npower,
    sufami,
    dsp_lorom = 18,
    dsp_hirom,
    hirom_3j0n,
    lorom_2a0n,
};

// "lorom", "hirom", "exhirom", "96mbit", "homebrew", "spc7110", "sa1",
// "superfx", "cx4", "obc1", "st010", "datapack", "bsx", "npower", "sufami",
// "dsp_lorom", "dsp_hirom", "hirom_3j0n", "lorom_2a0n".
const char *board_name(Board board);
std::optional<Board> board_named(const std::string &name);
// Every board's name, in order, between the separators.
std::string board_names(const char *separator);
// Every simulated board, in order.
extern const std::vector<Board> all_boards;
// The code of the program's board record that reads it (common/boards.h).
int board_code(Board board);

// Where a cartridge's header says how much save RAM it has.
enum class SaveField {
    size_byte, // the header's size byte
    expansion, // the extended header's expansion RAM byte; the size byte says none
    none,      // nowhere: the RAM sits in the chip, and the size byte says none
};

// The extended header before the header: none, the later one (the header's
// maker byte 0x33, a maker and game code, expansion RAM and chip subtype), or
// the early one of the ST010/ST011 games (the title's last byte 0, then
// zeros but for the chip subtype).
enum class ExtendedHeader { none, later, early };

// What a board's test cartridges are like: the header's map mode and chip
// type bytes (without and with save RAM), the chip subtype of the custom
// chips, its extended header, where it says its save size, and the ROM size
// of the one sfc-devsim makes when it is given no image.
struct TestCartridge {
    uint8_t map_mode;
    uint8_t chip, chip_with_sram;
    uint32_t rom_size;
    uint8_t subtype = 0;
    ExtendedHeader extended = ExtendedHeader::none;
    SaveField save_field = SaveField::size_byte;
    const char *game_code = "ASIM"; // in a later extended header
};
const TestCartridge &test_cartridge(Board board);

// A board's registers (bank, window, ROM chip and write-protect registers);
// the boards without any ignore them.
constexpr size_t bank_register_count = 5;
using BankRegisters = std::array<uint8_t, bank_register_count>;
// Their values at power-up and after every restart.
BankRegisters power_up_registers(Board board);

// What one bus address reaches.
struct BusTarget {
    // data_rom: the SPC7110's data ROM, which follows its 1 MiB of program
    // ROM in the image and mirrors within itself. chip: a coprocessor that
    // answers there with something not simulated (reads 0x00, takes no
    // writes). save_port: a port of a chip into save RAM at a place its
    // registers, held in the save RAM itself, pick (the OBC1's). slot_rom,
    // slot_sram: the ROM and save of the cartridge in a slot (the Sufami
    // Turbo's mini-carts; the memory pack of the BS-X and data pack boards is
    // slot 0's ROM). psram: RAM that keeps nothing (the BS-X's).
    enum Kind { open_bus, rom, data_rom, sram, bank_register, chip, save_port, slot_rom, slot_sram, psram } kind = open_bus;
    // ROM, data ROM or SRAM offset before mirroring, or the register's or port's index.
    uint32_t offset = 0;
    // Bytes from this address to the end of its window within the bank:
    // the addresses up to there reach consecutive offsets.
    uint32_t run = 1;
    // Bus writes reach it (registers, and SRAM outside a protected area).
    bool writable = true;
    uint8_t slot = 0; // for slot_rom and slot_sram: which slot
};

BusTarget decode(Board board, uint32_t address, const BankRegisters &registers);
// As the board decodes it at power-up.
BusTarget decode(Board board, uint32_t address);
// The most SRAM the board's windows reach (the save of a slot's cartridge with slot_sram).
uint32_t sram_capacity(Board board, BusTarget::Kind kind = BusTarget::sram);
// Throws std::invalid_argument when an SRAM of that size is larger than the board reaches.
void require_sram_fits(Board board, uint64_t size);

// What a read gets where nothing drives the bus: 0xFF (pulled up, as the
// device's bootloader and most boards here read), or the value last driven,
// as the lines keep it on a SNES bus with nothing pulling them.
enum class OpenBus { pulled_up, held };
constexpr uint8_t open_bus_value = 0xFF;
// The board's: held on the boards whose open bus the program must cope with
// (the tails of boards that do not mirror, empty slots), else pulled up.
OpenBus open_bus_of(Board board);

// The cartridges in a board's slots: a Sufami Turbo mini-cart's ROM and save,
// or (slot 0) a memory pack; empty when the slot is.
struct SlotCartridge {
    std::vector<uint8_t> rom, sram;
};
using Slots = std::array<SlotCartridge, 2>;
// Value read where a chip answers with something not simulated.
constexpr uint8_t chip_value = 0x00;

class Cartridge {
public:
    // Throws std::invalid_argument when the SRAM, or a slot's save, is larger
    // than the board reaches (require_sram_fits).
    Cartridge(Board board, std::vector<uint8_t> rom, std::vector<uint8_t> sram, Slots inserted = {},
              std::optional<OpenBus> open_bus = std::nullopt);

    Board board() const { return board_; }
    const std::vector<uint8_t> &sram() const { return sram_; }
    const std::vector<uint8_t> &slot_sram(size_t slot) const { return slots_[slot].sram; }
    const BankRegisters &registers() const { return registers_; }

    // Reads count bus bytes from address on (wrapping at 24 bits). A ROM or
    // SRAM smaller than its window mirrors.
    void read(uint32_t address, uint8_t *dest, size_t count) const;
    // A bus write: reaches SRAM (unless the board protects that part of it)
    // and registers; ROM and open bus ignore it.
    void write(uint32_t address, uint8_t value);
    // Power-up state of the board's registers.
    void reset() { registers_ = power_up_registers(board_); }
    // A cell of SRAM that writes do not change (none: every cell works).
    void set_dead_sram_byte(std::optional<uint32_t> offset) { dead_sram_byte_ = offset; }

private:
    // The memory a target reaches (const for a const cartridge); null for none.
    template <typename Self>
    static auto *memory_of(Self &self, const BusTarget &t);

    Board board_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> sram_;
    Slots slots_;
    std::vector<uint8_t> psram_;
    BankRegisters registers_;
    std::optional<uint32_t> dead_sram_byte_;
    OpenBus open_bus_;
    mutable uint8_t last_driven_ = open_bus_value; // the bus's value, for a held open bus
};

} // namespace devsim
