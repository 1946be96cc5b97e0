#include "bench/raw_reads.h"

#include "common/little_endian.h"
#include "devlink/devlink.h"

#include <algorithm>
#include <chrono>

namespace bench {

namespace {

// Half the cartridge bus, the most DUMP.ROM shows at once.
constexpr uint32_t rom_group = 0x400000;
constexpr uint32_t lorom_bank = 0x8000;

bool read_bus(uint32_t address, uint8_t *dest, uint32_t length)
{
    return bus_cpu_read(address, dest, length) == int32_t(length);
}

// Registers set in one batch of byte writes, as the scripts set them.
bool set_registers(uint32_t first, uint8_t first_value, uint32_t count)
{
    uint8_t values[4];
    for (uint32_t i = 0; i < count; ++i)
        values[i] = uint8_t(first_value + i);
    return bus_cpu_write(first, values, count) > 0;
}

} // namespace

bool raw_rom_read(const Cartridge &c, uint8_t *dest)
{
    switch (c.board) {
    case devsim::Board::hirom:
        return c.rom_size <= rom_group && read_bus(0xC00000, dest, c.rom_size);
    case devsim::Board::lorom: {
        // 32 KiB is all a LoROM bank shows in one run, from bank 80 up.
        bool ok = true;
        for (uint32_t offset = 0; ok && offset < c.rom_size; offset += lorom_bank)
            ok = read_bus((0x80 + offset / lorom_bank) << 16 | 0x8000, dest + offset, lorom_bank);
        return ok;
    }
    case devsim::Board::mbit96: {
        bool ok = true;
        for (uint32_t offset = 0; ok && offset < c.rom_size; offset += rom_group)
            ok = set_registers(0x004804, uint8_t(offset >> 20), 4) && read_bus(0xC00000, dest + offset, rom_group);
        return set_registers(0x004804, 0, 4) && ok;
    }
    case devsim::Board::spc7110: {
        // As its script reads it: C0-DF as at power-up (program ROM, data
        // chunk 0); then, with 00:4834 reaching all of the data ROM, chunks 1
        // and 2 at E0-FF, and each further one through 00:4833 at F0-FF.
        constexpr uint32_t program = 0x100000, chunk = 0x100000, at_power_up = program + chunk;
        const uint8_t all_of_it = 0x03, power_up[] = {0x02, 0x00};
        bool ok = read_bus(0xC00000, dest, std::min(at_power_up, c.rom_size));
        if (c.rom_size <= at_power_up)
            return ok;
        ok = ok && bus_cpu_write(0x004834, &all_of_it, 1) > 0 &&
             read_bus(0xE00000, dest + at_power_up, std::min(2 * chunk, c.rom_size - at_power_up));
        for (uint32_t offset = at_power_up + 2 * chunk; ok && offset < c.rom_size; offset += chunk)
            ok = set_registers(0x004833, uint8_t((offset - program) >> 20), 1) &&
                 read_bus(0xF00000, dest + offset, std::min(chunk, c.rom_size - offset));
        return bus_cpu_write(0x004833, &power_up[0], 1) > 0 && bus_cpu_write(0x004834, &power_up[1], 1) > 0 && ok;
    }
    case devsim::Board::superfx: {
        // 32 KiB is all a bank shows in one run, from bank 00 up.
        bool ok = true;
        for (uint32_t offset = 0; ok && offset < c.rom_size; offset += lorom_bank)
            ok = read_bus((offset / lorom_bank) << 16 | 0x8000, dest + offset, lorom_bank);
        return ok;
    }
    case devsim::Board::exhirom:
    case devsim::Board::homebrew:
    case devsim::Board::sa1:
    case devsim::Board::cx4:
    case devsim::Board::obc1:
    case devsim::Board::st010:
    case devsim::Board::dsp_lorom:
    case devsim::Board::dsp_hirom:
    case devsim::Board::datapack:
    case devsim::Board::bsx:
    case devsim::Board::npower:
    case devsim::Board::sufami:
    case devsim::Board::hirom_3j0n:
    case devsim::Board::lorom_2a0n:
        break; // not benchmarked
    }
    return false;
}

bool raw_sram_read(const Cartridge &c, uint8_t *dest)
{
    for (uint32_t offset = 0; offset < c.sram_size; offset += 1024) {
        const uint32_t address = c.sram_at + (offset / c.sram_window << 16) + offset % c.sram_window;
        uint8_t sector[sector_size] = {};
        put_command(sector, cmd_ram_read);
        put_le(sector + 4, address, 3);
        put_le(sector + 8, 1024, 2);
        if (send_sectors(sector, sizeof sector) == 0 || read_reply(0, dest + offset, 1024) != 1024)
            return false;
    }
    return true;
}

bool raw_sram_write(const Cartridge &c, const uint8_t *source, uint8_t *scratch, double *read_seconds)
{
    const auto started = std::chrono::steady_clock::now();
    if (!raw_sram_read(c, scratch))
        return false;
    *read_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    constexpr uint32_t piece = 0x2000;
    for (uint32_t offset = 0; offset < c.sram_size; offset += piece) {
        const uint32_t address = c.sram_at + (offset / c.sram_window << 16) + offset % c.sram_window;
        if (bus_ram_write(address, source + offset, piece) != int32_t(piece / 256 * sector_size))
            return false;
    }
    return true;
}

} // namespace bench
