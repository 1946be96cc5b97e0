// Faults injected on demand, each seen through the device link and counted.
#include "tests/support/sim.h"

namespace {

struct Faults : Sim {
    devsim::Device &plug_with(devsim::Faults faults)
    {
        devsim::DeviceConfig config = cartridge(devsim::Board::lorom, 0x80000, 0x2000);
        config.faults = faults;
        return plug(std::move(config));
    }
};

} // namespace

TEST_F(Faults, VanishAfterCommandsIsAPulledCable)
{
    devsim::Faults f;
    f.vanish_after_commands = 2;
    devsim::Device &device = plug_with(f);
    ASSERT_TRUE(connect_device()); // cmd_init: the first command
    uint8_t b[16];
    EXPECT_EQ(bus_cpu_read(0x008000, b, 16), 0) << "the window command went through, the read finds no volume";
    EXPECT_FALSE(connect_device());
    backend.sleep_ms(60000);
    EXPECT_FALSE(connect_device()) << "gone for good";
    EXPECT_EQ(device.counters().unplugs, 1u);
    EXPECT_EQ(device.counters().executed, 2u);
}

TEST_F(Faults, FailingWritesStaleRepliesAndTheReadCap)
{
    devsim::Faults f;
    f.failing_writes = 1;
    devsim::Device &device = plug_with(f);
    ASSERT_TRUE(connect_device()); // its cmd_init write fails, unnoticed
    EXPECT_EQ(device.counters().failed_writes, 1u);
    EXPECT_EQ(device.counters().executed, 0u);
    const std::vector<uint8_t> data(256, 0x77);
    EXPECT_EQ(bus_ram_write(0x700000, data.data(), 256), 512) << "only the next write failed";

    f = {};
    f.stale_replies = 1;
    device.set_faults(f);
    uint8_t reply[4] = {};
    EXPECT_EQ(bus_ram_read(0x700000, reply, 4), 4u);
    EXPECT_EQ(reply[0], 0x77) << "the stale reply is not taken: the read is asked again";
    EXPECT_EQ(device.counters().stale_replies, 1u);

    f = {};
    f.read_bytes_per_second = 0x100000;
    device.set_faults(f);
    std::vector<uint8_t> rom(0x10000);
    const uint64_t start = backend.now_ms();
    ASSERT_EQ(bus_cpu_read(0x008000, rom.data(), 0x8000), 0x8000);
    ASSERT_EQ(bus_cpu_read(0x018000, rom.data() + 0x8000, 0x8000), 0x8000);
    // 32 KiB at 1 MiB/s take 31.25 ms: whole milliseconds are slept, the
    // rest carried over, so the cap holds on average.
    EXPECT_EQ(backend.now_ms() - start, 62u);
    EXPECT_EQ(device.counters().throttle_ms, 62u);
}

// Another volume put at the device's letter is never used in its place: the
// device link fails until it connects again, and binds the new one then.
TEST_F(Faults, AnotherVolumeAtTheBoundLetterIsNeverUsed)
{
    plug_with({});
    ASSERT_TRUE(connect_device());
    devsim::Device &other = plug_with({});
    uint8_t b[16];
    EXPECT_EQ(bus_cpu_read(0x008000, b, 16), 0);
    EXPECT_EQ(write_raw(std::vector<uint8_t>(512)), -1);
    EXPECT_EQ(other.counters().executed, 0u);
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(bus_cpu_read(0x008000, b, 16), 16);
    EXPECT_EQ(other.counters().executed, 2u) << "cmd_init and the window command";
}
