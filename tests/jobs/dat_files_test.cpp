#include "jobs/dat_files.h"

#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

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

// A member of a zip archive as its headers give it: its data as stored, and
// the method, CRC and size of what that data inflates to.
struct ZipEntry {
    QString name;
    QByteArray data;
    quint16 method; // 0 stored, 8 deflated
    quint32 crc, size;
};

// A zip archive of these members, as any zip tool writes one.
QByteArray zip_of(const std::vector<ZipEntry> &members)
{
    QByteArray out, directory;
    const auto put = [](QByteArray &to, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += char(value >> (8 * i));
    };
    for (const ZipEntry &m : members) {
        const QByteArray file_name = m.name.toUtf8();
        const quint32 offset = quint32(out.size());
        // The fields the local header and the directory entry share: version
        // 2.0, no flags, the method, 1980-01-01, CRC, sizes, name length.
        QByteArray common;
        put(common, 20, 2);
        put(common, 0, 2);
        put(common, m.method, 2);
        put(common, 0, 2);
        put(common, 0x21, 2);
        put(common, m.crc, 4);
        put(common, quint32(m.data.size()), 4);
        put(common, m.size, 4);
        put(common, quint32(file_name.size()), 2);
        put(common, 0, 2); // no extra field
        put(out, 0x04034b50, 4);
        out += common + file_name + m.data;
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

// A zip archive of stored (uncompressed) members.
QByteArray zip(const std::vector<std::pair<QString, QByteArray>> &members)
{
    std::vector<ZipEntry> entries;
    for (const auto &[name, bytes] : members)
        entries.push_back({name, bytes, 0, quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))),
                           quint32(bytes.size())});
    return zip_of(entries);
}

// A zip of one member deflated (as zip tools do, with zlib's raw deflate),
// whose text is `head`, `body` `times` over, then `tail`: a member far larger
// than its archive, made without ever holding it whole.
QByteArray deflated_zip(const QString &name, const QByteArray &head, const QByteArray &body, int times,
                        const QByteArray &tail)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray packed;
    uLong crc = ::crc32(0, nullptr, 0);
    quint64 size = 0;
    const auto feed = [&](const QByteArray &bytes, int flush) {
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
        size += quint64(bytes.size());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        z.avail_in = uInt(bytes.size());
        int result;
        do {
            char out[1 << 16];
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            result = deflate(&z, flush);
            packed.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    };
    feed(head, Z_NO_FLUSH);
    for (int i = 0; i < times; ++i)
        feed(body, Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&z);
    return zip_of({ZipEntry{name, packed, 8, quint32(crc), quint32(size)}});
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

namespace {

// Whether `work` (returning true when it found what it should) runs to its end
// in a child process whose address space may grow by no more than `room`
// bytes beyond what it has when it starts: what needs more memory fails there.
bool fits_in(qint64 room, const std::function<bool()> &work)
{
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t most = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(room);
        const rlimit limit{most, most};
        // The child ends here, whatever happens: it never goes back to the tests.
        bool worked = false;
        try {
            worked = pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0 && work();
        } catch (...) {
        }
        _exit(worked ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

} // namespace

// A zip member far larger than its archive (256 MiB of text in a few hundred
// KiB) is read as it inflates: the reader needs a small part of what the text
// takes, in either format. One that says it is larger than any DAT is not
// inflated at all.
TEST(DatFiles, AZipMemberIsReadAsItInflatesNeverWhole)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's own reservations leave no room to measure in";
    const int times = 64 * 1024; // of 4 KiB: 256 MiB
    const QByteArray filler(4096 - 10, 'x');
    const struct {
        const char *what;
        QByteArray zip;
    } cases[] = {
        {"logiqx XML",
         deflated_zip("big.dat",
                      "<?xml version=\"1.0\"?>\n<datafile><header><name>Big Set</name></header>\n"
                      "<game name=\"Big Game\"><rom name=\"big.sfc\" size=\"1048576\" crc=\"0a0b0c0d\"/></game>\n",
                      "<!--" + filler + "-->\n\n", times, "</datafile>\n")},
        {"clrmamepro",
         deflated_zip("big.dat",
                      "clrmamepro ( name \"Big Set\" )\ngame ( name \"Big Game\" rom ( name big.sfc size 1048576 crc "
                      "0a0b0c0d ) )\n",
                      "x ( y \"" + filler + "\" )\n", times, "")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        write_file(dir.filePath("big.zip"), c.zip);
        EXPECT_LT(c.zip.size(), 4 << 20);
        EXPECT_TRUE(fits_in(64 << 20, [&] {
            const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
            return dats && dats->problems.isEmpty() && lines(*dats) ==
                   QStringList{line("Big Set", {"Big Game", 0x100000, 0x0a0b0c0d, ""})};
        }));
    }

    // A member whose header says 2 GiB: refused as it stands, nothing inflated.
    QTemporaryDir dir;
    write_file(dir.filePath("huge.zip"), zip_of({ZipEntry{"huge.dat", "<datafile/>", 0, 0, 0x80000000u}}));
    EXPECT_EQ(load_dat_files({dir.path()})->problems,
              QStringList{"DAT file huge.dat in huge.zip cannot be read: too large for a DAT file"});
}

// A name longer than a line (a game's, a DAT's, a member's) is cut, and an
// ellipsis says so; a file name so long is no file name, and none is given.
TEST(DatFiles, NamesLongerThanALineAreCut)
{
    const QString long_name(100000, QLatin1Char('n'));
    const QString cut = QString(254, QLatin1Char('n')) + QChar(0x2026);
    QTemporaryDir dir;
    write_file(dir.filePath("a.dat"), QString("<datafile><header><name>%1</name></header><game name=\"%1\">"
                                              "<rom name=\"%1.sfc\" size=\"1\" crc=\"00000001\"/></game></datafile>")
                                          .arg(long_name)
                                          .toUtf8());
    write_file(dir.filePath("b.dat"),
               QString("clrmamepro ( name \"%1\" )\ngame ( name \"%1\" rom ( name \"%1.sfc\" size 2 crc 00000002 ) )\n")
                   .arg(long_name)
                   .toUtf8());
    // A zip keeps a name in at most 65535 bytes.
    write_file(dir.filePath("c.zip"), zip({{long_name.left(60000) + ".dat", "not a DAT"}}));
    const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
    ASSERT_EQ(dats->entries.size(), 2u);
    for (const DatEntry &e : dats->entries) {
        EXPECT_EQ(e.game, cut);
        EXPECT_EQ(dats->names[e.dat], cut);
        EXPECT_EQ(e.file, QString()) << "no name a file can have";
    }
    ASSERT_EQ(dats->problems.size(), 1);
    EXPECT_TRUE(dats->problems[0].startsWith("DAT file " + cut + " in c.zip cannot be read: "))
        << qPrintable(dats->problems[0].left(300));
}

// A DAT file whose name is not UTF-8 text cannot be opened by it: it is named
// in a line of its own (each byte that is not text as U+FFFD), not passed over.
TEST(DatFiles, ANameThatIsNotTextIsSaid)
{
    QTemporaryDir dir;
    write_file(dir.filePath("good.dat"), logiqx("Good Set", {plain}));
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.dat";
    FILE *file = std::fopen(raw.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("<datafile/>", file);
    std::fclose(file);
    const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
    EXPECT_EQ(dats->problems,
              QStringList{"DAT file caf\uFFFD.dat cannot be read: its name is not UTF-8 text; rename it."});
    EXPECT_EQ(lines(*dats), QStringList{line("Good Set", plain)});
}

// A folder of many files that are no DAT is said in a few lines, not one a file.
TEST(DatFiles, ManyUnreadableFilesAreSaidInAFewLines)
{
    QTemporaryDir dir;
    for (int i = 0; i < 12; ++i)
        write_file(dir.filePath(QString("broken%1.dat").arg(i, 2, 10, QChar('0'))), "neither XML nor clrmamepro");
    const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
    ASSERT_EQ(dats->problems.size(), 12);
    const QStringList said = problem_lines(*dats);
    ASSERT_EQ(said.size(), 11);
    EXPECT_TRUE(said[0].startsWith("DAT file broken00.dat")) << qPrintable(said[0]);
    EXPECT_TRUE(said[9].startsWith("DAT file broken09.dat")) << qPrintable(said[9]);
    EXPECT_EQ(said[10], "... and 2 more.");
}

// A reader told to stop keeps nothing of what it read; one whose files are
// read hands them over, to whoever waits and to the callback.
TEST(DatFiles, AReaderStopsWhenToldAndIsWaitedFor)
{
    QTemporaryDir dir;
    write_file(dir.filePath("a.dat"), logiqx("A Set", {plain}));
    const std::atomic<bool> stop{true};
    EXPECT_EQ(load_dat_files({dir.path() + "/"}, &stop), nullptr);

    std::shared_ptr<const DatFiles> told;
    {
        DatLoading loading({dir.path()}, [&](std::shared_ptr<const DatFiles> files) { told = files; });
        const std::shared_ptr<const DatFiles> read = loading.wait(std::chrono::minutes(1));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(lines(*read), QStringList{line("A Set", plain)});
    }
    ASSERT_NE(told, nullptr) << "called once the files were read, before the reader was waited for";
    EXPECT_EQ(lines(*told), QStringList{line("A Set", plain)});

    const std::atomic<bool> cancelled{true};
    DatLoading loading({dir.path()});
    EXPECT_EQ(loading.wait(std::chrono::minutes(1), &cancelled), nullptr) << "no wait once cancelled";
}

// No-Intro's and TOSEC's SNES sets call themselves alike: each DAT is told
// by its file (and a zip's member), and the entry that names a dump is the
// same whatever the files are called: the preferred DAT's, else the one
// named in No-Intro's style, else the first file by name.
TEST(DatFiles, DatsOfOneHeaderNameAreToldApartAndNameADumpTheSameEveryTime)
{
    const QString set = "Nintendo - Super Nintendo Entertainment System";
    const Rom no_intro{"Lo Test (USA)", 0x80000, 0x0badf00d, sha1_of('a')};
    const Rom tosec{"Lo Test (1995)(Me)(US)", 0x80000, 0x0badf00d, sha1_of('a')};
    const QByteArray tosec_text = QString("clrmamepro ( name \"%1\" )\ngame ( name \"%2\" rom ( name \"%2.bin\" "
                                          "size 524288 crc 0badf00d sha1 %3 ) )\n")
                                      .arg(set, tosec.game, tosec.sha1)
                                      .toUtf8();
    const struct {
        const char *what;
        QString no_intro_file, tosec_file; // the TOSEC one zipped, as "archive.zip/member.dat"
        QString preferred;
        QString names; // the chosen entry's file name
        QStringList labels;
    } cases[] = {
        {"TOSEC's file first by name", "z-snes.dat", "a-tosec.zip/snes.dat", "", "Lo Test (USA).sfc",
         {set + ", a-tosec.zip/snes.dat", set + ", z-snes.dat"}},
        {"No-Intro's file first by name", "a-snes.dat", "z-tosec.zip/snes.dat", "", "Lo Test (USA).sfc",
         {set + ", a-snes.dat", set + ", z-tosec.zip/snes.dat"}},
        {"TOSEC's preferred, by its zip's name in another case", "a-snes.dat", "z-tosec.zip/snes.dat", "TOSEC",
         "Lo Test (1995)(Me)(US).bin", {set + ", a-snes.dat", set + ", z-tosec.zip/snes.dat"}},
        {"a header's name prefers both alike", "z-snes.dat", "a-tosec.zip/snes.dat", set, "Lo Test (USA).sfc",
         {set + ", a-tosec.zip/snes.dat", set + ", z-snes.dat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        write_file(dir.filePath(c.no_intro_file), logiqx(set, {no_intro}));
        write_file(dir.filePath(c.tosec_file.section('/', 0, 0)), zip({{c.tosec_file.section('/', 1), tosec_text}}));
        const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
        ASSERT_TRUE(dats->problems.isEmpty()) << qPrintable(dats->problems.join('\n'));
        QStringList labels;
        for (int i = 0; i < dats->names.size(); ++i)
            labels << dat_label(*dats, i);
        EXPECT_EQ(labels, c.labels);
        const std::vector<const DatEntry *> found =
            matching_entries(*dats, 0x0badf00d, 0x80000, [] { return QByteArray::fromHex(sha1_of('a').toLatin1()); });
        ASSERT_EQ(found.size(), 2u);
        const DatEntry *named = naming_entry(*dats, found, c.preferred);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->file, c.names);
    }

    // The window remembers the file chosen: that very file names the dump,
    // though another file's name holds its own.
    {
        QTemporaryDir dir;
        write_file(dir.filePath("nointro-snes.dat"), logiqx(set, {no_intro}));
        write_file(dir.filePath("snes.dat"), tosec_text);
        const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
        const DatEntry *named = naming_entry(
            *dats, matching_entries(*dats, 0x0badf00d, 0x80000, [] { return QByteArray::fromHex(sha1_of('a').toLatin1()); }),
            "snes.dat");
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->file, "Lo Test (1995)(Me)(US).bin");
    }

    // Two DATs in one style: the first file by its name, in any case.
    QTemporaryDir dir;
    write_file(dir.filePath("B.dat"), logiqx("Set B", {{"Game B (USA)", 0x80000, 0x0badf00d, ""}}));
    write_file(dir.filePath("a.dat"), logiqx("Set A", {{"Game A (USA)", 0x80000, 0x0badf00d, ""}}));
    const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
    const DatEntry *named = naming_entry(*dats, matching_entries(*dats, 0x0badf00d, 0x80000, [] { return QByteArray(); }),
                                         QString());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->game, "Game A (USA)");
}

// Some DATs give a rom's CRC alone: such entries are kept, found by their
// CRC, and never taken for the dump. One that gives a SHA-1 without a size
// still proves it by the SHA-1. A text file that is no DAT says so.
TEST(DatFiles, EntriesWithACrcAloneAreKeptButProveNothing)
{
    QTemporaryDir dir;
    write_file(dir.filePath("crc.dat"), "<datafile><header><name>CRC Set</name></header>"
                                        "<game name=\"Crc Only (USA)\"><rom name=\"c.sfc\" crc=\"12345678\"/></game>"
                                        "<game name=\"No Size (USA)\"><rom name=\"s.sfc\" crc=\"12345678\" sha1=\"" +
                                            sha1_of('d').toLatin1() +
                                            "\"/></game>"
                                            "<game name=\"Bad Size\"><rom name=\"b.sfc\" size=\"big\" crc=\"12345678\"/>"
                                            "</game></datafile>");
    write_file(dir.filePath("crc-text.dat"), "clrmamepro ( name \"Text CRC Set\" )\n"
                                             "game ( name \"Text Crc Only\" rom ( name t.sfc crc 12345678 ) )\n"
                                             "game ( name \"Too Large\" rom ( name l.sfc size 4294967296 crc 12345678 ) )\n");
    write_file(dir.filePath("readme.dat"), "These are the DATs I keep.\nSee the web site for more.\n");
    write_file(dir.filePath("feed.xml"), "<?xml version=\"1.0\"?><rss><channel/></rss>");
    const std::shared_ptr<const DatFiles> dats = load_dat_files({dir.path()});
    EXPECT_EQ(dats->problems,
              QStringList({"DAT file feed.xml cannot be read: it is XML, but no logiqx DAT: it begins with <rss>, not "
                           "<datafile>",
                           "DAT file readme.dat cannot be read: it is neither logiqx XML nor clrmamepro text"}));

    const auto sha1 = [] { return QByteArray::fromHex(sha1_of('d').toLatin1()); };
    QStringList seen;
    for (const SameCrc &e : entries_with_crc(*dats, 0x12345678, 0x40000, sha1))
        seen << QString("%1: %2").arg(e.entry->game, e.same() ? "the dump" : e.crc_only ? "CRC alone" : "a near miss");
    seen.sort();
    EXPECT_EQ(seen, QStringList({"Crc Only (USA): CRC alone", "No Size (USA): the dump", "Text Crc Only: CRC alone"}));
    const std::vector<const DatEntry *> found = matching_entries(*dats, 0x12345678, 0x40000, sha1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->game, "No Size (USA)");
    EXPECT_EQ(matching_entries(*dats, 0x12345678, 0x40000, [] { return QByteArray::fromHex(sha1_of('e').toLatin1()); })
                  .size(),
              0u);
}
