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

#include <QJsonDocument>
#include <QJsonObject>

int list_devices()
{
    // Found by reading alone: another program's job on the device goes on undisturbed.
    const bool found = find_device(0);
    platform::Backend &os = platform::backend();
    const uint32_t mask = os.drive_mask();
    bool any = false;
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        if (!(mask >> (letter - 'A') & 1) || !os.is_removable(letter))
            continue;
        any = true;
        QString line = QStringLiteral("%1: %2 (%3)")
                           .arg(QChar(letter))
                           .arg(QString::fromStdString(os.volume_label(letter)))
                           .arg(QString::fromStdString(os.volume_root(letter)));
        if (found && letter == device_state.drive_letter)
            line += QStringLiteral(" - the device, firmware ") + QString::fromStdString(identity_label());
        print_line(line);
    }
    if (!any)
        print_line(QStringLiteral("No removable volumes."));
    if (!found) {
        print_line(QStringLiteral("No device found."));
        return exit_no_device;
    }
    return exit_ok;
}

namespace {

QJsonValue crc_or_null(uint32_t crc)
{
    return crc ? QJsonValue(QStringLiteral("0x%1").arg(crc, 8, 16, QLatin1Char('0'))) : QJsonValue();
}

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
        while (title.endsWith(QLatin1Char(' ')))
            title.chop(1);
        cartridge[QStringLiteral("source")] = c.headerCrc ? QStringLiteral("table") : QStringLiteral("header");
        cartridge[QStringLiteral("title")] = title;
        cartridge[QStringLiteral("year")] = c.year;
        cartridge[QStringLiteral("publisher")] = c.publisher;
        cartridge[QStringLiteral("name")] = c.name;
        cartridge[QStringLiteral("board")] = board ? QString::fromLatin1(board->profile_name) : QString();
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

int show_info(bool json)
{
    Profile profile;
    const InfoOutcome outcome = report_cartridge_info(profile, [json](const QString &line) {
        if (!json)
            print_line(line);
    });
    if (json)
        print_line(QString::fromUtf8(QJsonDocument(to_json(outcome, profile)).toJson(QJsonDocument::Indented)).trimmed());
    switch (outcome.result) {
    case InfoOutcome::no_device:
        return exit_no_device;
    case InfoOutcome::busy:
    case InfoOutcome::unreadable:
    case InfoOutcome::unidentified:
        return exit_failed;
    case InfoOutcome::identified:
        return exit_ok;
    }
    return exit_failed;
}

int run_update()
{
    // Cut off half way the device would stay in its bootloader: it is let finish.
    refuse_signals("sfc-cli: the firmware update cannot be stopped; it ends on its own.\n");
    UpdateThread update;
    const int result = run_to_end(update, [&] { return start_update(update, print_line); });
    return result == 1 ? exit_ok : update.no_device ? exit_no_device : exit_failed;
}
