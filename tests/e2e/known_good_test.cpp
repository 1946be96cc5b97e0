// What a dump is known to be, end to end: a cartridge of 10 Mbit read as the
// 16 Mbit its header rounds up to, found to repeat past its real size where
// its checksum matches, saved at that size and found in a DAT file of
// known-good dumps that the user keeps in the data folder; and a dump read
// twice.
#include "tests/support/reference_crc32.h"
#include "tests/e2e/end_to_end.h"

#include "jobs/dat_files.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QSettings>

TEST_F(EndToEnd, ADumpIsCheckedTrimmedAndVerified)
{
    devsim::RomSpec recipe;
    recipe.title = "KNOWN GOOD CART";
    recipe.rom_size = 0x140000;
    cartridge(recipe, QByteArray());
    const QByteArray rom = contents(file("cart.sfc"));
    MOUNT_OR_SKIP(volume, {"--rom=" + volume.path("cart.sfc")});

    ASSERT_TRUE(QDir().mkpath(dat_folder()));
    ASSERT_TRUE(write_file(dat_folder() + "/e2e.dat",
                           QString("<?xml version=\"1.0\"?>\n<datafile>\n<header><name>E2E Set</name></header>\n"
                                   "<game name=\"Known Good Cart (World)\">"
                                   "<rom name=\"Known Good Cart (World).sfc\" size=\"%1\" crc=\"%2\" sha1=\"%3\"/>"
                                   "</game>\n</datafile>\n")
                               .arg(rom.size())
                               .arg(reference_crc32(rom),
                                    8, 16, QLatin1Char('0'))
                               .arg(QString(QCryptographicHash::hash(rom, QCryptographicHash::Sha1).toHex()))
                               .toUtf8()));

    // The first Info of the run says what the dumps are checked against,
    // once the DAT folder is read, off the window's thread.
    main->datFilesTold = false;
    const int mark = console_line_count(main->console);
    const QStringList info = press_info();
    EXPECT_EQ(info.mid(info.size() - 3), QStringList({"MMC Type: lorom", "ROM Size: 2048KB", "RAM Size: 0KB"}));
    const QString loaded = "Known-good dumps loaded: 1 (from 1 DAT files in " + dat_folder() + ").";
    EXPECT_TRUE(wait_for([&] { return shown(main->console, mark).contains(loaded); })) << qPrintable(loaded);
    ASSERT_EQ(main->settings->getRomSize(), 0x200000) << "16 Mbit, as the header's exponent says";

    const QString name = file("known.sfc");
    EXPECT_EQ(run_job(main->dumpButton, name),
              QStringList({"Reading data from ROM to file:", name, "Start dump rom...", "Dump rom finish.",
                           "Overdump: the image repeats past 10 Mbit, where its checksum matches the header: saved at "
                           "10 Mbit (1310720 bytes).",
                           checksum_line(rom), "Save file success." + name, crc_line(rom),
                           "Verified: Known Good Cart (World) (E2E Set, e2e.dat)",
                           "The DAT's name for this file: Known Good Cart (World).sfc", ">Success!"}));
    EXPECT_TRUE(contents(name) == rom) << "saved at its real size";
    expect_idle();
}

// With no DAT files the first Info says where to put them; a dump read twice
// from the window says so, and saves what both reads agree on.
TEST_F(EndToEnd, NoDatFilesAndADumpReadTwice)
{
    devsim::RomSpec recipe;
    recipe.rom_size = 0x20000;
    cartridge(recipe, QByteArray());
    const QByteArray rom = contents(file("cart.sfc"));
    MOUNT_OR_SKIP(volume, {"--rom=" + volume.path("cart.sfc")});

    main->datFilesTold = false;
    const int mark = console_line_count(main->console);
    press_info();
    const QString none = "No DAT files of known-good dumps: put them (logiqx XML, clrmamepro, or zipped) in " +
                         dat_folder() + ", and every dump is checked against them. Right-click here to open the folder.";
    EXPECT_TRUE(wait_for([&] { return shown(main->console, mark).contains(none); }));
    EXPECT_EQ(press_info().first(), "--Device information--") << "said once a run";
    EXPECT_EQ(shown(main->console, mark).count(none), 1) << "said once a run";

    main->settings->readTwiceBox->click();
    EXPECT_TRUE(QSettings().value("dump/read_twice").toBool()) << "remembered";
    const QString name = file("twice.sfc");
    const QStringList lines = run_job(main->dumpButton, name);
    EXPECT_EQ(lines.mid(4, 4), QStringList({"Pass 2 of 2: the cartridge read again and compared.", "Start dump rom...",
                                            "Dump rom finish.", "All 2 reads agree."}))
        << qPrintable(lines.join('\n'));
    EXPECT_TRUE(contents(name) == rom);
    main->settings->readTwiceBox->click();
    expect_idle();
}
