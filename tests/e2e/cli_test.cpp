// sfc-cli end to end: each command run as a program against sfc-devsim
// mounted through FUSE, in the test's own mount namespace; its lines, its
// JSON, its exit status and the files it writes.
#include "tests/e2e/end_to_end.h"

#include "jobs/dat_files.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <signal.h>

namespace {

struct Outcome {
    int status = -1;
    QStringList out; // standard output's lines
    QString err;
};

struct Cli : ::testing::Test {
    fuse_volume::Volume volume;
    QByteArray rom, sram = pattern(0x2000, 7);

    void SetUp() override
    {
        device_state = {};
        // The data folder of the program run, where Write RAM keeps saves and DAT files are read.
        qputenv("XDG_DATA_HOME", volume.path("data").c_str());
    }

    QString file(const char *name) const { return QString::fromStdString(volume.path(name)); }

    // Mounts a LoROM cartridge of 1 Mbit with an 8 KiB save, with these options too.
    void plug(std::vector<std::string> options = {}, bool bad_checksum = false)
    {
        devsim::RomSpec recipe;
        recipe.title = "CLI CART";
        recipe.rom_size = 0x20000;
        recipe.sram_size = 0x2000;
        recipe.bad_checksum = bad_checksum;
        rom = bytes(devsim::build_rom(recipe));
        ASSERT_TRUE(write_file(file("cart.sfc"), rom));
        ASSERT_TRUE(write_file(file("cart.srm"), sram));
        options.insert(options.begin(), {"--rom=" + volume.path("cart.sfc"), "--sram=" + volume.path("cart.srm")});
        MOUNT_OR_SKIP(volume, options);
    }

    static Outcome run(const QStringList &arguments, const std::function<void(QProcess &)> &meanwhile = nullptr)
    {
        QProcess cli;
        cli.start(QStringLiteral(SFC_CLI_PROGRAM), arguments);
        Outcome r;
        if (!cli.waitForStarted())
            return r;
        if (meanwhile)
            meanwhile(cli);
        cli.waitForFinished(60000);
        r.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        r.out = QString::fromUtf8(cli.readAllStandardOutput()).split('\n');
        if (r.out.last().isEmpty())
            r.out.removeLast();
        r.err = QString::fromUtf8(cli.readAllStandardError());
        return r;
    }
};

} // namespace

TEST_F(Cli, InfoAsLinesAndAsJson)
{
    plug();
    Outcome r = run({"info"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringList({"--Device information--", "Driver label: SFC-DEVSIM",
                                  "Device firmware: SFC_PCB02_FW303", "", "--SFC/SNES Cartridge information--",
                                  "Title: CLI CART             ", "Year: unknow", "Publisher: unknow",
                                  "MMC Type: lorom", "ROM Size: 128KB", "RAM Size: 8KB"}));

    r = run({"info", "--json"});
    EXPECT_EQ(r.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(r.out.join('\n').toUtf8()).object();
    EXPECT_EQ(json["device"].toObject()["label"].toString(), "SFC-DEVSIM");
    EXPECT_EQ(json["device"].toObject()["firmware"].toString(), "SFC_PCB02_FW303");
    const QJsonObject cart = json["cartridge"].toObject();
    EXPECT_TRUE(cart["identified"].toBool());
    EXPECT_EQ(cart["source"].toString(), "header");
    EXPECT_EQ(cart["title"].toString(), "CLI CART");
    EXPECT_EQ(cart["year"].toString(), "unknow");
    EXPECT_EQ(cart["board"].toString(), "LOROM");
    EXPECT_EQ(cart["rom_size"].toInt(), 0x20000);
    EXPECT_EQ(cart["sram_size"].toInt(), 0x2000);
    EXPECT_TRUE(cart["header_crc"].isNull());
    EXPECT_EQ(json["profile"].toObject()["rom_size"].toInt(), 0x20000);
}

TEST_F(Cli, DumpReadSaveAndWriteSaveFilesByteForByte)
{
    plug();
    const QString dump = file("game.sfc");
    ASSERT_TRUE(QDir().mkpath(file("dats")));
    ASSERT_TRUE(write_file(file("dats") + "/cli.dat",
                           QString("<datafile><header><name>CLI Set</name></header><game name=\"CLI Cart (World)\">"
                                   "<rom name=\"x.sfc\" size=\"%1\" crc=\"%2\" sha1=\"%3\"/></game></datafile>")
                               .arg(rom.size())
                               .arg(crc32_buffer(reinterpret_cast<const uint8_t *>(rom.constData()), size_t(rom.size())),
                                    8, 16, QLatin1Char('0'))
                               .arg(QString(QCryptographicHash::hash(rom, QCryptographicHash::Sha1).toHex()))
                               .toUtf8()));
    Outcome r = run({"dump", dump, "--dat", file("dats")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    QStringList expected = dumped(dump, rom);
    expected.insert(expected.size() - 1, "Verified: CLI Cart (World) (CLI Set)");
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(r.err.isEmpty()) << "no progress where standard error is no terminal";
    EXPECT_TRUE(contents(dump) == rom);

    const QString save = file("game.srm");
    r = run({"read-save", save});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, save_read(save, sram));
    EXPECT_TRUE(contents(save) == sram);

    const QString fresh = file("fresh.srm");
    ASSERT_TRUE(write_file(fresh, pattern(0x2000, 8)));
    r = run({"write-save", fresh, "--verify", "--board", "lorom", "--ram-size", "8K"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(r.out.contains("The save reads back as written."));
    const QStringList kept = r.out.filter("The cartridge's save is backed up in ");
    ASSERT_EQ(kept.size(), 1);
    const QString backup = kept.first().mid(int(strlen("The cartridge's save is backed up in ")));
    EXPECT_TRUE(backup.startsWith(file("data") + "/Dummy Project/Dummy name/saves/CLI CART ")) << qPrintable(backup);
    EXPECT_TRUE(contents(backup) == sram) << "the save it replaced is kept";
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == pattern(0x2000, 8));
}

// A dump that was saved, but whose checksum disagrees with its header, has an
// exit status of its own.
TEST_F(Cli, ADisputedDumpHasItsOwnExitStatus)
{
    plug({}, true);
    const Outcome r = run({"dump", file("bad.sfc")});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.filter("Checksum: MISMATCH").size() == 1) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(file("bad.sfc")) == rom);
}

TEST_F(Cli, DevicesAndUpdate)
{
    const QString flash = file("flash.bin");
    ASSERT_TRUE(write_file(flash, old_firmware()));
    plug({"--flash=" + flash.toStdString(), "--reset-ms=100"});
    Outcome r = run({"devices"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringList{"D: SFC-DEVSIM (" + QString::fromStdString(volume.mount_point()) +
                                 ") - the device, firmware SFC_PCB02_FW303"});

    r = run({"update"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_EQ(r.out.mid(0, 10),
              QStringList({"Starting update firmware , pelase wait...", "Current version is: SFC_PCB02_FW303",
                           "Try reboot to bootloader please wait....", "System reboot, please wait 5 s....",
                           "System reboot....4s", "System reboot....3s", "System reboot....2s", "System reboot....1s",
                           "System reboot....0s", "Start update firmware."}));
    EXPECT_EQ(r.out.mid(r.out.size() - 2), QStringList({"Update firmware successful.", ">Success!"}));
}

// Ctrl-C cancels the job as the Cancel button does: no file, the device idle.
TEST_F(Cli, CtrlCCancelsTheDump)
{
    plug({"--max-read-rate=50K"});
    const QString dump = file("out/cut.sfc");
    ASSERT_TRUE(QDir().mkpath(file("out")));
    const Outcome r = run({"dump", dump}, [](QProcess &cli) {
        while (cli.state() == QProcess::Running && !cli.canReadLine())
            cli.waitForReadyRead(100);
        QByteArray seen;
        while (!seen.contains("Start dump rom...") && cli.waitForReadyRead(5000))
            seen += cli.peek(4096);
        kill(pid_t(cli.processId()), SIGINT);
    });
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out.mid(r.out.size() - 2), QStringList({"Canceled by user.", ">Operation failure."}));
    EXPECT_EQ(QDir(file("out")).entryList(QDir::Files), QStringList()) << "no file, no part of one";
    EXPECT_EQ(run({"info"}).status, 0) << "the device is idle";
}

TEST_F(Cli, NoDeviceAndWrongOptions)
{
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{"info"}, 3},
        {{"info", "--json"}, 3},
        {{"dump", "x.sfc"}, 3},
        {{"devices"}, 3},
        {{}, 2},
        {{"bogus"}, 2},
        {{"dump"}, 2},
        {{"dump", "a.sfc", "b.sfc"}, 2},
        {{"dump", "x.sfc", "--board", "nes"}, 2},
        {{"dump", "x.sfc", "--rom-size", "7M"}, 2},
        {{"read-save", "x.srm", "--ram-size", "1K"}, 2},
        {{"info", "--frobnicate"}, 2},
        {{"--help"}, 0},
        {{"dump", "--help"}, 0},
        {{"--version"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << qPrintable(r.err);
        if (c.status == 2) {
            EXPECT_FALSE(r.err.isEmpty()) << "says what is wrong";
        }
    }
    EXPECT_EQ(run({"info", "--json"}).out.join(""), "{    \"cartridge\": null,    \"device\": null}");
    EXPECT_EQ(run({"--version"}).out, QStringList{"sfc-cli 3.0.0"});
}
