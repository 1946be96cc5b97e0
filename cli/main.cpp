// sfc-cli COMMAND [options]: see usage below and README.md.
#include "cli/cli.h"

#include "jobs/famicom_thread.h"
#include "jobs/user_files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {

struct Command {
    const char *name;
    const char *summary;
    const char *file; // its file argument, or nullptr
};

const Command commands[] = {
    {"devices", "List the removable volumes and tell which one is the device.", nullptr},
    {"info", "The Info report: the device's firmware and the cartridge's title, board and sizes.", nullptr},
    {"dump", "Dump the cartridge's ROM to FILE.", "FILE"},
    {"read-save", "Read the cartridge's save RAM to FILE.", "FILE"},
    {"write-save", "Write FILE into the cartridge's save RAM (the save it held is kept first).", "FILE"},
    {"update", "Update the device's firmware.", nullptr},
    {"doctor", "Check what the program assumes of the device at hand (for a bug report); writes no save or firmware.",
     nullptr},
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(command->summary) + QLatin1Char('\n') +
                                     QString::fromLatin1(exit_statuses).trimmed());
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object instead of the report's lines."));
    const QCommandLineOption board(QStringLiteral("board"),
                                   QStringLiteral("The board, as the profile lists it (lorom, HIROM, 96MROM, ...); "
                                                  "else Info's."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption rom_size(QStringLiteral("rom-size"),
                                      QStringLiteral("The ROM size, as 12M or 1536K; else Info's."), QStringLiteral("SIZE"));
    const QCommandLineOption ram_size(QStringLiteral("ram-size"),
                                      QStringLiteral("The save RAM size, as 8K; else Info's."), QStringLiteral("SIZE"));
    const QCommandLineOption dat(QStringLiteral("dat"),
                                 QStringLiteral("A folder of DAT files of known-good dumps, besides the data folder's."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption verify(QStringLiteral("verify"), QStringLiteral("Read the save back after writing it."));
    const QString name = QLatin1String(command->name);
    if (name == QLatin1String("info") || name == QLatin1String("doctor"))
        parser.addOption(json);
    if (command->file) {
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file."));
        parser.addOption(board);
        parser.addOption(name == QLatin1String("dump") ? rom_size : ram_size);
    }
    if (name == QLatin1String("dump"))
        parser.addOption(dat);
    if (name == QLatin1String("write-save"))
        parser.addOption(verify);

    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return exit_usage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        help.replace(QCoreApplication::arguments().first() + QStringLiteral(" [options]"),
                     QStringLiteral("sfc-cli ") + name + QStringLiteral(" [options]"));
        std::fputs(help.toUtf8().constData(), stdout);
        return exit_ok;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != (command->file ? 1 : 0)) {
        complain(command->file ? QStringLiteral("%1 takes one FILE").arg(name)
                               : QStringLiteral("%1 takes no arguments").arg(name));
        return exit_usage;
    }

    if (name == QLatin1String("devices"))
        return list_devices();
    if (name == QLatin1String("info"))
        return show_info(parser.isSet(json));
    if (name == QLatin1String("update"))
        return run_update();
    if (name == QLatin1String("doctor"))
        return run_doctor(parser.isSet(json));

    for (const QString &folder : name == QLatin1String("dump") ? parser.values(dat) : QStringList()) {
        if (!QFileInfo::exists(folder)) {
            complain(QStringLiteral("no DAT folder %1").arg(folder));
            return exit_usage;
        }
    }
    // The file goes to standard output: the console lines go to standard error.
    if (command->file && is_standard_output(files.first())) {
        if (name == QLatin1String("write-save")) {
            complain(QStringLiteral("write-save takes a save file, not standard input"));
            return exit_usage;
        }
        print_lines_to_stderr();
    }

    JobRequest request;
    request.kind = name == QLatin1String("dump")        ? FamicomThread::RomDump
                   : name == QLatin1String("read-save") ? FamicomThread::SaveRead
                                                        : FamicomThread::SaveWrite;
    request.file = files.first();
    request.board = parser.value(board);
    request.size = parser.value(name == QLatin1String("dump") ? rom_size : ram_size);
    request.verify = name == QLatin1String("write-save") && parser.isSet(verify);
    if (name == QLatin1String("dump"))
        request.dat_folders = parser.values(dat);
    return run_cartridge_job(request);
}
