#include "devlink/devlink.h"
#include "platform/platform.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> make_crc16_table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint16_t, 256> crc16_table = make_crc16_table();

} // namespace

uint16_t sector_crc(const uint8_t *sector)
{
    uint16_t crc = 0;
    for (uint32_t i = 0; i < sector_size - 2; ++i)
        crc = uint16_t((crc << 8) ^ crc16_table[((crc >> 8) ^ sector[i]) & 0xFF]);
    return crc;
}

void put_command(uint8_t *sector, CommandCode code)
{
    sector[1] = uint8_t(code);
    sector[2] = uint8_t(code >> 8);
}

uint32_t send_sectors(uint8_t *buffer, uint32_t length)
{
    for (uint32_t at = 0; at + sector_size <= length; at += sector_size) {
        uint8_t *sector = buffer + at;
        sector[0] = sector_marker;
        const uint16_t crc = sector_crc(sector);
        sector[510] = uint8_t(crc >> 8);
        sector[511] = uint8_t(crc);
    }
    const long written = platform::backend().write_file(
        platform::device_path(device_state.drive_letter, "CMD.CMD"), buffer, length);
    return written > 0 ? uint32_t(written) : 0;
}
