/*
 * Checks reads at chosen offsets of the device's files, both for the bytes delivered and for the
 * file accesses they cost. The fixture fills DUMP.ROM on the fake drive D with a known pattern and
 * keeps a pointer to it, so that a test can compare against the file or shorten it. Failure shows
 * in the returned byte count, which is zero or less than asked.
 */
#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"

#include <gtest/gtest.h>

namespace {

struct ReadWindow : ::testing::Test {
    FakeBackend fake;
    std::vector<uint8_t> *file = nullptr;

    void SetUp() override
    {
        fake.found_device_at_d();
        file = fake.lookup("D:\\DUMP.ROM");
        // i * 7 alone repeats every 256 bytes; adding i >> 10 makes bytes 1024 apart differ by
        // one, so a read from the wrong 1 KiB block shows.
        for (size_t i = 0; i < file->size(); ++i)
            (*file)[i] = uint8_t(i * 7 + (i >> 10));
    }
};

} // namespace

// The tightest small case is 0x83FF: it lies 1023 bytes into the read at 0x8000, and 1023 + 1023 =
// 2046 still fits in 2048.
TEST_F(ReadWindow, DeliversTheBytesAskedForWithTheExpectedReads)
{
    const struct {
        uint32_t offset, count;
        uint64_t read_at;
        size_t read_count;
    } cases[] = {
        {0x8000, 16, 0x8000, 2048},     // small: one 2048-byte read of the windows that hold it
        {0x8005, 16, 0x8000, 2048},
        {0x83FF, 1023, 0x8000, 2048},
        {0xE000, 8192, 0xE000, 8192},   // large and aligned: one read straight into dest
        {0x10000, 1536, 0x10000, 1536}, // a multiple of 512
        {0x8123, 4096, 0x8123, 4096},   // large at an unaligned offset: the right bytes all the same
        {0x8000, 1500, 0x8000, 1500},   // large, not a multiple of 512
    };
    for (const auto &c : cases) {
        fake.reads.clear();
        std::vector<uint8_t> dest(c.count + 8, 0xEE);
        EXPECT_EQ(read_window("D:\\DUMP.ROM", dest.data(), c.count, c.offset), c.count) << std::hex << c.offset;
        ASSERT_EQ(fake.reads.size(), 1u);
        EXPECT_EQ(fake.reads[0].offset, c.read_at);
        EXPECT_EQ(fake.reads[0].count, c.read_count);
        EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.count, file->begin() + c.offset)) << std::hex << c.offset;
        EXPECT_EQ(dest[c.count], 0xEE) << "wrote past the count";
    }
}

TEST_F(ReadWindow, FailuresGiveZero)
{
    uint8_t dest[16];
    EXPECT_EQ(read_window("D:\\DUMP.ROM", dest, 0, 0x8000), 0u);
    EXPECT_EQ(read_window("D:\\DUMP.ROM", nullptr, 16, 0x8000), 0u);
    EXPECT_TRUE(fake.reads.empty()) << "a null destination opens nothing";
    EXPECT_EQ(read_window("D:\\NOPE.BIN", dest, 16, 0), 0u);
    EXPECT_EQ(read_window("Q:\\DUMP.ROM", dest, 16, 0), 0u);
}

TEST_F(ReadWindow, ShortFileDeliversOnlyWhatItHolds)
{
    // Leaves 8 bytes from 0x8000 on, so a request for 16 gives 8, and one at 0x8010, past the end,
    // gives 0.
    file->resize(0x8008);
    uint8_t dest[16] = {};
    EXPECT_EQ(read_window("D:\\DUMP.ROM", dest, 16, 0x8000), 8u);
    EXPECT_EQ(read_window("D:\\DUMP.ROM", dest, 16, 0x8010), 0u);
}

TEST_F(ReadWindow, RepliesAndRomWindowUseTheDeviceLetter)
{
    uint8_t dest[4];
    read_reply(0, dest, 4);
    read_rom_window(0x10, dest, 4);
    ASSERT_EQ(fake.reads.size(), 2u);
    EXPECT_EQ(fake.reads[0].path, "D:\\N-DRIVER.DMP");
    EXPECT_EQ(fake.reads[1].path, "D:\\DUMP.ROM");
}
