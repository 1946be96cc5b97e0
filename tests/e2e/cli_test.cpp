// sfc-cli end to end: each command run as a program against sfc-devsim
// mounted through FUSE, in the test's own mount namespace; its lines, its
// JSON, its exit status and the files it writes.
#include "tests/support/reference_crc32.h"
#include "tests/e2e/cli_fixture.h"

#include "jobs/dat_files.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
    // What the console says it does not know ("unknow", no other name) is null as data.
    for (const char *unknown : {"year", "publisher", "name"})
        EXPECT_TRUE(cart[unknown].isNull()) << unknown;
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
    ASSERT_TRUE(write_file(file("dats") + "/cli.dat", known_dat(rom, "CLI Set", "CLI Cart (World)", "x.sfc")));
    Outcome r = run({"dump", dump, "--dat", file("dats")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    QStringList expected = dumped(dump, rom);
    expected.insert(expected.size() - 1, "Verified: CLI Cart (World) (CLI Set, cli.dat)");
    expected.insert(expected.size() - 1, "The DAT's name for this file: x.sfc");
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
    EXPECT_TRUE(backup.startsWith(file("data") + "/sfc-driver/saves/CLI CART ")) << qPrintable(backup);
    EXPECT_TRUE(contents(backup) == sram) << "the save it replaced is kept";
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == pattern(0x2000, 8));
}

// A coprocessor board on the command line: Info's JSON names the chip and
// its board, and the jobs read through that board; a chip no board reads is
// refused by name, with nothing written, until --board picks one.
TEST_F(Cli, CoprocessorBoardsAndChipsNoBoardReads)
{
    devsim::RomSpec yoshi = devsim::preset_named("yoshi")->recipe;
    sram = pattern(int(yoshi.sram_size), 3);
    plug(yoshi, {});
    QJsonObject cart = QJsonDocument::fromJson(run({"info", "--json"}).out.join('\n').toUtf8())
                           .object()["cartridge"]
                           .toObject();
    EXPECT_EQ(cart["board"].toString(), "SUPERFX");
    EXPECT_EQ(cart["chip"].toObject(),
              (QJsonObject{{"name", "Super FX (GSU-2)"}, {"battery", true}, {"supported", true}}));
    const QString dump = file("yoshi.sfc"), save = file("yoshi.srm");
    Outcome r = run({"dump", dump});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(dump) == rom);
    r = run({"read-save", save});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contents(save) == sram);
    ASSERT_TRUE(write_file(save, pattern(int(yoshi.sram_size), 4)));
    r = run({"write-save", save});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(r.out.contains("The save reads back as written."));
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == pattern(int(yoshi.sram_size), 4));

    // A chip the program knows but has no board for, and a chip byte it does not know.
    const struct {
        uint8_t chip, subtype;
        const char *name;
        bool battery;
    } unread[] = {{0xF5, 0x02, "ST018", true}, {0x77, 0x00, "coprocessor 0x77", false}};
    for (const auto &u : unread) {
        SCOPED_TRACE(u.name);
        devsim::RomSpec recipe;
        recipe.title = "CLI UNREAD CHIP";
        recipe.sram_size = 0x2000;
        recipe.chip_type = u.chip;
        recipe.chip_subtype = u.subtype;
        recipe.extended = devsim::ExtendedHeader::later;
        sram = pattern(0x2000, 5);
        plug(recipe, {});
        cart = QJsonDocument::fromJson(run({"info", "--json"}).out.join('\n').toUtf8()).object()["cartridge"].toObject();
        EXPECT_EQ(cart["chip"].toObject(),
                  (QJsonObject{{"name", u.name}, {"battery", u.battery}, {"supported", false}}));
        const QString refusal = QString("This cartridge has a %1: its board is not supported, nothing was read.").arg(u.name);
        r = run({"dump", file("unread.sfc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.contains(refusal)) << qPrintable(r.out.join('\n'));
        EXPECT_FALSE(QFile::exists(file("unread.sfc")));
        r = run({"read-save", file("unread.srm"), "--ram-size", "8K"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.contains(refusal));
        EXPECT_FALSE(QFile::exists(file("unread.srm")));
        r = run({"dump", file("unread.sfc"), "--board", "lorom"});
        EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
        EXPECT_TRUE(contents(file("unread.sfc")) == rom) << "read as the board given";
        QFile::remove(file("unread.sfc"));
        ASSERT_TRUE(volume.unmount());
    }

    const QJsonArray chips =
        QJsonDocument::fromJson(run({"boards", "--json"}).out.join('\n').toUtf8()).object()["chips"].toArray();
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "ST018"}, {"board", QJsonValue()}}));
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "CX4"}, {"board", "CX4"}}));
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "DSP"}, {"board", "map mode"}}));
    // The data pack slot cartridges a board reads, by their game codes, and the others.
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "Satellaview data pack slot (game code ZDBJ)"}, {"board", "DATAPACK"}}));
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "Satellaview data pack slot (game code Z\?\?\?)"}, {"board", QJsonValue()}}));
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "Satellaview BS-X"}, {"board", "BSX"}}));
    EXPECT_TRUE(chips.contains(QJsonObject{{"name", "Nintendo Power (game code MENU)"}, {"board", "NPOWER"}}));
}

// The Sufami Turbo on the command line: Info takes slot A's mini-cart; --board
// picks the part, Info then taking that part's title and sizes; a part has no
// checksum, which disputes nothing; each slot's save round-trips in its slot.
TEST_F(Cli, SufamiTurboPartsPickedWithBoard)
{
    const QByteArray a = bytes(devsim::build_rom(devsim::preset_named("sdgundamgn")->recipe));
    const QByteArray b = bytes(devsim::build_rom(devsim::preset_named("poipoi")->recipe));
    ASSERT_TRUE(write_file(file("a.sfc"), a) && write_file(file("b.sfc"), b));
    ASSERT_TRUE(write_file(file("a.srm"), pattern(0x2000, 1)) && write_file(file("b.srm"), pattern(0x800, 2)));
    sram.clear();
    plug(devsim::preset_named("sufami")->recipe,
         {"--slot-a=" + volume.path("a.sfc"), "--slot-a-sram=" + volume.path("a.srm"),
          "--slot-b=" + volume.path("b.sfc"), "--slot-b-sram=" + volume.path("b.srm")});

    const QJsonObject info = QJsonDocument::fromJson(run({"info", "--json"}).out.join('\n').toUtf8()).object();
    EXPECT_EQ(info["cartridge"].toObject()["board"].toString(), "SUFAMI-A");
    EXPECT_EQ(info["profile"].toObject()["rom_size"].toInt(), 0x80000);

    Outcome r = run({"dump", "--board", "sufami-b", "--output-dir", file("").chopped(1), "--json"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    const QJsonObject dump = QJsonDocument::fromJson(r.raw).object();
    EXPECT_EQ(dump["file"].toString(), file("POIPOI.Ver1.00.sfc")) << "named after the part read";
    EXPECT_TRUE(dump["checksum"].isNull());
    EXPECT_TRUE(contents(file("POIPOI.Ver1.00.sfc")) == b);
    EXPECT_TRUE(r.err.contains("Checksum: a Sufami Turbo mini-cart has none")) << qPrintable(r.err);

    r = run({"dump", "--board", "SUFAMI-BIOS", file("bios.sfc")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contents(file("bios.sfc")) == rom);
    EXPECT_TRUE(r.out.contains("Checksum: the Sufami Turbo BIOS has none")) << qPrintable(r.out.join('\n'));

    r = run({"read-save", "--board", "sufami-b", file("b-read.srm")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(file("b-read.srm")) == pattern(0x800, 2));
    ASSERT_TRUE(write_file(file("b-new.srm"), pattern(0x800, 3)));
    r = run({"write-save", "--board", "sufami-b", file("b-new.srm")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    r = run({"read-save", "--board", "sufami-bios", file("none.srm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("This cartridge has no save RAM.")) << qPrintable(r.out.join('\n'));
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("b.srm")) == pattern(0x800, 3));
    EXPECT_TRUE(contents(file("a.srm")) == pattern(0x2000, 1)) << "slot A's save untouched";
}

// Cartridges shaped like the games of the coprocessor boards, of headers
// that lie and of boards with slots, on the command line: Info's board and
// size, a dump that is the cartridge's own bytes whatever was read, and the
// save written and read back (but for the bytes a chip's ports hide, which
// the cartridge keeps); where no save job runs, the refusal.
TEST_F(Cli, EveryGamesShapeDumpsAndSavesExactly)
{
    const char *no_save = "This cartridge has no save RAM.";
    const struct {
        const char *preset;
        const char *board;
        int read_size;
        const char *refusal = nullptr; // what a save job says where none runs
        int hidden_at = 0, hidden_size = 0;
    } cases[] = {
        {"starfox", "SUPERFX", 0x100000, no_save},
        {"stuntracefx", "SUPERFX", 0x100000},
        {"yoshi", "SUPERFX", 0x200000},
        {"wintergold", "SUPERFX", 0x200000},
        {"doom", "SUPERFX", 0x200000, no_save},
        {"megamanx2", "CX4", 0x180000, no_save},
        {"megamanx3", "CX4", 0x200000, no_save},
        {"metalcombat", "OBC1", 0x200000, nullptr, 0x1FF0, 5},
        {"st010", "ST010", 0x100000},
        {"moritashougi", "ST010", 0x80000},
        {"dsp", "LOROM", 0x100000},
        {"rockmanx", "LOROM", 0x200000, no_save},
        {"sf2turbo", "HIROM", 0x400000, no_save},
        {"yuyu", "LOROM", 0x100000, no_save},
        {"derby96", "DATAPACK", 0x300000},
        {"soundnovel", "DATAPACK", 0x300000},
        {"bsx", "BSX", 0x100000},
        {"npower", "NPOWER", 0x400000,
         "A Nintendo Power cartridge's save RAM is shared by the games in its flash, each seeing only its own blocks "
         "once it is mapped: no save job runs on it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preset);
        for (const char *left : {"game.srm", "cart.srm"})
            QFile::remove(file(left));
        const devsim::RomSpec recipe = devsim::preset_named(c.preset)->recipe;
        sram = pattern(int(recipe.sram_size), 9);
        const QByteArray before = sram;
        plug(recipe, {});
        const QJsonObject info = QJsonDocument::fromJson(run({"info", "--json"}).out.join('\n').toUtf8()).object();
        EXPECT_EQ(info["cartridge"].toObject()["board"].toString(), c.board);
        EXPECT_EQ(info["profile"].toObject()["rom_size"].toInt(), c.read_size);
        Outcome r = run({"dump", file("game.sfc")});
        EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
        EXPECT_TRUE(contents(file("game.sfc")) == rom) << "the cartridge's own bytes, whatever was read";
        // The bytes behind a chip's ports stay the cartridge's own.
        const auto kept = [&](QByteArray save) {
            return save.replace(c.hidden_at, c.hidden_size, before.mid(c.hidden_at, c.hidden_size));
        };
        if (c.refusal) {
            for (const QString job : {"read-save", "write-save"}) {
                ASSERT_TRUE(write_file(file("fresh.srm"), pattern(0x2000, 10)));
                r = run({job, job == "read-save" ? file("game.srm") : file("fresh.srm")});
                EXPECT_EQ(r.status, 1) << qPrintable(job);
                EXPECT_TRUE(r.out.contains(c.refusal)) << qPrintable(r.out.join('\n'));
            }
            EXPECT_FALSE(QFile::exists(file("game.srm")));
        } else {
            ASSERT_TRUE(write_file(file("fresh.srm"), pattern(int(recipe.sram_size), 10)));
            r = run({"write-save", file("fresh.srm")});
            EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
            EXPECT_TRUE(r.out.contains("The save reads back as written.")) << qPrintable(r.out.join('\n'));
            r = run({"read-save", file("game.srm")});
            EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
            EXPECT_TRUE(kept(contents(file("game.srm"))) == kept(pattern(int(recipe.sram_size), 10)));
        }
        ASSERT_TRUE(volume.unmount());
        EXPECT_TRUE(contents(file("cart.srm")) == (c.refusal ? before : kept(pattern(int(recipe.sram_size), 10))))
            << "the cartridge's save is the file written, or untouched";
    }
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

// Two devices: the first is used unless --device names the other, by its
// mount point or its letter; devices and Info say which is which.
TEST_F(Cli, TwoDevicesAndTheOneChosen)
{
    plug();
    fuse_volume::Volume other;
    devsim::RomSpec recipe;
    recipe.title = "SECOND CART";
    recipe.rom_size = 0x20000;
    ASSERT_TRUE(write_file(QString::fromStdString(other.path("second.sfc")), bytes(devsim::build_rom(recipe))));
    MOUNT_OR_SKIP(other, {"--rom=" + other.path("second.sfc")});

    const QJsonArray volumes = QJsonDocument::fromJson(run({"devices", "--json"}).raw).object()["volumes"].toArray();
    ASSERT_EQ(volumes.size(), 2);
    QString second_letter, first_letter;
    for (const QJsonValue &v : volumes) {
        const QJsonObject o = v.toObject();
        EXPECT_TRUE(o["device"].toBool());
        EXPECT_EQ(o["used"].toBool(), o["letter"] == volumes[0].toObject()["letter"]) << "the first is used";
        (o["mount_point"].toString() == QString::fromStdString(other.mount_point()) ? second_letter : first_letter) =
            o["letter"].toString();
    }
    ASSERT_FALSE(second_letter.isEmpty());
    ASSERT_FALSE(first_letter.isEmpty());
    EXPECT_EQ(run({"devices"}).out.filter(" - another device, firmware SFC_PCB02_FW303").size(), 1);

    const auto title = [](const Outcome &r) { return r.out.filter("Title: ").value(0).trimmed(); };
    const Outcome first = run({"info"});
    const QStringList attached = first.out.filter("Devices attached: ");
    ASSERT_EQ(attached.size(), 1) << qPrintable(first.out.join('\n'));
    EXPECT_TRUE(attached.first().endsWith("; this report and the jobs that follow use " +
                                          volumes[0].toObject()["letter"].toString() + ":."));
    EXPECT_EQ(title(first), volumes[0].toObject()["letter"] == first_letter ? "Title: CLI CART" : "Title: SECOND CART");
    const struct {
        QString device;
        const char *title;
    } chosen[] = {
        {QString::fromStdString(other.mount_point()), "Title: SECOND CART"},
        {second_letter, "Title: SECOND CART"},
        {second_letter + ":", "Title: SECOND CART"},
        {QString::fromStdString(volume.mount_point()), "Title: CLI CART"},
        {first_letter.toLower(), "Title: CLI CART"},
    };
    for (const auto &c : chosen) {
        SCOPED_TRACE(qPrintable(c.device));
        const Outcome r = run({"info", "--device", c.device});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(title(r), c.title);
    }
    EXPECT_EQ(run({"info", "--device", "Z"}).status, 2);
    EXPECT_EQ(run({"info", "--device", file("nowhere")}).status, 2);
}

// Ctrl-C cancels the job as the Cancel button does: no file, the device idle.
TEST_F(Cli, CtrlCCancelsTheDump)
{
    plug({"--max-read-rate=50K"});
    const QString dump = file("out/cut.sfc");
    ASSERT_TRUE(QDir().mkpath(file("out")));
    const Outcome r = run({"dump", dump}, [](QProcess &cli) {
        wait_for_line(cli, "Start dump rom...");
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
        {{"dump", "x.sfc", "--board", "lorom", "--rom-size", "1M"}, 3}, // no Info asked: still no device
        {{"write-save", "x.srm", "--board", "lorom", "--ram-size", "8K"}, 3},
        {{"dump", "x.sfc", "--dat", "/no/such/folder"}, 2},
        {{"verify", "x.sfc", "--dat", "/no/such/file.dat"}, 2},
        {{"dump", "--output-dir", "/no/such/folder"}, 2},
        {{"dump", "x.sfc", "--output-dir", "/tmp"}, 2},
        {{"dump", "x.sfc", "--passes", "0"}, 2},
        {{"dump", "x.sfc", "--passes", "two"}, 2},
        {{"read-save", "x.srm", "--passes", "2"}, 2},
        {{"info", "--log", "/no/such/folder/x.log"}, 2},
        {{"write-save", "x.srm", "--verify", "--no-verify"}, 2},
        {{"dump", "x.sfc", "--progress", "--quiet"}, 2},
        {{"dump", "x.sfc", "--board", "lorom", "--rom-size", "12 Mbit"}, 3}, // the window's words for a size
        {{"dump", "x.sfc", "--board", "lorom", "--rom-size", "12mbit"}, 3},
        {{"read-save", "x.srm", "--board", "lorom", "--ram-size", "8 K"}, 3},
        {{"boards"}, 0},
        {{"-V"}, 0},
        {{"write-save", "-"}, 2},
        {{"devices"}, 3},
        {{"doctor"}, 3},
        {{}, 2},
        {{"bogus"}, 2},
        {{"dump"}, 2},
        {{"dump", "a.sfc", "b.sfc"}, 2},
        {{"dump", "x.sfc", "--board", "nes"}, 2},
        {{"dump", "x.sfc", "--rom-size", "7M"}, 2},
        {{"read-save", "x.srm", "--ram-size", "1K"}, 2},
        // "None" is what Info finds, never a size to type: no typo becomes it.
        {{"read-save", "x.srm", "--ram-size", "foo"}, 2},
        {{"read-save", "x.srm", "--ram-size", "8MB"}, 2},
        {{"read-save", "x.srm", "--ram-size", "0"}, 2},
        {{"write-save", "x.srm", "--ram-size", "None"}, 2},
        {{"dump", "x.sfc", "--rom-size", "0"}, 2},
        {{"dump", "-", "--json"}, 2},
        {{"read-save", "-", "--json"}, 2},
        {{"info", "--frobnicate"}, 2},
        // The options every command shares are taken by each, and passed over
        // where they mean nothing: a script may pass the same to all.
        {{"boards", "--quiet", "--device", "Q", "--log", "/no/such/folder/x.log"}, 0},
        {{"saves", "--progress", "--device", "E:", "--json"}, 0},
        {{"info", "--quiet"}, 3},
        {{"verify", "/no/such.sfc", "--device", "Q", "--quiet"}, 1},
        {{"verify", "x.sfc", "--progress", "--quiet"}, 2},
        {{"saves", "a", "b"}, 2},
        {{"write-save", "x.srm", "--backup", "1"}, 2},
        {{"write-save", "--backup", "1"}, 2}, // no save was ever backed up
        {{"verify"}, 2},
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
    EXPECT_EQ(run({"info", "--json"}).out.join(""),
              "{    \"cartridge\": null,    \"command\": \"info\",    \"device\": null,    \"exit_status\": 3,"
              "    \"format\": 1,    \"result\": \"no_device\"}");
    EXPECT_EQ(run({"--version"}).out, QStringList{"sfc-cli 3.0.0"});
    EXPECT_EQ(run({"dump", "x.sfc", "--rom-size", "7M"}).err,
              "sfc-cli: 7M (56 Mbit) is no ROM size of the profile, which lists 1 Mbit, 2 Mbit, 4 Mbit, 8 Mbit, 12 Mbit, "
              "16 Mbit, 20 Mbit, 24 Mbit, 32 Mbit, 40 Mbit, 48 Mbit, 96 Mbit\n");
    const QString help = run({"dump", "--help"}).out.join('\n');
    EXPECT_FALSE(help.contains("--help-all")) << "no Qt options in sfc-cli's help";
    EXPECT_TRUE(help.contains("-h, --help")) << qPrintable(help);
}

// Two programs on one device: the second is refused, sends nothing, and the
// first one's dump is the cartridge byte for byte.
TEST_F(Cli, ASecondProgramIsRefusedWhileTheFirstHasTheDevice)
{
    plug({"--max-read-rate=64K"});
    const QString first = file("first.sfc"), second = file("second.sfc");
    Outcome info, dump;
    const Outcome r = run({"dump", first}, [&](QProcess &cli) {
        // Held in the middle of its dump while the others try.
        wait_for_line(cli, "Start dump rom...");
        kill(pid_t(cli.processId()), SIGSTOP);
        info = run({"info"});
        dump = run({"dump", second, "--board", "lorom", "--rom-size", "1M"});
        kill(pid_t(cli.processId()), SIGCONT);
    });
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, QStringList{"The device is busy with another operation."});
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out.mid(dump.out.size() - 2),
              QStringList({"The device is busy with another operation.", ">Operation failure."}));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(first) == rom);
    EXPECT_EQ(run({"info"}).status, 0) << "free again once the first has ended";
}

// Standard output takes the file itself (its lines go to standard error);
// what is not a regular file is refused, and stays what it was.
TEST_F(Cli, TargetsThatAreNoRegularFiles)
{
    plug();
    Outcome r = run({"dump", "-"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.raw == rom) << "the image, and nothing else, on standard output";
    EXPECT_TRUE(r.err.contains("Save file success.-")) << qPrintable(r.err);
    r = run({"read-save", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.raw == sram);
    // Standard output cannot carry both the file and the JSON object: wrong usage.
    for (const char *command : {"dump", "read-save"}) {
        r = run({command, "-", "--json"});
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_TRUE(r.raw.isEmpty()) << command << ": " << r.raw.size() << " bytes on standard output";
        EXPECT_EQ(r.err, "sfc-cli: the file and --json cannot both go to standard output: name a file, or leave "
                         "--json out\n");
    }

    const QString fifo = file("fifo"), node = file("null"), link = file("link.sfc");
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    // A device node of this test's own, in its own folder: the machine's /dev/null is never a target.
    ASSERT_EQ(mknod(node.toUtf8().constData(), S_IFCHR | 0600, makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_TRUE(QFile::link(node, link));
    const struct {
        const char *command;
        QString target;
    } cases[] = {{"dump", fifo}, {"dump", node}, {"dump", link}, {"read-save", fifo}, {"read-save", link}};
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.target));
        r = run({c.command, c.target});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.mid(r.out.size() - 2),
                  QStringList({c.target + " is not a regular file: nothing was read or written.", ">Operation failure."}));
    }
    struct stat st;
    EXPECT_TRUE(stat(fifo.toUtf8().constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(stat(node.toUtf8().constData(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // A save file that is a FIFO no one writes: refused at once.
    r = run({"write-save", fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(fifo + " is not a regular file.")) << qPrintable(r.out.join('\n'));
}

// A name that is not UTF-8 cannot be held without becoming another name: it
// is refused, and no file of any name is made or replaced.
TEST_F(Cli, ANameThatIsNotUtf8IsRefused)
{
    plug();
    ASSERT_TRUE(QDir().mkpath(file("out")));
    ASSERT_TRUE(write_file(file("out") + "/\uFFFDber.sfc", "an unrelated file"));
    const Outcome r = run({}, nullptr, "cd '" + file("out") + "' && exec \"$0\" dump \"$(printf '\\334ber.sfc')\"");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("is not UTF-8 text")) << qPrintable(r.err);
    EXPECT_EQ(QDir(file("out")).entryList(QDir::Files), QStringList{"\uFFFDber.sfc"});
    EXPECT_TRUE(contents(file("out") + "/\uFFFDber.sfc") == "an unrelated file");
}

// A cartridge without save RAM: no save job unless a size is given; a save
// that then reads as open bus is kept, flagged, with an exit status of its own.
TEST_F(Cli, ACartridgeWithoutSaveRam)
{
    sram.clear();
    plug();
    const QString save = file("game.srm");
    ASSERT_TRUE(write_file(save, pattern(0x2000, 9)));
    for (const char *command : {"read-save", "write-save"}) {
        const Outcome r = run({command, save});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.out.mid(r.out.size() - 2), QStringList({"This cartridge has no save RAM.", ">Operation failure."}));
    }
    EXPECT_TRUE(contents(save) == pattern(0x2000, 9));

    const Outcome r = run({"read-save", save, "--ram-size", "8K"});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.contains("The save reads as all 0xFF: the board or the RAM size may be wrong."))
        << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(save) == QByteArray(0x2000, char(0xFF))) << "kept";
}

// A device in its bootloader is named, not a missing board or size.
TEST_F(Cli, ADeviceInItsBootloaderIsNamed)
{
    plug({"--mode=bootloader"});
    const Outcome r = run({"dump", file("boot.sfc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringList({"Device in bootloader mode.", "Please reinsert usb cable.", ">Operation failure."}));
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
}

// SIGINT, SIGTERM and SIGHUP (a closed terminal) in the middle of a save write
// stop it after the piece it is writing: the lines say where it stopped and
// where the save it replaced is kept, which holds the save as it was.
TEST_F(Cli, SignalsInTheMiddleOfASaveWrite)
{
    sram = pattern(0x8000, 10);
    plug({"--max-write-rate=32K"}); // half a second for each 8 KiB piece
    const QString fresh = file("fresh.srm");
    const QByteArray written = pattern(0x8000, 11);
    ASSERT_TRUE(write_file(fresh, written));
    QByteArray cartridge = sram; // what the cartridge holds before each round
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const Outcome r = run({"write-save", fresh, "--progress"}, [signal](QProcess &cli) {
            // The backup's read, then the write's first piece.
            wait_for_line(cli, " 25%", 2, QProcess::StandardError);
            kill(pid_t(cli.processId()), signal);
        });
        EXPECT_EQ(r.status, 128 + signal);
        ASSERT_GE(r.out.size(), 5);
        const QStringList end = r.out.mid(r.out.size() - 4);
        EXPECT_EQ(end[0], "Canceled by user.");
        const QRegularExpressionMatch stopped =
            QRegularExpression("^SRAM write stopped at save offset 0x([246]000): the cartridge's save is now partly "
                               "written\\.$")
                .match(end[1]);
        ASSERT_TRUE(stopped.hasMatch()) << qPrintable(end[1]);
        const QString kept = "The save the cartridge held before is kept in ";
        ASSERT_TRUE(end[2].startsWith(kept)) << qPrintable(end[2]);
        EXPECT_TRUE(contents(end[2].mid(kept.size())) == cartridge);
        EXPECT_EQ(end[3], ">Operation failure.");
        const int offset = stopped.captured(1).toInt(nullptr, 16);
        cartridge.replace(0, offset, written.left(offset));
    }
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == cartridge);
}

namespace {

// Bit of `signal` in the mask a line of /proc/PID/status gives ("SigCgt", "ShdPnd", ...).
bool in_signal_mask(pid_t pid, const char *field, int signal)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(line.indexOf(':') + 1).trimmed().toULongLong(nullptr, 16) >> (signal - 1) & 1;
    return false;
}

// Whether a thread of the process leaves the signal unblocked, so that it is taken as it comes.
bool a_thread_takes(pid_t pid, int signal)
{
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + "/" + task + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigBlk:") && !(line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1) & 1))
                return true;
    }
    return false;
}

int bytes_waiting(int fd)
{
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

} // namespace

// Ctrl-C once the dump is saved: the exit status says the file is there.
// A signal after the job has ended well changes nothing the program says, so
// the test makes the case happen for certain rather than hoping for it:
// sfc-cli's lines go into a FIFO of one page that the test fills so far that
// every line but the last (">Success!") fits. sfc-cli then stays, alive, in
// the write of that line, with its file saved and its job ended, until the
// test reads; the signal comes then, and the kernel says that it had a
// handler and was taken.
TEST_F(Cli, ALateCtrlCLeavesTheStatusOfTheSavedFile)
{
    plug();
    const QString dump = file("late.sfc"), fifo = file("lines");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << std::strerror(errno);
    // Read and write, so that neither this open nor sfc-cli's waits for the other end.
    const int lines = open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(lines, 0) << std::strerror(errno);
    const int page = int(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(fcntl(lines, F_SETPIPE_SZ, page), page) << "a FIFO of one page: a line that does not fit waits";
    const QStringList said = dumped(dump, rom);
    const QByteArray before_last = (said.mid(0, said.size() - 1).join('\n') + '\n').toUtf8();
    const QByteArray filler = QByteArray(page - before_last.size() - 1, '#') + '\n';
    ASSERT_EQ(write(lines, filler.constData(), size_t(filler.size())), filler.size());

    QByteArray read;
    const auto read_what_is_there = [&] {
        char chunk[4096];
        for (ssize_t n; (n = ::read(lines, chunk, sizeof chunk)) > 0;)
            read.append(chunk, int(n));
    };
    const Outcome r = run({}, [&](QProcess &cli) {
        const pid_t pid = pid_t(cli.processId());
        // Every line but the last is in, and the file is saved: sfc-cli waits to write ">Success!".
        while (cli.state() == QProcess::Running && !(bytes_waiting(lines) == page && contents(dump) == rom))
            cli.waitForFinished(10);
        ASSERT_EQ(cli.state(), QProcess::Running) << "sfc-cli ended before the signal: the case did not happen";
        ASSERT_TRUE(in_signal_mask(pid, "SigCgt", SIGINT)) << "sfc-cli has a handler for SIGINT";
        ASSERT_TRUE(a_thread_takes(pid, SIGINT)) << "SIGINT is blocked in every thread of sfc-cli";
        ASSERT_EQ(kill(pid, SIGINT), 0);
        // Taken: pending no longer, neither for the process nor for its waiting thread.
        while (in_signal_mask(pid, "ShdPnd", SIGINT) || in_signal_mask(pid, "SigPnd", SIGINT))
            cli.waitForFinished(10);
        while (cli.state() == QProcess::Running) {
            read_what_is_there();
            cli.waitForFinished(10);
        }
        read_what_is_there();
    }, "exec \"$0\" dump '" + dump + "' >'" + fifo + "'");
    close(lines);
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_EQ(QString::fromUtf8(read), QString::fromUtf8(filler) + said.join('\n') + '\n');
    EXPECT_TRUE(contents(dump) == rom);
}

// The doctor on a device that is as the program assumes: every check ok,
// as lines and as JSON, and no save written.
TEST_F(Cli, TheDoctorFindsNothingWrongWithASoundDevice)
{
    plug();
    Outcome r = run({"doctor"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    ASSERT_GE(r.out.size(), 2);
    EXPECT_EQ(r.out.first(), "Device volume: " + QString::fromStdString(volume.mount_point()) + " (SFC-DEVSIM)");
    for (const QString &line : r.out.mid(1))
        EXPECT_TRUE(line.startsWith("ok ")) << qPrintable(line);
    // What the simulated device's volume is, beside what a real one's is; free space as people read it.
    EXPECT_TRUE(r.out.contains("ok       file system: fuse.sfc-devsim (the simulated device; a real device's volume is "
                               "FAT: vfat or msdos)") ||
                !r.out.filter(QRegularExpression("^ok       file system: .*fat")).isEmpty())
        << qPrintable(r.out.join('\n'));
    EXPECT_EQ(r.out.filter(QRegularExpression("^ok       free space here: \\d+\\.\\d [MG]B$")).size(), 1)
        << qPrintable(r.out.join('\n'));

    r = run({"doctor", "--json"});
    EXPECT_EQ(r.status, 0);
    const QJsonObject report = QJsonDocument::fromJson(r.out.join('\n').toUtf8()).object();
    EXPECT_EQ(report["format"].toInt(), 1);
    EXPECT_FALSE(report["busy"].toBool());
    EXPECT_EQ(report["device"].toObject()["label"].toString(), "SFC-DEVSIM");
    QStringList names;
    for (const QJsonValue &check : report["checks"].toArray()) {
        names << check.toObject()["name"].toString();
        EXPECT_EQ(check.toObject()["result"].toString(), "ok") << qPrintable(names.last());
    }
    EXPECT_EQ(names, QStringList({"file system", "mount options", "block size", "CMD.CMD", "N-DRIVER.DMP",
                                  "DUMP.ROM", "free space here", "identity", "mailbox write", "fresh replies",
                                  "command round trip", "DUMP.ROM read pace"}));
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == sram) << "no save written";
}

// A device whose replies do not come: the doctor says which assumption fails.
TEST_F(Cli, TheDoctorNamesWhatDiffers)
{
    plug({"--stale-replies=all"});
    const Outcome r = run({"doctor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("differs  fresh replies: a reply that was not the device's answer (expected each reply "
                               "the device's)"))
        << qPrintable(r.out.join('\n'));
}

// The saves a write replaced are listed, oldest first, numbered for good, and
// written back by number or by file, each restore keeping the save it
// replaces like every write. A backup of another cartridge's save is refused
// unless --force says so, wherever the file lies.
TEST_F(Cli, BackedUpSavesAreListedAndWrittenBack)
{
    plug();
    const QByteArray original = sram;
    const QString fresh = file("fresh.srm");
    ASSERT_TRUE(write_file(fresh, pattern(0x2000, 8)));
    ASSERT_EQ(run({"write-save", fresh}).status, 0);
    ASSERT_TRUE(write_file(fresh, pattern(0x2000, 9)));
    ASSERT_EQ(run({"write-save", fresh}).status, 0);

    const QString saves = file("data") + "/sfc-driver/saves";
    const auto crc = [](const QByteArray &b) {
        return QString("0x%1").arg(reference_crc32(b), 8, 16,
                                   QLatin1Char('0'));
    };
    Outcome r = run({"saves", "--json"});
    EXPECT_EQ(r.status, 0);
    const QJsonArray listed = QJsonDocument::fromJson(r.raw).object()["saves"].toArray();
    ASSERT_EQ(listed.size(), 2) << r.raw.constData();
    const QJsonObject first = listed[0].toObject(), second = listed[1].toObject();
    EXPECT_EQ(first["number"].toInt(), 1);
    EXPECT_EQ(first["title"].toString(), "CLI CART");
    EXPECT_EQ(first["size"].toInt(), 0x2000);
    EXPECT_EQ(first["crc32"].toString(), crc(original)) << "the oldest: the cartridge's own save";
    EXPECT_EQ(second["crc32"].toString(), crc(pattern(0x2000, 8)));
    EXPECT_TRUE(QFileInfo(first["file"].toString()).absolutePath() == saves);
    EXPECT_TRUE(QDateTime::fromString(first["time"].toString(), Qt::ISODate).isValid());
    r = run({"saves"});
    ASSERT_EQ(r.out.size(), 3) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(r.out[0].startsWith("  1  ")) << qPrintable(r.out[0]);
    EXPECT_TRUE(r.out[0].contains("  8 K     " + crc(original) + "  CLI CART  " + first["file"].toString()))
        << qPrintable(r.out[0]);
    EXPECT_EQ(run({"saves", "cli"}).out.size(), 3) << "a title holding it, in any case";
    EXPECT_EQ(run({"saves", "other game"}).out,
              QStringList{"No saves of a title holding \"other game\" were backed up in " + saves + "."});

    // By number: the oldest goes back, and what it replaced is kept as the third.
    r = run({"write-save", "--backup", "1"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("The save backed up from CLI CART at " +
                               QDateTime::fromString(first["time"].toString(), Qt::ISODate)
                                   .toString("yyyy-MM-dd HH:mm:ss") +
                               " (backup 1) goes back into the cartridge."))
        << qPrintable(r.out.join('\n'));
    ASSERT_EQ(run({"read-save", file("now.srm")}).status, 0);
    EXPECT_TRUE(contents(file("now.srm")) == original);
    QJsonArray now = QJsonDocument::fromJson(run({"saves", "--json"}).raw).object()["saves"].toArray();
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[2].toObject()["crc32"].toString(), crc(pattern(0x2000, 9)));
    // By its file's name in the folder.
    r = run({"write-save", "--backup", QFileInfo(second["file"].toString()).fileName()});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);

    // Another cartridge's backup, in the folder or copied elsewhere: refused, unless forced.
    const QString other = saves + "/OTHER GAME 2026-01-02 030405.srm", copy = file("OTHER GAME 2026-01-02 030405.srm");
    ASSERT_TRUE(write_file(other, pattern(0x2000, 5)) && write_file(copy, pattern(0x2000, 5)));
    for (const QStringList &arguments : {QStringList{"write-save", "--backup", QFileInfo(other).fileName()},
                                         QStringList{"write-save", copy}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        r = run(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.contains("OTHER GAME 2026-01-02 030405.srm is a backup of the save of OTHER GAME, and the "
                                   "cartridge is CLI CART: nothing was written."))
            << qPrintable(r.out.join('\n'));
        EXPECT_TRUE(r.err.contains("give --force")) << qPrintable(r.err);
        EXPECT_EQ(r.out.filter("backed up in").size(), 0) << "refused before the cartridge is touched";
    }
    ASSERT_EQ(run({"read-save", file("now.srm")}).status, 0);
    EXPECT_TRUE(contents(file("now.srm")) == pattern(0x2000, 8));
    r = run({"write-save", copy, "--force"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    ASSERT_EQ(run({"read-save", file("now.srm")}).status, 0);
    EXPECT_TRUE(contents(file("now.srm")) == pattern(0x2000, 5));
    EXPECT_EQ(run({"write-save", "--backup", "99"}).status, 2);
}
