/*
 * Checks the bytes that the service commands place in the mailbox, and how a flash check reply is
 * decoded. Each test starts with a fake device at D, sends a command and compares the newest
 * mailbox write with the expected sector layout: command bytes first, then zeros, then a CRC in
 * the last two bytes. A failed write or a vanished drive has to come back as 0.
 */
#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"

#include <gtest/gtest.h>

namespace {

struct Service : ::testing::Test {
    FakeBackend fake;
    void SetUp() override { fake.found_device_at_d(); }
    // Needs at least one recorded write, because back() on an empty container is undefined.
    const std::vector<uint8_t> &last() const { return fake.mailbox_writes.back(); }
};

} // namespace

TEST_F(Service, SingleSectorCommands)
{
    const struct {
        const char *what;
        std::function<void()> send;
        std::vector<uint8_t> head; // bytes 0.. of the sector
    } cases[] = {
        {"boot select, bootloader", [] { send_boot_select(true); }, {0x5A, 0xF0, 0x07, 0x00, 0x01, 0x00}},
        {"boot select, application", [] { send_boot_select(false); }, {0x5A, 0xF0, 0x07, 0x00, 0x00, 0x00}},
        {"reset", [] { send_reset(); }, {0x5A, 0xF0, 0xFF, 0x00}},
        {"update init", [] { EXPECT_EQ(send_update_init(), 512u); }, {0x5A, 0xF0, 0x0A, 0x00}},
        {"erase", [] { send_flash_erase(0x08008C00); }, {0x5A, 0xF0, 0xE0, 0x00, 0x8C, 0x00, 0x08, 0x00}},
    };
    for (const auto &c : cases) {
        c.send();
        ASSERT_EQ(last().size(), sector_size) << c.what;
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), last().begin())) << c.what;
        // The longest head, that of erase, fills bytes 0 to 7, so the zero check can start at 8
        // for each case.
        EXPECT_TRUE(std::all_of(last().begin() + 8, last().begin() + 510, [](uint8_t b) { return b == 0; })) << c.what;
        // The CRC is stored high byte first, unlike the little-endian addresses.
        EXPECT_EQ(last()[510] << 8 | last()[511], sector_crc(last().data())) << c.what;
    }
    fake.fail_writes = true;
    EXPECT_EQ(send_update_init(), 0u);
}

TEST_F(Service, FlashCheckReadsTheReplyLittleEndian)
{
    // The reply is planted while the command is being handled, so it is in place before the read
    // that follows.
    fake.on_command = [](FakeBackend &f, const std::vector<uint8_t> &) {
        auto &reply = *f.lookup("D:\\N-DRIVER.DMP");
        reply[0] = 0x34;
        reply[1] = 0x12;
    };
    EXPECT_EQ(read_flash_check(0x08004400), 0x1234);
    EXPECT_EQ(last()[2], 0xE2);
    EXPECT_EQ(last()[3] | last()[4] << 8 | last()[5] << 16 | last()[6] << 24, 0x08004400);

    fake.drives.erase('D');
    EXPECT_EQ(read_flash_check(0x08004400), 0) << "a failed reply read counts as 0";
}

TEST_F(Service, FlashDataGoesIn256BytePiecesInOneBatch)
{
    std::vector<uint8_t> bank(1024);
    for (size_t i = 0; i < bank.size(); ++i)
        bank[i] = uint8_t(i * 13);
    // The result counts sector bytes, not payload: 1024 / 256 = 4 sectors of 512 bytes.
    EXPECT_EQ(send_flash_data(0x08004000, bank.data(), 1024), 2048u);
    ASSERT_EQ(fake.mailbox_writes.size(), 1u);
    for (int k = 0; k < 4; ++k) {
        const uint8_t *s = last().data() + k * 512;
        EXPECT_EQ(s[0], 0x5A);
        EXPECT_EQ(s[1] | s[2] << 8, 0xE4F0);
        EXPECT_EQ(uint32_t(s[3] | s[4] << 8 | s[5] << 16 | s[6] << 24), 0x08004000u + 0x100u * k);
        // Bytes 7 and 8 hold the piece length, low byte first: 00 01 is 256.
        EXPECT_EQ(s[7], 0x00);
        EXPECT_EQ(s[8], 0x01);
        EXPECT_TRUE(std::equal(bank.begin() + 256 * k, bank.begin() + 256 * (k + 1), s + 12));
        EXPECT_EQ(s[510] << 8 | s[511], sector_crc(s));
    }

    // 300 bytes split into 256 + 44, so the second sector holds 44 data bytes at offsets 12 to 55.
    EXPECT_EQ(send_flash_data(0x08004000, bank.data(), 300), 1024u);
    const uint8_t *s = last().data() + 512;
    EXPECT_EQ(uint32_t(s[3] | s[4] << 8 | s[5] << 16 | s[6] << 24), 0x08004100u);
    EXPECT_EQ(s[7], 44);
    EXPECT_EQ(s[8], 0);
    EXPECT_EQ(s[12 + 43], bank[299]);
    EXPECT_TRUE(std::all_of(s + 56, s + 510, [](uint8_t b) { return b == 0; }));
}
