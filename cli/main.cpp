// sfc-cli COMMAND [options]: see usage below and docs/sfc-cli.md. Each command is
// one record: its name, what it does, its file argument, its options and the
// handler that runs it; main() looks the command up, parses its options and
// calls it.
#include "cli/cli.h"
#include "cli/signals.h"

#include "vocabulary/vocabulary.h"
#include "devlink/devlink.h"
#include "jobs/dat_files.h"
#include "jobs/data_folder.h"
#include "jobs/famicom_thread.h"
#include "jobs/job_log.h"
#include "platform/platform.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

// The options a command may take, as bits of its record.
enum Option {
    json = 1 << 0,
    board = 1 << 1,
    rom_size = 1 << 2,
    ram_size = 1 << 3,
    dat = 1 << 4,
    verify = 1 << 5,
    no_verify = 1 << 6,
    passes = 1 << 7,
    output_dir = 1 << 8,
    force = 1 << 9,
    device = 1 << 10,
    progress = 1 << 11,
    quiet = 1 << 12,
    log = 1 << 13,
    prefer_dat = 1 << 14,
    rename = 1 << 15,
    backup = 1 << 16,
};
// Every command takes these, so that a script can pass the same ones to all:
// where one means nothing to a command, it is taken and passed over in silence.
constexpr int shared = json | device | progress | quiet | log;
// What every command that talks to the device takes, and every job: the
// device, and a log of what it did.
constexpr int on_device = device | json | log;
constexpr int job = on_device | progress | quiet;

struct OptionInfo {
    Option bit;
    const char *name;
    const char *value; // its value's name, or nullptr for a switch
    const char *help;
};

const OptionInfo option_table[] = {
    {json, "json", nullptr, "One JSON object on standard output at the end; the lines go to standard error."},
    {board, "board", "NAME", "The board, as the profile lists it (lorom, HIROM, 96MROM, ...; sfc-cli boards); else Info's."},
    {rom_size, "rom-size", "SIZE", "The ROM size, as the profile lists it (12 Mbit, 12mbit) or as 1536K, 12M (= 96 Mbit) or "
                                   "bytes; else Info's."},
    {ram_size, "ram-size", "SIZE", "The save RAM size, as 8 K, 8K or bytes; else Info's."},
    {dat, "dat", "PATH", "A DAT file of known-good dumps (logiqx XML, clrmamepro, or zipped), or a folder of them, "
                         "besides the data folder's."},
    {prefer_dat, "prefer-dat", "NAME", "Name files after the DAT whose file name holds NAME (or whose header's name is "
                                       "NAME) where several know them; else No-Intro-style names first, then the DATs "
                                       "in the order of their file names."},
    {verify, "verify", nullptr, "Read the save back after writing it (the default)."},
    {no_verify, "no-verify", nullptr, "Do not read the save back after writing it."},
    {backup, "backup", "N|FILE", "Write the backed-up save of that number (sfc-cli saves lists them) or file."},
    {passes, "passes", "N", "Read the cartridge N times; the file is written only when every read agrees (default 1)."},
    {output_dir, "output-dir", "DIR", "Name the dump after the cartridge's title in DIR, and after its DAT entry once "
                                      "verified."},
    {rename, "rename", nullptr, "Rename each verified file as its DAT entry names it, in its own folder."},
    {force, "force", nullptr, "Replace a file of the name a dump or a file is given (--output-dir, --rename); write a "
                              "backed-up save of another cartridge (write-save)."},
    {device, "device", "PATH|LETTER", "The device on this volume (its mount point, or its letter from sfc-cli devices), "
                                      "when several are attached."},
    {progress, "progress", nullptr, "Show the progress line on standard error even when it is no terminal."},
    {quiet, "quiet", nullptr, "Show no progress line."},
    {log, "log", "FILE", "Append the job log to FILE (a regular file) instead of the data folder's logs/."},
};

struct Command {
    const char *name;
    const char *summary;
    const char *arguments; // the name of its arguments, or nullptr
    int least, most;       // how many it takes (--output-dir and --backup stand for the one file)
    const char *arguments_help;
    int options;           // Option bits: what it takes and uses, besides the shared ones it passes over
    int (*run)(const Arguments &);
};

constexpr int many = 1 << 30;

const Command commands[] = {
    {"devices", "List the removable volumes and tell which are devices, and which one the jobs use.", nullptr, 0, 0,
     nullptr, device | json, list_devices},
    {"info", "The Info report: the device's firmware and the cartridge's title, board and sizes.", nullptr, 0, 0,
     nullptr, on_device, show_info},
    {"dump", "Dump the cartridge's ROM to FILE (or into --output-dir).", "FILE", 1, 1,
     "The file to write (- for standard output).",
     job | board | rom_size | dat | prefer_dat | passes | output_dir | force,
     [](const Arguments &a) { return run_cartridge_job(JobKind::RomDump, a); }},
    {"read-save", "Read the cartridge's save RAM to FILE.", "FILE", 1, 1, "The file to write (- for standard output).",
     job | board | ram_size, [](const Arguments &a) { return run_cartridge_job(JobKind::SaveRead, a); }},
    {"write-save", "Write FILE (or a backed-up save) into the cartridge's save RAM, and read it back (the save it held "
                   "is kept first).",
     "FILE", 1, 1, "The save file to write.", job | board | ram_size | verify | no_verify | backup | force,
     [](const Arguments &a) { return run_cartridge_job(JobKind::SaveWrite, a); }},
    {"saves", "List the saves kept before a write replaced them (of the titles holding TITLE), oldest first.", "TITLE",
     0, 1, "Only the backups of titles that hold this, in any case.", json, list_saves},
    {"update", "Update the device's firmware.", nullptr, 0, 0, nullptr, job, run_update},
    {"doctor", "Check what the program assumes of the device at hand (for a bug report); writes no save or firmware.",
     nullptr, 0, 0, nullptr, on_device, run_doctor},
    {"verify", "Check dumps with no device: their checksum, an overdump, the known-good dumps; a folder's dumps "
               "(.sfc .smc .swc .fig .bin, and zips of one), one line each.",
     "FILE|DIR...", 1, many, "The files to check, and folders of them.",
     board | dat | prefer_dat | rename | force | json, run_verify},
    {"boards", "List the boards with what they reach, and the sizes the profile holds.", nullptr, 0, 0, nullptr, json,
     list_boards},
};

const char exit_statuses[] =
    "Exit status: 0 success, 1 the job failed, 2 wrong usage, 3 no device found,\n"
    "4 saved, but flagged (a dump's checksum or known dump disagrees, a save reads\n"
    "all alike), 128+N cancelled by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n";

void usage(FILE *to)
{
    std::fputs("Usage: sfc-cli COMMAND [options]   (sfc-cli COMMAND --help for its options)\n\nCommands:\n", to);
    for (const Command &c : commands)
        std::fprintf(to, "  %-11s %s\n", c.name, c.summary);
    std::fprintf(to, "\nOptions:\n  -h, --help     This help.\n  -V, --version  The program's version.\n\n%s",
                 exit_statuses);
}

const Command *command_named(const QString &name)
{
    for (const Command &c : commands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

const OptionInfo &info(Option o)
{
    return *std::find_if(std::begin(option_table), std::end(option_table), [o](const OptionInfo &i) { return i.bit == o; });
}

QCommandLineOption option(const OptionInfo &o, bool shown)
{
    const QString name = QLatin1String(o.name), help = QLatin1String(o.help);
    QCommandLineOption option = o.value ? QCommandLineOption(name, help, QLatin1String(o.value)) : QCommandLineOption(name, help);
    if (!shown)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The command line as the job log heads a job with it: each argument that
// holds a blank or a quote in quotes, as a shell would take it back.
QString command_line(const QString &command, const QStringList &arguments)
{
    QStringList words{QStringLiteral("sfc-cli"), command};
    for (const QString &a : arguments.mid(1)) {
        const bool plain = !a.isEmpty() && std::none_of(a.begin(), a.end(), [](QChar c) {
            return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('\\');
        });
        words << (plain ? a : QLatin1Char('\'') + QString(a).replace(QLatin1String("'"), QLatin1String("'\\''")) +
                                  QLatin1Char('\''));
    }
    return shown_name(words.join(QLatin1Char(' ')));
}

// The device a job would use, as the job log's header names it: the one
// --device chose, else the first found. Found by reading alone.
QString device_in_use()
{
    const std::vector<FoundDevice> devices = find_all_devices();
    for (const FoundDevice &d : devices)
        if (!device_state.chosen_letter || d.letter == device_state.chosen_letter)
            return QStringLiteral("%1: %2 (%3), firmware %4")
                .arg(QChar(d.letter))
                .arg(QString::fromStdString(d.label),
                     QString::fromStdString(platform::backend().volume_root(d.letter)),
                     QString::fromStdString(d.firmware));
    return QStringLiteral("none found");
}

// The command's options out of the arguments, into `out`; or the status to
// end with at once (its help shown, or what is wrong said).
std::optional<int> parse(const Command &command, const QStringList &arguments, Arguments &out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(command.summary) + QLatin1Char('\n') +
                                     QString::fromLatin1(exit_statuses).trimmed());
    // Not addHelpOption(): its --help-all lists Qt's own options, none of them sfc-cli's.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help."));
    parser.addOption(help);
    for (const OptionInfo &o : option_table)
        if ((command.options | shared) & o.bit)
            parser.addOption(option(o, command.options & o.bit));
    if (command.arguments)
        parser.addPositionalArgument(QLatin1String(command.arguments), QLatin1String(command.arguments_help),
                                     command.least == 0 ? QStringLiteral("[%1]").arg(QLatin1String(command.arguments))
                                                        : QLatin1String(command.arguments));
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return exit_usage;
    }
    const QString name = QLatin1String(command.name);
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace(arguments.first() + QStringLiteral(" [options]"), QStringLiteral("sfc-cli ") + name +
                                                                          QStringLiteral(" [options]"));
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        std::fputs(text.toUtf8().constData(), stdout);
        return exit_ok;
    }
    // What the command uses; a shared option it does not use is passed over.
    const auto is_set = [&](Option o) { return command.options & o && parser.isSet(QLatin1String(info(o).name)); };
    const auto value = [&](Option o) {
        return command.options & o ? parser.value(QLatin1String(info(o).name)) : QString();
    };
    out.command = name;
    out.output_dir = value(output_dir);
    out.backup = value(backup);
    out.files = parser.positionalArguments();
    // --output-dir and --backup stand for the file.
    const QString instead = !out.output_dir.isEmpty() ? QStringLiteral("--output-dir")
                            : !out.backup.isEmpty()   ? QStringLiteral("--backup")
                                                      : QString();
    const int least = instead.isEmpty() ? command.least : 0, most = instead.isEmpty() ? command.most : 0;
    if (out.files.size() < least || out.files.size() > most) {
        complain(!instead.isEmpty()          ? QStringLiteral("%1 takes a %2 or %3, not both").arg(name, QLatin1String(command.arguments), instead)
                 : !command.arguments        ? QStringLiteral("%1 takes no arguments").arg(name)
                 : command.least == 0        ? QStringLiteral("%1 takes at most one %2").arg(name, QLatin1String(command.arguments))
                 : command.most == 1         ? QStringLiteral("%1 takes one %2").arg(name, QLatin1String(command.arguments))
                                             : QStringLiteral("%1 takes %2").arg(name, QLatin1String(command.arguments)));
        return exit_usage;
    }
    if (is_set(verify) && is_set(no_verify)) {
        complain(QStringLiteral("--verify and --no-verify say the opposite"));
        return exit_usage;
    }
    if (parser.isSet(QStringLiteral("progress")) && parser.isSet(QStringLiteral("quiet"))) {
        complain(QStringLiteral("--progress and --quiet say the opposite"));
        return exit_usage;
    }
    out.file = out.files.value(0);
    out.board = value(board);
    out.size = command.options & rom_size ? value(rom_size) : value(ram_size);
    out.json = is_set(json);
    out.verify = !is_set(no_verify);
    out.force = is_set(force);
    out.rename = is_set(rename);
    out.dat_folders = command.options & dat ? parser.values(QLatin1String(info(dat).name)) : QStringList();
    out.passes = value(passes);
    // A path given that is not there is a typo, never to be passed over in silence.
    for (const QString &path : out.dat_folders + QStringList(out.output_dir)) {
        if (!path.isEmpty() && !QFileInfo::exists(path)) {
            complain(QStringLiteral("%1 does not exist").arg(path));
            return exit_usage;
        }
    }
    if (is_set(prefer_dat))
        prefer_dat_for_this_run(value(prefer_dat));
    if (is_set(device) && !choose_device(value(device)))
        return exit_usage;
    QString why;
    // Looked at before the log is opened, which would make the file.
    if (is_set(log) && (command.options & log) && log_is_the_jobs_file(value(log), out.file))
        return exit_usage;
    if (is_set(log) && !set_job_log(value(log), &why)) {
        complain(QStringLiteral("the log %1 cannot be written: %2").arg(value(log), why));
        return exit_usage;
    }
    show_progress(is_set(progress) ? Progress::shown : is_set(quiet) ? Progress::hidden : Progress::on_a_terminal);
    // Standard output carries the JSON: the lines go to standard error.
    if (out.json)
        print_lines_to_stderr();
    // A job's lines go to the job log, under a line that says which job it is.
    if (command.options & log)
        begin_logged_job(QStringLiteral("sfc-cli " SFC_VERSION), command_line(name, arguments), device_in_use(), QString());
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window's names, under which both keep their settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Dummy Project"));
    QCoreApplication::setApplicationName(QStringLiteral("Dummy name"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SFC_VERSION));

    // A reader that went away (sfc-cli dump - | head) fails the write, not the program.
    std::signal(SIGPIPE, SIG_IGN);

    // Qt holds a name as text: bytes that are not UTF-8 would become another
    // name, and a file of that other name would be read or replaced. So such
    // an argument is refused.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
        if (QFile::encodeName(arguments.last()) != argv[i]) {
            complain(QStringLiteral("\"%1\" is not UTF-8 text, which is all sfc-cli can name a file with: rename it")
                         .arg(arguments.last()));
            return exit_usage;
        }
    }
    const QString first = arguments.value(1);
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        std::printf("sfc-cli %s\n", SFC_VERSION);
        return exit_ok;
    }
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h")) {
        usage(first.isEmpty() ? stderr : stdout);
        return first.isEmpty() ? exit_usage : exit_ok;
    }
    const Command *command = command_named(first);
    if (!command) {
        complain(QStringLiteral("no command is called %1").arg(first));
        usage(stderr);
        return exit_usage;
    }
    arguments.removeAt(1);
    Arguments parsed;
    if (const std::optional<int> status = parse(*command, arguments, parsed))
        return *status;
    // Until a job takes them over (to end after the piece it moves), a signal
    // ends the command where it is, with its object.
    end_on_signals([&parsed](int signal) { return cut_off_object(parsed, signal); });
    const QString moved = move_old_data();
    if (!moved.isEmpty())
        complain(moved);
    return command->run(parsed);
}
