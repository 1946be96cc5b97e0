#include "jobs/update_thread.h"

#include "vocabulary/vocabulary.h"
#include "data/firmware.h"
#include "devlink/devlink.h"
#include "platform/platform.h"

#include <algorithm>
#include <vector>

void UpdateThread::run()
{
    // The update holds the device from its start to its end.
    int code = 0;
    no_device = false;
    if (try_claim_device()) {
        code = decide_and_update();
        // The device is free again before the tab hears how the update ended.
        release_device();
    } else {
        emit log(busy_line());
    }
    emit set_progress(1, 1);
    emit error(code);
}

int UpdateThread::decide_and_update()
{
    if (!connect_device()) {
        no_device = !device_state.held_elsewhere;
        emit log(no_device ? tr("Can not found device Driver.") : busy_line());
        return 0;
    }
    emit log(tr("Current version is: ") +
             QString::fromStdString(identity_label()));
    const int n = firmware_number();

    if (identity_starts_with("BOOT_SFC301"))
        return update();
    if (identity_starts_with("SFC_PCB02_FW3")) {
        if (n >= 305 && n <= 399) {
            emit log(tr("Firmware not need update."));
            return 1;
        }
        return restart_into_bootloader();
    }
    // Any second-generation bootloader, as after a restart: a device that a
    // failed update left in one can always be finished.
    if (identity_starts_with("BOOT_SFC_V2"))
        return update();
    // A device the update cannot serve has not been updated.
    emit log(tr("Firmware not need update or not support."));
    return 0;
}

int UpdateThread::restart_into_bootloader()
{
    emit log(tr("Try reboot to bootloader please wait...."));
    send_boot_select(true);
    send_reset(); // whether it was taken shows at the reconnection
    // The volume goes away now; nothing of it is kept open while it does.
    platform::backend().release_files();
    emit log(tr("System reboot, please wait 5 s...."));
    for (int s = 4; s >= 0; --s) {
        platform::backend().sleep_ms(1000);
        emit log(tr("System reboot....") + QString::number(s) + tr("s"));
    }
    if (!connect_device()) {
        emit log(tr("Reboot error."));
        return 0;
    }
    // Only the generation tag is compared here: any second-generation bootloader will do.
    if (identity_starts_with("BOOT_SFC301") || identity_starts_with("BOOT_SFC_V2"))
        return update();
    emit log(tr("Not in bootloader,try once again."));
    return 0;
}

int UpdateThread::update()
{
    emit log(tr("Start update firmware."));
    if (send_update_init() == 0) {
        emit log(tr("Update init error."));
        return 0;
    }
    emit log(tr("Updating..."));
    platform::Backend &os = platform::backend();
    // Bank 0 holds the application's entry: erased first, so that a device cut
    // off half way stays in its bootloader, and written last.
    send_flash_erase(flash_base);
    os.sleep_ms(100);

    const std::vector<uint8_t> image = deciphered_firmware();
    int k = 1;
    for (int j = int(flash_bank_count) - 1; j >= 0; --j, ++k) {
        const uint32_t address = flash_base + flash_bank_size * uint32_t(j);
        if (read_flash_check(address) != bank_check_values[j]) {
            send_flash_erase(address);
            os.sleep_ms(100);
            const bool sent = send_flash_data(address, image.data() + flash_bank_size * size_t(j), flash_bank_size) != 0;
            if (!sent || read_flash_check(address) != bank_check_values[j]) {
                if (stopped_answering(j))
                    return 0;
                emit log(tr("Error Write Firmware: ") + QString::number(j));
                emit log(tr("Upgrade firmware failed!"));
                return 0;
            }
            emit log(tr("Update success for bank: ") + QString::number(j));
        }
        emit set_progress(k, int(flash_bank_count));
    }
    if (!verify_banks())
        return 0;
    // Behind a FAT driver the write of the restart can fail though the device
    // took it: the device goes away before the driver is done with the file.
    // A volume away is a restart under way; one still there has not restarted.
    if (send_boot_select(false) == 0 || (send_reset() == 0 && device_answers())) {
        emit log(tr("The new firmware is written, but the device could not be told to start it: run Update "
                    "Firmware again."));
        return 0;
    }
    emit log(tr("Update firmware successful."));
    return 1;
}

bool UpdateThread::verify_banks()
{
    // A check the device did not answer repeats the previous reply. So every
    // bank is checked once more in an order where each check expects another
    // value than the one before it, and a reply equal to the one before is
    // not taken. A bank whose value all the rest share (padding, say) is
    // checked right after an already verified bank that differs.
    std::vector<int> left;
    for (int j = int(flash_bank_count) - 1; j >= 0; --j)
        left.push_back(j);
    std::vector<int> verified;
    uint16_t previous = read_flash_check(flash_base); // bank 0, verified last in the loop
    while (!left.empty()) {
        const auto next = std::find_if(left.begin(), left.end(), [&](int j) { return bank_check_values[j] != previous; });
        const bool separator = next == left.end();
        int bank;
        if (!separator) {
            bank = *next;
            left.erase(next);
        } else {
            const auto apart = std::find_if(verified.begin(), verified.end(),
                                            [&](int j) { return bank_check_values[j] != previous; });
            if (apart == verified.end()) {
                emit log(tr("The banks' check values cannot be told apart, so the device's answers cannot be "
                            "verified."));
                emit log(tr("Upgrade firmware failed!"));
                return false;
            }
            bank = *apart;
        }
        const uint16_t value = read_flash_check(flash_base + flash_bank_size * uint32_t(bank));
        if ((value == previous || value != bank_check_values[bank]) && stopped_answering(bank))
            return false;
        if (value == previous) {
            emit log(tr("Bank %1's check value repeats the reply before it: the device may not have answered.")
                         .arg(bank));
            emit log(tr("Upgrade firmware failed!"));
            return false;
        }
        if (value != bank_check_values[bank]) {
            emit log(tr("Error Write Firmware: ") + QString::number(bank));
            emit log(tr("Upgrade firmware failed!"));
            return false;
        }
        previous = value;
        if (!separator)
            verified.push_back(bank);
    }
    return true;
}

bool UpdateThread::device_answers()
{
    uint8_t identity[sizeof device_state.identity];
    return read_reply(identity_offset, identity, sizeof identity) != 0;
}

bool UpdateThread::stopped_answering(int bank)
{
    if (device_answers())
        return false;
    emit log(tr("The device stopped answering at bank %1: the update did not finish. Plug it in again and run "
                "Update Firmware once more; the device waits in its bootloader until an update ends.")
                 .arg(bank));
    emit log(tr("Upgrade firmware failed!"));
    return true;
}
