#include "devlink/devlink.h"
#include "fake_backend.h"

#include <gtest/gtest.h>

namespace {

struct Transport : ::testing::Test {
    FakeBackend fake;
    void SetUp() override
    {
        fake.add_device('D');
        device_state = {};
        device_state.drive_letter = 'D';
    }
    std::vector<uint8_t> &reply() { return *fake.lookup("D:\\N-DRIVER.DMP"); }
};

uint32_t le(const std::vector<uint8_t> &s, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | s[at + i];
    return v;
}

} // namespace

TEST_F(Transport, CpuReadSelectsTheHalfAndReadsItsWindow)
{
    std::vector<uint8_t> dest(0x8000);
    EXPECT_EQ(bus_cpu_read(0xC08000, dest.data(), 0x8000), 0x8000);
    ASSERT_EQ(fake.mailbox_writes.size(), 1u);
    EXPECT_EQ(fake.mailbox_writes[0].size(), sector_size);
    EXPECT_EQ(fake.mailbox_writes[0][3], 1);
    EXPECT_EQ(fake.reads.back().path, "D:\\DUMP.ROM");
    EXPECT_EQ(fake.reads.back().offset, 0x408000u);

    EXPECT_EQ(bus_cpu_read(0x008000, dest.data(), 16), 16);
    EXPECT_EQ(fake.mailbox_writes[1][3], 0);
    EXPECT_EQ(fake.reads.back().offset, 0x8000u);

    // Unsent, the window would show whichever half was chosen before.
    fake.fail_writes = true;
    EXPECT_EQ(bus_cpu_read(0xC08000, dest.data(), 0x8000), 0);
}

TEST_F(Transport, CpuWriteSendsOneSectorPerByteInOneBatch)
{
    const uint8_t data[] = {0xAA, 0x55};
    EXPECT_EQ(bus_cpu_write(0x2000, data, 2), 1024);
    ASSERT_EQ(fake.mailbox_writes.size(), 1u);
    const std::vector<uint8_t> &b = fake.mailbox_writes[0];
    ASSERT_EQ(b.size(), 1024u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(le(b, i * 512 + 1, 2), 0x030Fu);
        EXPECT_EQ(le(b, i * 512 + 3, 3), 0x2000u + i);
        EXPECT_EQ(b[i * 512 + 6], 0);
        EXPECT_EQ(b[i * 512 + 7], data[i]);
    }
    // Addresses wrap at 24 bits.
    bus_cpu_write(0xFFFFFF, data, 2);
    EXPECT_EQ(le(fake.mailbox_writes[1], 512 + 3, 3), 0u);

    EXPECT_EQ(bus_cpu_write(0x2000, data, 0), 0);
    EXPECT_TRUE(fake.lookup("D:\\CMD.CMD")->empty()) << "count 0 truncates the mailbox";
    fake.fail_writes = true;
    EXPECT_EQ(bus_cpu_write(0x2000, data, 1), 0);
}

TEST_F(Transport, RamReadGoesInPiecesOf1024AndCountsWhatArrived)
{
    int piece = 0;
    fake.on_command = [&](FakeBackend &, const std::vector<uint8_t> &) {
        std::fill(reply().begin(), reply().begin() + 1024, uint8_t(0x10 + piece++));
    };
    std::vector<uint8_t> dest(2500);
    EXPECT_EQ(bus_ram_read(0, dest.data(), 2500), 2500u);
    ASSERT_EQ(fake.mailbox_writes.size(), 3u);
    const uint32_t at[] = {0x000, 0x400, 0x800}, n[] = {1024, 1024, 452};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(le(fake.mailbox_writes[i], 1, 2), 0x090Fu);
        EXPECT_EQ(le(fake.mailbox_writes[i], 4, 3), at[i]);
        EXPECT_EQ(fake.mailbox_writes[i][7], 0);
        EXPECT_EQ(le(fake.mailbox_writes[i], 8, 2), n[i]);
        EXPECT_EQ(dest[at[i]], 0x10 + i);
    }
    EXPECT_EQ(fake.reads.size(), 3u);
    for (const auto &r : fake.reads)
        EXPECT_EQ(r.offset, 0u);

    // A device that stops answering is not reported as a full read.
    fake.on_command = [&](FakeBackend &f, const std::vector<uint8_t> &) { f.drives.erase('D'); };
    EXPECT_EQ(bus_ram_read(0, dest.data(), 2048), 0u);
}

TEST_F(Transport, RamReadPiecesWhoseCommandIsNotWrittenDeliverNothing)
{
    std::fill(reply().begin(), reply().begin() + 1024, uint8_t(0x77)); // an earlier reply
    std::vector<uint8_t> dest(2048, 0);
    fake.fail_writes = true;
    EXPECT_EQ(bus_ram_read(0, dest.data(), 2048), 0u);
    EXPECT_EQ(dest[0], 0) << "the earlier reply is not taken for this one";
}

TEST_F(Transport, RamWriteSendsOneSectorPer256ByteBlock)
{
    std::vector<uint8_t> src(0x800);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i / 3);
    EXPECT_EQ(bus_ram_write(0, src.data(), 0x800), 4096);
    ASSERT_EQ(fake.mailbox_writes.size(), 1u);
    const std::vector<uint8_t> &b = fake.mailbox_writes[0];
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(le(b, k * 512 + 1, 2), 0x0A0Fu);
        EXPECT_EQ(le(b, k * 512 + 4, 3), 0x100u * k);
        EXPECT_EQ(le(b, k * 512 + 8, 2), 256u);
        EXPECT_EQ(le(b, k * 512 + 10, 2), 0u);
        EXPECT_TRUE(std::equal(src.begin() + 256 * k, src.begin() + 256 * (k + 1), b.begin() + k * 512 + 12));
    }
    // A short last block carries zeros beyond the data.
    EXPECT_EQ(bus_ram_write(0x6000, src.data(), 300), 1024);
    const std::vector<uint8_t> &c = fake.mailbox_writes[1];
    EXPECT_EQ(le(c, 512 + 4, 3), 0x6100u);
    EXPECT_EQ(c[512 + 12 + 43], src[299]);
    EXPECT_EQ(c[512 + 12 + 44], 0);
}
