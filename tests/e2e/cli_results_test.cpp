// sfc-cli's results beyond the console lines: every command's JSON, the dump
// read more than once, the checks on a file with no device, a dump named as
// its DAT entry names it, and the job log.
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
    return QString("0x%1").arg(crc32_buffer(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())), 8,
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
    EXPECT_EQ(checksum["computed"].toString(), checksum["header"].toString());
    EXPECT_FALSE(json["overdump_trimmed"].toBool());
    EXPECT_TRUE(json["verified"].toBool());
    EXPECT_EQ(json["known_as"].toArray(), QJsonArray{"CLI Cart (World) (CLI Set)"});
    EXPECT_EQ(json["dat_file"].toString(), "x.sfc");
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
         {"Overdump: the image repeats past 1 Mbit, where its checksum matches the header: saved at 1 Mbit (131072 bytes).",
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
        "The DAT lists the first 262144 bytes of this read as Prefix Cart (World) (Set): saved at 2 Mbit.";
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
    EXPECT_TRUE(r.out.contains(line)) << qPrintable(r.out.join('\n'));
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

    // By default, the day's file in the data folder.
    Outcome r = run({"info"});
    const QString day = file("data") + "/sfc-driver/logs/" + QDate::currentDate().toString(Qt::ISODate) + ".log";
    EXPECT_EQ(logged(day).mid(0, 3), r.out.mid(0, 3));

    // Or the file named, appended to.
    const QString log = file("job.log");
    ASSERT_TRUE(write_file(log, "2000-01-01 00:00:00 before\n"));
    r = run({"dump", file("game.sfc"), "--log", log});
    EXPECT_EQ(r.status, 0);
    const QStringList lines = logged(log);
    EXPECT_EQ(lines.first(), "before");
    EXPECT_TRUE(lines.contains("Start dump rom..."));
    EXPECT_TRUE(lines.contains(">Success!"));
}
