#include "common/little_endian.h"
#include "devlink/devlink.h"
#include "devlink/replies.h"

namespace {

// Up to 256 bytes a sector: their flash address in bytes 3-6, their count in
// bytes 7-8, the bytes from byte 12 on.
constexpr DataLayout flash_write_layout{cmd_flash_write, 256, 3, 4, 7, false, 12};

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
    return uint16_t(get_le(reply, 2));
}

uint32_t send_flash_data(uint32_t address, const uint8_t *source, uint32_t count)
{
    return send_data(flash_write_layout, address, source, count);
}
