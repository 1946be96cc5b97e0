/*
 * Runs the firmware update worker against a simulated device and checks what it reports and what
 * it leaves in the device's flash. Each row of one table sets up a device, its firmware label,
 * mode and faults, and gives the exact lines, the closing code and, where useful, a check of the
 * device afterwards. The loop at the end builds a new backend and worker for each row and resets
 * the global device_state, which the connection code shares. Several faults strike after a counted
 * number of commands or replies, so a change to the update's command sequence moves those counts.
 */
#include "jobs/update_thread.h"
#include "tests/jobs/worker_log.h"

#include "data/firmware.h"
#include "devlink/devlink.h"
#include "devsim/devsim.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Said by the cases that start in the application and need a restart into the bootloader; a device
// already in its bootloader goes straight to the update lines.
const QStringList countdown = {"Try reboot to bootloader please wait....", "System reboot, please wait 5 s....",
                               "System reboot....4s", "System reboot....3s", "System reboot....2s",
                               "System reboot....1s", "System reboot....0s"};

// An older firmware: the current image with a few banks changed.
std::vector<uint8_t> older_firmware(const char *label, std::initializer_list<int> changed_banks)
{
    std::vector<uint8_t> image = devsim::default_flash_image(label);
    // XOR with a nonzero value is sure to change the byte, but naming a bank twice would change it
    // back. The byte is in the middle of a 1024-byte bank: for bank 17 it is 17 * 1024 + 512 =
    // 17920.
    for (int bank : changed_banks)
        image[size_t(bank) * 1024 + 512] ^= 0x5A;
    return image;
}

// One row of the table. `code` is 1 when the update succeeded or was not needed, and 0 for a
// failure or an unsupported device. `check` may be nullptr, and must be where `arrange` is, since
// there is then no device to hand it.
struct Case {
    const char *what;
    std::function<void(devsim::DeviceConfig &)> arrange; // nullptr: no device at all
    QStringList lines;
    int code;
    std::function<void(devsim::Device &, const WorkerLog &)> check;
};

// Lets a single line be added to a list: a char pointer would need two conversions to become a
// QStringList, which the language does not do by itself. The list made inside picks Qt's own
// operator, so this does not call itself.
QStringList operator+(const QStringList &a, const char *b)
{
    return a + QStringList{b};
}

// Returned as a std::string so that EXPECT_EQ compares text with a literal, not pointers.
std::string label_now()
{
    return identity_label();
}

} // namespace

TEST(UpdateThread, DecisionsAndOutcomes)
{
    // What an update says when no bank but 0 needs writing. Bank 0 is erased at the start and
    // rewritten last, so it is reported even where the device's other banks already match.
    const QStringList updated_0 = {"Start update firmware.", "Updating...", "Update success for bank: 0",
                                   "Update firmware successful."};
    // For the cases decided by the label alone, be it current or unsupported.
    const auto nothing_after_init = [](devsim::Device &d, const WorkerLog &) {
        EXPECT_EQ(d.counters().executed, 1u) << "only cmd_init";
    };
    const auto now_current = [](devsim::Device &d, const WorkerLog &out) {
        EXPECT_EQ(d.flash_image(), deciphered_firmware());
        EXPECT_EQ(d.mode(), devsim::Mode::application);
        // One step for each of the 20 banks, from 1/20 for bank 19 to 20/20 for bank 0, then the
        // closing 1/1 that every run ends with.
        std::vector<std::pair<int, int>> expected;
        for (int k = 1; k <= 20; ++k)
            expected.push_back({k, 20});
        expected.push_back({1, 1});
        EXPECT_EQ(out.progress, expected);
        // Connects anew, as the label must come from the firmware now running. This works only
        // once the simulated clock has passed the restart, which the loop sees to before it calls
        // the check.
        ASSERT_TRUE(connect_device());
        EXPECT_EQ(label_now(), "SFC_PCB02_FW305") << "the image's label after the restart";
    };

    // A config left as it comes is a device in its application with firmware 303, and its
    // bootloader is BOOT_SFC301; each row changes only what it needs.
    const Case cases[] = {
        {"firmware 303: restart, then the banks that differ", [](devsim::DeviceConfig &c) {
             // Banks are worked through from 19 down, so 17 is reported before 5 whatever order
             // they are listed in here.
             c.flash = older_firmware("SFC_PCB02_FW303", {17, 5});
         },
         QStringList{"Current version is: SFC_PCB02_FW303"} + countdown +
             QStringList{"Start update firmware.", "Updating...", "Update success for bank: 17",
                         "Update success for bank: 5", "Update success for bank: 0", "Update firmware successful."},
         1, now_current},
        {"firmware 304 is taken through the update too",
         [](devsim::DeviceConfig &c) { c.flash = devsim::default_flash_image("SFC_PCB02_FW304"); },
         QStringList{"Current version is: SFC_PCB02_FW304"} + countdown + updated_0, 1, now_current},
        {"firmware 305 is current", [](devsim::DeviceConfig &c) { c.flash = devsim::default_flash_image("SFC_PCB02_FW305"); },
         {"Current version is: SFC_PCB02_FW305", "Firmware not need update."}, 1, nothing_after_init},
        {"firmware 399 is current", [](devsim::DeviceConfig &c) { c.flash = devsim::default_flash_image("SFC_PCB02_FW399"); },
         {"Current version is: SFC_PCB02_FW399", "Firmware not need update."}, 1, nothing_after_init},
        {"bootloader at the start", [](devsim::DeviceConfig &c) { c.mode = devsim::Mode::bootloader; },
         QStringList{"Current version is: BOOT_SFC301"} + updated_0, 1, now_current},
        {"second-generation bootloader at the start",
         [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             c.boot_label = "BOOT_SFC_V2_400";
         },
         QStringList{"Current version is: BOOT_SFC_V2_400"} + updated_0, 1, now_current},
        {"another second-generation bootloader at the start",
         [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             c.boot_label = "BOOT_SFC_V2_401";
         },
         QStringList{"Current version is: BOOT_SFC_V2_401"} + updated_0, 1, now_current},
        {"the bare second-generation bootloader tag at the start",
         [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             c.boot_label = "BOOT_SFC_V2";
         },
         QStringList{"Current version is: BOOT_SFC_V2"} + updated_0, 1, now_current},
        {"...which is accepted after a restart", [](devsim::DeviceConfig &c) { c.boot_label = "BOOT_SFC_V2_401"; },
         QStringList{"Current version is: SFC_PCB02_FW303"} + countdown + updated_0, 1, now_current},
        {"another board: not updated, a failure", [](devsim::DeviceConfig &c) {
             // Refused like a current firmware, without a further command, but with code 0 where a
             // current one gives 1.
             c.flash = devsim::default_flash_image("ABC_PCB07_FW301");
         },
         {"Current version is: ABC_PCB07_FW301", "Firmware not need update or not support."}, 0, nothing_after_init},
        {"a bootloader of another generation", [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             c.boot_label = "BOOT_ABC301";
         },
         {"Current version is: BOOT_ABC301", "Firmware not need update or not support."}, 0, nothing_after_init},
        {"every reply stale: the first bank cannot be verified",
         [](devsim::DeviceConfig &c) {
             // Bank 19 already holds the right bytes, but a stale reply cannot show it, so the run
             // fails at the first bank it checks.
             c.mode = devsim::Mode::bootloader;
             c.faults.stale_replies = devsim::Faults::every;
         },
         {"Current version is: BOOT_SFC301", "Start update firmware.", "Updating...", "Error Write Firmware: 19",
          "Upgrade firmware failed!"},
         0, nullptr},
        {"replies stale from the verification on",
         [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             // Banks 19 to 1 once and bank 0 twice in the loop, then bank 0 again: 22.
             c.faults.fresh_replies_first = 22;
             // 19 + 2 + 1 = 22 fresh replies, so the 23rd is the first stale one: the
             // verification's check of bank 19, which follows its check of bank 0.
             c.faults.stale_replies = devsim::Faults::every;
         },
         {"Current version is: BOOT_SFC301", "Start update firmware.", "Updating...", "Update success for bank: 0",
          "Bank 19's check value repeats the reply before it: the device may not have answered.",
          "Upgrade firmware failed!"},
         0,
         [](devsim::Device &d, const WorkerLog &) { EXPECT_EQ(d.mode(), devsim::Mode::bootloader) << "no restart sent"; }},
        {"gone at the last check, its reply unread",
         [](devsim::DeviceConfig &c) {
             // The count is 3 + 19 + 7 + 21 = 50. The verification's 21 are bank 0 first, then
             // banks 19 to 0, so the device is lost on the second look at bank 0.
             c.mode = devsim::Mode::bootloader;
             // cmd_init, update init, erase 0, checks 19 to 1, bank 0 rewritten
             // (check, erase, four data sectors, check), the verification
             // (21): gone after its last command.
             c.faults.vanish_after_commands = 50;
         },
         {"Current version is: BOOT_SFC301", "Start update firmware.", "Updating...", "Update success for bank: 0",
          "The device stopped answering at bank 0: the update did not finish. Plug it in again and run Update "
          "Firmware once more; the device waits in its bootloader until an update ends.",
          "Upgrade firmware failed!"},
         0, nullptr},
        {"gone once the boot selection is taken: as a restart goes, and the next start is the new firmware's",
         [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             // One command more than in the case above: the 51st is the boot selection. A device
             // that goes silent after it looks like one restarting, so the run counts as a
             // success.
             c.faults.vanish_after_commands = 51;
         },
         {"Current version is: BOOT_SFC301", "Start update firmware.", "Updating...", "Update success for bank: 0",
          "Update firmware successful."},
         1, nullptr},
        {"no device", nullptr, {"Can not found device Driver."}, 0, nullptr},
        {"no reconnect after the restart", [](devsim::DeviceConfig &c) { c.faults.stay_away_after_reset = true; },
         QStringList{"Current version is: SFC_PCB02_FW303"} + countdown + "Reboot error.", 0, nullptr},
        {"not in the bootloader after the restart",
         [](devsim::DeviceConfig &c) { c.faults.reset_into = devsim::Mode::application; },
         QStringList{"Current version is: SFC_PCB02_FW303"} + countdown + "Not in bootloader,try once again.", 0,
         [](devsim::Device &d, const WorkerLog &) { EXPECT_EQ(d.flash_image(), devsim::default_flash_image()); }},
        {"update init fails",
         [](devsim::DeviceConfig &c) {
             // The failure comes before bank 0 is erased, so the whole flash must still be as it
             // was.
             c.mode = devsim::Mode::bootloader;
             c.faults.failing_writes = 2; // cmd_init, then cmd_update_init
         },
         {"Current version is: BOOT_SFC301", "Start update firmware.", "Update init error."}, 0,
         [](devsim::Device &d, const WorkerLog &) { EXPECT_EQ(d.flash_image(), devsim::default_flash_image()); }},
        {"the device stops answering at a bank: the lower banks are left alone",
         [](devsim::DeviceConfig &c) {
             c.mode = devsim::Mode::bootloader;
             // Bank 12 is where the device goes, and bank 3 is a lower one that would have been
             // rewritten had the run gone on. The count is 3 + 8 checks + 1 erase = 12.
             c.flash = older_firmware("SFC_PCB02_FW303", {12, 3});
             // init, update init, erase 0, checks of banks 19 to 12, erase 12: then the cable comes out.
             c.faults.vanish_after_commands = 12;
         },
         {"Current version is: BOOT_SFC301", "Start update firmware.", "Updating...",
          "The device stopped answering at bank 12: the update did not finish. Plug it in again and run Update "
          "Firmware once more; the device waits in its bootloader until an update ends.",
          "Upgrade firmware failed!"},
         0,
         [](devsim::Device &d, const WorkerLog &out) {
             EXPECT_EQ(out.progress.size(), 8u) << "banks 19 to 13, then 1/1";
             const std::vector<uint8_t> before = older_firmware("SFC_PCB02_FW303", {12, 3}), now = d.flash_image();
             // Banks 1 to 11 only: bank 0 was erased at the start and bank 12 just before the
             // device went.
             EXPECT_TRUE(std::equal(before.begin() + 1024, before.begin() + 12 * 1024, now.begin() + 1024));
         }},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        devsim::InProcessBackend backend;
        // Global, so what the case before left there, such as the connection now_current makes,
        // must not reach this one.
        device_state = {};
        devsim::Device *device = nullptr;
        if (c.arrange) {
            devsim::DeviceConfig config;
            c.arrange(config);
            // The backend owns the device, so the pointer holds for the rest of this case; it
            // stays null in the row without a device.
            device = &backend.add_device('D', config);
        }
        UpdateThread worker;
        WorkerLog out;
        // Attached before the start, so that the worker's first lines are not missed.
        out.attach(worker);
        worker.start();
        ASSERT_TRUE(out.wait_for(worker));
        EXPECT_EQ(out.lines, c.lines);
        // Checked for every outcome, even with no device: progress is closed with 1/1 first, and
        // the code comes last.
        EXPECT_EQ(out.last_two(), (QStringList{"progress 1/1", QString("error %1").arg(c.code)}));
        backend.advance_ms(10000); // past any restart the run ended with
        if (c.check)
            c.check(*device, out);
    }
}
