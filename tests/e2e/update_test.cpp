// Update Firmware against sfc-devsim: the restart into the bootloader with its
// five-second countdown in real time, the banks rewritten, the new firmware
// running afterwards; and an update cut off half way, completed by the next run.
#include "tests/e2e/end_to_end.h"

#include "data/firmware.h"

namespace {

QStringList countdown()
{
    return {"Try reboot to bootloader please wait....", "System reboot, please wait 5 s....", "System reboot....4s",
            "System reboot....3s",   "System reboot....2s", "System reboot....1s", "System reboot....0s"};
}

// The bank lines of a run over this flash image: every bank whose check value
// is not the firmware's, from 19 down, and bank 0 always (it is erased first).
QStringList bank_lines(const QByteArray &flash, int from_bank)
{
    QStringList lines;
    for (int j = from_bank; j >= 0; --j) {
        const auto *bank = reinterpret_cast<const uint8_t *>(flash.constData()) + flash_bank_size * uint32_t(j);
        if (j == 0 || devsim::bank_check_value(bank) != bank_check_values[j])
            lines << "Update success for bank: " + QString::number(j);
    }
    return lines;
}

struct Update : EndToEnd {
    QString flash = file("flash.bin");
    const QByteArray old = old_firmware();

    void SetUp() override
    {
        EndToEnd::SetUp();
        ASSERT_TRUE(write_file(flash, old));
    }

    // A device that restarts quickly; its flash kept in flash.bin across mounts.
    std::vector<std::string> device(std::vector<std::string> faults = {})
    {
        faults.insert(faults.end(), {"--reset-ms=300", "--flash=" + flash.toStdString()});
        return faults;
    }

    // The user waits for the device to come back from its restart.
    bool device_back() const
    {
        return wait_for([this] { return QFile::exists(QString::fromStdString(volume.mount_point()) + "/DUMP.ROM"); },
                        10000);
    }
};

} // namespace

TEST_F(Update, From303ThroughTheBootloaderToTheNewFirmware)
{
    MOUNT_OR_SKIP(volume, device());

    EXPECT_EQ(press_update(), QStringList({"Starting update firmware , pelase wait...",
                                           "Current version is: SFC_PCB02_FW303"}) +
                                  countdown() + QStringList({"Start update firmware.", "Updating..."}) +
                                  bank_lines(old, 19) + QStringList({"Update firmware successful.", ">Success!"}));
    expect_idle();

    ASSERT_TRUE(device_back());
    EXPECT_EQ(press_info().mid(0, 3), QStringList({"--Device information--", "Driver label: SFC-DEVSIM",
                                                   "Device firmware: SFC_PCB02_FW305"}));
    EXPECT_EQ(press_update(), QStringList({"Starting update firmware , pelase wait...",
                                           "Current version is: SFC_PCB02_FW305", "Firmware not need update.",
                                           ">Success!"}));
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(flash) == bytes(deciphered_firmware())) << "the flash holds the built-in firmware";
}

TEST_F(Update, CutOffHalfWayThenCompletedByTheNextRun)
{
    // The 24th command is the second sector of bank 17's data: 3 before the
    // restart, then init, update start, bank 0's erase and 7 per bank.
    MOUNT_OR_SKIP(volume, device({"--vanish-after=24"}));

    EXPECT_EQ(press_update(), QStringList({"Starting update firmware , pelase wait...",
                                           "Current version is: SFC_PCB02_FW303"}) +
                                  countdown() +
                                  QStringList({"Start update firmware.", "Updating...", "Update success for bank: 19",
                                               "Update success for bank: 18",
                                               "The device stopped answering at bank 17: the update did not "
                                               "finish. Plug it in again and run Update Firmware once more; the "
                                               "device waits in its bootloader until an update ends.",
                                               "Upgrade firmware failed!", ">Operation failure."}));
    expect_idle();

    // Plugged back as it was left: bank 0 erased, so it starts its bootloader.
    ASSERT_TRUE(volume.unmount());
    const QByteArray half = contents(flash);
    ASSERT_EQ(volume.mount(device()), "");
    const QStringList rest = bank_lines(half, 19);
    EXPECT_FALSE(rest.contains("Update success for bank: 19")) << "the banks written before the cut are kept";
    EXPECT_FALSE(rest.contains("Update success for bank: 18"));
    EXPECT_EQ(press_update(), QStringList({"Starting update firmware , pelase wait...",
                                           "Current version is: BOOT_SFC301", "Start update firmware.",
                                           "Updating..."}) +
                                  rest + QStringList({"Update firmware successful.", ">Success!"}));
    expect_idle();

    ASSERT_TRUE(device_back());
    EXPECT_EQ(press_info().mid(2, 1), QStringList{"Device firmware: SFC_PCB02_FW305"});
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(flash) == bytes(deciphered_firmware()));
}
