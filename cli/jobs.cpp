// Dump, read-save and write-save: the window's job requests on the command line.
#include "cli/cli.h"
#include "cli/run_worker.h"
#include "cli/signals.h"

#include "cartridge/header_reader.h"
#include "cartridge/info_report.h"
#include "cartridge/profile.h"
#include "common/boards.h"
#include "common/size_text.h"
#include "devlink/devlink.h"
#include "jobs/dat_name.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_log.h"
#include "jobs/job_request.h"
#include "jobs/save_backups.h"
#include "jobs/user_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {

// The options over what Info found; false, having said why, when one names
// something the profile cannot hold.
bool apply_options(JobKind kind, const Arguments &request, Profile &profile)
{
    if (!request.board.isEmpty()) {
        const BoardInfo *board = board_option(request.board);
        if (!board)
            return false;
        set_board(profile, board->code);
        profile.chip = {}; // picked by hand: read as that board, whatever the header names
    }
    if (!request.size.isEmpty()) {
        const bool rom = kind == JobKind::RomDump;
        // "12 Mbit", "12M", "1536K" or a plain count. No size is 0: the
        // profile's "None" is what Info finds, never what a user asks for.
        const std::optional<uint32_t> bytes = parse_size(request.size.trimmed().toStdString());
        const int size = bytes && *bytes > 0 && *bytes <= uint32_t(INT32_MAX) ? int(*bytes) : -1;
        if (!(rom ? set_rom_size(profile, size) : set_ram_size(profile, size))) {
            complain(QStringLiteral("%1%2 is no %3 size of the profile, which lists %4")
                         .arg(request.size,
                              bytes ? QStringLiteral(" (%1)").arg(QString::fromStdString(size_words(*bytes, rom)))
                                    : QString(),
                              rom ? QStringLiteral("ROM") : QStringLiteral("save RAM"), size_labels(rom)));
            return false;
        }
    }
    return true;
}

// A job that cannot run, said: the lines, then the failure line that ends it,
// as the worker's would.
int refused(const QStringList &lines, int status)
{
    for (const QString &line : lines)
        if (!line.isEmpty())
            print_line(line);
    print_line(result_line(0));
    return status;
}

// The file a dump into --output-dir goes to, named after the cartridge's
// title; "" (said why) when that name is taken and may not be replaced.
QString output_file(const Arguments &request, const CartInfo &cartridge)
{
    const QString file = QDir(request.output_dir).absoluteFilePath(file_title(cartridge) + QStringLiteral(".sfc"));
    const QFileInfo there(file);
    // A link would have the dump written where it points, outside the folder.
    if (there.isSymLink()) {
        complain(QStringLiteral("%1 is a link: a dump into --output-dir is only ever a file of that folder")
                     .arg(shown_name(file)));
        return QString();
    }
    if (there.exists() && !request.force) {
        complain(QStringLiteral("%1 is there already: give --force to replace it").arg(shown_name(file)));
        return QString();
    }
    return file;
}

// A verified dump in --output-dir takes the name its DAT entry gives it, as a
// cartridge image (.sfc); anything else of that name only with --force.
void take_dat_name(const Arguments &request, QString &file, const QString &dat_name)
{
    if (dat_name.isEmpty())
        return;
    const QString name = dat_name_with_suffix(dat_name, QStringLiteral("sfc"));
    if (rename_as_dat_names(file, name, request.force, print_line) == Renamed::taken)
        print_line(QStringLiteral("%1 is there already: the dump keeps its name (give --force to replace it).")
                       .arg(shown_name(QFileInfo(file).dir().absoluteFilePath(name))));
}

int run_job(JobKind kind, const Arguments &request, QJsonObject &result)
{
    JobOrder order;
    order.kind = kind;
    bool number = true;
    order.passes = request.passes.isEmpty() ? 1 : request.passes.toInt(&number);
    if (!number || order.passes < 1 || order.passes > 9) {
        complain(QStringLiteral("--passes takes a number from 1 to 9, not %1").arg(request.passes));
        return exit_usage;
    }
    // The file goes to standard output: the console lines go to standard error.
    if (is_standard_output(request.file)) {
        if (kind == JobKind::SaveWrite) {
            complain(QStringLiteral("write-save takes a save file, not standard input"));
            return exit_usage;
        }
        if (request.json) {
            complain(QStringLiteral("the file and --json cannot both go to standard output: name a file, or leave "
                                    "--json out"));
            return exit_usage;
        }
        print_lines_to_stderr();
    }
    Profile profile;
    if (!apply_options(kind, request, profile))
        return exit_usage;
    order.file_name = is_standard_output(request.file) ? request.file : QFileInfo(request.file).absoluteFilePath();
    SaveBackup backup;
    if (!request.backup.isEmpty()) {
        QString why;
        if (!find_backup(request.backup, backup, &why)) {
            complain(why + QStringLiteral(" (sfc-cli saves lists them)"));
            return exit_usage;
        }
        order.file_name = backup.file;
    }
    // What is known of a job that has not run: its file, and nothing else.
    result = job_json(order, JobOutcome());
    const auto log_is_the_file = [&] { return log_is_the_jobs_file(job_log_file(), order.file_name); };
    if (!request.file.isEmpty() && log_is_the_file())
        return exit_usage;
    // What the options leave open, Info works out, as the Info button would;
    // so does a dump named after its cartridge.
    if (request.board.isEmpty() || request.size.isEmpty() || !request.output_dir.isEmpty()) {
        const InfoOutcome outcome = report_cartridge_info(profile, [](const QString &) {});
        switch (outcome.result) {
        case InfoOutcome::no_device:
            return refused({no_device_line()}, exit_no_device);
        case InfoOutcome::busy:
            return refused({busy_line()}, exit_failed);
        case InfoOutcome::unreadable:
            // No board or size helps a device that does not drive the cartridge bus.
            if (identity_starts_with("BOOT"))
                return refused({bootloader_line()}, exit_failed);
            return refused(outcome.failure, exit_failed);
        case InfoOutcome::unidentified:
            if (identity_starts_with("BOOT"))
                return refused({bootloader_line()}, exit_failed);
            complain(QStringLiteral("the cartridge could not be identified: give --board and the size"));
            return refused({}, exit_failed);
        case InfoOutcome::identified:
            break;
        }
        apply_options(kind, request, profile);
        name_logged_cartridge(file_title(outcome.cartridge));
        if (!request.output_dir.isEmpty()) {
            order.file_name = output_file(request, outcome.cartridge);
            if (order.file_name.isEmpty())
                return refused({}, exit_failed);
            result = job_json(order, JobOutcome());
            if (log_is_the_file())
                return exit_usage;
        }
    }

    order.board = find_board(profile.board);
    order.rom_size = profile.rom_size;
    order.ram_size = profile.ram_size;
    order.verify = request.verify;
    order.dat_folders = request.dat_folders;
    order.chip = profile.chip;
    order.other_cartridge_ok = request.force;
    if (!admit_job(order, print_line))
        return refused({}, exit_failed);
    if (backup.number)
        print_line(QStringLiteral("The save backed up from %1 at %2 (backup %3) goes back into the cartridge.")
                       .arg(backup.title, backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(backup.number));

    FamicomThread job;
    cancel_on_signals(&job.cancel_requested);
    const int ended = run_to_end(
        job,
        [&] {
            const bool started = start_job(job, order, print_line);
            // The door clears a cancel left from before; a signal that came since is not that.
            if (started && caught_signal())
                job.canceled();
            return started;
        },
        // The rename, and why a backup was not written, are said before the
        // result line, as the job's last step.
        [&](int outcome) {
            const DumpFindings &dump = job.outcome.dump;
            if (outcome == 1 && !request.output_dir.isEmpty() && dump.verified)
                take_dat_name(request, order.file_name, dump.dat_file);
            if (job.outcome.save.other_cartridge)
                complain(QStringLiteral("give --force to write a backup of another cartridge's save all the same"));
        });
    cancel_on_signals(nullptr);

    result = job_json(order, job.outcome);
    // A job that ended well despite a late signal has its file: the status says so.
    if (ended != 1 && caught_signal())
        return exit_signalled + caught_signal();
    if (job.outcome.no_device)
        return exit_no_device;
    if (ended != 1)
        return exit_failed;
    const bool disputed = kind == JobKind::RomDump
                              ? job.outcome.dump.checksum_disputed() || job.outcome.dump.known_dump_differs
                              : job.outcome.save.blank;
    return disputed ? exit_disputed : exit_ok;
}

} // namespace

bool log_is_the_jobs_file(const QString &log, const QString &file)
{
    // The job's log written into the very file the job writes, or reads, would spoil it.
    if (file.isEmpty() || is_standard_output(file) || !same_file(log, file))
        return false;
    complain(QStringLiteral("the log %1 is the job's own file: give the log another name").arg(shown_name(file)));
    return true;
}

int run_cartridge_job(JobKind kind, const Arguments &request)
{
    QJsonObject result;
    const int status = run_job(kind, request, result);
    // Wrong usage ends before anything is done: there is no result to give.
    // Every other end, a refusal included, gives exactly one.
    return status == exit_usage ? status : finish(request, status, result);
}
