/*
 * Builds 512-byte sectors, frames them and writes them to the mailbox of the drive in
 * device_state. send_data lays out one sector per piece and hands the batch to send_sectors, which
 * adds the frame last because the CRC covers the bytes before it.
 */
#include "devlink/devlink.h"
#include "common/little_endian.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<uint16_t, 256> make_crc16_table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Entry i is the CRC of the single byte i: for 1, seven shifts reach 0x8000 and the eighth
        // leaves 0x1021.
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
    put_le(sector + 1, code, 2);
}

uint32_t send_sectors(uint8_t *buffer, uint32_t length)
{
    for (uint32_t at = 0; at + sector_size <= length; at += sector_size) {
        uint8_t *sector = buffer + at;
        sector[0] = sector_marker;
        const uint16_t crc = sector_crc(sector);
        // The CRC goes high byte first, unlike the little-endian fields.
        sector[510] = uint8_t(crc >> 8);
        sector[511] = uint8_t(crc);
    }
    const long written = platform::backend().write_file(
        platform::device_path(device_state.drive_letter, "CMD.CMD"), buffer, length);
    return written > 0 ? uint32_t(written) : 0;
}

uint32_t send_data(const DataLayout &layout, uint32_t address, const uint8_t *data, uint32_t count)
{
    // Rounds up: 600 bytes in pieces of 256 take three sectors, of 256, 256 and 88 bytes.
    const uint32_t sectors = (count + layout.piece - 1) / layout.piece;
    // The vector starts zeroed, which supplies the padding of a short last piece.
    std::vector<uint8_t> batch(size_t(sectors) * sector_size);
    for (uint32_t k = 0; k < sectors; ++k) {
        uint8_t *sector = batch.data() + size_t(k) * sector_size;
        const uint32_t offset = k * layout.piece;
        const uint32_t n = std::min(layout.piece, count - offset);
        put_command(sector, layout.code);
        put_le(sector + layout.address_at, address + offset, layout.address_width);
        if (layout.length_at)
            put_le(sector + layout.length_at, layout.whole_pieces ? layout.piece : n, 2);
        std::memcpy(sector + layout.data_at, data + offset, n);
    }
    return send_sectors(batch.data(), uint32_t(batch.size()));
}
