#include "devsim/boards.h"

#include "common/boards.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace devsim {

// A simulated board with a board code of the program is numbered as that code.
static_assert(int(Board::lorom) == board_lorom && int(Board::hirom) == board_hirom &&
                  int(Board::exhirom) == board_exhirom && int(Board::mbit96) == board_mbit96 &&
                  int(Board::homebrew) == board_homebrew && int(Board::spc7110) == board_spc7110 &&
                  int(Board::sa1) == board_sa1 && int(Board::superfx) == board_superfx &&
                  int(Board::cx4) == board_cx4 && int(Board::obc1) == board_obc1 && int(Board::st010) == board_st010 &&
                  int(Board::datapack) == board_datapack && int(Board::bsx) == board_bsx &&
                  int(Board::npower) == board_npower && int(Board::sufami) == board_sufami_bios &&
                  int(Board::dsp_lorom) > board_sufami_b,
              "the simulated boards are numbered as the board table's codes");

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
    bool read_only = false;    // bus writes do not reach its memory
    // Works out what an address reaches where the registers decide more than a chunk.
    BusTarget (*decide)(uint32_t address, const BankRegisters &registers) = nullptr;
    uint8_t slot = 0; // for slot_rom and slot_sram: which slot
};

constexpr auto rom = BusTarget::rom;
constexpr auto sram = BusTarget::sram;
constexpr auto reg = BusTarget::bank_register;
constexpr auto chip = BusTarget::chip;
constexpr auto port = BusTarget::save_port;
constexpr auto slot_rom = BusTarget::slot_rom;
constexpr auto slot_sram = BusTarget::slot_sram;
constexpr auto psram = BusTarget::psram;
constexpr uint32_t chunk_size = 0x100000;

// Earlier windows win where two overlap.
constexpr Window lorom_map[] = {
    {0x70, 0x7D, 0x0000, 0x7FFF, sram, 0, 0x8000},
    {0x00, 0x7D, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xFF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

constexpr Window hirom_map[] = {
    {0x30, 0x3F, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xB0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
};

constexpr Window exhirom_map[] = {
    {0xA0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0x400000, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x408000, 0x10000},
};

constexpr Window mbit96_map[] = {
    {0x00, 0x3F, 0x4804, 0x4807, reg, 0, 0},
    {0x80, 0xBF, 0x4804, 0x4807, reg, 0, 0},
    {0x70, 0x70, 0x0000, 0x7FFF, sram, 0, 0x8000},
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

// Registers 0-4 are 00:4830-4834: the SRAM enable, the data ROM chunks of
// D0-DF, E0-EF and F0-FF, and the data ROM size.
//
// What D0-FF show: the chunk its register picks, cut down to the data ROM
// size that 4834's low two bits set (1 << n MiB: 1 MiB at power-up, so E0 and
// F0 repeat chunk 0 until 4834 is written); a chunk from 4 on reads nothing
// unless n is 3; with 4834 bit 2 set, D0-DF show program ROM.
BusTarget spc7110_data_window(uint32_t address, const BankRegisters &r)
{
    const uint32_t bank = address >> 16 & 0xFF, low = address & 0xFFFF, run = 0x10000 - low;
    const uint8_t size_bits = r[4] & 3;
    const uint32_t window = (bank - 0xD0) >> 4; // 0 for D0-DF, 1 for E0-EF, 2 for F0-FF
    const uint32_t in_window = (bank & 0x0F) << 16 | low;
    if (window == 0 && (r[4] & 4))
        return {BusTarget::rom, in_window, run}; // the program ROM's 1 MiB
    const uint32_t data = uint32_t(r[1 + window] & 7) * chunk_size + in_window;
    if (size_bits != 3 && (data & 0x400000))
        return {BusTarget::open_bus, 0, run};
    return {BusTarget::data_rom, data & ((chunk_size << size_bits) - 1), run};
}

constexpr Window spc7110_map[] = {
    {0x00, 0x3F, 0x4830, 0x4834, reg, 0, 0},
    {0x80, 0xBF, 0x4830, 0x4834, reg, 0, 0},
    {0x00, 0x3F, 0x6000, 0x7FFF, sram, 0, 0, -1, 0x0F, 0},
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0, -1, 0x0F, 0},
    {0x00, 0x0F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x80, 0x8F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0xC0, 0xCF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0xD0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0, -1, 0x0F, -1, false, spc7110_data_window},
};

// Registers 0-2 are 00:2226 (the SNES side's BW-RAM write enable, bit 7),
// 00:2228 (the write-protected area: the first 256 << n bytes) and 00:2224
// (the 8 KiB block of BW-RAM that 6000-7FFF shows). All three are write-only.
BusTarget sa1_bwram_block(uint32_t address, const BankRegisters &r)
{
    const uint32_t low = address & 0xFFFF;
    return {BusTarget::sram, uint32_t(r[2] & 0x1F) * 0x2000 + (low - 0x6000), 0x8000 - low};
}

constexpr Window sa1_map[] = {
    {0x00, 0x3F, 0x2224, 0x2224, reg, 2, 0},
    {0x80, 0xBF, 0x2224, 0x2224, reg, 2, 0},
    {0x00, 0x3F, 0x2226, 0x2226, reg, 0, 0},
    {0x80, 0xBF, 0x2226, 0x2226, reg, 0, 0},
    {0x00, 0x3F, 0x2228, 0x2228, reg, 1, 0},
    {0x80, 0xBF, 0x2228, 0x2228, reg, 1, 0},
    {0x00, 0x3F, 0x6000, 0x7FFF, sram, 0, 0, -1, 0x0F, -1, false, sa1_bwram_block},
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0, -1, 0x0F, -1, false, sa1_bwram_block},
    // Read here; written only through 6000-7FFF.
    {0x40, 0x43, 0x0000, 0xFFFF, sram, 0, 0x10000, -1, 0x0F, -1, true},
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

// The one Super FX board for the MARIO chip, GSU-1 and GSU-2 boards: what
// all three decode. ROM in 32 KiB halves of banks 00-3F (the MARIO chip's
// 1 MiB at 00-1F); save RAM linear at 70-71, 64 KiB per bank; the GSU's
// registers. Banks 80-FF and 40-5F, which only some of the chips decode, are
// open bus.
constexpr Window superfx_map[] = {
    {0x00, 0x3F, 0x3000, 0x34FF, chip, 0, 0},
    {0x80, 0xBF, 0x3000, 0x34FF, chip, 0, 0},
    {0x70, 0x71, 0x0000, 0xFFFF, sram, 0, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// Register 0 is 00:7F52, the ROM chip configuration: bit 0 set, one ROM chip
// (power-up); clear, two. The chip's other registers and data RAM answer at
// 6000-7FFF of the same banks.
constexpr Window cx4_map[] = {
    {0x00, 0x3F, 0x7F52, 0x7F52, reg, 0, 0},
    {0x80, 0xBF, 0x7F52, 0x7F52, reg, 0, 0},
    {0x00, 0x3F, 0x6000, 0x7FFF, chip, 0, 0},
    {0x80, 0xBF, 0x6000, 0x7FFF, chip, 0, 0},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// A ROM whose size is no power of two sits on two chips, the first 1 MiB on
// the first. With 7F52 saying one chip, the second is never selected and the
// first answers for its addresses too; with 7F52 saying two on a board of
// one chip, the second chip's addresses reach nothing.
std::optional<uint32_t> cx4_rom_chip(uint32_t offset, size_t rom_size, const BankRegisters &r)
{
    constexpr uint32_t first_chip = 0x100000;
    const bool two_chips = (rom_size & (rom_size - 1)) != 0;
    const bool one_chip_set = r[0] & 1;
    if (offset % std::max<size_t>(rom_size, 1) < first_chip || two_chips != one_chip_set)
        return offset;
    if (two_chips)
        return offset % first_chip;
    return std::nullopt;
}

// Ports 0-4 at 7FF0-7FF4 over the 8 KiB of save RAM at 6000-7FFF, in every
// bank of 00-3F and 80-BF alike.
constexpr Window obc1_map[] = {
    {0x00, 0x3F, 0x7FF0, 0x7FF4, port, 0, 0},
    {0x80, 0xBF, 0x7FF0, 0x7FF4, port, 0, 0},
    {0x00, 0x3F, 0x6000, 0x7FFF, sram, 0, 0},
    {0x80, 0xBF, 0x6000, 0x7FFF, sram, 0, 0},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// What a port reaches: ports 0-3 the four bytes of the object that save RAM
// byte 0x1FF6 (bits 0-6) picks in the table that 0x1FF5 bit 0 picks (set:
// 0x1800, clear: 0x1C00); port 4 the byte of the table's second part that
// holds that object's two extra bits, at bits (0x1FF6 & 3) x 2.
struct Obc1Port {
    uint32_t at;
    int shift; // -1: the whole byte
};

Obc1Port obc1_port(uint32_t index, const std::vector<uint8_t> &s)
{
    const auto byte = [&s](uint32_t at) { return s[at % s.size()]; };
    const uint32_t base = (byte(0x1FF5) & 1) ? 0x1800 : 0x1C00, object = byte(0x1FF6) & 0x7F;
    if (index < 4)
        return {base + object * 4 + index, -1};
    return {base + (object >> 2) + 0x200, (byte(0x1FF6) & 3) * 2};
}

uint8_t obc1_read(uint32_t index, const std::vector<uint8_t> &s)
{
    return s[obc1_port(index, s).at % s.size()];
}

void obc1_write(uint32_t index, uint8_t value, std::vector<uint8_t> &s)
{
    const Obc1Port p = obc1_port(index, s);
    uint8_t &target = s[p.at % s.size()];
    target = p.shift < 0 ? value : uint8_t((target & ~(3 << p.shift)) | (value & 3) << p.shift);
}

// LoROM, with the chip's registers at 60:0000-0FFF and its 4 KiB of
// battery-backed RAM at 68-6F:0000-0FFF, every bank alike.
constexpr Window st010_map[] = {
    {0x60, 0x60, 0x0000, 0x0FFF, chip, 0, 0},
    {0xE0, 0xE0, 0x0000, 0x0FFF, chip, 0, 0},
    {0x68, 0x6F, 0x0000, 0x0FFF, sram, 0, 0},
    {0xE8, 0xEF, 0x0000, 0x0FFF, sram, 0, 0},
    {0x00, 0x7D, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xFF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// A LoROM board with a DSP: 1 MiB of ROM at 00-1F and 80-9F, the DSP's
// registers in the upper halves of 20-3F and A0-BF, where a larger LoROM ROM
// would go, and up to 32 KiB of save RAM at 70:0000-7FFF.
constexpr Window dsp_lorom_map[] = {
    {0x70, 0x70, 0x0000, 0x7FFF, sram, 0, 0x8000},
    {0x20, 0x3F, 0x8000, 0xFFFF, chip, 0, 0},
    {0xA0, 0xBF, 0x8000, 0xFFFF, chip, 0, 0},
    {0x00, 0x1F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0x9F, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// A HiROM board with a DSP: HiROM's windows, and the DSP's registers at
// 6000-7FFF of banks 00-1F and 80-9F, below its save RAM's banks.
constexpr Window dsp_hirom_map[] = {
    {0x00, 0x1F, 0x6000, 0x7FFF, chip, 0, 0},
    {0x80, 0x9F, 0x6000, 0x7FFF, chip, 0, 0},
    {0x30, 0x3F, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xB0, 0xBF, 0x6000, 0x7FFF, sram, 0, 0x2000},
    {0xC0, 0xFF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x40, 0x7D, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x00, 0x3F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x80, 0xBF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
};

// LoROM with a data pack slot (BSC-1A5M-02, BSC-1A7M-10): the first MiB of
// ROM at 00-1F, the second at 20-3F and A0-BF, the third at 80-9F; save RAM
// at 70-71:0000-7FFF only; the memory pack (slot 0) read-only at C0-DF in
// 32 KiB chunks, each in both halves of its bank. The rest open bus.
constexpr Window datapack_map[] = {
    {0x70, 0x71, 0x0000, 0x7FFF, sram, 0, 0x8000},
    {0x00, 0x1F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x20, 0x3F, 0x8000, 0xFFFF, rom, 0x100000, 0x8000},
    {0xA0, 0xBF, 0x8000, 0xFFFF, rom, 0x100000, 0x8000},
    {0x80, 0x9F, 0x8000, 0xFFFF, rom, 0x200000, 0x8000},
    {0xC0, 0xDF, 0x0000, 0x7FFF, slot_rom, 0, 0x8000, -1, 0x0F, -1, true},
    {0xC0, 0xDF, 0x8000, 0xFFFF, slot_rom, 0, 0x8000, -1, 0x0F, -1, true},
};

// The BS-X BIOS cartridge (BSC-1A5B9P-01) as the MCC powers up: its
// registers at 00-0F:5000 (answer, not simulated); the BIOS at 00-1F and
// 80-9F:8000-FFFF; the battery-backed RAM in 4 KiB windows at
// 10-17:5000-5FFF; the PSRAM at 70-77; a memory pack (slot 0) read-only and
// linear at 40-4F and C0-CF. The rest open bus.
constexpr Window bsx_map[] = {
    {0x00, 0x0F, 0x5000, 0x5000, chip, 0, 0},
    {0x10, 0x17, 0x5000, 0x5FFF, sram, 0, 0x1000},
    {0x00, 0x1F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0x9F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x70, 0x77, 0x0000, 0xFFFF, psram, 0, 0x10000},
    {0x40, 0x4F, 0x0000, 0xFFFF, slot_rom, 0, 0x10000, -1, 0x0F, -1, true},
    {0xC0, 0xCF, 0x0000, 0xFFFF, slot_rom, 0, 0x10000, -1, 0x0F, -1, true},
};

// Nintendo Power: the MX15001's registers at 00:2400-2407 (bank 00 only).
// Registers 0-2 hold its state: how far the wake-up sequence has come,
// whether it is awake, and what the flash shows (menu_mapped: the menu,
// 512 KiB as LoROM, as at power-up; flash_mapped: all 4 MiB linear at
// C0-FF; nothing_mapped: another file, which is not simulated).
enum NpState : uint8_t { np_sequence = 0, np_awake = 1, np_mapping = 2 };
enum NpMapping : uint8_t { menu_mapped = 0, flash_mapped = 1, nothing_mapped = 2 };
constexpr uint32_t np_menu_size = 0x80000;

// The writes that wake it: while locked, 09h at 2400, 28h and 84h at 2401,
// 06h and 39h at 2400; once awake the first three alone. Then a command at 2400.
struct NpWrite {
    uint8_t port, value;
};
constexpr NpWrite np_wake[] = {{0, 0x09}, {1, 0x28}, {1, 0x84}, {0, 0x06}, {0, 0x39}};
constexpr uint8_t np_awake_steps = 3;

void np_register_write(uint32_t port, uint8_t value, BankRegisters &r)
{
    const uint8_t steps = r[np_awake] ? np_awake_steps : uint8_t(std::size(np_wake));
    if (r[np_sequence] == steps && port == 0) {
        r[np_sequence] = 0;
        if (value == 0x04) {
            r[np_awake] = 1;
            r[np_mapping] = flash_mapped;
        } else if ((value & 0xF0) == 0x80) { // map file n: the console is reset, the chip locked again
            r[np_awake] = 0;
            r[np_mapping] = value == 0x80 ? menu_mapped : nothing_mapped;
        }
        return;
    }
    const NpWrite &next = np_wake[r[np_sequence]];
    if (port == next.port && value == next.value)
        ++r[np_sequence];
    else
        r[np_sequence] = port == np_wake[0].port && value == np_wake[0].value ? 1 : 0;
}

// 7Dh everywhere while locked; awake, what the open reader's Nintendo Power
// writer shows in HIROM:ALL mode.
uint8_t np_register_read(uint32_t port, const BankRegisters &r)
{
    static constexpr uint8_t awake[8] = {0x2A, 0x00, 0x2A, 0x2A, 0xFE, 0x61, 0xA5, 0x00};
    return r[np_awake] ? awake[port & 7] : 0x7D;
}

BusTarget np_flash(uint32_t address, const BankRegisters &r)
{
    const uint32_t bank = address >> 16 & 0xFF, low = address & 0xFFFF;
    if (r[np_mapping] == flash_mapped && bank >= 0xC0)
        return {BusTarget::rom, (bank - 0xC0) << 16 | low, 0x10000 - low, false};
    if (r[np_mapping] == menu_mapped && (bank & 0x7F) <= 0x7D && low >= 0x8000)
        return {BusTarget::rom, ((bank & 0x7F) << 15 | (low & 0x7FFF)) % np_menu_size, 0x10000 - low, false};
    return {BusTarget::open_bus, 0, low < 0x8000 ? 0x8000 - low : 0x10000 - low, false};
}

constexpr Window npower_map[] = {
    {0x00, 0x00, 0x2400, 0x2407, reg, 0, 0},
    {0x00, 0xFF, 0x0000, 0xFFFF, rom, 0, 0, -1, 0x0F, -1, true, np_flash},
};

// The Sufami Turbo: the BIOS at 00-1F and 80-9F:8000-FFFF (256 KiB,
// repeating); slot A's mini-cart (slot 0) at 20-3F and A0-BF:8000-FFFF, its
// save at 60-63:8000-FFFF; slot B's (slot 1) at 40-5F and C0-DF:8000-FFFF,
// its save at 70-73:8000-FFFF; 32 KiB per bank. The rest, and an empty
// slot's windows, open bus.
constexpr Window sufami_map[] = {
    {0x00, 0x1F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0x9F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x20, 0x3F, 0x8000, 0xFFFF, slot_rom, 0, 0x8000, -1, 0x0F, -1, true, nullptr, 0},
    {0xA0, 0xBF, 0x8000, 0xFFFF, slot_rom, 0, 0x8000, -1, 0x0F, -1, true, nullptr, 0},
    {0x60, 0x63, 0x8000, 0xFFFF, slot_sram, 0, 0x8000, -1, 0x0F, -1, false, nullptr, 0},
    {0x40, 0x5F, 0x8000, 0xFFFF, slot_rom, 0, 0x8000, -1, 0x0F, -1, true, nullptr, 1},
    {0xC0, 0xDF, 0x8000, 0xFFFF, slot_rom, 0, 0x8000, -1, 0x0F, -1, true, nullptr, 1},
    {0x70, 0x73, 0x8000, 0xFFFF, slot_sram, 0, 0x8000, -1, 0x0F, -1, false, nullptr, 1},
};

// SHVC-3J0N-01 (Street Fighter II Turbo): HiROM whose ROM is decoded only at
// C0-EF, 40-6F and the upper halves of 00-2F and 80-AF; F0-FF and the rest
// open bus. Past a 2.5 MiB ROM, E8-EF repeat its last 512 KiB (the fold below).
constexpr Window hirom_3j0n_map[] = {
    {0xC0, 0xEF, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x40, 0x6F, 0x0000, 0xFFFF, rom, 0, 0x10000},
    {0x00, 0x2F, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
    {0x80, 0xAF, 0x8000, 0xFFFF, rom, 0x8000, 0x10000},
};

// SHVC-2A0N-01#A (Rockman X, first revision): LoROM decoded only at
// 00-2F and 80-AF:8000-FFFF (exactly 1.5 MiB) and 40-6F/C0-EF, each 32 KiB in
// both halves; B0-BF, 30-3F, F0-FF, 70-7D open bus.
constexpr Window lorom_2a0n_map[] = {
    {0x00, 0x2F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x80, 0xAF, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0x40, 0x6F, 0x0000, 0x7FFF, rom, 0, 0x8000},
    {0x40, 0x6F, 0x8000, 0xFFFF, rom, 0, 0x8000},
    {0xC0, 0xEF, 0x0000, 0x7FFF, rom, 0, 0x8000},
    {0xC0, 0xEF, 0x8000, 0xFFFF, rom, 0, 0x8000},
};

// What a board does beyond its windows.
struct Behaviour {
    // Reading a register gives its value; else it is write-only and reads open bus.
    bool readable_registers = true;
    // How many bytes from the start of SRAM bus writes cannot change; null
    // when writes reach all of it.
    uint32_t (*protected_sram)(const BankRegisters &) = nullptr;
    // Which ROM offset a ROM offset reaches, where the registers pick the
    // ROM chips (nothing: no chip answers); null when every offset reaches itself.
    std::optional<uint32_t> (*rom_chip)(uint32_t offset, size_t rom_size, const BankRegisters &) = nullptr;
    // Reads and writes through a save port.
    uint8_t (*port_read)(uint32_t index, const std::vector<uint8_t> &sram) = nullptr;
    void (*port_write)(uint32_t index, uint8_t value, std::vector<uint8_t> &sram) = nullptr;
    // Reads and writes of registers that do more than hold a value; null: they hold it.
    uint8_t (*register_read)(uint32_t index, const BankRegisters &registers) = nullptr;
    void (*register_write)(uint32_t index, uint8_t value, BankRegisters &registers) = nullptr;
    // A ROM offset past the end folds as bsnes folds it (below) rather than
    // wrapping around: a 2.5 MiB ROM's offsets from 2.5 MiB on show its last 512 KiB.
    bool folds = false;
    OpenBus open_bus = OpenBus::pulled_up;
};

// bsnes-bus's rule: an offset past the end loses its highest set bit; where
// the memory is larger than that bit, the part past it folds alike.
uint32_t fold(uint32_t offset, uint32_t size)
{
    uint32_t base = 0;
    for (uint32_t bit = 1u << 23; offset >= size && bit != 0; bit >>= 1) {
        if (!(offset & bit))
            continue;
        offset -= bit;
        if (size > bit) {
            size -= bit;
            base += bit;
        }
    }
    return base + offset % size;
}

constexpr Behaviour held_open_bus = {true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, OpenBus::held};
constexpr Behaviour folding = {true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true, OpenBus::held};
constexpr Behaviour np_chip = {true, nullptr, nullptr, nullptr, nullptr, np_register_read, np_register_write, false,
                               OpenBus::held};

struct BoardRecord {
    Board board;
    const char *name;
    int code; // the program's board record that reads it
    TestCartridge cartridge;
    const Window *begin, *end;
    BankRegisters power_up;
    Behaviour behaviour;
};

template <size_t N>
constexpr BoardRecord record(Board board, const char *name, int code, TestCartridge cartridge,
                             const Window (&map)[N], BankRegisters power_up = {}, Behaviour behaviour = {})
{
    return {board, name, code, cartridge, map, map + N, power_up, behaviour};
}

constexpr auto later = ExtendedHeader::later;

// Every board the simulated device knows, one record each. The test
// cartridges' chip bytes: 0x02 a plain board's with save RAM; 0x43 the S-DD1
// (its size from the exponent); 0xF5 the SPC7110's 24-Mbit game (the 40-Mbit
// one's, 0xF9, follows from the size: rom_builder.cpp); 0x34 and 0x35 the
// SA-1; 0x14 and 0x15 a GSU-2's; 0xF3 the CX4 (1.5 MiB, on two ROM chips);
// 0x25 the OBC1; 0xF6 the ST010; 0x03 and 0x05 a DSP's.
const BoardRecord boards[] = {
    record(Board::lorom, "lorom", board_lorom, {0x20, 0x00, 0x02, 0x100000}, lorom_map),
    record(Board::hirom, "hirom", board_hirom, {0x21, 0x00, 0x02, 0x200000}, hirom_map),
    record(Board::exhirom, "exhirom", board_exhirom, {0x25, 0x00, 0x02, 0x600000}, exhirom_map),
    record(Board::mbit96, "96mbit", board_mbit96, {0x32, 0x43, 0x43, 0xC00000}, mbit96_map, {0, 1, 2, 3}),
    record(Board::homebrew, "homebrew", board_homebrew, {0x20, 0x00, 0x02, 0x100000}, homebrew_map),
    record(Board::spc7110, "spc7110", board_spc7110, {0x3A, 0xF5, 0xF5, 0x500000, 0x00, later}, spc7110_map,
           {0, 0, 1, 2, 0}),
    // At power-up the whole BW-RAM is write-protected.
    record(Board::sa1, "sa1", board_sa1, {0x23, 0x34, 0x35, 0x200000}, sa1_map, {0, 0x0F, 0},
           {false, sa1_protected_bytes}),
    record(Board::superfx, "superfx", board_superfx,
           {0x20, 0x14, 0x15, 0x200000, 0x00, later, SaveField::expansion}, superfx_map),
    record(Board::cx4, "cx4", board_cx4, {0x20, 0xF3, 0xF3, 0x180000, 0x10, later}, cx4_map, {1},
           {true, nullptr, cx4_rom_chip}),
    record(Board::obc1, "obc1", board_obc1, {0x20, 0x25, 0x25, 0x200000}, obc1_map, {},
           {true, nullptr, nullptr, obc1_read, obc1_write}),
    record(Board::st010, "st010", board_st010,
           {0x20, 0xF6, 0xF6, 0x100000, 0x01, ExtendedHeader::early, SaveField::none}, st010_map),
    // Derby Stallion 96's shape: 3 MiB, game code ZDBJ.
    record(Board::datapack, "datapack", board_datapack,
           {0x20, 0x02, 0x02, 0x300000, 0x00, later, SaveField::size_byte, "ZDBJ"}, datapack_map, {}, held_open_bus),
    record(Board::bsx, "bsx", board_bsx, {0x30, 0xE5, 0xE5, 0x100000, 0x00, later, SaveField::size_byte, "ZBSJ"},
           bsx_map, {}, held_open_bus),
    // The flash: the menu in its first 512 KiB (rom_builder.cpp).
    record(Board::npower, "npower", board_npower,
           {0x20, 0x02, 0x02, 0x400000, 0x00, later, SaveField::size_byte, "MENU"}, npower_map, {}, np_chip),
    // The base unit's BIOS, whose header has no map, chip or size bytes (rom_builder.cpp).
    record(Board::sufami, "sufami", board_sufami_bios, {0x00, 0x00, 0x00, 0x40000}, sufami_map, {}, held_open_bus),
    record(Board::dsp_lorom, "dsp_lorom", board_lorom, {0x20, 0x03, 0x05, 0x100000}, dsp_lorom_map),
    record(Board::dsp_hirom, "dsp_hirom", board_hirom, {0x21, 0x03, 0x05, 0x100000}, dsp_hirom_map),
    // Street Fighter II Turbo's 2.5 MiB and Rockman X's 1.5 MiB, no save.
    record(Board::hirom_3j0n, "hirom_3j0n", board_hirom, {0x21, 0x00, 0x00, 0x280000}, hirom_3j0n_map, {}, folding),
    record(Board::lorom_2a0n, "lorom_2a0n", board_lorom, {0x20, 0x00, 0x00, 0x180000}, lorom_2a0n_map, {}, folding),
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

const std::vector<Board> all_boards = [] {
    std::vector<Board> every;
    for (const BoardRecord &r : boards)
        every.push_back(r.board);
    return every;
}();

int board_code(Board board)
{
    return record_of(board).code;
}

std::string board_names(const char *separator)
{
    std::string names;
    for (const BoardRecord &r : boards)
        names += (names.empty() ? "" : separator) + std::string(r.name);
    return names;
}

const TestCartridge &test_cartridge(Board board)
{
    return record_of(board).cartridge;
}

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
        BusTarget t;
        if (w->decide) {
            t = w->decide(address, registers);
        } else {
            uint32_t offset = w->base + (bank - w->first_bank) * w->bank_step + (low - w->first);
            if (w->chunk_register >= 0)
                offset += (registers[size_t(w->chunk_register)] & w->chunk_mask) * chunk_size;
            t = {w->kind, offset, w->last - low + 1u, !w->read_only, w->slot};
        }
        // The run ends where an earlier window of this bank, which wins, starts.
        for (const Window *e = r.begin; e != w; ++e)
            if (bank >= e->first_bank && bank <= e->last_bank && e->first > low)
                t.run = std::min<uint32_t>(t.run, e->first - low);
        return t;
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

uint32_t sram_capacity(Board board, BusTarget::Kind kind)
{
    const BoardRecord &r = record_of(board);
    uint32_t capacity = 0;
    for (const Window *w = r.begin; w != r.end; ++w)
        if (w->kind == kind && !w->decide)
            capacity = std::max(capacity, w->base + (w->last_bank - w->first_bank) * w->bank_step + (w->last - w->first + 1u));
    return capacity;
}

void require_sram_fits(Board board, uint64_t size)
{
    if (size > sram_capacity(board))
        throw std::invalid_argument(std::string("SRAM larger than the ") + board_name(board) + " board reaches");
}

OpenBus open_bus_of(Board board)
{
    return record_of(board).behaviour.open_bus;
}

Cartridge::Cartridge(Board board, std::vector<uint8_t> rom_image, std::vector<uint8_t> sram_image, Slots inserted,
                     std::optional<OpenBus> open_bus)
    : board_(board), rom_(std::move(rom_image)), sram_(std::move(sram_image)), slots_(std::move(inserted)),
      registers_(power_up_registers(board)), open_bus_(open_bus.value_or(open_bus_of(board)))
{
    require_sram_fits(board, sram_.size());
    for (const SlotCartridge &slot : slots_)
        if (slot.sram.size() > sram_capacity(board, BusTarget::slot_sram))
            throw std::invalid_argument(std::string("a slot's save larger than the ") + board_name(board) +
                                        " board reaches");
    // What a RAM that keeps nothing holds at power-up: anything but the save.
    if (const uint32_t size = sram_capacity(board, BusTarget::psram)) {
        psram_.resize(size);
        for (size_t i = 0; i < psram_.size(); ++i)
            psram_[i] = uint8_t(i * 13 + 0x5A);
    }
}

template <typename Self>
auto *Cartridge::memory_of(Self &self, const BusTarget &t)
{
    using Memory = decltype(&self.rom_);
    switch (t.kind) {
    case BusTarget::rom:
    case BusTarget::data_rom:
        return &self.rom_;
    case BusTarget::sram:
        return &self.sram_;
    case BusTarget::slot_rom:
        return &self.slots_[t.slot].rom;
    case BusTarget::slot_sram:
        return &self.slots_[t.slot].sram;
    case BusTarget::psram:
        return &self.psram_;
    case BusTarget::open_bus:
    case BusTarget::bank_register:
    case BusTarget::chip:
    case BusTarget::save_port:
        break;
    }
    return Memory(nullptr);
}

void Cartridge::read(uint32_t address, uint8_t *dest, size_t count) const
{
    const Behaviour &b = record_of(board_).behaviour;
    while (count > 0) {
        address &= 0xFFFFFF;
        BusTarget t = decode(board_, address, registers_);
        size_t n = std::min<size_t>(count, t.run);
        if (t.kind == BusTarget::rom && b.rom_chip) {
            const std::optional<uint32_t> reached = b.rom_chip(t.offset, rom_.size(), registers_);
            t.kind = reached ? t.kind : BusTarget::open_bus;
            t.offset = reached.value_or(0);
        }
        // The data ROM is the image past the program ROM, and mirrors within itself.
        const size_t skipped = t.kind == BusTarget::data_rom ? std::min<size_t>(chunk_size, rom_.size()) : 0;
        const std::vector<uint8_t> *mem = memory_of(*this, t);
        const size_t size = mem ? mem->size() - skipped : 0;
        if (size > 0) {
            // A small memory mirrors, or folds where the board folds its ROM.
            const size_t at = b.folds && t.kind == BusTarget::rom ? fold(t.offset, uint32_t(size)) : t.offset % size;
            n = std::min(n, size - at);
            std::memcpy(dest, mem->data() + skipped + at, n);
            last_driven_ = dest[n - 1];
        } else if (t.kind == BusTarget::bank_register && b.readable_registers) {
            n = 1;
            *dest = b.register_read ? b.register_read(t.offset, registers_) : registers_[t.offset];
            last_driven_ = *dest;
        } else if (t.kind == BusTarget::save_port && !sram_.empty()) {
            n = 1;
            *dest = b.port_read(t.offset, sram_);
            last_driven_ = *dest;
        } else if (t.kind == BusTarget::chip) {
            std::memset(dest, chip_value, n);
            last_driven_ = chip_value;
        } else {
            std::memset(dest, open_bus_ == OpenBus::held ? last_driven_ : open_bus_value, n);
        }
        dest += n;
        address += uint32_t(n);
        count -= n;
    }
}

void Cartridge::write(uint32_t address, uint8_t value)
{
    const BusTarget t = decode(board_, address & 0xFFFFFF, registers_);
    const Behaviour &b = record_of(board_).behaviour;
    last_driven_ = value;
    if (!t.writable)
        return;
    std::vector<uint8_t> *ram = t.kind == BusTarget::rom || t.kind == BusTarget::data_rom ? nullptr : memory_of(*this, t);
    if (t.kind == BusTarget::sram && !sram_.empty()) {
        const uint32_t at = t.offset % uint32_t(sram_.size());
        if ((!b.protected_sram || at >= b.protected_sram(registers_)) && at != dead_sram_byte_)
            sram_[at] = value;
    } else if (ram && !ram->empty()) {
        (*ram)[t.offset % ram->size()] = value;
    } else if (t.kind == BusTarget::save_port && !sram_.empty()) {
        b.port_write(t.offset, value, sram_);
    } else if (t.kind == BusTarget::bank_register) {
        if (b.register_write)
            b.register_write(t.offset, value, registers_);
        else
            registers_[t.offset] = value;
    }
}

} // namespace devsim
