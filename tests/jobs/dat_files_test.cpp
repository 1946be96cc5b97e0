#include "jobs/dat_files.h"

#include "common/crc32.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A game's one rom, as a DAT lists it and as it is read back.
struct Rom {
    QString game;
    quint32 size;
    quint32 crc;
    QString sha1; // hex; empty for none
};

QString sha1_of(char digit)
{
    return QString(40, QLatin1Char(digit));
}

QByteArray logiqx(const QString &set, const std::vector<Rom> &roms)
{
    QString xml = "<?xml version=\"1.0\"?>\n<datafile>\n";
    if (!set.isEmpty())
        xml += "<header><name>" + set + "</name></header>\n";
    for (const Rom &r : roms) {
        xml += QString("<game name=\"%1\"><rom name=\"%1.sfc\" size=\"%2\" crc=\"%3\"")
                   .arg(r.game)
                   .arg(r.size)
                   .arg(r.crc, 8, 16, QLatin1Char('0'));
        if (!r.sha1.isEmpty())
            xml += " sha1=\"" + r.sha1 + "\"";
        xml += "/></game>\n";
    }
    return (xml + "</datafile>\n").toUtf8();
}

// A zip archive of stored (uncompressed) members, as any zip tool can write one.
QByteArray zip(const std::vector<std::pair<QString, QByteArray>> &members)
{
    QByteArray out, directory;
    const auto put = [](QByteArray &to, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += char(value >> (8 * i));
    };
    for (const auto &[name, bytes] : members) {
        const QByteArray file_name = name.toUtf8();
        const quint32 crc = crc32_buffer(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        const quint32 offset = quint32(out.size());
        // The fields the local header and the directory entry share: version
        // 2.0, no flags, stored, 1980-01-01, CRC, sizes, name length.
        QByteArray common;
        put(common, 20, 2);
        put(common, 0, 2);
        put(common, 0, 2);
        put(common, 0, 2);
        put(common, 0x21, 2);
        put(common, crc, 4);
        put(common, quint32(bytes.size()), 4);
        put(common, quint32(bytes.size()), 4);
        put(common, quint32(file_name.size()), 2);
        put(common, 0, 2); // no extra field
        put(out, 0x04034b50, 4);
        out += common + file_name + bytes;
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2); // made by version 2.0
        directory += common;
        put(directory, 0, 2); // no comment
        put(directory, 0, 2); // disk 0
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, offset, 4);
        directory += file_name;
    }
    const quint32 start = quint32(out.size());
    out += directory;
    put(out, 0x06054b50, 4);
    put(out, 0, 4); // disk 0, the directory on disk 0
    put(out, quint32(members.size()), 2);
    put(out, quint32(members.size()), 2);
    put(out, quint32(directory.size()), 4);
    put(out, start, 4);
    put(out, 0, 2);
    return out;
}

// Bytes that are no archive, whatever their name says.
QByteArray noise()
{
    QByteArray bytes;
    quint32 x = 12345;
    for (int i = 0; i < 1000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += char(x >> 16);
    }
    return bytes;
}

QString line(const QString &set, const Rom &r)
{
    return QString("%1: %2, %3, %4, %5")
        .arg(set, r.game)
        .arg(r.size)
        .arg(r.crc, 8, 16, QLatin1Char('0'))
        .arg(r.sha1.isEmpty() ? "no SHA-1" : r.sha1);
}

QStringList lines(const DatFiles &dats)
{
    QStringList all;
    for (const DatEntry &e : dats.entries)
        all << line(dats.names[e.dat], {e.game, e.size, e.crc, QString(e.sha1.toHex())});
    all.sort();
    return all;
}

const Rom first{"First Game (Japan)", 0x100000, 0x0a0b0c0d, sha1_of('b')};
const Rom second{"Second Game", 0x80000, 0x1f2e3d4c, ""};
const Rom plain{"Plain Cart (World)", 0x40000, 0x12345678, sha1_of('c')};

// The older text format, as written by hand: fields in any order, names with
// blanks in quotes, a resource block, blocks and fields it has no use for, a
// rom without SHA-1 and one without CRC.
const QByteArray text_dat = "\n  clrmamepro (\n"
                            "\tname \"Old Set (2001)\"\n"
                            "\tdescription \"Old Set\"\n"
                            "\tversion 20010101\n"
                            ")\n\n"
                            "emulator ( name \"x\" )\n\n"
                            "game (\n"
                            "\tdescription \"First Game (Japan)\"\n"
                            "\trom ( crc 0a0b0c0d size 1048576 name \"First Game (Japan).sfc\" sha1 " +
                            sha1_of('b').toLatin1() +
                            " md5 0123456789abcdef0123456789abcdef )\n"
                            "\tname \"First Game (Japan)\"\n"
                            ")\n\n"
                            "resource (\n"
                            "\tname \"Second Game\"\n"
                            "\trom ( name \"Second Game.sfc\" size 524288 crc 1F2E3D4C )\n"
                            "\trom ( name \"no-crc.sfc\" size 12 flags nodump )\n"
                            "\tsample ( name \"x\" )\n"
                            ")\n";

} // namespace

// DAT files as users keep them: plain, zipped, in the older text format, a
// single file instead of a folder. Whatever cannot be read is named on a line
// of its own, and the rest is still read.
TEST(DatFiles, ReadAsUsersKeepThem)
{
    const struct {
        const char *what;
        std::vector<std::pair<QString, QByteArray>> files;
        QString source; // a file of the case's folder; empty: the folder
        std::vector<std::pair<QString, Rom>> entries;
        QStringList problems; // how each begins, in order; {dir}: the case's folder
    } cases[] = {
        {"a zipped DAT",
         {{"one.zip", zip({{"Nintendo.dat", logiqx("Zipped Set", {plain})}})}},
         "",
         {{"Zipped Set", plain}},
         {}},
        {"a zip of two DATs: one in a folder of it, one without a name of its own, in the text format",
         {{"two.ZIP", zip({{"readme.txt", "not a DAT"},
                           {"sets/First.XML", logiqx("First Set", {plain})},
                           {"Unnamed.dat", "clrmamepro ( version 1 )\ngame ( name \"Second Game\" "
                                           "rom ( size 524288 crc 1f2e3d4c ) )\n"}})}},
         "",
         {{"First Set", plain}, {"Unnamed", second}},
         {}},
        {"a broken zip, a zip with a broken member and a zip without DATs beside good DATs",
         {{"broken.zip", noise()},
          {"good.dat", logiqx("Good Set", {plain})},
          {"mixed.zip", zip({{"bad.dat", "<datafile><game name=\"x\"><rom "}, {"fine.xml", logiqx("", {second})}})},
          {"photos.zip", zip({{"cart.jpg", "jpeg"}})}},
         "",
         {{"Good Set", plain}, {"fine", second}},
         {"DAT file broken.zip cannot be read: ", "DAT file bad.dat in mixed.zip cannot be read: ",
          "DAT file photos.zip cannot be read: it holds no .dat or .xml file"}},
        {"the older text format",
         {{"old.dat", text_dat}},
         "",
         {{"Old Set (2001)", first}, {"Old Set (2001)", second}},
         {}},
        {"broken files in the older text format beside a good one",
         {{"cut.dat", "clrmamepro ( name \"Cut\" )\ngame ( name \"A\" rom ( size 1 crc 00000001 )\n"},
          {"good.dat", text_dat},
          {"quote.dat", "clrmamepro ( name \"Q )\n"},
          {"size.dat", "clrmamepro ( name \"S\" )\ngame ( name \"A\"\n rom ( size 1M crc 00000001 ) )\n"},
          {"stray.dat", "clrmamepro ( name \"Stray\" ) )\n"}},
         "",
         {{"Old Set (2001)", first}, {"Old Set (2001)", second}},
         {"DAT file cut.dat cannot be read: the block \"game\" from line 2 is never closed",
          "DAT file quote.dat cannot be read: the quote at line 1 is never closed",
          "DAT file size.dat cannot be read: the size \"1M\" at line 3 is not a number",
          "DAT file stray.dat cannot be read: the \")\" at line 1 closes nothing"}},
        {"a single DAT file instead of a folder",
         {{"solo.dat", logiqx("Solo Set", {plain})}, {"other.dat", logiqx("Other Set", {second})}},
         "solo.dat",
         {{"Solo Set", plain}},
         {}},
        {"a single file in the older text format, without the usual name",
         {{"old.txt", text_dat}},
         "old.txt",
         {{"Old Set (2001)", first}, {"Old Set (2001)", second}},
         {}},
        {"a single zip", {{"sets.zip", zip({{"a.dat", logiqx("A", {plain})}})}}, "sets.zip", {{"A", plain}}, {}},
        {"a single broken zip",
         {{"broken.zip", noise()}},
         "broken.zip",
         {},
         {"DAT file {dir}/broken.zip cannot be read: "}},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString::number(n++));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const auto &[name, bytes] : c.files)
            write_file(folder + "/" + name, bytes);
        const std::shared_ptr<const DatFiles> dats =
            load_dat_files({c.source.isEmpty() ? folder : folder + "/" + c.source});
        QStringList expected;
        for (const auto &[set, rom] : c.entries)
            expected << line(set, rom);
        expected.sort();
        EXPECT_EQ(lines(*dats), expected);
        ASSERT_EQ(dats->problems.size(), c.problems.size()) << qPrintable(dats->problems.join('\n'));
        for (int i = 0; i < c.problems.size(); ++i) {
            const QString begins = QString(c.problems[i]).replace("{dir}", folder);
            EXPECT_TRUE(dats->problems[i].startsWith(begins)) << qPrintable(dats->problems[i]);
        }
    }
}

// A file given instead of a folder is read once and kept while its size and
// time stay the same; a FIFO given so is named, never waited for.
TEST(DatFiles, ASingleFileIsKeptUntilItChanges)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("solo.dat");
    write_file(file, logiqx("Solo Set", {plain}));
    const std::shared_ptr<const DatFiles> once = load_dat_files({file});
    EXPECT_EQ(load_dat_files({file}), once);
    write_file(file, logiqx("Solo Set", {plain, second}));
    const std::shared_ptr<const DatFiles> changed = load_dat_files({file});
    EXPECT_EQ(lines(*changed), QStringList({line("Solo Set", plain), line("Solo Set", second)}));

    const QString fifo = dir.filePath("fifo.dat");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(load_dat_files({fifo})->problems,
              QStringList{"DAT file " + fifo + " cannot be read: " + fifo + " is not a regular file."});
}

// Entries with the dump's CRC are matches or near misses, never both: a
// match has its size and, where the entry gives one, its SHA-1.
TEST(DatFiles, NearMissesAreTheEntriesOfTheCrcThatDoNotMatch)
{
    const quint32 crc = 0xcafe0001, size = 0x40000;
    const QByteArray dump_sha1 = QByteArray::fromHex(sha1_of('d').toLatin1());
    const struct {
        Rom rom;
        bool matches, near, size_differs, sha1_differs;
    } cases[] = {
        {{"the dump", size, crc, sha1_of('d')}, true, false, false, false},
        {{"the dump's size, no SHA-1", size, crc, ""}, true, false, false, false},
        {{"another revision", size, crc, sha1_of('e')}, false, true, false, true},
        {{"an overdump", 2 * size, crc, sha1_of('e')}, false, true, true, true},
        {{"an overdump, no SHA-1", 2 * size, crc, ""}, false, true, true, false},
        {{"another CRC", size, crc + 1, sha1_of('d')}, false, false, false, false},
    };
    DatFiles dats;
    dats.names << "Set";
    for (const auto &c : cases)
        dats.entries.push_back({c.rom.game, c.rom.game + ".sfc", c.rom.size, c.rom.crc,
                                QByteArray::fromHex(c.rom.sha1.toLatin1()), 0});
    std::sort(dats.entries.begin(), dats.entries.end(),
              [](const DatEntry &a, const DatEntry &b) { return a.crc < b.crc; });
    int asked = 0;
    const auto sha1 = [&] {
        ++asked;
        return dump_sha1;
    };
    const std::vector<const DatEntry *> matches = matching_entries(dats, crc, size, sha1);
    const std::vector<SameCrc> misses = near_misses(dats, crc, size, sha1);
    EXPECT_EQ(asked, 2) << "once for each search";
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.rom.game));
        const auto named = [&](const DatEntry *e) { return e->game == c.rom.game; };
        EXPECT_EQ(std::count_if(matches.begin(), matches.end(), named), c.matches ? 1 : 0);
        const auto miss =
            std::find_if(misses.begin(), misses.end(), [&](const SameCrc &m) { return m.entry->game == c.rom.game; });
        ASSERT_EQ(miss != misses.end(), c.near);
        if (c.near) {
            EXPECT_EQ(miss->size_differs, c.size_differs);
            EXPECT_EQ(miss->sha1_differs, c.sha1_differs);
        }
    }

    // Only entries of another size: the dump's SHA-1 is not needed to tell.
    dats.entries.erase(std::remove_if(dats.entries.begin(), dats.entries.end(),
                                      [&](const DatEntry &e) { return e.size == size; }),
                       dats.entries.end());
    asked = 0;
    EXPECT_EQ(near_misses(dats, crc, size, sha1).size(), 2u);
    EXPECT_EQ(asked, 0);
}
