/*
 * Pins down the layout of a command sector: marker in byte 0, command after it, CRC in bytes 510
 * and 511, high byte first. framed builds a reference sector by hand, which is compared with fixed
 * CRC bytes and with what send_sectors makes of a caller's batch. The send tests have no fixture,
 * so they reset the global device_state and set the drive letter themselves.
 */
#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"

#include <gtest/gtest.h>

namespace {

// A param_at of 0 means no parameter, which is free to use because byte 0 belongs to the marker.
// The CRC is taken last, once marker and parameter are in place.
std::vector<uint8_t> framed(CommandCode code, int param_at = 0, uint8_t param = 0)
{
    std::vector<uint8_t> s(sector_size, 0);
    put_command(s.data(), code);
    if (param_at)
        s[param_at] = param;
    s[0] = sector_marker;
    const uint16_t crc = sector_crc(s.data());
    s[510] = uint8_t(crc >> 8);
    s[511] = uint8_t(crc);
    return s;
}

} // namespace

TEST(Sector, GoldenCrcBytes)
{
    const struct {
        const char *what;
        CommandCode code;
        int param_at;
        uint8_t param;
        uint8_t hi, lo;
    } cases[] = {
        {"rom window, upper half", cmd_rom_window, 3, 1, 0xD5, 0xBA},
        {"rom window, lower half", cmd_rom_window, 0, 0, 0xB0, 0x2B},
        {"init", cmd_init, 0, 0, 0x89, 0x66},
        {"update init", cmd_update_init, 0, 0, 0xB2, 0xE2},
        {"reset", cmd_reset, 0, 0, 0x76, 0x5B},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> s = framed(c.code, c.param_at, c.param);
        EXPECT_EQ(s[510], c.hi) << c.what;
        EXPECT_EQ(s[511], c.lo) << c.what;
    }
}

TEST(Sector, SendFramesEverySectorOnItsOwnInPlace)
{
    FakeBackend fake;
    fake.add_device('E');
    device_state = {};
    device_state.drive_letter = 'E';

    std::vector<uint8_t> batch(3 * sector_size, 0);
    for (int k = 0; k < 3; ++k) {
        batch[k * sector_size] = 0x77; // whatever the builder left is replaced
        put_command(&batch[k * sector_size], cmd_init);
    }
    // Sector 1 now needs a CRC of its own, while 0 and 2 must still equal the plain init sector; a
    // CRC carried across the batch would break that.
    batch[sector_size + 100] = 0x42; // sector 1 differs
    ASSERT_EQ(send_sectors(batch.data(), uint32_t(batch.size())), 3 * sector_size);

    const std::vector<uint8_t> init = framed(cmd_init);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(batch[k * sector_size], sector_marker);
        if (k != 1) {
            EXPECT_TRUE(std::equal(init.begin(), init.end(), batch.begin() + k * sector_size)) << k;
        }
    }
    EXPECT_NE(batch[sector_size + 510] << 8 | batch[sector_size + 511], init[510] << 8 | init[511]);
    // Recomputed with the CRC already stored, so this holds only if sector_crc does not depend on
    // bytes 510 and 511. Sending the batch again relies on the same.
    EXPECT_EQ(batch[sector_size + 510] << 8 | batch[sector_size + 511], sector_crc(&batch[sector_size]));
    EXPECT_EQ(*fake.lookup("E:\\CMD.CMD"), batch);

    // Sending it again leaves the same mailbox content: the file is rewritten.
    ASSERT_EQ(send_sectors(batch.data(), uint32_t(batch.size())), 3 * sector_size);
    EXPECT_EQ(*fake.lookup("E:\\CMD.CMD"), batch);
}

TEST(Sector, SendFailsWithoutDevice)
{
    FakeBackend fake;
    device_state = {};
    std::vector<uint8_t> s(sector_size, 0);
    // No drive letter is set yet; further down the letter is there and the write itself fails.
    // Both give 0.
    EXPECT_EQ(send_sectors(s.data(), sector_size), 0u);

    fake.add_device('D');
    device_state.drive_letter = 'D';
    fake.fail_writes = true;
    EXPECT_EQ(send_sectors(s.data(), sector_size), 0u);
}
