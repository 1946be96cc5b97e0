#include "devlink/bytes.h"
#include "devlink/devlink.h"
#include "devlink/replies.h"

#include <algorithm>
#include <cstring>
#include <vector>

BusTransport bus_transport;

int32_t bus_cpu_read(uint32_t address, uint8_t *dest, uint32_t length)
{
    uint8_t sector[sector_size] = {};
    put_command(sector, cmd_rom_window);
    sector[3] = (address & 0x800000) ? 1 : 0;
    // Unsent, the window may show the other half of the bus: nothing delivered.
    if (send_sectors(sector, sizeof sector) == 0)
        return 0;
    return int32_t(read_rom_window(address & 0x7FFFFF, dest, length));
}

int32_t bus_cpu_write(uint32_t address, const uint8_t *data, uint32_t count)
{
    std::vector<uint8_t> batch(size_t(count) * sector_size);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *sector = batch.data() + size_t(i) * sector_size;
        put_command(sector, cmd_cpu_write);
        put_le(sector + 3, (address + i) & 0xFFFFFF, 3);
        sector[7] = data[i];
    }
    return int32_t(send_sectors(batch.data(), uint32_t(batch.size())));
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
    const uint32_t blocks = (length + 255) / 256;
    std::vector<uint8_t> batch(size_t(blocks) * sector_size);
    for (uint32_t k = 0; k < blocks; ++k) {
        uint8_t *sector = batch.data() + size_t(k) * sector_size;
        put_command(sector, cmd_ram_write);
        put_le(sector + 4, (address + 256 * k) & 0xFFFFFF, 3);
        put_le(sector + 8, 256, 2);
        // A short last block is padded with zeros, never read past the source.
        std::memcpy(sector + 12, source + 256 * k, std::min<uint32_t>(256, length - 256 * k));
    }
    return int32_t(send_sectors(batch.data(), uint32_t(batch.size())));
}
