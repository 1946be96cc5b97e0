// The commands that are no cartridge job: devices, info, update.
#include "cli/cli.h"
#include "cli/run_worker.h"
#include "cli/signals.h"

#include "cartridge/info_report.h"
#include "common/boards.h"
#include "devlink/devlink.h"
#include "jobs/job_request.h"
#include "jobs/update_thread.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The letter named, when it is the device; else 0, having said what it is instead.
char device_letter(char letter)
{
    // Asks for the devices afresh, so the answer holds for what is attached now.
    const std::vector<FoundDevice> devices = find_all_devices();
    if (std::any_of(devices.begin(), devices.end(), [letter](const FoundDevice &d) { return d.letter == letter; }))
        return letter;
    platform::Backend &os = platform::backend();
    complain(QStringLiteral("%1: (%2) is %3, not a device: its root holds no N-DRIVER.DMP to read (sfc-cli "
                            "devices lists the devices)")
                 .arg(QChar(letter))
                 .arg(QString::fromStdString(os.volume_root(letter)),
                      os.is_removable(letter) ? QStringLiteral("a removable volume") : QStringLiteral("a volume")));
    return 0;
}

} // namespace

// Takes one letter, with or without a colon, as a drive, and any other text as a path to a mount
// point. Both ways end in a letter that device_letter must still confirm, since a mounted volume
// need not be a device.
bool choose_device(const QString &text)
{
    platform::Backend &os = platform::backend();
    const uint32_t mask = os.drive_mask();
    const QString named = text.endsWith(QLatin1Char(':')) ? text.chopped(1) : text;
    char letter = 0;
    if (named.size() == 1 && named[0].isLetter()) {
        letter = char(named[0].toUpper().toLatin1());
        // Bit 0 of the mask is A, so "e:" becomes E and tests bit 4. The range is tested before
        // the shift: a letter outside D to Z, accented or from another script, is refused before
        // it can give a bad shift count.
        if (letter < 'D' || letter > 'Z' || !(mask >> (letter - 'A') & 1)) {
            complain(QStringLiteral("there is no drive %1: (sfc-cli devices lists them)").arg(QChar(letter)));
            return false;
        }
    } else {
        // The canonical path resolves links and "..", so different spellings of one mount point
        // compare equal. It is empty for a path that does not exist, and the isEmpty test below
        // keeps that from matching a root that cannot be resolved either.
        const QString wanted = QFileInfo(text).canonicalFilePath();
        // A match makes letter non-zero, which ends the loop: the first volume found wins.
        for (char l = 'D'; l <= 'Z' && !letter; ++l)
            if ((mask >> (l - 'A') & 1) && !wanted.isEmpty() &&
                QFileInfo(QString::fromStdString(os.volume_root(l))).canonicalFilePath() == wanted)
                letter = l;
        if (!letter) {
            complain(QStringLiteral("no removable volume is mounted at %1 (sfc-cli devices lists them)").arg(text));
            return false;
        }
    }
    // A refusal stores 0, which also drops an earlier choice; list_devices reads 0 as "no choice
    // made" and falls back to the first device.
    device_state.chosen_letter = device_letter(letter);
    return device_state.chosen_letter != 0;
}

int list_devices(const Arguments &arguments)
{
    // Found by reading alone: another program's job on a device goes on undisturbed.
    const std::vector<FoundDevice> devices = find_all_devices();
    // Gives an iterator into devices, or its end; the caller must compare before it reads the
    // entry.
    const auto is_device = [&](char letter) {
        return std::find_if(devices.begin(), devices.end(), [letter](const FoundDevice &d) { return d.letter == letter; });
    };
    // The one a job would use: the chosen one, else the first.
    const char used = device_state.chosen_letter ? device_state.chosen_letter
                      : devices.empty()          ? 0
                                                 : devices.front().letter;
    platform::Backend &os = platform::backend();
    const uint32_t mask = os.drive_mask();
    QJsonArray volumes;
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        // Fixed volumes and letters with no drive are passed over, so the list holds removable
        // volumes whether or not they are devices.
        if (!(mask >> (letter - 'A') & 1) || !os.is_removable(letter))
            continue;
        const auto device = is_device(letter);
        const bool is = device != devices.end();
        const QString label = QString::fromStdString(os.volume_label(letter)),
                      root = QString::fromStdString(os.volume_root(letter)),
                      firmware = is ? QString::fromStdString(device->firmware) : QString();
        // The label and the root go in by one arg() call: a label holding "%2" is then plain text,
        // not a place to be filled.
        QString line = QStringLiteral("%1: %2 (%3)").arg(QChar(letter)).arg(label, root);
        if (is)
            line += (letter == used ? QStringLiteral(" - the device, firmware ")
                                    : QStringLiteral(" - another device, firmware ")) +
                    firmware;
        print_line(line);
        volumes.append(QJsonObject{{QStringLiteral("letter"), QString(QChar(letter))},
                                   {QStringLiteral("label"), label},
                                   {QStringLiteral("mount_point"), root},
                                   {QStringLiteral("device"), is},
                                   {QStringLiteral("used"), is && letter == used},
                                   {QStringLiteral("firmware"), is ? QJsonValue(firmware) : QJsonValue()}});
    }
    if (volumes.isEmpty())
        print_line(QStringLiteral("No removable volumes."));
    // A letter chosen earlier must still be among the devices found now, else the command ends
    // with exit_no_device even if other devices are listed.
    const bool found = used && is_device(used) != devices.end();
    if (!found)
        print_line(QStringLiteral("No device found."));
    return finish(arguments, found ? exit_ok : exit_no_device, {{QStringLiteral("volumes"), volumes}});
}

namespace {

QJsonValue crc_or_null(uint32_t crc)
{
    // A CRC of 0 stands for "not known" and becomes null. Others are padded to eight digits:
    // 0xABCD gives "0x0000abcd".
    return crc ? QJsonValue(QStringLiteral("0x%1").arg(crc, 8, 16, QLatin1Char('0'))) : QJsonValue();
}

// A field of the cartridge's record as data: what the record cannot know (the
// console's "unknow", an empty name) is null.
QJsonValue known_or_null(const QString &value)
{
    return value.isEmpty() || value == QLatin1String(unknown_field) ? QJsonValue() : QJsonValue(value);
}

// The shape depends on the outcome. With no device, both "device" and "cartridge" are null; with a
// cartridge that was not identified, "cartridge" holds only "identified": false; once identified,
// it holds all its fields and "profile" is added beside it.
QJsonObject to_json(const InfoOutcome &outcome, const Profile &profile)
{
    QJsonObject json;
    if (outcome.result == InfoOutcome::no_device) {
        json[QStringLiteral("device")] = QJsonValue();
        json[QStringLiteral("cartridge")] = QJsonValue();
        return json;
    }
    json[QStringLiteral("device")] = QJsonObject{
        {QStringLiteral("label"), QString::fromUtf8(device_state.volume_label)},
        {QStringLiteral("firmware"), QString::fromStdString(identity_label())},
    };
    QJsonObject cartridge{{QStringLiteral("identified"), outcome.result == InfoOutcome::identified}};
    if (outcome.result == InfoOutcome::identified) {
        const CartInfo &c = outcome.cartridge;
        const BoardInfo *board = find_board(c.mmcType);
        QString title = c.title;
        // Removes the padding after the title only. A title of nothing but spaces becomes empty,
        // and the loop ends there, as an empty string ends with no space.
        while (title.endsWith(QLatin1Char(' ')))
            title.chop(1);
        // A header CRC other than 0 is what marks the record as coming from the table.
        cartridge[QStringLiteral("source")] = c.headerCrc ? QStringLiteral("table") : QStringLiteral("header");
        cartridge[QStringLiteral("title")] = title;
        cartridge[QStringLiteral("year")] = known_or_null(c.year);
        cartridge[QStringLiteral("publisher")] = known_or_null(c.publisher);
        cartridge[QStringLiteral("name")] = known_or_null(c.name);
        cartridge[QStringLiteral("board")] = board ? QString::fromLatin1(board->profile_name) : QString();
        // The name is tested first, as info is read only for a chip that has one; without a name
        // the field is null.
        cartridge[QStringLiteral("chip")] =
            c.chip.name().empty()
                ? QJsonValue()
                : QJsonObject{{QStringLiteral("name"), QString::fromStdString(c.chip.name())},
                              {QStringLiteral("battery"), c.chip.info->battery},
                              {QStringLiteral("supported"), !c.chip.unsupported()}};
        cartridge[QStringLiteral("rom_size")] = qint64(c.romSize);
        cartridge[QStringLiteral("sram_size")] = qint64(c.ramSize);
        cartridge[QStringLiteral("header_crc")] = crc_or_null(c.headerCrc);
        cartridge[QStringLiteral("rom_crc")] = crc_or_null(c.romCrc);
        json[QStringLiteral("profile")] = QJsonObject{
            {QStringLiteral("board"), QString::fromLatin1(find_board(profile.board)->profile_name)},
            {QStringLiteral("rom_size"), profile.rom_size},
            {QStringLiteral("sram_size"), profile.ram_size},
        };
    }
    json[QStringLiteral("cartridge")] = cartridge;
    return json;
}

} // namespace

int show_info(const Arguments &arguments)
{
    Profile profile;
    const InfoOutcome outcome = report_cartridge_info(profile, print_line);
    // Stands for the three results below that only break: a device was there, but gave no
    // identified cartridge.
    int status = exit_failed;
    switch (outcome.result) {
    case InfoOutcome::no_device:
        status = exit_no_device;
        break;
    case InfoOutcome::busy:
    case InfoOutcome::unreadable:
    case InfoOutcome::unidentified:
        break;
    case InfoOutcome::identified:
        status = exit_ok;
        break;
    }
    return finish(arguments, status, to_json(outcome, profile));
}

int run_update(const Arguments &arguments)
{
    // Cut off half way the device would stay in its bootloader: it is let finish.
    refuse_signals("sfc-cli: the firmware update cannot be stopped; it ends on its own.\n");
    UpdateThread update;
    const int result = run_to_end(update, [&] { return start_update(update, print_line); });
    // A result of 1 is success. For any other, no_device tells an absent device (exit status 3)
    // from an update that failed (1).
    return finish(arguments, result == 1 ? exit_ok : update.no_device ? exit_no_device : exit_failed,
                  {{QStringLiteral("device_found"), !update.no_device}});
}
