#include "devlink/devlink.h"
#include "devlink/replies.h"

#include <algorithm>

namespace {

// One byte a sector: its bus address in bytes 3-5, the byte in byte 7.
constexpr DataLayout cpu_write_layout{cmd_cpu_write, 1, 3, 3, 0, false, 7};
// 256 bytes a sector: their bus address in bytes 4-6, the count 256 in bytes
// 8-9, the bytes from byte 12 on.
constexpr DataLayout ram_write_layout{cmd_ram_write, 256, 4, 3, 8, true, 12};

} // namespace

BusTransport bus_transport;

bool show_rom_half(int half)
{
    // A dump of many pieces in one half of the bus (a LoROM board's 32 KiB
    // banks) chooses the half once: each command is a file written, flushed
    // and closed on the device, which costs more than the read of a bank.
    if (device_state.rom_window_half == half)
        return true;
    uint8_t sector[sector_size] = {};
    put_command(sector, cmd_rom_window);
    sector[3] = uint8_t(half);
    device_state.rom_window_half = -1;
    // A sector cut short is dropped by the device: the window may still show the other half.
    if (send_sectors(sector, sizeof sector) != sizeof sector)
        return false;
    device_state.rom_window_half = half;
    return true;
}

int32_t bus_cpu_read(uint32_t address, uint8_t *dest, uint32_t length)
{
    // Where the half could not be chosen, nothing is delivered.
    if (!show_rom_half((address & 0x800000) ? 1 : 0))
        return 0;
    return int32_t(read_rom_window(address & 0x7FFFFF, dest, length));
}

int32_t bus_cpu_write(uint32_t address, const uint8_t *data, uint32_t count)
{
    return int32_t(send_data(cpu_write_layout, address, data, count));
}

uint32_t bus_ram_read(uint32_t address, uint8_t *dest, uint32_t length)
{
    uint32_t delivered = 0;
    while (delivered < length) {
        const uint32_t piece = std::min<uint32_t>(1024, length - delivered);
        const uint32_t got = fresh_ram_read(address + delivered, dest + delivered, piece);
        delivered += got;
        if (got != piece)
            break;
    }
    return delivered;
}

int32_t bus_ram_write(uint32_t address, const uint8_t *source, uint32_t length)
{
    return int32_t(send_data(ram_write_layout, address, source, length));
}
