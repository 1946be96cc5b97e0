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
#include "jobs/job_request.h"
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
bool apply_options(int kind, const Arguments &request, Profile &profile)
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
        const bool rom = kind == FamicomThread::RomDump;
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

// A job that cannot run, said: the failure line ends it, as the worker's would.
int refused(const QString &line, int status)
{
    if (!line.isEmpty())
        print_line(line);
    print_line(result_line(0));
    return status;
}

} // namespace

int run_cartridge_job(int kind, const Arguments &request)
{
    for (const QString &folder : request.dat_folders) {
        if (!QFileInfo::exists(folder)) {
            complain(QStringLiteral("no DAT folder %1").arg(folder));
            return exit_usage;
        }
    }
    // The file goes to standard output: the console lines go to standard error.
    if (is_standard_output(request.file)) {
        if (kind == FamicomThread::SaveWrite) {
            complain(QStringLiteral("write-save takes a save file, not standard input"));
            return exit_usage;
        }
        print_lines_to_stderr();
    }
    Profile profile;
    if (!apply_options(kind, request, profile))
        return exit_usage;
    // What the options leave open, Info works out, as the Info button would.
    if (request.board.isEmpty() || request.size.isEmpty()) {
        const InfoOutcome outcome = report_cartridge_info(profile, [](const QString &) {});
        switch (outcome.result) {
        case InfoOutcome::no_device:
            return refused(no_device_line(), exit_no_device);
        case InfoOutcome::busy:
            return refused(busy_line(), exit_failed);
        case InfoOutcome::unreadable:
        case InfoOutcome::unidentified:
            // No board or size helps a device that does not drive the cartridge bus.
            if (identity_starts_with("BOOT"))
                return refused(bootloader_line(), exit_failed);
            complain(QStringLiteral("the cartridge could not be identified: give --board and the size"));
            return exit_failed;
        case InfoOutcome::identified:
            break;
        }
        apply_options(kind, request, profile);
    }

    JobOrder order;
    order.kind = kind;
    order.file = is_standard_output(request.file) ? request.file : QFileInfo(request.file).absoluteFilePath();
    order.board = find_board(profile.board);
    order.rom_size = profile.rom_size;
    order.ram_size = profile.ram_size;
    order.verify = request.verify;
    order.dat_folders = request.dat_folders;
    const QString script = job_script(order, print_line);
    if (script.isEmpty())
        return refused(QString(), exit_failed);

    FamicomThread job;
    cancel_on_signals(&job.cancel_requested);
    const int result = run_to_end(job, [&] {
        start_job(job, order, script, print_line);
        return true;
    });
    cancel_on_signals(nullptr);

    // A job that ended well despite a late signal has its file: the status says so.
    if (result != 1 && caught_signal())
        return exit_signalled + caught_signal();
    if (job.no_device)
        return exit_no_device;
    if (result != 1)
        return exit_failed;
    const bool disputed = kind == FamicomThread::RomDump
                              ? !job.findings.checksum_ok || job.findings.known_dump_differs
                              : job.save.blank;
    return disputed ? exit_disputed : exit_ok;
}
