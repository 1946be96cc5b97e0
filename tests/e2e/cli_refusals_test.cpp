// sfc-cli when a command cannot do its work, or is stopped: with --json,
// standard output holds exactly one JSON object whatever ends the command,
// read by a strict parser (nothing before it, nothing after it); a job that
// does not run ends with the failure line; signals ignored when sfc-cli
// started stay ignored; and a device that cannot show the cartridge says why.
#include "tests/e2e/cli_fixture.h"
#include "tests/support/tmpfs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The command's run: one object on standard output, whose status is the program's.
void expect_one_object(const Outcome &r, const QString &command, int status)
{
    EXPECT_EQ(r.status, status) << qPrintable(r.err);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.raw, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError)
        << qPrintable(error.errorString()) << " at " << error.offset << " of: " << r.raw.constData();
    ASSERT_TRUE(document.isObject()) << r.raw.constData();
    EXPECT_EQ(document.object()["command"].toString(), command);
    EXPECT_EQ(document.object()["exit_status"].toInt(-1), status);
}

// A job that does not run ends as the window's does: its last line is the failure line.
void expect_failure_line(const Outcome &r)
{
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), ">Operation failure.") << qPrintable(r.err);
}

struct Case {
    QStringList arguments; // --json is added
    int status;
};

} // namespace

struct CliRefusals : Cli {
    // Runs each case with --json: exactly one object each, and for a job the failure line.
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
            const Outcome r = run(c.arguments + QStringList{"--json"});
            if (c.status == 2) { // wrong usage: nothing was done, and there is no object
                EXPECT_EQ(r.status, 2);
                EXPECT_TRUE(r.raw.isEmpty()) << r.raw.constData();
                continue;
            }
            expect_one_object(r, c.arguments.first(), c.status);
            const bool job = QStringList({"dump", "read-save", "write-save"}).contains(c.arguments.first());
            if (job && c.status != 0)
                expect_failure_line(r);
        }
    }
};

// Every command, in every way it is refused: one object, never two, never none.
TEST_F(CliRefusals, EveryRefusalEndsWithExactlyOneObject)
{
    const QString dump = file("x.sfc"), save = file("x.srm"), big = file("big.sfc");
    ASSERT_TRUE(write_file(save, pattern(0x2000, 3)));
    ASSERT_TRUE(write_file(big, QByteArray()));
    ASSERT_TRUE(QFile::resize(big, qint64(17) << 20)); // larger than any cartridge, and sparse
    const QStringList given = {"--board", "lorom", "--rom-size", "1M"};
    // No device at all.
    check({{{"devices"}, 3},
           {{"info"}, 3},
           {{"dump", dump}, 3},
           {QStringList{"dump", dump} + given, 3},
           {{"read-save", save}, 3},
           {{"read-save", save, "--board", "lorom", "--ram-size", "8K"}, 3},
           {{"write-save", save}, 3},
           {{"update"}, 3},
           {{"doctor"}, 3},
           {{"verify", file("missing.sfc")}, 1},
           {{"verify", big}, 1},
           {{"verify", big, file("missing.sfc"), file("")}, 1},
           {{"saves"}, 0},
           {{"write-save", "--backup", "1"}, 2},
           {{"boards"}, 0}});

    // A device in its bootloader, which drives no cartridge bus.
    plug({"--mode=bootloader"});
    check({{{"devices"}, 0},
           {{"info"}, 1},
           {{"dump", dump}, 1},
           {QStringList{"dump", dump} + given, 1},
           {{"read-save", save}, 1},
           {{"write-save", save}, 1},
           {{"doctor"}, 0}});
    ASSERT_TRUE(volume.unmount());

    // A cartridge without save RAM; a size beyond the board's reach.
    sram.clear();
    plug();
    check({{{"read-save", save}, 1},
           {{"write-save", save}, 1},
           {{"dump", dump, "--board", "lorom", "--rom-size", "48 Mbit"}, 1},
           {{"read-save", save, "--board", "hirom", "--ram-size", "256K"}, 2}});
    ASSERT_TRUE(volume.unmount());

    // The device held by another program's dump, stopped in the middle.
    sram = pattern(0x2000, 7);
    plug({"--max-read-rate=64K"});
    run({"dump", file("first.sfc")}, [&](QProcess &first) {
        wait_for_line(first, "Start dump rom...");
        kill(pid_t(first.processId()), SIGSTOP);
        check({{{"devices"}, 0},
               {{"info"}, 1},
               {{"dump", dump}, 1},
               {QStringList{"dump", dump} + given, 1},
               {{"read-save", save}, 1},
               {{"read-save", save, "--board", "lorom", "--ram-size", "8K"}, 1},
               {{"write-save", save}, 1},
               {{"update"}, 1},
               {{"doctor"}, 1}});
        kill(pid_t(first.processId()), SIGCONT);
    });

    // --output-dir where the cartridge's name is taken.
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(write_file(out + "/CLI CART.sfc", "the user's own file"));
    check({{{"dump", "--output-dir", out}, 1}});
    EXPECT_EQ(contents(out + "/CLI CART.sfc"), QByteArray("the user's own file"));

    // A backup of another cartridge's save, without --force.
    const QString other = file("OTHER GAME 2026-01-02 030405.srm");
    ASSERT_TRUE(write_file(other, pattern(0x2000, 4)));
    check({{{"write-save", other}, 1}});
}

// A cartridge whose header says nothing Info can use: the refusal asks for
// the board and size, and ends as a failed job.
TEST_F(CliRefusals, AnUnidentifiedCartridgeEndsWithTheFailureLine)
{
    devsim::RomSpec recipe;
    recipe.title = "CLI CART";
    recipe.rom_size = 0x20000;
    std::vector<uint8_t> image = devsim::build_rom(recipe);
    image[0x7FC0 + header::rom_size] = 0; // no size the header reader knows
    ASSERT_TRUE(write_file(file("cart.sfc"), bytes(image)));
    MOUNT_OR_SKIP(volume, {"--rom=" + volume.path("cart.sfc")});
    const Outcome r = run({"dump", file("x.sfc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sfc-cli: the cartridge could not be identified: give --board and the size\n");
    EXPECT_EQ(r.out, QStringList{">Operation failure."});
    check({{{"dump", file("x.sfc")}, 1}});
}

// SIGINT, SIGTERM and SIGHUP in the middle of every job: one object that says
// it was cancelled; a firmware update refuses them, and ends with its object.
TEST_F(CliRefusals, EverySignalEndsWithExactlyOneObject)
{
    // Each job is still moving its first pieces when the signal comes.
    sram = pattern(0x4000, 5);
    plug({"--max-read-rate=64K", "--max-write-rate=16K"});
    const QString fresh = file("fresh.srm");
    ASSERT_TRUE(write_file(fresh, pattern(0x4000, 6)));
    const struct {
        QStringList arguments;
        const char *started; // the line on standard error after which the signal comes
    } jobs[] = {
        {{"dump", file("cut.sfc")}, "Start dump rom..."},
        {{"read-save", file("cut.srm")}, "Start dump save..."},
        {{"write-save", fresh}, "Start write save..."},
    };
    for (const auto &job : jobs) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(qPrintable(job.arguments.first() + " " + QString::number(signal)));
            const Outcome r = run(job.arguments + QStringList{"--json"}, [&](QProcess &cli) {
                wait_for_line(cli, job.started, 1, QProcess::StandardError);
                kill(pid_t(cli.processId()), signal);
            });
            expect_one_object(r, job.arguments.first(), 128 + signal);
            EXPECT_EQ(QJsonDocument::fromJson(r.raw).object()["result"].toString(), "cancelled");
            expect_failure_line(r);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(file("cut.sfc")));
    EXPECT_FALSE(QFileInfo::exists(file("cut.srm")));

    // A command that is no job ends where it is: the doctor, in its read of
    // 4 MiB at 64 kB/s, once it holds the device (its claim on the volume,
    // seen in the kernel's list of locks, so that looking takes no lock).
    const auto holds_a_lock = [](qint64 pid) {
        QFile locks("/proc/locks");
        return locks.open(QIODevice::ReadOnly) &&
               QString::fromLatin1(locks.readAll()).contains(QString(" FLOCK  ADVISORY  WRITE %1 ").arg(pid));
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const Outcome r = run({"doctor", "--json"}, [&](QProcess &cli) {
            while (!holds_a_lock(cli.processId()) && cli.state() == QProcess::Running)
                cli.waitForFinished(20);
            kill(pid_t(cli.processId()), signal);
        });
        expect_one_object(r, "doctor", 128 + signal);
        EXPECT_EQ(QJsonDocument::fromJson(r.raw).object()["result"].toString(), "cancelled");
    }
}

TEST_F(CliRefusals, AnUpdateRefusesSignalsAndEndsWithItsObject)
{
    const QString flash = file("flash.bin");
    ASSERT_TRUE(write_file(flash, old_firmware()));
    plug({"--flash=" + flash.toStdString(), "--reset-ms=100"});
    const Outcome r = run({"update", "--json"}, [](QProcess &cli) {
        wait_for_line(cli, "System reboot, please wait", 1, QProcess::StandardError);
        kill(pid_t(cli.processId()), SIGINT);
        kill(pid_t(cli.processId()), SIGTERM);
    });
    expect_one_object(r, "update", 0);
    EXPECT_TRUE(r.err.contains("sfc-cli: the firmware update cannot be stopped; it ends on its own.")) << qPrintable(r.err);
}

// A signal that was ignored when sfc-cli started (nohup, a shell's trap '')
// stays ignored: the save write runs to its end.
TEST_F(CliRefusals, SignalsIgnoredAtStartStayIgnored)
{
    sram = pattern(0x8000, 10);
    plug({"--max-write-rate=32K"});
    const QString fresh = file("fresh.srm");
    const QByteArray written = pattern(0x8000, 11);
    ASSERT_TRUE(write_file(fresh, written));
    const struct {
        const char *trap;
        int signal;
    } cases[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trap);
        const Outcome r = run({}, [&](QProcess &cli) {
            wait_for_line(cli, "Start write save...");
            kill(pid_t(cli.processId()), c.signal);
        },
                              QString("trap '' %1; exec \"$0\" write-save '%2' --no-verify").arg(c.trap, fresh));
        EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
        EXPECT_EQ(r.out.last(), ">Success!");
    }
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == written) << "the whole save, as written";
}

// A device volume that cannot show the cartridge (a copy of the device's
// files, as a device would look): read-only, or without DUMP.ROM. The job
// says what is wrong with the device, not that the cartridge is unknown.
TEST_F(CliRefusals, ADeviceThatCannotShowTheCartridgeSaysWhy)
{
    TmpFs media("/media", "size=16m");
    SKIP_OR_FAIL_ON(media.trouble);
    const struct {
        const char *what;
        bool has_rom, read_only;
        QString line;
    } cases[] = {
        {"read-only", true, true,
         "The device's volume /media/COPY is read-only: no command reaches the device through its CMD.CMD."},
        {"without DUMP.ROM", false, false,
         "The device's volume /media/COPY holds no DUMP.ROM, through which the cartridge is read."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TmpFs copy("/media/COPY", "size=12m");
        SKIP_OR_FAIL_ON(copy.trouble);
        QByteArray reply(0x10000, '\0');
        reply.replace(0x8000, 15, "SFC_PCB02_FW303");
        ASSERT_TRUE(write_file("/media/COPY/N-DRIVER.DMP", reply));
        ASSERT_TRUE(write_file("/media/COPY/CMD.CMD", QByteArray()));
        if (c.has_rom) {
            ASSERT_TRUE(write_file("/media/COPY/DUMP.ROM", QByteArray()));
            ASSERT_TRUE(QFile::resize("/media/COPY/DUMP.ROM", 0x800000));
        }
        if (c.read_only) {
            ASSERT_TRUE(copy.make_read_only());
        }
        const Outcome r = run({"dump", file("x.sfc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, QStringList({"Read ROM error.", c.line, ">Operation failure."})) << qPrintable(r.err);
    }
}

// --device naming a volume that is no device says so.
TEST_F(CliRefusals, ADeviceOptionNamingNoDeviceSaysSo)
{
    TmpFs media("/media", "size=1m");
    SKIP_OR_FAIL_ON(media.trouble);
    TmpFs stick("/media/STICK", "size=1m");
    SKIP_OR_FAIL_ON(stick.trouble);
    for (const QString &named : {QString("/media/STICK"), QString("D")}) {
        SCOPED_TRACE(qPrintable(named));
        const Outcome r = run({"info", "--device", named});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "sfc-cli: D: (/media/STICK) is a removable volume, not a device: its root holds no "
                         "N-DRIVER.DMP to read (sfc-cli devices lists the devices)\n");
    }
}

// The job log is a regular file, opened once without waiting: a FIFO (with a
// reader, or none) is refused at once; so is a log that is the job's own
// file; a log that fills up is said once, and the job goes on.
TEST_F(CliRefusals, TheJobLogIsARegularFileApartFromTheJobsFile)
{
    plug();
    const QString fifo = file("log.fifo");
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    Outcome r = run({"info", "--log", fifo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sfc-cli: the log " + fifo + " cannot be written: it is not a regular file\n");
    // A reader that goes away before sfc-cli writes.
    QProcess reader;
    reader.start("cat", {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    r = run({"dump", file("a.sfc"), "--log", fifo});
    EXPECT_EQ(r.status, 2);
    reader.kill();
    reader.waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(file("a.sfc")));

    const QString save = file("game.srm"), dump = file("game.sfc");
    ASSERT_TRUE(write_file(save, pattern(0x2000, 4)));
    ASSERT_TRUE(write_file(dump, "the user's own dump"));
    const struct {
        QStringList arguments;
    } own[] = {
        {{"dump", dump, "--log", dump}},
        {{"dump", dump, "--log", "./game.sfc"}},
        {{"read-save", save, "--log", save}},
        {{"write-save", save, "--log", save}},
        {{"dump", "--output-dir", file("."), "--force", "--log", file("CLI CART.sfc")}},
        {{"dump", file("new.sfc"), "--log", "new.sfc"}}, // not there yet: refused before the log makes it
    };
    for (const auto &c : own) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        r = run({}, nullptr, "cd '" + file(".") + "' && exec \"$0\" " + "'" + c.arguments.join("' '") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("is the job's own file: give the log another name")) << qPrintable(r.err);
    }
    EXPECT_EQ(contents(dump), QByteArray("the user's own dump"));
    EXPECT_TRUE(contents(save) == pattern(0x2000, 4));
    EXPECT_FALSE(QFileInfo::exists(file("new.sfc")));

    // A log on a volume that fills up: said once, the dump goes on.
    TmpFs small(volume.path("small"), "size=4k");
    SKIP_OR_FAIL_ON(small.trouble);
    const QString log = file("small") + "/job.log";
    ASSERT_TRUE(write_file(log, QByteArray(4096 - 200, 'x')));
    r = run({"dump", file("b.sfc"), "--log", log});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err, "sfc-cli: The job log " + log +
                         " cannot be written (No space left on device): its lines are lost from here on; the job "
                         "goes on.\n");
    EXPECT_TRUE(contents(file("b.sfc")) == rom);
}

// DAT files that take longer to read than a job waits for (here a "zip" that
// is the device's DUMP.ROM, read at 64 KiB a second): the dump is not
// compared with them, the reader is stopped and waited for, and the program
// ends cleanly with its one object. Ctrl-C (and SIGTERM, SIGHUP) ends the
// wait at once, in a dump and in verify.
TEST_F(CliRefusals, DatFilesTooSlowToReadAreLeftBehind)
{
    if (fuse_volume::at_sector_level())
        GTEST_SKIP() << "behind fusefat, which serves one read at a time, the slow reads of DUMP.ROM as a DAT would "
                        "hold up the device's own";
    plug({"--max-read-rate=64K"});
    const QString slow = file("slow.zip");
    ASSERT_TRUE(QFile::link(QString::fromStdString(volume.mount_point()) + "/DUMP.ROM", slow));

    Outcome r = run({"dump", file("a.sfc"), "--dat", slow, "--json"});
    expect_one_object(r, "dump", 0);
    EXPECT_TRUE(r.err.contains("The DAT files took too long to read: the dump is not compared with them.\n"))
        << qPrintable(r.err);
    EXPECT_TRUE(contents(file("a.sfc")) == rom);

    r = run({"dump", file("b.sfc"), "--dat", slow, "--json"}, [](QProcess &cli) {
        wait_for_line(cli, "File CRC: ", 1, QProcess::StandardError);
        kill(pid_t(cli.processId()), SIGINT);
    });
    expect_one_object(r, "dump", 0); // the file was saved before the signal came
    EXPECT_TRUE(r.err.contains("Canceled by user: the dump is not compared with the DAT files.\n")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("took too long"));
    EXPECT_TRUE(contents(file("b.sfc")) == rom);

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        r = run({"verify", file("a.sfc"), "--dat", slow, "--json"}, [signal](QProcess &cli) {
            wait_for_line(cli, "File CRC: ", 1, QProcess::StandardError);
            kill(pid_t(cli.processId()), signal);
        });
        expect_one_object(r, "verify", 128 + signal);
        EXPECT_EQ(QJsonDocument::fromJson(r.raw).object()["result"].toString(), "cancelled");
        EXPECT_TRUE(r.err.contains("Canceled by user: the dump is not compared with the DAT files.\n"))
            << qPrintable(r.err);
    }
}

// A dump whose checksum disagrees asks the DAT files twice (for a prefix of
// the read, then for the file saved): a slow folder is waited for once, and
// a Ctrl-C during that wait comes before the file is saved, so none is.
TEST_F(CliRefusals, SlowDatFilesAreWaitedForOnceAndACancelDuringTheWaitSavesNothing)
{
    if (fuse_volume::at_sector_level())
        GTEST_SKIP() << "behind fusefat, which serves one read at a time, the slow reads of DUMP.ROM as a DAT would "
                        "hold up the device's own";
    plug({"--max-read-rate=64K"}, true);
    const QString slow = file("slow.zip");
    ASSERT_TRUE(QFile::link(QString::fromStdString(volume.mount_point()) + "/DUMP.ROM", slow));

    Outcome r = run({"dump", file("a.sfc"), "--dat", slow, "--json"});
    expect_one_object(r, "dump", 4);
    EXPECT_EQ(r.err.count("The DAT files took too long to read"), 1) << qPrintable(r.err);
    EXPECT_TRUE(contents(file("a.sfc")) == rom);

    r = run({"dump", file("b.sfc"), "--dat", slow, "--json"}, [](QProcess &cli) {
        wait_for_line(cli, "Dump rom finish.", 1, QProcess::StandardError);
        kill(pid_t(cli.processId()), SIGINT);
    });
    expect_one_object(r, "dump", 130);
    EXPECT_TRUE(r.err.endsWith("Canceled by user.\n>Operation failure.\n")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("not compared")) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(file("b.sfc")));
}

// Standard output that cannot take the image (a reader gone, a full disk):
// the job says so, and why, and fails.
TEST_F(CliRefusals, StandardOutputThatCannotTakeTheImageSaysWhy)
{
    plug();
    const struct {
        const char *what;
        QString shell_line;
        const char *why;
    } cases[] = {
        // Its exit status is sfc-cli's: pipefail.
        {"a reader gone", "exec bash -c 'set -o pipefail; \"$1\" dump - | true' bash \"$0\"", "Broken pipe"},
        {"a full disk", "exec \"$0\" dump - >/dev/full", "No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run({}, nullptr, c.shell_line);
        EXPECT_EQ(r.status, 1);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << qPrintable(r.err);
        EXPECT_EQ(lines.mid(lines.size() - 3),
                  QStringList({"Save file error.-", QString("The image could not be written to standard output: %1.").arg(c.why),
                               ">Operation failure."}));
    }
}

// A file name that holds a line break is quoted wherever a line shows it, so
// that no part of it passes for a line of its own (as for a result line).
TEST_F(CliRefusals, AFileNameWithALineBreakIsQuoted)
{
    plug();
    const QString name = file("a\n>Success!.sfc"), shown = "\"" + file("a\\n>Success!.sfc") + "\"";
    Outcome r = run({"dump", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dumped(shown, rom));
    EXPECT_TRUE(contents(name) == rom);

    // In a failed job too: its one result line is the last.
    r = run({"dump", file("no/such/folder/b\n>Success!.sfc")});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.out.isEmpty());
    EXPECT_EQ(r.out.last(), ">Operation failure.");
    for (const QString &line : r.out.mid(0, r.out.size() - 1))
        EXPECT_FALSE(line.startsWith('>')) << qPrintable(line);
    EXPECT_TRUE(r.out.contains("Save file error.\"" + file("no/such/folder/b\\n>Success!.sfc") + "\""))
        << qPrintable(r.out.join('\n'));
}
