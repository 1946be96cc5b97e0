// sfc-cli COMMAND [options]: see usage below and README.md. Each command is
// one record: its name, what it does, its file argument, its options and the
// handler that runs it; main() looks the command up, parses its options and
// calls it.
#include "cli/cli.h"

#include "jobs/famicom_thread.h"
#include "jobs/job_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// The options a command may take, as bits of its record.
enum Option {
    json = 1, board = 2, rom_size = 4, ram_size = 8, dat = 16, verify = 32, passes = 64, output_dir = 128, force = 256,
    log = 512
};

struct Command {
    const char *name;
    const char *summary;
    const char *file; // its file argument, or nullptr
    int options;      // Option bits
    int (*run)(const Arguments &);
};

const Command commands[] = {
    {"devices", "List the removable volumes and tell which one is the device.", nullptr, json, list_devices},
    {"info", "The Info report: the device's firmware and the cartridge's title, board and sizes.", nullptr, json,
     show_info},
    {"dump", "Dump the cartridge's ROM to FILE (or into --output-dir).", "FILE",
     board | rom_size | dat | passes | output_dir | force | json,
     [](const Arguments &a) { return run_cartridge_job(FamicomThread::RomDump, a); }},
    {"read-save", "Read the cartridge's save RAM to FILE.", "FILE", board | ram_size | json,
     [](const Arguments &a) { return run_cartridge_job(FamicomThread::SaveRead, a); }},
    {"write-save", "Write FILE into the cartridge's save RAM (the save it held is kept first).", "FILE",
     board | ram_size | verify | json, [](const Arguments &a) { return run_cartridge_job(FamicomThread::SaveWrite, a); }},
    {"update", "Update the device's firmware.", nullptr, json, run_update},
    {"doctor", "Check what the program assumes of the device at hand (for a bug report); writes no save or firmware.",
     nullptr, json, run_doctor},
    {"verify", "Check a dump in FILE with no device: its checksum, an overdump, the known-good dumps.", "FILE",
     board | dat | json, run_verify},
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
    std::fprintf(to, "\nOptions:\n  --help, -h  This help.\n  --version   The program's version.\n\n%s", exit_statuses);
}

const Command *command_named(const QString &name)
{
    for (const Command &c : commands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Every option, by its bit.
const QCommandLineOption &option(Option o)
{
    static const QCommandLineOption options[] = {
        {QStringLiteral("json"), QStringLiteral("One JSON object instead of the report's lines.")},
        {QStringLiteral("board"),
         QStringLiteral("The board, as the profile lists it (lorom, HIROM, 96MROM, ...); else Info's."),
         QStringLiteral("NAME")},
        {QStringLiteral("rom-size"), QStringLiteral("The ROM size, as 12M or 1536K; else Info's."),
         QStringLiteral("SIZE")},
        {QStringLiteral("ram-size"), QStringLiteral("The save RAM size, as 8K; else Info's."), QStringLiteral("SIZE")},
        {QStringLiteral("dat"),
         QStringLiteral("A DAT file of known-good dumps (logiqx XML, clrmamepro, or zipped), or a folder of them, "
                        "besides the data folder's."),
         QStringLiteral("PATH")},
        {QStringLiteral("verify"), QStringLiteral("Read the save back after writing it.")},
        {QStringLiteral("passes"),
         QStringLiteral("Read the cartridge N times; the file is written only when every read agrees (default 1)."),
         QStringLiteral("N")},
        {QStringLiteral("output-dir"),
         QStringLiteral("Name the dump after the cartridge's title in DIR, and after its DAT entry once verified."),
         QStringLiteral("DIR")},
        {QStringLiteral("force"), QStringLiteral("Let --output-dir replace a file of the same name.")},
        {QStringLiteral("log"), QStringLiteral("Append the job log to FILE instead of the data folder's logs/."),
         QStringLiteral("FILE")},
    };
    int index = 0;
    while ((1 << index) != o)
        ++index;
    return options[index];
}

// The command's options out of the arguments, into `out`; or the status to
// end with at once (its help shown, or what is wrong said).
std::optional<int> parse(const Command &command, const QStringList &arguments, Arguments &out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(command.summary) + QLatin1Char('\n') +
                                     QString::fromLatin1(exit_statuses).trimmed());
    parser.addHelpOption();
    for (const Option o : {json, board, rom_size, ram_size, dat, verify, passes, output_dir, force, log})
        if ((command.options | log) & o)
            parser.addOption(option(o));
    if (command.file)
        parser.addPositionalArgument(QLatin1String(command.file), QStringLiteral("The file."));
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return exit_usage;
    }
    const QString name = QLatin1String(command.name);
    if (parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        help.replace(arguments.first() + QStringLiteral(" [options]"), QStringLiteral("sfc-cli ") + name +
                                                                          QStringLiteral(" [options]"));
        std::fputs(help.toUtf8().constData(), stdout);
        return exit_ok;
    }
    const auto value = [&](Option o) { return command.options & o ? parser.value(option(o)) : QString(); };
    out.command = name;
    out.output_dir = value(output_dir);
    const QStringList files = parser.positionalArguments();
    const int wanted = command.file && out.output_dir.isEmpty() ? 1 : 0;
    if (files.size() != wanted) {
        complain(!out.output_dir.isEmpty() ? QStringLiteral("%1 takes a %2 or --output-dir, not both").arg(name, QLatin1String(command.file))
                 : command.file            ? QStringLiteral("%1 takes one %2").arg(name, QLatin1String(command.file))
                                           : QStringLiteral("%1 takes no arguments").arg(name));
        return exit_usage;
    }
    out.file = files.value(0);
    out.board = value(board);
    out.size = command.options & rom_size ? value(rom_size) : value(ram_size);
    out.json = command.options & json && parser.isSet(option(json));
    out.verify = command.options & verify && parser.isSet(option(verify));
    out.force = command.options & force && parser.isSet(option(force));
    out.dat_folders = command.options & dat ? parser.values(option(dat)) : QStringList();
    out.passes = value(passes);
    // A path given that is not there is a typo, never to be passed over in silence.
    for (const QString &path : out.dat_folders + QStringList(out.output_dir)) {
        if (!path.isEmpty() && !QFileInfo::exists(path)) {
            complain(QStringLiteral("%1 does not exist").arg(path));
            return exit_usage;
        }
    }
    QString why;
    if (parser.isSet(option(log)) && !set_job_log(parser.value(option(log)), &why)) {
        complain(QStringLiteral("the log %1 cannot be written: %2").arg(parser.value(option(log)), why));
        return exit_usage;
    }
    // Standard output carries the JSON: the lines go to standard error.
    if (out.json)
        print_lines_to_stderr();
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window's names: both keep their data (saves, DAT files) in one folder.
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
    if (first == QLatin1String("--version")) {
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
    return command->run(parsed);
}
