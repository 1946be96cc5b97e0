// sfc-cli's results beyond the console lines: every command's JSON, the dump
// read more than once, the checks on a file with no device, a dump named as
// its DAT entry names it, and the job log.
#include "tests/support/reference_crc32.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/support/fat_folder.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QJsonObject json_of(const Outcome &r)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.raw, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "standard output is one JSON object: " << r.raw.constData();
    return document.object();
}

QString hex(const QByteArray &data, QCryptographicHash::Algorithm algorithm)
{
    return QString(QCryptographicHash::hash(data, algorithm).toHex());
}

QString crc(const QByteArray &data)
{
    return QString("0x%1").arg(reference_crc32(data), 8,
                               16, QLatin1Char('0'));
}

// What every command's object holds besides its own fields.
void expect_envelope(const QJsonObject &json, const char *command, int status, const char *result)
{
    EXPECT_EQ(json["command"].toString(), command);
    EXPECT_EQ(json["format"].toInt(), 1);
    EXPECT_EQ(json["exit_status"].toInt(), status);
    EXPECT_EQ(json["result"].toString(), result);
}

} // namespace

TEST_F(Cli, EveryCommandsResultAsJson)
{
    const QString flash = file("flash.bin");
    ASSERT_TRUE(write_file(flash, old_firmware()));
    plug({"--flash=" + flash.toStdString(), "--reset-ms=100"});
    ASSERT_TRUE(QDir().mkpath(file("dats")));
    ASSERT_TRUE(write_file(file("dats") + "/cli.dat", known_dat(rom, "CLI Set", "CLI Cart (World)", "x.sfc")));

    Outcome r = run({"devices", "--json"});
    QJsonObject json = json_of(r);
    expect_envelope(json, "devices", 0, "success");
    const QJsonObject volume0 = json["volumes"].toArray().first().toObject();
    EXPECT_EQ(volume0["letter"].toString(), "D");
    EXPECT_EQ(volume0["label"].toString(), "SFC-DEVSIM");
    EXPECT_EQ(volume0["mount_point"].toString(), QString::fromStdString(volume.mount_point()));
    EXPECT_TRUE(volume0["device"].toBool());
    EXPECT_EQ(volume0["firmware"].toString(), "SFC_PCB02_FW303");

    const QString dump = file("game.sfc");
    r = run({"dump", dump, "--dat", file("dats"), "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.contains(">Success!")) << "the lines go to standard error";
    json = json_of(r);
    expect_envelope(json, "dump", 0, "success");
    EXPECT_EQ(json["file"].toString(), dump);
    EXPECT_EQ(json["size"].toInt(), rom.size());
    EXPECT_EQ(json["crc32"].toString(), crc(rom));
    EXPECT_EQ(json["sha1"].toString(), hex(rom, QCryptographicHash::Sha1));
    EXPECT_EQ(json["md5"].toString(), hex(rom, QCryptographicHash::Md5));
    const QJsonObject checksum = json["checksum"].toObject();
    EXPECT_TRUE(checksum["ok"].toBool());
    // What it summed and what the header holds: the checksum the ROM builder stamped.
    EXPECT_EQ(checksum["computed"].toString(), checksum_hex(stamped_checksum(rom)));
    EXPECT_EQ(checksum["header"].toString(), checksum_hex(stamped_checksum(rom)));
    EXPECT_FALSE(json["overdump_trimmed"].toBool());
    EXPECT_TRUE(json["verified"].toBool());
    EXPECT_EQ(json["known_as"].toArray(), QJsonArray{"CLI Cart (World) (CLI Set, cli.dat)"});
    EXPECT_EQ(json["dat_file"].toString(), "x.sfc");
    EXPECT_EQ(json["dat_file_from"].toString(), "cli.dat");
    EXPECT_EQ(json["dat_matches"].toArray(),
              (QJsonArray{QJsonObject{
                  {"game", "CLI Cart (World)"}, {"dat", "cli.dat"}, {"dat_name", "CLI Set"}, {"size", rom.size()}}}));
    EXPECT_EQ(json["near_misses"].toArray(), QJsonArray());
    EXPECT_FALSE(json["known_dump_differs"].toBool());
    EXPECT_EQ(json["passes"].toInt(), 1);

    const QString save = file("game.srm");
    json = json_of(run({"read-save", save, "--json"}));
    expect_envelope(json, "read-save", 0, "success");
    EXPECT_EQ(json["file"].toString(), save);
    EXPECT_EQ(json["size"].toInt(), sram.size());
    EXPECT_EQ(json["crc32"].toString(), crc(sram));
    EXPECT_FALSE(json["blank"].toBool());

    const QString fresh = file("fresh.srm");
    const QByteArray written = pattern(0x2000, 8);
    ASSERT_TRUE(write_file(fresh, written));
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "read back, as by default" : "not read back");
        json = json_of(run(verify ? QStringList{"write-save", fresh, "--json"}
                                  : QStringList{"write-save", fresh, "--json", "--no-verify"}));
        expect_envelope(json, "write-save", 0, "success");
        EXPECT_EQ(json["size"].toInt(), written.size());
        EXPECT_EQ(json["crc32"].toString(), crc(written));
        EXPECT_TRUE(QFileInfo(json["backup"].toString()).isFile());
        EXPECT_EQ(json["verified"], verify ? QJsonValue(true) : QJsonValue()) << "null: not read back";
    }

    json = json_of(run({"verify", dump, "--json"}));
    expect_envelope(json, "verify", 0, "success");
    EXPECT_EQ(json["board"].toString(), "LOROM");
    EXPECT_FALSE(json["copier_header"].toBool());
    EXPECT_EQ(json["crc32"].toString(), crc(rom));
    EXPECT_FALSE(json["verified"].toBool()) << "no DAT given this time";
    EXPECT_EQ(json["dat_file"], QJsonValue()) << "unknown values are null";

    r = run({"update", "--json"});
    json = json_of(r);
    expect_envelope(json, "update", 0, "success");
    EXPECT_TRUE(json["device_found"].toBool());
    EXPECT_TRUE(r.err.contains("Update firmware successful."));

    json = json_of(run({"boards", "--json"}));
    expect_envelope(json, "boards", 0, "success");
    const QJsonObject exhirom = json["boards"].toArray()[2].toObject();
    EXPECT_EQ(exhirom["name"].toString(), "EXHIROM");
    EXPECT_EQ(exhirom["rom_reach"].toInt(), 0x7E0000);
    EXPECT_EQ(exhirom["sram_reach"].toInt(), 0x40000);
    EXPECT_EQ(json["rom_sizes"].toArray()[4].toObject(), (QJsonObject{{"label", "12 Mbit"}, {"bytes", 0x180000}}));
    EXPECT_EQ(json["ram_sizes"].toArray().last().toObject(), (QJsonObject{{"label", "None"}, {"bytes", 0}}));
}

TEST_F(Cli, AFailedCommandStillEndsWithItsObject)
{
    // No device: the job's values are unknown, so null.
    const Outcome r = run({"dump", file("x.sfc"), "--json", "--board", "lorom", "--rom-size", "1M"});
    EXPECT_EQ(r.status, 3);
    const QJsonObject json = json_of(r);
    expect_envelope(json, "dump", 3, "no_device");
    for (const char *field : {"size", "crc32", "sha1", "md5", "checksum", "dat_file"})
        EXPECT_EQ(json[field], QJsonValue()) << field;
}

// The progress line where standard error is no terminal: only on request,
// a line for each percent.
TEST_F(Cli, ProgressOnRequest)
{
    plug();
    Outcome r = run({"dump", file("a.sfc"), "--progress"});
    EXPECT_EQ(r.status, 0);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("100%")) << qPrintable(r.err);
    EXPECT_EQ(lines.size(), QSet<QString>(lines.begin(), lines.end()).size()) << "no percent twice";
    r = run({"dump", file("b.sfc"), "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
}

// Dirty contacts give reads that differ: a dump read twice is saved only when
// both reads agree.
TEST_F(Cli, ADumpReadTwiceIsSavedOnlyWhenTheReadsAgree)
{
    // One bit of every 50001 bytes read flips, counted over all reads: the
    // two reads of 128 KiB differ in other places.
    plug({"--flip-bits=50001"});
    const QString dump = file("twice.sfc");
    Outcome r = run({"dump", dump, "--passes", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("Pass 2 of 2: the cartridge read again and compared."));
    const QStringList differ = r.out.filter("The reads differ in ");
    ASSERT_EQ(differ.size(), 1) << qPrintable(r.out.join('\n'));
    const QRegularExpression place("0x([0-9a-f]+) \\(bus 0x([0-9a-f]{6})\\)");
    int places = 0;
    for (auto m = place.globalMatch(differ.first()); m.hasNext(); ++places) {
        const QRegularExpressionMatch one = m.next();
        const uint32_t offset = one.captured(1).toUInt(nullptr, 16), bus = one.captured(2).toUInt(nullptr, 16);
        EXPECT_LT(offset, uint32_t(rom.size()));
        // LoROM: 32 KiB of each bank from 80:8000 on.
        EXPECT_EQ(bus, 0x800000 + (offset / 0x8000) * 0x10000 + 0x8000 + offset % 0x8000);
    }
    EXPECT_GT(places, 0);
    EXPECT_TRUE(differ.first().endsWith("clean the cartridge's contacts and dump again."));
    EXPECT_EQ(r.out.last(), ">Operation failure.");
    EXPECT_FALSE(QFileInfo::exists(dump)) << "nothing saved";
    ASSERT_TRUE(volume.unmount());

    plug();
    r = run({"dump", dump, "--passes", "3"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(r.out.contains("Pass 3 of 3: the cartridge read again and compared."));
    EXPECT_TRUE(r.out.contains("All 3 reads agree."));
    EXPECT_TRUE(contents(dump) == rom);
}

// The checks of a dump on a file, with no device at all.
TEST_F(Cli, VerifyChecksAFileWithoutADevice)
{
    devsim::RomSpec recipe;
    recipe.rom_size = 0x20000;
    const QByteArray good = bytes(devsim::build_rom(recipe));
    recipe.bad_checksum = true;
    const QByteArray bad = bytes(devsim::build_rom(recipe));
    // Titles that run into the map byte: Yuyu no Quiz de Go!Go!'s '!', which
    // says HiROM, and another's '#', which says SA-1; both headers sit where
    // LoROM keeps them, and agree there.
    const QByteArray yuyu = bytes(devsim::build_rom(devsim::preset_named("yuyu")->recipe));
    devsim::RomSpec full = recipe;
    full.bad_checksum = false;
    full.title = "ABCDEFGHIJKLMNOPQRSTU";
    full.map_mode = '#';
    const QByteArray full_title = bytes(devsim::build_rom(full));
    const struct {
        const char *name;
        QByteArray contents;
        int status;
        QStringList lines; // that must be among the output's
    } cases[] = {
        {"good.sfc", good, 0, {"Board: LOROM", checksum_line(good), crc_line(good)}},
        {"bad.sfc", bad, 4, {"Board: LOROM"}},
        {"yuyu.sfc", yuyu, 0, {"Board: LOROM", checksum_line(yuyu)}},
        {"full.sfc", full_title, 0, {"Board: LOROM", checksum_line(full_title)}},
        {"over.sfc", good + good, 0,
         {"Overdump: the image repeats past 1 Mbit, where its checksum matches the header: a dump would be saved at 1 "
          "Mbit (131072 bytes).",
          checksum_line(good), crc_line(good)}},
        {"copier.smc", QByteArray(512, '\0') + good, 0,
         {"The file starts with a copier's header of 512 bytes: the image after it is checked.", checksum_line(good)}},
        // A Super Wild Card's: 8 KiB blocks, mode, then AA BB 04 and zeros.
        {"swc.swc", QByteArray::fromHex("1000000000000000aabb04").leftJustified(512, '\0') + good, 0,
         {"The file starts with a copier's header of 512 bytes: the image after it is checked.", checksum_line(good)}},
        // 512 bytes past whole kilobytes, but what they begin is the cartridge's own.
        {"tail.sfc", good + QByteArray(512, '\x55'), 0,
         {"The file holds 512 bytes more than whole kilobytes, but they begin no copier's header: the whole file is "
          "checked.",
          "Board: LOROM"}},
        // The whole 16 MiB of the cartridge bus is the most a dump can be: checked.
        {"bus.sfc", QByteArray(1 << 24, '\0'), 4, {"Board: LOROM"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(file(c.name), c.contents));
        const Outcome r = run({"verify", file(c.name)});
        EXPECT_EQ(r.status, c.status) << qPrintable(r.out.join('\n'));
        for (const QString &line : c.lines)
            EXPECT_TRUE(r.out.contains(line)) << qPrintable(line) << "\n" << qPrintable(r.out.join('\n'));
    }
    EXPECT_EQ(run({"verify", file("bad.sfc")}).out.filter("Checksum: MISMATCH").size(), 1);
    EXPECT_FALSE(run({"verify", file("tail.sfc")}).out.contains(
        "The file starts with a copier's header of 512 bytes: the image after it is checked."));

    // Larger than the cartridge bus: no cartridge's dump, refused with a line that says so, never read.
    for (const qint64 size : {(qint64(1) << 24) + 1024, qint64(2500) << 20}) {
        SCOPED_TRACE(size);
        const QString big = file("big.sfc");
        ASSERT_TRUE(write_file(big, QByteArray()));
        ASSERT_TRUE(QFile::resize(big, size)); // sparse: it takes no room
        const Outcome r = run({"verify", big, "--json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, QString("sfc-cli: %1 holds %2 bytes, more than the 16 MiB a cartridge's bus reaches: it is no "
                                 "dump of a cartridge, and nothing was checked\n")
                             .arg(big)
                             .arg(size));
        EXPECT_EQ(QJsonDocument::fromJson(r.raw).object()["size"], QJsonValue());
    }

    // Known to a DAT given as one file.
    ASSERT_TRUE(write_file(file("one.dat"), known_dat(good, "Set", "Good Cart (World)", "Good Cart (World).sfc")));
    Outcome r = run({"verify", file("good.sfc"), "--dat", file("one.dat")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("Verified: Good Cart (World) (Set, one.dat)")) << qPrintable(r.out.join('\n'));

    // Known to 30 DATs: the first ten are named, the rest counted; the JSON names all.
    ASSERT_TRUE(QDir().mkpath(file("many")));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(write_file(file("many") + QString("/%1.dat").arg(i, 2, 10, QLatin1Char('0')),
                               known_dat(good, QString("Set %1").arg(i, 2, 10, QLatin1Char('0')), "Good Cart (World)",
                                         "Good Cart (World).sfc")));
    r = run({"verify", file("good.sfc"), "--dat", file("many"), "--json"});
    EXPECT_EQ(r.status, 0);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(QRegularExpression("^Verified: Good Cart \\(World\\) \\(Set \\d\\d, \\d\\d\\.dat\\)$")).size(), 10)
        << qPrintable(r.err);
    EXPECT_TRUE(lines.contains("... and 20 more.")) << qPrintable(r.err);
    EXPECT_EQ(QJsonDocument::fromJson(r.raw).object()["known_as"].toArray().size(), 30);
    EXPECT_EQ(run({"verify", file("missing.sfc")}).status, 1);
}

// A read whose tail is neither a mirror nor open bus, and a DAT that lists
// its first bytes: the dump, and a file checked with verify, are that prefix.
TEST_F(Cli, ADatThatListsAPrefixOfTheReadDecidesItsSize)
{
    devsim::RomSpec recipe;
    recipe.title = "PREFIX CART";
    recipe.rom_size = 0x40000;
    const QByteArray real = bytes(devsim::build_rom(recipe));
    QByteArray read = real;
    uint32_t state = 3;
    for (int i = 0; i < 0x40000; ++i) {
        state = state * 1103515245u + 12345u;
        read.append(char(state >> 16));
    }
    ASSERT_TRUE(write_file(file("long.sfc"), read));
    ASSERT_TRUE(write_file(file("set.dat"), known_dat(real, "Set", "Prefix Cart (World)", "Prefix Cart (World).sfc")));
    const QString line =
        "The DAT lists the first 262144 bytes of this read as Prefix Cart (World) (Set, set.dat): saved at 2 Mbit.";
    sram.clear();
    MOUNT_OR_SKIP(volume, {"--board=lorom", "--rom=" + volume.path("long.sfc")});

    Outcome r = run({"dump", file("dump.sfc"), "--rom-size", "4 Mbit", "--board", "lorom", "--dat", file("set.dat"),
                     "--json"});
    QJsonObject json = json_of(r);
    expect_envelope(json, "dump", 0, "success");
    EXPECT_TRUE(r.err.contains(line)) << qPrintable(r.err);
    EXPECT_EQ(json["size"].toInt(), 0x40000);
    EXPECT_EQ(json["overdump_trimmed"], QJsonValue(true));
    EXPECT_EQ(json["verified"], QJsonValue(true));
    EXPECT_TRUE(contents(file("dump.sfc")) == real);

    r = run({"verify", file("long.sfc"), "--dat", file("set.dat")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    // verify changes no file: it says what a dump would be.
    EXPECT_TRUE(r.out.contains("The DAT lists the first 262144 bytes of this read as Prefix Cart (World) (Set, set.dat): "
                               "a dump would be saved at 2 Mbit."))
        << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(r.out.contains(crc_line(real)));
    // Without the DAT the read is kept whole, flagged.
    r = run({"verify", file("long.sfc")});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.contains(crc_line(read))) << qPrintable(r.out.join('\n'));
}

// --output-dir: the dump is named after the title, then after its DAT entry
// once verified; a file of either name is replaced only with --force.
TEST_F(Cli, ADumpNamedAsItsDatEntryNamesIt)
{
    plug();
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(file("dats")));
    ASSERT_TRUE(write_file(file("dats") + "/set.dat", known_dat(rom, "Set", "CLI Cart (World)", "CLI Cart (World).sfc")));
    const QString titled = out + "/CLI CART.sfc", named = out + "/CLI Cart (World).sfc";

    Outcome r = run({"dump", "--output-dir", out});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(contents(titled) == rom) << "no DAT knows it: named after its title";

    r = run({"dump", "--output-dir", out});
    EXPECT_EQ(r.status, 1) << "not replaced without --force";
    EXPECT_TRUE(r.err.contains("is there already")) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringList{">Operation failure."}) << "a job that does not run ends as a failed one";

    r = run({"dump", "--output-dir", out, "--force", "--dat", file("dats")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("Renamed as the DAT names it: " + named)) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(named) == rom);
    EXPECT_FALSE(QFileInfo::exists(titled));

    // A DAT that names the file .bin (as TOSEC's do): the dump stays a .sfc.
    ASSERT_TRUE(write_file(file("dats") + "/set.dat", known_dat(rom, "Set", "CLI Cart (1995)(Me)(US)",
                                                                "CLI Cart (1995)(Me)(US).bin")));
    r = run({"dump", "--output-dir", out, "--dat", file("dats")});
    EXPECT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(contents(out + "/CLI Cart (1995)(Me)(US).sfc") == rom);
    EXPECT_FALSE(QFileInfo::exists(out + "/CLI Cart (1995)(Me)(US).bin"));
    ASSERT_TRUE(QFile::remove(out + "/CLI Cart (1995)(Me)(US).sfc"));
    ASSERT_TRUE(write_file(file("dats") + "/set.dat", known_dat(rom, "Set", "CLI Cart (World)", "CLI Cart (World).sfc")));

    // The DAT's name is taken once more only with --force; never one that leaves the folder.
    r = run({"dump", "--output-dir", out, "--dat", file("dats")});
    EXPECT_TRUE(r.out.contains(named + " is there already: the dump keeps its name (give --force to replace it)."));
    EXPECT_TRUE(contents(titled) == rom);
    ASSERT_TRUE(write_file(file("dats") + "/set.dat", known_dat(rom, "Set", "CLI Cart (World)", "../escaped.sfc")));
    r = run({"dump", "--output-dir", out, "--force", "--dat", file("dats")});
    EXPECT_TRUE(r.out.contains("The DAT's name for this file is no plain file name: the dump keeps its name."));
    EXPECT_FALSE(QFileInfo::exists(file("escaped.sfc")));

    // A link of the title's name, even one to nothing, is never written through.
    const QString linked = file("linked");
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link("../outside.sfc", linked + "/CLI CART.sfc"));
    for (const bool force : {false, true}) {
        r = run(force ? QStringList{"dump", "--output-dir", linked, "--force"} : QStringList{"dump", "--output-dir", linked});
        EXPECT_EQ(r.status, 1) << force;
        EXPECT_EQ(r.err, "sfc-cli: " + linked + "/CLI CART.sfc is a link: a dump into --output-dir is only ever a file "
                         "of that folder\n");
        EXPECT_EQ(r.out, QStringList{">Operation failure."});
        EXPECT_FALSE(QFileInfo::exists(file("outside.sfc")));
    }
}

// On a volume that does not tell case apart (FAT), the DAT's name for the
// dump may differ from the title's in case alone: that name is the dump
// itself, which takes it, with or without --force, and is never removed. A
// file that differs in more is another file, replaced only with --force.
TEST_F(Cli, ADumpNamedAsItsDatEntryNamesItOnAVolumeThatIgnoresCase)
{
    plug();
    FatFolder fat(volume.dir());
    SKIP_OR_FAIL_ON(fat.trouble);
    const QString out = QString::fromStdString(fat.mount_point()) + "/OUT";
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(file("dats")));
    const struct {
        const char *what;
        QString dat_name;
        QStringList before; // "name=contents" in the folder
        bool force;
        QString renamed;    // the line, "" for none
        QStringList after;  // the folder's files; "=dump" for the dump's bytes
    } cases[] = {
        {"case alone differs", "Cli Cart.sfc", {}, false, "Renamed as the DAT names it: {out}/Cli Cart.sfc",
         {"Cli Cart.sfc=dump"}},
        {"case alone differs, --force", "Cli Cart.sfc", {}, true, "Renamed as the DAT names it: {out}/Cli Cart.sfc",
         {"Cli Cart.sfc=dump"}},
        {"another file, in another case", "Cli Cart (World).sfc", {"cli cart (world).sfc=other"}, false,
         "{out}/Cli Cart (World).sfc is there already: the dump keeps its name (give --force to replace it).",
         {"CLI CART.sfc=dump", "cli cart (world).sfc=other"}},
        {"another file, in another case, --force", "Cli Cart (World).sfc", {"cli cart (world).sfc=other"}, true,
         "Renamed as the DAT names it: {out}/Cli Cart (World).sfc", {"*=dump"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : QDir(out).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(out + "/" + name));
        for (const QString &f : c.before)
            ASSERT_TRUE(write_file(out + "/" + f.section('=', 0, 0), f.section('=', 1).toUtf8()));
        ASSERT_TRUE(write_file(file("dats") + "/set.dat", known_dat(rom, "Set", "CLI Cart (World)", c.dat_name)));
        QStringList arguments = {"dump", "--output-dir", out, "--dat", file("dats"), "--json"};
        if (c.force)
            arguments << "--force";
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 0) << qPrintable(r.err);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.last(), ">Success!") << "the rename is said before the result";
        EXPECT_EQ(lines[lines.size() - 2], QString(c.renamed).replace("{out}", out));
        QStringList after;
        for (const QString &name : QDir(out).entryList(QDir::Files, QDir::Name)) {
            const QByteArray held = contents(out + "/" + name);
            after << (c.after.value(0).startsWith('*') ? "*" : name) + "=" + (held == rom ? QString("dump") : QString(held));
        }
        EXPECT_EQ(after, c.after);
        const QString named = QString(c.renamed).startsWith("Renamed") ? out + "/" + c.dat_name : out + "/CLI CART.sfc";
        EXPECT_EQ(QJsonDocument::fromJson(r.raw).object()["file"].toString(), named);
    }
}

TEST_F(Cli, TheJobLogKeepsEveryLineWithItsTime)
{
    plug();
    const QRegularExpression stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$");
    const auto logged = [&](const QString &log) {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(contents(log)).split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = stamped.match(line);
            EXPECT_TRUE(m.hasMatch()) << qPrintable(line);
            lines << m.captured(1);
        }
        return lines;
    };

    // By default, the day's file in the data folder: a job's lines under one
    // line that says which job, where and on what; what is no job (the lists
    // of boards and devices, which the shell's completion asks for) is not
    // written, and neither is the separator that ends a report.
    const QString day = file("data") + "/sfc-driver/logs/" + QDate::currentDate().toString(Qt::ISODate) + ".log";
    for (const QStringList &no_job : {QStringList{"boards"}, QStringList{"devices"}, QStringList{"boards", "--log", day}}) {
        EXPECT_EQ(run(no_job).status, 0);
        EXPECT_FALSE(QFileInfo::exists(day)) << qPrintable(no_job.join(' '));
    }
    const QString program = run({"--version"}).out.value(0); // "sfc-cli 3.0.0"
    Outcome r = run({"info", "--quiet"});
    QStringList lines = logged(day);
    ASSERT_EQ(lines.size(), r.out.size() + 1) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.first(), "==== " + program + ": sfc-cli info --quiet | device: D: SFC-DEVSIM (" +
                                 QString::fromStdString(volume.mount_point()) +
                                 "), firmware SFC_PCB02_FW303 | cartridge: not known yet");
    EXPECT_EQ(lines.mid(1), r.out);
    EXPECT_FALSE(QString::fromUtf8(contents(day)).contains("<hr>"));

    // Or the file named, appended to.
    const QString log = file("job.log");
    ASSERT_TRUE(write_file(log, "2000-01-01 00:00:00 before\n"));
    r = run({"dump", file("game name.sfc"), "--log", log});
    EXPECT_EQ(r.status, 0);
    lines = logged(log);
    EXPECT_EQ(lines.first(), "before");
    EXPECT_EQ(lines[1], "==== " + program + ": sfc-cli dump '" + file("game name.sfc") + "' --log " + log +
                            " | device: D: SFC-DEVSIM (" + QString::fromStdString(volume.mount_point()) +
                            "), firmware SFC_PCB02_FW303 | cartridge: CLI CART");
    EXPECT_EQ(lines.mid(2), r.out);
    EXPECT_EQ(lines.filter("====").size(), 1) << "one header line for the job";
}

namespace {

// A zip of these stored members, as any zip tool writes one (enough for
// verify, which reads the archive whole).
QByteArray stored_zip(const std::vector<std::pair<QString, QByteArray>> &members)
{
    QByteArray out, directory;
    const auto put = [](QByteArray &to, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += char(value >> (8 * i));
    };
    for (const auto &[name, data] : members) {
        const QByteArray file_name = name.toUtf8();
        const quint32 offset = quint32(out.size());
        QByteArray common;
        put(common, 20, 2);
        put(common, 0, 2);
        put(common, 0, 2); // stored
        put(common, 0, 2);
        put(common, 0x21, 2);
        put(common, reference_crc32(data), 4);
        put(common, quint32(data.size()), 4);
        put(common, quint32(data.size()), 4);
        put(common, quint32(file_name.size()), 2);
        put(common, 0, 2);
        put(out, 0x04034b50, 4);
        out += common + file_name + data;
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        directory += common;
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, offset, 4);
        directory += file_name;
    }
    const quint32 start = quint32(out.size());
    out += directory;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, quint32(members.size()), 2);
    put(out, quint32(members.size()), 2);
    put(out, quint32(directory.size()), 4);
    put(out, start, 4);
    put(out, 0, 2);
    return out;
}

QByteArray image_of(const char *title, int size = 0x20000, bool bad_checksum = false)
{
    devsim::RomSpec recipe;
    recipe.title = title;
    recipe.rom_size = uint32_t(size);
    recipe.bad_checksum = bad_checksum;
    return bytes(devsim::build_rom(recipe));
}

} // namespace

// A folder of dumps checked in one command: its images (and zips of one) in
// its folders, each said on one line, then a summary; the DAT files read once.
// Two DATs that share a header's name are told apart, a DAT that gives CRCs
// alone never verifies, and --rename names each verified file as the DAT
// that names it first does, with its own extension, never over another file.
TEST_F(Cli, VerifyChecksAFolderOfDumpsAndRenamesThem)
{
    const QByteArray good = image_of("GOOD CART"), second = image_of("SECOND CART"), zipped = image_of("ZIPPED CART"),
                     near = image_of("NEAR CART"), crc_only = image_of("CRC CART"),
                     bad = image_of("BAD CART", 0x20000, true);
    const QString roms = file("roms"), dats = file("dats");
    ASSERT_TRUE(QDir().mkpath(roms + "/sub") && QDir().mkpath(dats));
    ASSERT_TRUE(write_file(roms + "/good.sfc", good));
    ASSERT_TRUE(write_file(roms + "/sub/second.smc", QByteArray(512, '\0') + second));
    ASSERT_TRUE(write_file(roms + "/zipped.zip", stored_zip({{"zipped.sfc", zipped}})));
    ASSERT_TRUE(write_file(roms + "/two.zip", stored_zip({{"a.sfc", good}, {"b.sfc", good}})));
    ASSERT_TRUE(write_file(roms + "/near.sfc", near));
    ASSERT_TRUE(write_file(roms + "/crc.fig", crc_only));
    ASSERT_TRUE(write_file(roms + "/bad.sfc", bad));
    ASSERT_TRUE(write_file(roms + "/notes.txt", "not a dump"));
    const QString set = "Nintendo - Super Nintendo Entertainment System";
    const auto entry = [](const QByteArray &image, const QString &game, const QString &extension, const QString &sha1) {
        return QString("<game name=\"%1\"><rom name=\"%1.%2\" size=\"%3\" crc=\"%4\" sha1=\"%5\"/></game>")
            .arg(game, extension)
            .arg(image.size())
            .arg(reference_crc32(image), 8, 16,
                 QLatin1Char('0'))
            .arg(sha1);
    };
    const auto sha1 = [](const QByteArray &image) { return hex(image, QCryptographicHash::Sha1); };
    // TOSEC's file comes first by name, and names the good cartridge too.
    ASSERT_TRUE(write_file(dats + "/a-tosec.dat",
                           ("<datafile><header><name>" + set + "</name></header>" +
                            entry(good, "Good Cart (1995)(Me)(US)", "bin", sha1(good)) + "</datafile>")
                               .toUtf8()));
    ASSERT_TRUE(write_file(dats + "/b-nointro.dat",
                           ("<datafile><header><name>" + set + "</name></header>" +
                            entry(good, "Good Cart (USA)", "sfc", sha1(good)) +
                            entry(second, "Second Cart (Japan)", "sfc", sha1(second)) +
                            entry(zipped, "Zipped Cart (Europe)", "sfc", sha1(zipped)) +
                            entry(near, "Near Cart (USA) (Rev 1)", "sfc", QString(40, 'e')) + "</datafile>")
                               .toUtf8()));
    ASSERT_TRUE(write_file(dats + "/crc.dat",
                           QString("clrmamepro ( name \"CRC Set\" )\ngame ( name \"Crc Cart\" rom ( name c.sfc crc %1 ) )\n")
                               .arg(reference_crc32(crc_only),
                                    8, 16, QLatin1Char('0'))
                               .toUtf8()));
    ASSERT_TRUE(write_file(dats + "/readme.dat", "The DATs I keep.\n"));

    Outcome r = run({"verify", roms, "--dat", dats});
    EXPECT_EQ(r.status, 1) << "a file could not be read";
    ASSERT_EQ(r.out.size(), 9) << qPrintable(r.out.join('\n'));
    EXPECT_EQ(r.out[0], "DAT file readme.dat cannot be read: it is neither logiqx XML nor clrmamepro text")
        << "said once, not for every file";
    EXPECT_TRUE(r.out[1].startsWith(roms + "/bad.sfc: Checksum: MISMATCH")) << qPrintable(r.out[1]);
    EXPECT_TRUE(r.out[1].endsWith("Not in the loaded DAT files.")) << qPrintable(r.out[1]);
    EXPECT_TRUE(r.out[2].startsWith(roms + "/crc.fig: Checksum: OK")) << qPrintable(r.out[2]);
    EXPECT_TRUE(r.out[2].endsWith("CRC matches Crc Cart (CRC Set, crc.dat), which lists no size or SHA-1."));
    EXPECT_TRUE(r.out[3].endsWith("Verified: Good Cart (USA) (" + set + ", b-nointro.dat) ... and 1 more. "
                                  "The DAT's name for this file: Good Cart (USA).sfc"))
        << qPrintable(r.out[3]);
    EXPECT_TRUE(r.out[4].endsWith("CRC matches Near Cart (USA) (Rev 1) (" + set +
                                  ", b-nointro.dat), but the SHA-1 differs: a bad read, or another revision."))
        << qPrintable(r.out[4]);
    EXPECT_TRUE(r.out[5].startsWith(roms + "/sub/second.smc: The file starts with a copier's header of 512 bytes"))
        << qPrintable(r.out[5]);
    EXPECT_EQ(r.out[6], roms + "/two.zip cannot be read: it holds 2 files, not one image");
    EXPECT_TRUE(r.out[7].contains("Verified: Zipped Cart (Europe) (")) << qPrintable(r.out[7]);
    EXPECT_EQ(r.out[8], "7 files: 3 verified, 1 near miss, 1 known by their CRC alone, 1 unknown; 1 with a bad "
                        "checksum; 1 unreadable.");

    // As data: one object per file, and the summary.
    r = run({"verify", roms, "--dat", dats, "--json"});
    QJsonObject json = json_of(r);
    expect_envelope(json, "verify", 1, "failure");
    const QJsonArray files = json["files"].toArray();
    ASSERT_EQ(files.size(), 7);
    EXPECT_EQ(json["summary"].toObject(),
              (QJsonObject{{"files", 7}, {"verified", 3}, {"near_misses", 1}, {"crc_only", 1}, {"unknown", 1},
                           {"bad_checksums", 1}, {"unreadable", 1}, {"renamed", 0}}));
    const QJsonObject near_json = files[3].toObject();
    EXPECT_EQ(near_json["status"].toString(), "near_miss");
    EXPECT_EQ(near_json["near_misses"].toArray(),
              (QJsonArray{QJsonObject{{"game", "Near Cart (USA) (Rev 1)"},
                                      {"dat", "b-nointro.dat"},
                                      {"dat_name", set},
                                      {"size", near.size()},
                                      {"reason", "sha1_differs"}}}));
    EXPECT_EQ(files[1].toObject()["near_misses"].toArray()[0].toObject()["reason"].toString(), "crc_only");
    EXPECT_FALSE(files[1].toObject()["verified"].toBool()) << "a CRC alone proves nothing";
    EXPECT_EQ(files[2].toObject()["dat_file_from"].toString(), "b-nointro.dat");
    EXPECT_EQ(files[5].toObject()["status"].toString(), "unreadable");

    // Renamed as the DATs name them: the No-Intro name whatever the files'
    // order, each file's own extension; a zip keeps its name, and a file of
    // the new name is replaced only with --force.
    const QByteArray other = image_of("OTHER CART");
    ASSERT_TRUE(write_file(roms + "/sub/Second Cart (Japan).smc", other));
    r = run({"verify", roms, "--dat", dats, "--rename"});
    EXPECT_TRUE(r.out.last().endsWith("; 1 renamed.")) << qPrintable(r.out.last());
    EXPECT_TRUE(contents(roms + "/Good Cart (USA).sfc") == good);
    EXPECT_FALSE(QFileInfo::exists(roms + "/good.sfc"));
    EXPECT_TRUE(QFileInfo::exists(roms + "/zipped.zip"));
    EXPECT_TRUE(r.out.filter(roms + "/zipped.zip is a zip: it keeps its name.").size() == 1) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(roms + "/sub/Second Cart (Japan).smc") == other);
    EXPECT_TRUE(r.out.filter(roms + "/sub/Second Cart (Japan).smc is there already: the file keeps its name (give "
                                    "--force to replace it).")
                    .size() == 1);
    r = run({"verify", roms + "/sub", "--dat", dats, "--rename", "--force"});
    EXPECT_EQ(r.status, 0) << qPrintable(r.out.join('\n'));
    EXPECT_TRUE(contents(roms + "/sub/Second Cart (Japan).smc") == QByteArray(512, '\0') + second);
    EXPECT_FALSE(QFileInfo::exists(roms + "/sub/second.smc"));
    // Once named so, a file is left as it is; a preferred DAT names it after its own entry.
    r = run({"verify", roms + "/Good Cart (USA).sfc", "--dat", dats, "--rename"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.filter("Renamed").isEmpty()) << qPrintable(r.out.join('\n'));
    r = run({"verify", roms + "/Good Cart (USA).sfc", "--dat", dats, "--rename", "--prefer-dat", "TOSEC", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contents(roms + "/Good Cart (1995)(Me)(US).sfc") == good) << "the file's own extension, not the DAT's";
    EXPECT_EQ(json_of(r)["dat_file_from"].toString(), "a-tosec.dat");
}
