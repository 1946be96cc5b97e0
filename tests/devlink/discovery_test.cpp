/*
 * Finds the device among fake drives and decodes its identity label. The connection tests give a
 * FakeBackend some drives, call connect_device, then check what it left in the globals
 * device_state and bus_transport, and which reads, label probes and mailbox writes the fake
 * recorded. The last test skips the scan and writes identity bytes straight into device_state.
 * Both globals outlive a test, so the fixture clears them first.
 */
#include "devlink/devlink.h"
#include "tests/support/fake_backend.h"

#include <gtest/gtest.h>

namespace {

struct Discovery : ::testing::Test {
    FakeBackend fake;
    void SetUp() override
    {
        device_state = {};
        bus_transport = {};
    }
    std::string identity() const
    {
        return identity_label();
    }
};

} // namespace

// The scan goes up the letters and stops at the first match: E is probed and rejected, G answers,
// and H is left alone although it carries the device too.
TEST_F(Discovery, ScanTakesTheFirstRemovableDriveCarryingTheDevice)
{
    fake.add_device('C');                  // C is never probed
    fake.add_device('D').removable = false; // fixed: skipped without file access
    fake.drives['E'].label = "USB STICK";   // removable, no device files
    fake.add_device('G', "SFC_PCB02_FW303").label = "N-DRIVER";
    fake.add_device('H', "SFC_PCB02_FW304");

    ASSERT_TRUE(connect_device());
    EXPECT_EQ(device_state.drive_letter, 'G');
    EXPECT_EQ(identity(), "SFC_PCB02_FW303");
    EXPECT_STREQ(device_state.volume_label, "N-DRIVER");
    for (const auto &r : fake.reads)
        EXPECT_TRUE(r.path[0] == 'E' || r.path[0] == 'G') << r.path;
    EXPECT_EQ(fake.probed_labels, (std::vector<std::string>{"E", "G"}));
    ASSERT_EQ(fake.mailbox_writes.size(), 1u) << "one cmd_init";
    EXPECT_EQ(fake.mailbox_writes[0][1], 0x0F);
    EXPECT_EQ(fake.mailbox_writes[0][2], 0x01);
    EXPECT_TRUE(fake.lookup("G:\\CMD.CMD"));
}

TEST_F(Discovery, RememberedLetterFirstThenFallbackScan)
{
    fake.add_device('E', "SFC_PCB02_FW303");
    ASSERT_TRUE(connect_device());
    // Cleared so that the reads checked below belong to the second connect alone, which starts
    // from the letter E kept in device_state.
    fake.reads.clear();
    ASSERT_TRUE(connect_device());
    ASSERT_FALSE(fake.reads.empty());
    EXPECT_EQ(fake.reads.front().path, "E:\\N-DRIVER.DMP");
    EXPECT_EQ(fake.reads.size(), 1u) << "the remembered letter alone";

    // The device moves to another letter: the remembered one fails, the scan finds it.
    fake.drives.erase('E');
    fake.add_device('F', "BOOT_SFC301");
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(device_state.drive_letter, 'F');
    EXPECT_EQ(identity(), "BOOT_SFC301");
    EXPECT_TRUE(fake.lookup("F:\\CMD.CMD")) << "cmd_init goes to the new letter";
}

TEST_F(Discovery, FailedScanLeavesTheLastPresentLetterAndSendsNothing)
{
    fake.drives['D'].removable = false;
    fake.drives['F'].removable = false;
    fake.drives['E'];
    EXPECT_FALSE(connect_device());
    // F is a fixed drive, yet its letter stays: a letter in device_state does not prove that a
    // device was found, only connect_device's result does.
    EXPECT_EQ(device_state.drive_letter, 'F');
    EXPECT_TRUE(fake.mailbox_writes.empty());
    EXPECT_EQ(bus_transport.cpu_read, &bus_cpu_read) << "slots are set even when nothing is found";
    EXPECT_EQ(bus_transport.ram_write, &bus_ram_write);
}

// The number starts after 12 characters and reads as atoi would: a leading space or sign is
// accepted, a non-digit ends it, and no digits give 0.
TEST_F(Discovery, IdentityLabelsAndFirmwareNumbers)
{
    const struct {
        const char *label;
        size_t bytes;
        int number;
    } cases[] = {
        {"SFC_PCB02_FW303", 15, 303},
        {"SFC_PCB02_FW3x", 14, 3},
        {"SFC_PCB02_FW3", 13, 3},
        {"SFC_PCB02_FW", 12, 0},
        {"SFC_PCB02_FW 42", 15, 42},
        {"SFC_PCB02_FW-12", 15, -12},
        {"SFC_PCB02_FW3045", 16, 3045}, // no terminating zero: four digits only
        {"BOOT_SFC_V2_400", 15, 400},
    };
    for (const auto &c : cases) {
        // Without this, the 14 bytes of "SFC_PCB02_FW3x" would keep the previous label's final 3
        // and come out 15 long.
        std::memset(device_state.identity, 0, 16);
        std::memcpy(device_state.identity, c.label, c.bytes);
        EXPECT_EQ(firmware_number(), c.number) << c.label;
        EXPECT_EQ(identity_label().size(), std::min<size_t>(c.bytes, 16)) << c.label;
    }
    std::memcpy(device_state.identity, "BOOT_SFC_V2_401", 16);
    EXPECT_TRUE(identity_starts_with("BOOT_SFC_V2"));
    EXPECT_FALSE(identity_starts_with("BOOT_SFC_V2_400"));
    EXPECT_FALSE(identity_starts_with("BOOT_SFC301"));
}
