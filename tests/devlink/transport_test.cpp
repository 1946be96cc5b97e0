#include "common/little_endian.h"
#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Transport : ::testing::Test {
    FakeBackend fake;
    void SetUp() override { fake.found_device_at_d(); }
    std::vector<uint8_t> &reply() { return *fake.lookup("D:\\N-DRIVER.DMP"); }
};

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

    // When the command is not sent, the window would show whichever half was chosen before.
    fake.fail_writes = true;
    EXPECT_EQ(bus_cpu_read(0xC08000, dest.data(), 0x8000), 0);
}

// Reads in the half already shown send no command; a failed send or read,
// a new connection and the claim let go make the half unknown again.
TEST_F(Transport, CpuReadsInTheHalfShownSendNoCommand)
{
    std::vector<uint8_t> dest(0x8000);
    ASSERT_EQ(bus_cpu_read(0x808000, dest.data(), 0x8000), 0x8000);
    ASSERT_EQ(bus_cpu_read(0x818000, dest.data(), 0x8000), 0x8000);
    ASSERT_EQ(bus_cpu_read(0xC00000, dest.data(), 0x8000), 0x8000);
    EXPECT_EQ(fake.mailbox_writes.size(), 1u) << "one command for three reads of the upper half";
    EXPECT_EQ(fake.reads.back().offset, 0x400000u);

    const struct {
        const char *what;
        std::function<void()> forget;
    } cases[] = {
        {"a new connection", [] { ASSERT_TRUE(connect_device()); }},
        {"the claim let go", [] { release_device(); }},
        {"a read that failed", [this, &dest] {
             std::vector<uint8_t> rom = *fake.lookup("D:\\DUMP.ROM");
             fake.drives['D'].files.erase("DUMP.ROM");
             EXPECT_EQ(bus_cpu_read(0x808000, dest.data(), 0x8000), 0);
             fake.drives['D'].files["DUMP.ROM"] = rom;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.forget();
        fake.mailbox_writes.clear();
        ASSERT_EQ(bus_cpu_read(0x808000, dest.data(), 0x8000), 0x8000);
        ASSERT_EQ(fake.mailbox_writes.size(), 1u) << "the half chosen again";
        EXPECT_EQ(fake.mailbox_writes[0][3], 1);
    }

    // A send that failed, or took only part of the sector (which the device
    // drops): nothing is read, and the half is chosen again on the next read.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "failed");
        fake.fail_writes = !cut;
        fake.write_cut = cut ? 100 : 0;
        EXPECT_EQ(bus_cpu_read(0x008000, dest.data(), 16), 0);
        fake.fail_writes = false;
        fake.write_cut = 0;
        fake.mailbox_writes.clear();
        EXPECT_EQ(bus_cpu_read(0x008000, dest.data(), 16), 16);
        ASSERT_EQ(fake.mailbox_writes.size(), 1u);
        EXPECT_EQ(fake.mailbox_writes[0][3], 0);
        ASSERT_EQ(bus_cpu_read(0x808000, dest.data(), 16), 16); // back to the upper half for the next case
    }
}

TEST_F(Transport, CpuWriteSendsOneSectorPerByteInOneBatch)
{
    const uint8_t data[] = {0xAA, 0x55};
    EXPECT_EQ(bus_cpu_write(0x2000, data, 2), 1024);
    ASSERT_EQ(fake.mailbox_writes.size(), 1u);
    const std::vector<uint8_t> &b = fake.mailbox_writes[0];
    ASSERT_EQ(b.size(), 1024u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(get_le(b.data() + i * 512 + 1, 2), 0x030Fu);
        EXPECT_EQ(get_le(b.data() + i * 512 + 3, 3), 0x2000u + i);
        EXPECT_EQ(b[i * 512 + 6], 0);
        EXPECT_EQ(b[i * 512 + 7], data[i]);
    }
    // Addresses wrap at 24 bits.
    bus_cpu_write(0xFFFFFF, data, 2);
    EXPECT_EQ(get_le(fake.mailbox_writes[1].data() + 512 + 3, 3), 0u);

    EXPECT_EQ(bus_cpu_write(0x2000, data, 0), 0);
    EXPECT_TRUE(fake.lookup("D:\\CMD.CMD")->empty()) << "count 0 truncates the mailbox";
    fake.fail_writes = true;
    EXPECT_EQ(bus_cpu_write(0x2000, data, 1), 0);
}

TEST_F(Transport, RamReadGoesInPiecesOf1024AndCountsWhatArrived)
{
    fake.answer_ram_reads = true;
    std::vector<uint8_t> &bus = *fake.lookup("D:\\DUMP.ROM");
    for (size_t i = 0; i < bus.size(); ++i)
        bus[i] = uint8_t(i * 7 + (i >> 10));
    std::vector<uint8_t> dest(2500);
    EXPECT_EQ(bus_ram_read(0, dest.data(), 2500), 2500u);
    EXPECT_TRUE(std::equal(dest.begin(), dest.end(), bus.begin()));

    // The pieces at 0x000, 0x400 and 0x800, after known bytes were put in the
    // reply area, which held nothing known yet.
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    for (const auto &w : fake.mailbox_writes)
        if (get_le(w.data() + 1, 2) == 0x090F) {
            EXPECT_EQ(w[7], 0);
            reads.push_back({get_le(w.data() + 4, 3), get_le(w.data() + 8, 2)});
        }
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_GE(reads[0].first, 0xFFC0u);
    EXPECT_EQ(reads[0].second, 16u);
    reads.erase(reads.begin());
    EXPECT_EQ(reads, (std::vector<std::pair<uint32_t, uint32_t>>{{0x000, 1024}, {0x400, 1024}, {0x800, 452}}));
    for (const auto &r : fake.reads) {
        if (r.path == "D:\\N-DRIVER.DMP") {
            EXPECT_EQ(r.offset, 0u);
        }
    }

    // A device that stops answering is not reported as a full read.
    fake.on_command = [&](FakeBackend &f, const std::vector<uint8_t> &) { f.drives.erase('D'); };
    EXPECT_EQ(bus_ram_read(0, dest.data(), 2048), 0u);
}

// A reply the device did not write leaves the previous one in place. Only a
// reply that differs from what the area is known to hold is taken; otherwise
// known bytes are put there and the piece is asked again.
TEST_F(Transport, RamReadTakesOnlyRepliesItCanTellFromTheOneBefore)
{
    const struct {
        const char *what;
        uint8_t save_fill;     // the save's bytes; 0: every piece differs
        uint8_t header_fill;   // the known bytes at 00:FFC0; 0: a pattern
        unsigned stale;        // replies the device does not write
        bool stale_first;      // ... from the first one on, else from the fourth
        uint32_t delivered;
        size_t exchanges;      // cmd_ram_read sectors sent
    } cases[] = {
        {"pieces that differ", 0, 0, 0, false, 4096, 5},
        {"a blank save: known bytes between the pieces", 0xFF, 0, 0, false, 4096, 9},
        {"a stale first reply is never taken", 0, 0, 1, true, 4096, 6},
        {"one stale reply in the middle: asked again", 0, 0, 1, false, 4096, 7},
        {"a device that stops answering after a while", 0, 0, 99, false, 2048, 6},
        {"no reply ever", 0, 0, 99, true, 0, 2},
        {"nothing known to tell a blank save by (no cartridge)", 0xFF, 0xFF, 0, false, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.add_device('D');
        device_state = {};
        ASSERT_TRUE(connect_device());
        fake.mailbox_writes.clear();
        fake.answer_ram_reads = true;
        std::vector<uint8_t> &bus = *fake.lookup("D:\\DUMP.ROM");
        for (size_t i = 0; i < 0x1000; ++i)
            bus[0x700000 + i] = c.save_fill ? c.save_fill : uint8_t(i * 7 + (i >> 10));
        for (size_t i = 0xE000; i < 0x10000; ++i)
            bus[i] = c.header_fill ? c.header_fill : uint8_t(i * 13);
        unsigned answered = 0;
        fake.stale_replies = c.stale_first ? c.stale : 0;
        fake.on_command = [&](FakeBackend &f, const std::vector<uint8_t> &w) {
            if (!c.stale_first && get_le(w.data() + 1, 2) == 0x090F && ++answered == 3)
                f.stale_replies = c.stale;
        };
        std::vector<uint8_t> dest(0x1000, 0);
        EXPECT_EQ(bus_ram_read(0x700000, dest.data(), 0x1000), c.delivered);
        EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.delivered, bus.begin() + 0x700000));
        EXPECT_EQ(device_state.stale_reply, c.delivered < 0x1000);
        EXPECT_EQ(std::count_if(fake.mailbox_writes.begin(), fake.mailbox_writes.end(),
                                [](const std::vector<uint8_t> &w) { return get_le(w.data() + 1, 2) == 0x090F; }),
                  long(c.exchanges));
        fake.on_command = nullptr;
        fake.stale_replies = 0;
    }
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
        EXPECT_EQ(get_le(b.data() + k * 512 + 1, 2), 0x0A0Fu);
        EXPECT_EQ(get_le(b.data() + k * 512 + 4, 3), 0x100u * k);
        EXPECT_EQ(get_le(b.data() + k * 512 + 8, 2), 256u);
        EXPECT_EQ(get_le(b.data() + k * 512 + 10, 2), 0u);
        EXPECT_TRUE(std::equal(src.begin() + 256 * k, src.begin() + 256 * (k + 1), b.begin() + k * 512 + 12));
    }
    // A short last block carries zeros beyond the data.
    EXPECT_EQ(bus_ram_write(0x6000, src.data(), 300), 1024);
    const std::vector<uint8_t> &c = fake.mailbox_writes[1];
    EXPECT_EQ(get_le(c.data() + 512 + 4, 3), 0x6100u);
    EXPECT_EQ(c[512 + 12 + 43], src[299]);
    EXPECT_EQ(c[512 + 12 + 44], 0);
}
