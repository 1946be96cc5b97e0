#include "bench/raw_reads.h"

#include "devlink/devlink.h"

namespace bench {

namespace {

// Half the cartridge bus, the most DUMP.ROM shows at once.
constexpr uint32_t rom_group = 0x400000;

bool read_bus(uint32_t address, uint8_t *dest, uint32_t length)
{
    return bus_cpu_read(address, dest, length) == int32_t(length);
}

// The four bank registers of the 96-Mbit board, from 00:4804, in one batch.
bool set_bank_registers(uint8_t first_chunk)
{
    const uint8_t chunks[4] = {first_chunk, uint8_t(first_chunk + 1), uint8_t(first_chunk + 2),
                               uint8_t(first_chunk + 3)};
    return bus_cpu_write(0x004804, chunks, 4) > 0;
}

} // namespace

bool raw_rom_read(const Cartridge &c, uint8_t *dest)
{
    switch (c.board) {
    case devsim::Board::hirom:
        return c.rom_size <= rom_group && read_bus(0xC00000, dest, c.rom_size);
    case devsim::Board::mbit96: {
        bool ok = true;
        for (uint32_t offset = 0; ok && offset < c.rom_size; offset += rom_group)
            ok = set_bank_registers(uint8_t(offset >> 20)) && read_bus(0xC00000, dest + offset, rom_group);
        return set_bank_registers(0) && ok;
    }
    case devsim::Board::lorom:
    case devsim::Board::exhirom:
    case devsim::Board::homebrew:
    case devsim::Board::spc7110:
    case devsim::Board::sa1:
        break; // not benchmarked
    }
    return false;
}

bool raw_sram_read(const Cartridge &c, uint8_t *dest)
{
    const uint32_t window = c.sram_window;
    for (uint32_t offset = 0; offset < c.sram_size; offset += window) {
        const uint32_t n = c.sram_size - offset < window ? c.sram_size - offset : window;
        if (bus_ram_read(c.sram_at + (offset / window << 16), dest + offset, n) != n)
            return false;
    }
    return true;
}

} // namespace bench
