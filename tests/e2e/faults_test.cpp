// Faults and bad inputs, end to end: what the user sees of each (as a rule a
// line that says what went wrong, then ">Operation failure."), the tabs idle
// again, what is left on disk, and the next job working once the device is back.
#include "tests/e2e/end_to_end.h"

#include "app/firmware_warning.h"
#include "platform/platform.h"
#include "tests/support/tmpfs.h"

#include <QDir>
#include <QRegularExpression>

#include <cstring>
#include <memory>

#include <sys/mount.h>

namespace {

struct Faults : EndToEnd {
    // A LoROM cartridge of 128 KiB with 32 KiB of SRAM, plugged in.
    QByteArray rom, sram = pattern(0x8000, 1);
    std::vector<std::string> cart;

    void SetUp() override
    {
        EndToEnd::SetUp();
        devsim::RomSpec recipe;
        recipe.rom_size = 0x20000;
        recipe.sram_size = 0x8000;
        cart = cartridge(recipe, sram);
        rom = contents(file("cart.sfc"));
        ASSERT_TRUE(QDir().mkpath(file("out")));
        // The profile as the user sets it: LOROM and 1 Mbit are the first rows.
        choose(main->settings->ramSizeBox, "32 K");
        MOUNT_OR_SKIP(volume, cart);
    }

    // Unplugs the device and plugs it back with these faults (none: healthy).
    void replug(std::vector<std::string> faults = {})
    {
        ASSERT_TRUE(volume.unmount());
        faults.insert(faults.begin(), cart.begin(), cart.end());
        ASSERT_EQ(volume.mount(faults), "");
    }

    QString out(const char *name) const { return file("out") + "/" + name; }
    static QStringList files_in(const QString &folder) { return QDir(folder).entryList(QDir::Files); }

    // The user's side of a failed job: its lines end with `failure` and the
    // result, the tabs are idle, the folder and the file of that name are as
    // they were.
    void expect_failed(const QStringList &lines, const QString &failure, const QString &name,
                       const QByteArray &before, const QStringList &folder)
    {
        EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({failure, ">Operation failure."}))
            << qPrintable(lines.join('\n'));
        expect_idle();
        EXPECT_TRUE(contents(name) == before) << "the file of that name is left as it was";
        EXPECT_EQ(files_in(QFileInfo(name).path()), folder) << "no file is left behind";
    }

    // The job on a device that vanishes as `vanish` says, then on the device
    // plugged back, where it succeeds (and returns its lines).
    QStringList gone_then_back(QPushButton *button, const char *vanish, const QString &name, const QString &failure)
    {
        const QByteArray before = contents(name);
        const QStringList folder = files_in(file("out"));
        replug({vanish});
        expect_failed(run_job(button, name), failure, name, before, folder);

        replug();
        const QStringList lines = run_job(button, name);
        expect_idle();
        return lines;
    }
};

} // namespace

TEST_F(Faults, DeviceGoneInTheMiddleOfADump)
{
    const QString name = out("game.sfc");
    ASSERT_TRUE(write_file(name, "the user's own dump"));
    // Gone as the second 32 KiB piece (81:8000) is read.
    EXPECT_EQ(gone_then_back(main->dumpButton, "--vanish-at-offset=96K", name,
                             "Cartridge read at 0x818000 delivered 0 of 32768 bytes."),
              dumped(name, rom));
    EXPECT_TRUE(contents(name) == rom);
}

TEST_F(Faults, DeviceGoneInTheMiddleOfASaveRead)
{
    const QString name = out("game.srm");
    ASSERT_TRUE(write_file(name, "the user's own save"));
    // cmd_init, known bytes put in the reply area (2: the ROM window and an
    // exchange), then one command per 1024 bytes: the second reply cannot be read.
    EXPECT_EQ(gone_then_back(main->readRamButton, "--vanish-after=5", name,
                             "SRAM read at 0x700000 delivered 1024 of 8192 bytes."),
              save_read(name, sram));
    EXPECT_TRUE(contents(name) == sram);
}

TEST_F(Faults, DeviceGoneInTheMiddleOfASaveWrite)
{
    const QString name = out("game.srm");
    const QByteArray save = pattern(0x8000, 2);
    ASSERT_TRUE(write_file(name, save));
    // cmd_init and the header area's window (2), the backup read (33: its
    // known bytes through that window), then 32 blocks per 8 KiB piece: gone
    // five blocks into the second piece.
    replug({"--vanish-after=72"});
    QStringList lines = run_job(main->writeRamButton, name);
    const QString kept = newest_backup();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.size() - 2),
              QStringList({"The save the cartridge held before is kept in " + kept, ">Operation failure."}));
    if (fuse_volume::at_sector_level()) {
        // The FAT driver reports its writes in pages of 8 sectors: it says no
        // more than what surely reached the device, which may be less.
        const QRegularExpressionMatch stopped =
            QRegularExpression("^SRAM write stopped at save offset 0x([0-9a-f]+) \\(bus address 0x70([0-9a-f]{4})\\): the "
                               "cartridge's save is now partly written\\.$")
                .match(lines[lines.size() - 3]);
        ASSERT_TRUE(stopped.hasMatch()) << qPrintable(lines.join('\n'));
        EXPECT_LE(stopped.captured(1).toInt(nullptr, 16), 0x2500);
    } else {
        EXPECT_EQ(lines[lines.size() - 3], "SRAM write stopped at save offset 0x2500 (bus address 0x702500): the "
                                           "cartridge's save is now partly written.");
    }
    expect_idle();
    EXPECT_TRUE(contents(kept) == sram) << "the backup holds the save from before";

    replug();
    lines = run_job(main->writeRamButton, name);
    EXPECT_EQ(lines, save_written(name, 0x8000, newest_backup()));
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == save) << "the SRAM holds the save after the second try";
}

// Commands that never reach the device: each job says so instead of taking
// whatever the device's files held before.
TEST_F(Faults, CommandsThatCannotBeWritten)
{
    replug({"--fail-writes=all"});
    QStringList info = press_info();
    EXPECT_EQ(info.mid(info.size() - 1), QStringList{"Read ROM error."});
    const QString dump = out("game.sfc"), save = out("game.srm");
    const QByteArray own = pattern(0x8000, 2);
    ASSERT_TRUE(write_file(save, own));
    // A dump and a save write read the cartridge's header area first.
    expect_failed(run_job(main->dumpButton, dump), "Read ROM error.", dump, QByteArray(), {"game.srm"});
    expect_failed(run_job(main->readRamButton, save), "SRAM read at 0x700000 delivered 0 of 8192 bytes.", save, own,
                  {"game.srm"});
    expect_failed(run_job(main->writeRamButton, save), "Read ROM error.", save, own, {"game.srm"});

    replug();
    info = press_info();
    EXPECT_EQ(info.mid(info.size() - 3), QStringList({"MMC Type: lorom", "ROM Size: 128KB", "RAM Size: 32KB"}));
    EXPECT_EQ(run_job(main->dumpButton, dump), dumped(dump, rom));
}

// The output folder cannot be written to: root may write anywhere, so the
// folder is a read-only tmpfs.
TEST_F(Faults, ReadOnlyOutputFolder)
{
    TmpFs folder(volume.path("ro"), "ro,size=1m");
    SKIP_OR_FAIL_ON(folder.trouble);
    const QString name = file("ro") + "/game.sfc";
    const QStringList lines = run_job(main->dumpButton, name);
    EXPECT_TRUE(lines.contains("Save file error." + name)) << qPrintable(lines.join('\n'));
    expect_failed(lines, "Read-only file system: a file of that name is left as it was.", name, QByteArray(), {});

    const QString elsewhere = out("game.sfc");
    EXPECT_EQ(run_job(main->dumpButton, elsewhere), dumped(elsewhere, rom));
}

// A disk without room for the dump: known before the cartridge is read, and
// said; the file it would replace stays whole, and no partial file is left. A
// Write RAM whose backup finds the disk full says why, and writes nothing.
TEST_F(Faults, NoRoomOnTheDisk)
{
    TmpFs disk(volume.path("full"), "size=1m");
    SKIP_OR_FAIL_ON(disk.trouble);
    const QString name = file("full") + "/game.sfc";
    // 128 KiB of ROM: more than the 64 KiB left.
    const QByteArray earlier = pattern(960 * 1024, 3);
    ASSERT_TRUE(write_file(name, earlier));
    const QStringList lines = run_job(main->dumpButton, name);
    EXPECT_FALSE(lines.contains("Start dump rom...")) << qPrintable(lines.join('\n'));
    expect_failed(lines, file("full") + " has 65536 bytes free and the file needs 131072: nothing was read.", name,
                  earlier, {"game.sfc"});

    // A save fits in what is left.
    const QString save = file("full") + "/game.srm";
    EXPECT_EQ(run_job(main->readRamButton, save), save_read(save, sram));
    EXPECT_TRUE(contents(name) == earlier);

    // The data folder on that disk, filled to the last byte.
    qputenv("XDG_DATA_HOME", file("full/data").toUtf8());
    ASSERT_TRUE(QDir().mkpath(data_folder() + "/saves"));
    QFile filler(file("full/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }
    filler.close();
    const QStringList written = run_job(main->writeRamButton, save);
    ASSERT_GE(written.size(), 2);
    EXPECT_TRUE(written[written.size() - 2].contains(" (No space left on device): nothing was written to the cartridge."))
        << qPrintable(written.join('\n'));
    EXPECT_EQ(written.last(), ">Operation failure.");
    EXPECT_EQ(run_job(main->readRamButton, out("after.srm")), save_read(out("after.srm"), sram)) << "the save as it was";
}

TEST_F(Faults, SaveFilesShorterAndLongerThanTheRam)
{
    const QString shorter = out("short.srm"), longer = out("long.srm"), check = out("check.srm");
    ASSERT_TRUE(write_file(shorter, pattern(0x8000 - 1, 4)));
    ASSERT_TRUE(write_file(longer, pattern(0x10000, 5)));

    EXPECT_EQ(run_job(main->writeRamButton, shorter),
              QStringList({"Writing save to cartridge from file:", shorter, "Read file :" + shorter,
                           "Read File error.", "The file holds 32767 bytes; the save RAM is 32768 bytes.",
                           ">Operation failure."}));
    expect_idle();
    EXPECT_EQ(run_job(main->readRamButton, check), save_read(check, sram)) << "nothing was written";

    QStringList lines = run_job(main->writeRamButton, longer);
    EXPECT_EQ(lines.takeAt(4), "The file holds 65536 bytes: its last 32768 are left out.");
    EXPECT_EQ(lines, save_written(longer, 0x8000, newest_backup()));
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == pattern(0x10000, 5).left(0x8000)) << "its first 32 KiB";
}

// An identity of 16 bytes with no terminating zero, not valid UTF-8: shown as
// text, decided on as an unknown device, never read past.
TEST_F(Faults, GarbageIdentity)
{
    const char garbage[] = "\xff\xfe\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc\x80\x41\x42";
    ASSERT_EQ(std::strlen(garbage), 16u);
    replug({"--mode=bootloader", std::string("--boot-label=") + garbage});
    const QString label = QString::fromUtf8(garbage, 16);

    EXPECT_FALSE(firmware_warning_due());
    EXPECT_EQ(press_info(), QStringList({"--Device information--", "Driver label: SFC-DEVSIM",
                                         "Device firmware: " + label, "Can not auto detect cartridge information.",
                                         "Make sure:", " 1.Insert a cartridge.", " 2.Turn off anti-virus software.",
                                         " 3.Cartrodge damaged or dirty.",
                                         " 4.Unknow cartridge(Try to set by yourself)."}));
    EXPECT_EQ(press_update(), QStringList({"Starting update firmware , pelase wait...", "Current version is: " + label,
                                           "Firmware not need update or not support.", ">Operation failure."}));
    expect_idle();
}

// A device whose replies stay stale: the update checks every bank it writes,
// so it stops at the first one; the next run, on a healthy device, ends it.
TEST_F(Faults, StaleRepliesDuringAnUpdate)
{
    const QString flash = file("flash.bin");
    ASSERT_TRUE(write_file(flash, old_firmware()));
    replug({"--mode=bootloader", "--stale-replies=all", "--flash=" + flash.toStdString()});
    EXPECT_EQ(press_update(),
              QStringList({"Starting update firmware , pelase wait...", "Current version is: BOOT_SFC301",
                           "Start update firmware.", "Updating...", "Error Write Firmware: 19",
                           "Upgrade firmware failed!", ">Operation failure."}));
    expect_idle();

    replug({"--flash=" + flash.toStdString(), "--reset-ms=100"});
    const QStringList lines = press_update();
    EXPECT_EQ(lines.mid(0, 2), QStringList({"Starting update firmware , pelase wait...",
                                            "Current version is: BOOT_SFC301"}));
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"Update firmware successful.", ">Success!"}));
    EXPECT_FALSE(lines.contains("Update success for bank: 19")) << "bank 19 was written in the first run";
}

// The device's replies carry no sequence number, so a reply it did not write
// leaves the one before in place. A reply is taken only when it can be told
// from what the reply area held; a stale one seen ends the job, and the
// user's file stays as it was.
TEST_F(Faults, StaleRepliesDuringASaveRead)
{
    const QString name = out("game.srm");
    const QByteArray own = pattern(0x8000, 6);
    ASSERT_TRUE(write_file(name, own));
    // One reply not written: the first, known bytes, asked for once more.
    replug({"--stale-replies=1"});
    EXPECT_EQ(run_job(main->readRamButton, name), save_read(name, sram));
    EXPECT_TRUE(contents(name) == sram);

    ASSERT_TRUE(write_file(name, own));
    for (const char *stale : {"--stale-replies=2", "--stale-replies=all"}) {
        SCOPED_TRACE(stale);
        replug({stale});
        expect_failed(run_job(main->readRamButton, name),
                      "SRAM read at 0x700000 got a reply that cannot be told from the one before: the device may not "
                      "have answered.",
                      name, own, {"game.srm"});
    }
    // Known bytes and eleven pieces read well, then every reply stale.
    replug({"--fresh-replies-first=12", "--stale-replies=all"});
    expect_failed(run_job(main->readRamButton, name),
                  "SRAM read at 0x702c00 got a reply that cannot be told from the one before: the device may not "
                  "have answered.",
                  name, own, {"game.srm"});
}

// A device that answers slowly, and a user who does not wait.
TEST_F(Faults, SlowDeviceAndCancel)
{
    replug({"--max-read-rate=100K"});
    const QString name = out("game.sfc");
    QObject::connect(main->famicomThread, &FamicomThread::set_progress, main->cancelButton, &QPushButton::click,
                     Qt::QueuedConnection);
    const QStringList lines = run_job(main->dumpButton, name);
    QObject::disconnect(main->famicomThread, &FamicomThread::set_progress, main->cancelButton, &QPushButton::click);
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"Canceled by user.", ">Operation failure."}));
    expect_idle();
    EXPECT_EQ(files_in(file("out")), QStringList());

    replug();
    EXPECT_EQ(run_job(main->dumpButton, name), dumped(name, rom));
}

// A volume mounted while a job runs (a USB stick plugged in), whose mount
// point sorts before the device's, takes a letter of its own: the device keeps
// its letter and the job ends well.
TEST_F(Faults, AVolumeMountedDuringAJobMovesNothing)
{
    TmpFs media("/media", "size=1m");
    SKIP_OR_FAIL_ON(media.trouble);
    replug({"--max-read-rate=200K"});
    platform::Backend &volumes = platform::backend();
    const uint32_t d = 1u << ('D' - 'A'), e = 1u << ('E' - 'A');
    ASSERT_EQ(volumes.drive_mask(), d) << "the device alone, at D:";
    ASSERT_EQ(volumes.volume_root('D'), volume.mount_point());
    const QString name = out("game.sfc");
    std::unique_ptr<TmpFs> stick;
    const QMetaObject::Connection plug_in =
        QObject::connect(main->famicomThread, &FamicomThread::set_progress, main, [&] {
            if (!stick)
                stick = std::make_unique<TmpFs>("/media/A STICK", "size=1m");
        });
    const QStringList lines = run_job(main->dumpButton, name);
    QObject::disconnect(plug_in);
    ASSERT_TRUE(stick && stick->trouble.empty());
    EXPECT_EQ(lines, dumped(name, rom));
    EXPECT_EQ(QDir("/media/A STICK").entryList(QDir::Files), QStringList());
    // The device kept D: and the job ran there; the stick took E:, though it sorts first.
    EXPECT_EQ(device_state.drive_letter, 'D');
    EXPECT_EQ(volumes.drive_mask(), d | e);
    EXPECT_EQ(volumes.volume_root('D'), volume.mount_point());
    EXPECT_EQ(volumes.volume_root('E'), "/media/A STICK");
}

// The device's volume goes away in the middle of a job while another device
// and a plain removable volume are mounted. The letters of those stay where
// they were; nothing is written to the other volumes, nor into the folder the
// device's volume leaves behind, and the job fails.
TEST_F(Faults, NothingIsWrittenAnywhereButTheBoundDevice)
{
    // /media holds the desktop's removable media; this namespace's own, empty,
    // with a plain volume (a USB stick, say) that sorts first.
    TmpFs media("/media", "size=1m");
    SKIP_OR_FAIL_ON(media.trouble);
    TmpFs stick("/media/STICK", "size=1m");
    SKIP_OR_FAIL_ON(stick.trouble);
    fuse_volume::Volume other;
    std::vector<std::string> other_cart = {"--rom=" + volume.path("cart.sfc")};
    SKIP_OR_FAIL_ON(other.mount(other_cart));
    // Letters follow the mount points: the stick, then the two devices.
    fuse_volume::Volume *first = &volume, *second = &other;
    if (other.mount_point() < volume.mount_point())
        std::swap(first, second);
    const std::string slow = "--max-read-rate=200K";
    if (first == &volume) {
        replug({slow});
    } else {
        ASSERT_TRUE(other.unmount());
        SKIP_OR_FAIL_ON(other.mount({"--rom=" + volume.path("cart.sfc"), slow}));
    }
    const auto files_on = [](const std::string &folder) { return QDir(QString::fromStdString(folder)).entryList(QDir::Files); };
    const QStringList on_second = files_on(second->mount_point());

    // The device is taken away as soon as the dump has read its first piece.
    const QString name = out("game.sfc");
    bool pulled = false;
    const QMetaObject::Connection pull =
        QObject::connect(main->famicomThread, &FamicomThread::set_progress, main, [&] {
            if (!pulled)
                pulled = first->detach();
        });
    const QStringList lines = run_job(main->dumpButton, name);
    QObject::disconnect(pull);
    ASSERT_TRUE(pulled);
    // The piece it stops at depends on when the volume went.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression("^Cartridge read at 0x8[0-9a-f]8000 delivered 0 of 32768 bytes\\.$")
                    .match(lines[lines.size() - 2])
                    .hasMatch())
        << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.last(), ">Operation failure.");
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(files_on("/media/STICK"), QStringList()) << "nothing on the stick";
    EXPECT_EQ(files_on(first->mount_point()), QStringList()) << "nothing in the folder left behind";
    EXPECT_EQ(files_on(second->mount_point()), on_second);
    EXPECT_EQ(QFileInfo(QString::fromStdString(second->mount_point() + "/CMD.CMD")).size(), 0)
        << "no command reached the other device";
    expect_idle();
}

// Where no temporary file can be made beside the target, the target is not
// written in place either: a file is only ever replaced whole.
TEST_F(Faults, NoTemporaryFileBesideAWritableTarget)
{
    TmpFs folder(volume.path("ro"), "size=1m");
    SKIP_OR_FAIL_ON(folder.trouble);
    const QString name = file("ro") + "/game.sfc", own = file("own.sfc");
    ASSERT_TRUE(write_file(name, QByteArray()));
    ASSERT_TRUE(write_file(own, "the user's own dump"));
    // The folder read-only, the target a writable file bound over it.
    ASSERT_EQ(mount(nullptr, file("ro").toUtf8().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ASSERT_EQ(mount(own.toUtf8().constData(), name.toUtf8().constData(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    ASSERT_TRUE(write_file(name, "the user's own dump")) << "the target itself is writable";

    const QStringList lines = run_job(main->dumpButton, name);
    EXPECT_TRUE(lines.contains("Save file error." + name)) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.mid(lines.size() - 2),
              QStringList({"Read-only file system: a file of that name is left as it was.", ">Operation failure."}));
    EXPECT_EQ(contents(name), QByteArray("the user's own dump"));
    umount2(name.toUtf8().constData(), MNT_DETACH);
}
