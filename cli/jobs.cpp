// Dump, read-save and write-save: the window's job requests on the command line.
#include "cli/cli.h"
#include "cli/run_worker.h"
#include "cli/signals.h"

#include "cartridge/info_report.h"
#include "cartridge/profile.h"
#include "common/boards.h"
#include "common/size_text.h"
#include "devlink/devlink.h"
#include "jobs/famicom_thread.h"
#include "jobs/mapper_scripts.h"
#include "jobs/user_files.h"

#include <QFileInfo>

namespace {

// Bytes from "12M", "1536K" or a plain count; 0 when it is none of these.
int size_option(const QString &text)
{
    const std::optional<uint32_t> n = parse_size(text.trimmed().toStdString());
    return n && *n <= uint32_t(INT32_MAX) ? int(*n) : 0;
}

QString board_names()
{
    QStringList names;
    for (const BoardInfo &board : board_table)
        names << QString::fromLatin1(board.profile_name);
    return names.join(QStringLiteral(", "));
}

template <size_t N>
QString size_names(const ComboItem (&items)[N])
{
    QStringList names;
    for (const ComboItem &item : items)
        if (item.value != 0) // no size: "None", never asked for on the command line
            names << (item.value % (1024 * 1024) ? QString::number(item.value / 1024) + 'K'
                                                 : QString::number(item.value / (1024 * 1024)) + 'M');
    return names.join(QStringLiteral(", "));
}

// The options over what Info found; false, having said why, when one names
// something the profile cannot hold.
bool apply_options(const JobRequest &request, Profile &profile)
{
    if (!request.board.isEmpty()) {
        const BoardInfo *board = find_board_named(request.board.toLatin1().constData());
        if (!board) {
            complain(QStringLiteral("no board is called %1 (boards: %2)").arg(request.board, board_names()));
            return false;
        }
        set_board(profile, board->code);
    }
    if (!request.size.isEmpty()) {
        const bool rom = request.kind == FamicomThread::RomDump;
        const int size = size_option(request.size);
        if (!(rom ? set_rom_size(profile, size) : set_ram_size(profile, size))) {
            complain(QStringLiteral("%1 is no %2 size of the profile (sizes: %3)")
                         .arg(request.size, rom ? QStringLiteral("ROM") : QStringLiteral("RAM"),
                              rom ? size_names(romSizeItems) : size_names(ramSizeItems)));
            return false;
        }
    }
    return true;
}

const char *started(int kind)
{
    switch (kind) {
    case FamicomThread::RomDump:
        return "Reading data from ROM to file:";
    case FamicomThread::SaveRead:
        return "Reading data from save to file:";
    default:
        return "Writing save to cartridge from file:";
    }
}

} // namespace

int run_cartridge_job(const JobRequest &request)
{
    Profile profile;
    if (!apply_options(request, profile))
        return exit_usage;
    // What the options leave open, Info works out, as the Info button would.
    if (request.board.isEmpty() || request.size.isEmpty()) {
        const InfoOutcome outcome = report_cartridge_info(profile, [](const QString &) {});
        switch (outcome.result) {
        case InfoOutcome::no_device:
            print_line(QStringLiteral("Initialize device error."));
            print_line(QStringLiteral(">Operation failure."));
            return exit_no_device;
        case InfoOutcome::busy:
            print_line(QStringLiteral("The device is busy with another operation."));
            print_line(QStringLiteral(">Operation failure."));
            return exit_failed;
        case InfoOutcome::unreadable:
        case InfoOutcome::unidentified:
            // No board or size helps a device that does not drive the cartridge bus.
            if (identity_starts_with("BOOT")) {
                print_line(QStringLiteral("Device in bootloader mode.\nPlease reinsert usb cable."));
                print_line(QStringLiteral(">Operation failure."));
            } else {
                complain(QStringLiteral("the cartridge could not be identified: give --board and the size"));
            }
            return exit_failed;
        case InfoOutcome::identified:
            break;
        }
        apply_options(request, profile);
    }

    const BoardInfo &board = *find_board(profile.board);
    const QString script = mapper_script(board.script);
    if (script.isEmpty()) {
        print_line(QStringLiteral("Not exists script file :"));
        print_line(mapper_script_places(board.script).join(QLatin1Char('\n')));
        return exit_failed;
    }

    FamicomThread job;
    job.kind = request.kind;
    job.file_name = is_standard_output(request.file) ? request.file : QFileInfo(request.file).absoluteFilePath();
    job.script_path = script;
    job.mmc_type = board.code;
    job.rom_size = profile.rom_size;
    job.ram_size = profile.ram_size;
    job.verify = request.verify;
    job.extra_dat_folders = request.dat_folders;
    job.cancel_requested = false;
    print_line(QString::fromLatin1(started(request.kind)) + QLatin1Char('\n') + job.file_name);

    cancel_on_signals(&job.cancel_requested);
    const int result = run_to_end(job);
    cancel_on_signals(nullptr);

    // A job that ended well despite a late signal has its file: the status says so.
    if (result != 1 && caught_signal())
        return exit_signalled + caught_signal();
    if (job.no_device)
        return exit_no_device;
    if (result != 1)
        return exit_failed;
    const bool disputed = request.kind == FamicomThread::RomDump
                              ? !job.findings.checksum_ok || job.findings.known_dump_differs
                              : job.findings.blank_save;
    return disputed ? exit_disputed : exit_ok;
}
