#include "devlink/bytes.h"
#include "devlink/devlink.h"
#include "devlink/replies.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint32_t send_service(CommandCode code, int param_at = 0, uint32_t param = 0, int width = 0)
{
    uint8_t sector[sector_size] = {};
    put_command(sector, code);
    if (width)
        put_le(sector + param_at, param, width);
    return send_sectors(sector, sizeof sector);
}

} // namespace

uint32_t send_boot_select(bool to_bootloader)
{
    return send_service(cmd_boot_select, 4, to_bootloader ? 1 : 0, 1);
}

uint32_t send_reset()
{
    return send_service(cmd_reset);
}

uint32_t send_update_init()
{
    return send_service(cmd_update_init);
}

void send_flash_erase(uint32_t address)
{
    send_service(cmd_flash_erase, 3, address, 4);
}

uint16_t read_flash_check(uint32_t address)
{
    send_service(cmd_flash_check, 3, address, 4);
    forget_reply_area(); // it holds a check value now, or whatever was there
    uint8_t reply[2] = {};
    if (read_reply(0, reply, sizeof reply) == 0)
        return 0;
    return uint16_t(reply[0] | reply[1] << 8);
}

uint32_t send_flash_data(uint32_t address, const uint8_t *source, uint32_t count)
{
    std::vector<uint8_t> batch(size_t((count + 255) / 256) * sector_size);
    uint8_t *sector = batch.data();
    for (uint32_t offset = 0; offset < count; offset += 256, sector += sector_size) {
        const uint32_t n = std::min<uint32_t>(256, count - offset);
        put_command(sector, cmd_flash_write);
        put_le(sector + 3, address, 4);
        put_le(sector + 7, n, 2);
        std::memcpy(sector + 12, source + offset, n);
        address += n;
    }
    return send_sectors(batch.data(), uint32_t(batch.size()));
}
