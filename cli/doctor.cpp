// sfc-cli doctor: what the program assumes of the device, checked on the one
// at hand, each as ok, differs or unknown with what was measured. Meant to be
// attached to a bug report from a device no one here has. It sends only
// commands that read (cmd_init, the ROM window, save-RAM reads of the
// cartridge's header): no save and no firmware is written.
#include "cli/cli.h"

#include "vocabulary/vocabulary.h"
#include "common/snes_header.h"
#include "devlink/devlink.h"
#include "platform/platform.h"
#ifdef __linux__
#include "platform/linux_backend.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStorageInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Unknown means the value could not be measured; it does not fail the command, only differs does.
enum class Verdict { ok, differs, unknown };

// One row of the report. An empty measured or expected means there is none: the console shows a
// dash for measured, the JSON shows null for either.
struct Check {
    QString name;
    Verdict verdict;
    QString measured;
    QString expected;
};

QString verdict_name(Verdict v)
{
    switch (v) {
    case Verdict::ok:
        return QStringLiteral("ok");
    case Verdict::differs:
        return QStringLiteral("differs");
    case Verdict::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

// For yes-or-no checks. It cannot give unknown, so callers that may lack a measurement build the
// Check themselves.
Check check(const QString &name, bool holds, const QString &measured, const QString &expected)
{
    return {name, holds ? Verdict::ok : Verdict::differs, measured, expected};
}

// Returns the options of the first mount whose path equals root exactly. An unreadable table, no
// match or a platform other than Linux all give an empty string, which volume_checks turns into
// unknown.
QString mount_options(const QString &root)
{
#ifdef __linux__
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (table.open(QIODevice::ReadOnly))
        for (const platform::Volume &v : platform::parse_mountinfo(table.readAll().toStdString()))
            if (QString::fromStdString(v.mount_point) == root)
                return QString::fromStdString(v.options);
#endif
    (void)root;
    return {};
}

// Bytes as a person reads them: MB or GB (10^6, 10^9), one decimal.
QString megabytes(qint64 bytes)
{
    // The unit is chosen before rounding: 12582912 bytes give 12.6 MB, and 999999999 give 1000.0
    // MB rather than 1.0 GB.
    return bytes >= 1000000000 ? QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 1)
                               : QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
}

// The simulated device's own file system, which stands in for the real one's FAT.
const QLatin1String simulated_type("fuse.sfc-devsim");

void volume_checks(const QString &root, std::vector<Check> &checks)
{
    const QStorageInfo volume(root);
    const QString type = QString::fromLatin1(volume.fileSystemType());
    // A type name containing fat passes in either case, such as vfat or FAT32; msdos needs its own
    // test because it does not contain those letters.
    const bool fat = type.contains(QLatin1String("fat"), Qt::CaseInsensitive) || type.contains(QLatin1String("msdos"));
    checks.push_back(check(QStringLiteral("file system"), fat || type == simulated_type,
                           type == simulated_type ? type + QStringLiteral(" (the simulated device; a real device's "
                                                                          "volume is FAT: vfat or msdos)")
                                                  : type,
                           QStringLiteral("a FAT volume (vfat or msdos)")));
    const QString options = mount_options(root);
    // Only the start of the list is tested: rw,relatime passes and ro,relatime differs.
    checks.push_back(options.isEmpty()
                         ? Check{QStringLiteral("mount options"), Verdict::unknown, QString(), QStringLiteral("rw")}
                         : check(QStringLiteral("mount options"), !options.startsWith(QLatin1String("ro")), options,
                                 QStringLiteral("rw")));
    checks.push_back(volume.blockSize() > 0
                         ? Check{QStringLiteral("block size"), Verdict::ok, QString::number(volume.blockSize()), {}}
                         : Check{QStringLiteral("block size"), Verdict::unknown, QString(), {}});
    // Sizes are exact byte counts: N-DRIVER.DMP must be 65536 and DUMP.ROM 8388608, and one byte
    // more or less is reported as differs. CMD.CMD only has to exist as a file.
    const struct {
        const char *name;
        qint64 size; // -1: any
    } files[] = {{"CMD.CMD", -1}, {"N-DRIVER.DMP", 0x10000}, {"DUMP.ROM", 0x800000}};
    for (const auto &f : files) {
        const QFileInfo file(root + QLatin1Char('/') + QLatin1String(f.name));
        checks.push_back(check(QString::fromLatin1(f.name), file.isFile() && (f.size < 0 || file.size() == f.size),
                               file.isFile() ? QString::number(file.size()) : QStringLiteral("missing"),
                               f.size < 0 ? QStringLiteral("a file") : QString::number(f.size)));
    }
    const QStorageInfo here(QDir::currentPath());
    const qint64 largest_dump = 0xC00000;
    // QStorageInfo gives a negative count when it cannot tell, which must not be compared as if
    // the disk were full.
    checks.push_back(here.bytesAvailable() < 0
                         ? Check{QStringLiteral("free space here"), Verdict::unknown, QString(), QString()}
                         : check(QStringLiteral("free space here"), here.bytesAvailable() >= largest_dump,
                                 megabytes(here.bytesAvailable()),
                                 QStringLiteral("at least %1, for the largest dump").arg(megabytes(largest_dump))));
}

void identity_checks(std::vector<Check> &checks)
{
    const std::string label = identity_label();
    // all_of is true for an empty range, so emptiness is tested apart. Space (0x20) to tilde
    // (0x7E) pass; a byte of 0x80 or more fails both where char is signed, being negative, and
    // where it is unsigned, being too large.
    const bool printable =
        !label.empty() && std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    const bool known = identity_starts_with("SFC_PCB02_FW3") || identity_starts_with("BOOT");
    // arg applies to the firmware text alone, before the join, so a percent sign in the label
    // stays as it is. Latin-1 has a character for each byte value, so an unprintable label can
    // still be reported.
    checks.push_back(check(QStringLiteral("identity"), printable && known,
                           QString::fromLatin1(label.c_str()) + QStringLiteral(" (firmware %1)").arg(firmware_number()),
                           QStringLiteral("SFC_PCB02_FW3xx or BOOT...")));
}

// Passes when the whole sector was taken. That says nothing of whether the device acted on it;
// reply_checks is where answers are compared.
void mailbox_check(std::vector<Check> &checks)
{
    uint8_t sector[sector_size] = {};
    put_command(sector, cmd_init);
    const uint32_t sent = send_sectors(sector, sizeof sector);
    checks.push_back(check(QStringLiteral("mailbox write"), sent == sector_size, QString::number(sent),
                           QString::number(sector_size)));
}

// Two save-RAM reads of the cartridge's header, which the ROM window has shown
// already: each reply must be the device's fresh answer, never the one before
// or a cache's copy.
void reply_checks(std::vector<Check> &checks)
{
    // No reads are tried in the bootloader; both rows are still listed, as unknown, so they do not
    // fail the report.
    if (identity_starts_with("BOOT")) {
        checks.push_back({QStringLiteral("fresh replies"), Verdict::unknown, QStringLiteral("bootloader"), {}});
        checks.push_back({QStringLiteral("command round trip"), Verdict::unknown, QStringLiteral("bootloader"), {}});
        return;
    }
    uint8_t header[32] = {};
    const uint32_t at = header_area_address + header_in_area;
    if (bus_transport.cpu_read(at, header, sizeof header) != int32_t(sizeof header)) {
        checks.push_back({QStringLiteral("fresh replies"), Verdict::unknown, QStringLiteral("ROM unreadable"), {}});
        return;
    }
    QElapsedTimer clock;
    qint64 slowest = 0;
    bool fresh = true;
    // The rounds read offsets 0, 16, 0, 16. Since neighbouring rounds ask for different halves, a
    // reply left over from the round before does not match the half asked for and shows up.
    for (int round = 0; round < 4; ++round) {
        const uint32_t half = uint32_t(round % 2) * 16;
        uint8_t reply[16] = {};
        // Only the bus read is timed, and the slowest of the four rounds is kept, so one slow
        // round is not averaged away.
        clock.start();
        const uint32_t got = bus_ram_read(at + half, reply, sizeof reply);
        slowest = std::max(slowest, clock.nsecsElapsed());
        fresh = fresh && got == sizeof reply && std::memcmp(reply, header + half, sizeof reply) == 0;
    }
    // If both 16-byte halves are equal, a leftover reply would match too, so the result is unknown
    // whatever fresh says.
    const bool told_apart = std::memcmp(header, header + 16, 16) != 0;
    checks.push_back(told_apart ? check(QStringLiteral("fresh replies"), fresh,
                                        fresh ? QStringLiteral("each reply the device's")
                                              : QStringLiteral("a reply that was not the device's answer"),
                                        QStringLiteral("each reply the device's"))
                                : Check{QStringLiteral("fresh replies"), Verdict::unknown,
                                        QStringLiteral("the header's halves are alike"), {}});
    // A measurement without a limit: it is ok however long it took, with 2500000 ns shown as 2.5
    // ms.
    checks.push_back({QStringLiteral("command round trip"), Verdict::ok,
                      QStringLiteral("%1 ms").arg(double(slowest) / 1e6, 0, 'f', 1), {}});
}

// Times one 4 MiB read from the start of the ROM window. No minimum pace is set: a read that comes
// back short is what differs.
void pace_check(std::vector<Check> &checks)
{
    constexpr uint32_t span = 4 * 1024 * 1024;
    const platform::DirectBuffer buffer(span);
    QElapsedTimer clock;
    clock.start();
    const uint32_t got = buffer.data() ? read_rom_window(0, buffer.data(), span) : 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The test on seconds guards the division. The pace is in decimal megabytes: 4194304 bytes in
    // 2 s give 2.1 MB/s.
    checks.push_back(got == span && seconds > 0
                         ? Check{QStringLiteral("DUMP.ROM read pace"), Verdict::ok,
                                 QStringLiteral("%1 MB/s").arg(span / seconds / 1e6, 0, 'f', 1), {}}
                         : Check{QStringLiteral("DUMP.ROM read pace"), Verdict::differs, QString::number(got),
                                 QString::number(span)});
}

} // namespace

// Claims the device, runs the checks, releases it and only then prints them, so the device is not
// held while the report is written. The status is 0 when no row differs, 1 when one does or the
// device is busy, and 3 when none is found.
int run_doctor(const Arguments &arguments)
{
    if (!try_claim_device()) {
        print_line(busy_line());
        return finish(arguments, exit_failed);
    }
    const bool found = connect_device();
    std::vector<Check> checks;
    QString root;
    if (found) {
        root = QString::fromStdString(platform::backend().volume_root(device_state.drive_letter));
        volume_checks(root, checks);
        identity_checks(checks);
        mailbox_check(checks);
        keep_rom_window_open();
        reply_checks(checks);
        pace_check(checks);
    }
    release_device();
    const bool busy = !found && device_state.held_elsewhere;

    if (!found) {
        print_line(busy ? busy_line() : QStringLiteral("No device found."));
    } else {
        print_line(QStringLiteral("Device volume: %1 (%2)").arg(root, QString::fromUtf8(device_state.volume_label)));
        // The verdict is padded on the right to 8 characters, so the names line up: ok gets six
        // spaces, differs one.
        for (const Check &c : checks)
            print_line(QStringLiteral("%1 %2: %3%4")
                           .arg(verdict_name(c.verdict), -8)
                           .arg(c.name, c.measured.isEmpty() ? QStringLiteral("-") : c.measured,
                                c.verdict == Verdict::differs ? QStringLiteral(" (expected %1)").arg(c.expected)
                                                              : QString()));
    }
    const bool differs = std::any_of(checks.begin(), checks.end(), [](const Check &c) { return c.verdict == Verdict::differs; });
    const int status = !found ? (busy ? exit_failed : exit_no_device) : differs ? exit_failed : exit_ok;
    QJsonArray list;
    for (const Check &c : checks)
        list.append(QJsonObject{{QStringLiteral("name"), c.name},
                                {QStringLiteral("result"), verdict_name(c.verdict)},
                                {QStringLiteral("measured"), c.measured.isEmpty() ? QJsonValue() : QJsonValue(c.measured)},
                                {QStringLiteral("expected"), c.expected.isEmpty() ? QJsonValue() : QJsonValue(c.expected)}});
    // After a failed connect the same keys are present: device is null, checks is an empty list,
    // and busy tells a device in use from none at all.
    return finish(arguments, status,
                  {
                      {QStringLiteral("device"), found ? QJsonValue(QJsonObject{{QStringLiteral("volume"), root},
                                                                                {QStringLiteral("label"),
                                                                                 QString::fromUtf8(device_state.volume_label)}})
                                                       : QJsonValue()},
                      {QStringLiteral("busy"), busy},
                      {QStringLiteral("checks"), list},
                  });
}
