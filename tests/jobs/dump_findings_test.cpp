// What a finished dump is found to be, and the lines that say so: its own
// checksum, an overdump cut to the cartridge's size, and what a DAT written
// here, or the title table's row, says of its bytes.
#include "jobs/dump_findings.h"

#include "cartridge/header_reader.h"
#include "common/boards.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

// A LoROM image of zeros but for `marks` (offset, value), its header
// (ROM 0x7FC0) holding the checksum given and its complement.
Image lorom(size_t size, uint16_t checksum, std::vector<std::pair<size_t, uint8_t>> marks)
{
    Image rom(size, 0);
    for (const auto &[at, value] : marks)
        rom[at] = value;
    const uint16_t complement = checksum ^ 0xFFFF;
    rom[0x7FDC] = uint8_t(complement);
    rom[0x7FDD] = uint8_t(complement >> 8);
    rom[0x7FDE] = uint8_t(checksum);
    rom[0x7FDF] = uint8_t(checksum >> 8);
    return rom;
}

Image followed_by(Image image, const Image &more)
{
    image.insert(image.end(), more.begin(), more.end());
    return image;
}

Image part(const Image &image, size_t from, size_t to)
{
    return Image(image.begin() + long(from), image.begin() + long(to));
}

// 1 Mbit, 0x12 first: the checksum and its complement add 0x1FE, so it sums to 0x0210.
const Image one_mbit = lorom(0x20000, 0x0210, {{0, 0x12}});
// 3 Mbit, 0x12 first and 0x34 at 2 Mbit: its top Mbit counts twice, as 4 Mbit of address lines show it.
const Image three_mbit = lorom(0x60000, 0x0278, {{0, 0x12}, {0x40000, 0x34}});

struct Said {
    QStringList lines;
    Say say()
    {
        return [this](const QString &line) { lines << line; };
    }
};

} // namespace

// The checksum over the image as the board sums it, against the header's;
// an image that repeats past a size whose checksum matches is cut to it,
// one that repeats with a checksum that holds nowhere is kept whole.
TEST(DumpFindings, CheckSaysTheChecksumAndCutsAnOverdump)
{
    const Image wrong = lorom(0x20000, 0x1234, {{0, 0x12}});
    const struct {
        const char *what;
        Image image;
        int board;
        QStringList said;
        size_t kept;
        bool disputed;
    } cases[] = {
        {"its checksum matches", one_mbit, board_lorom, {"Checksum: OK (0x0210)"}, 0x20000, false},
        {"its checksum does not match",
         wrong,
         board_lorom,
         {"Checksum: MISMATCH (computed 0x0210, header 0x1234, complement 0xedcb)"},
         0x20000,
         true},
        {"read twice over",
         followed_by(one_mbit, one_mbit),
         board_lorom,
         {"Overdump: the image repeats past 1 Mbit, where its checksum matches the header: saved at 1 Mbit (131072 "
          "bytes).",
          "Checksum: OK (0x0210)"},
         0x20000,
         false},
        {"3 Mbit read as 4, its top Mbit again",
         followed_by(three_mbit, part(three_mbit, 0x40000, 0x60000)),
         board_lorom,
         {"Overdump: the image repeats past 3 Mbit, where its checksum matches the header: saved at 3 Mbit (393216 "
          "bytes).",
          "Checksum: OK (0x0278)"},
         0x60000,
         false},
        {"read twice over, its checksum matching neither size",
         followed_by(wrong, wrong),
         board_lorom,
         {"Checksum: MISMATCH (computed 0x0420, header 0x1234, complement 0xedcb)"},
         0x40000,
         true},
        {"ending before its header",
         part(one_mbit, 0, 0x4000),
         board_lorom,
         {"Checksum: the image ends before the header at 0x7fc0."},
         0x4000,
         true},
        {"a mini-cart, which has no checksum",
         one_mbit,
         board_sufami_a,
         {"Checksum: a Sufami Turbo mini-cart has none"},
         0x20000,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DumpFindings findings;
        Said said;
        const std::atomic<bool> cancel{false};
        EXPECT_EQ(findings.check(c.image.data(), c.image.size(), *find_board(c.board), nullptr, cancel, said.say()),
                  c.kept);
        EXPECT_EQ(said.lines, c.said);
        EXPECT_EQ(findings.checksum_disputed(), c.disputed);
    }
}

// The saved dump (1 Mbit, CRC-32 0xcef9599e) against a DAT of one entry:
// the same bytes, the same CRC with another SHA-1, another size or nothing
// else to compare, another CRC; and against the title table's row.
TEST(DumpFindings, CompareWithADatAndTheTitleTable)
{
    prefer_dat_for_this_run(QString()); // no DAT's names come first, whatever the settings say
    const QString game = "<game name=\"Super Game (Japan)\"><rom name=\"Super Game (Japan).sfc\" %1/></game>";
    const QString crc = "crc=\"cef9599e\"", sha1 = "sha1=\"4c6678cc8b69ad98f4ba1f210c6f658667ef186d\"";
    const QString header = "<header><name>Test Set</name></header>";
    CartInfo unknown, known, known_otherwise;
    known.title = known_otherwise.title = "SUPER GAME";
    known.headerCrc = known_otherwise.headerCrc = 0x5A5A5A5A;
    known.romCrc = 0xCEF9599E;
    known_otherwise.romCrc = 0x12345678;
    const struct {
        const char *what;
        QString header, rom; // the DAT's, which is written only where `rom` is not empty
        const CartInfo &cartridge;
        QStringList said;
    } cases[] = {
        {"verified",
         header,
         "size=\"131072\" " + crc + " " + sha1,
         unknown,
         {"Verified: Super Game (Japan) (Test Set, test.dat)", "The DAT's name for this file: Super Game (Japan).sfc"}},
        {"verified by a DAT whose header gives no name",
         "",
         "size=\"131072\" " + crc + " " + sha1,
         unknown,
         {"Verified: Super Game (Japan) (test.dat)", "The DAT's name for this file: Super Game (Japan).sfc"}},
        {"another SHA-1",
         header,
         "size=\"131072\" " + crc + " sha1=\"" + QString(40, 'a') + "\"",
         unknown,
         {"CRC matches Super Game (Japan) (Test Set, test.dat), but the SHA-1 differs: a bad read, or another "
          "revision."}},
        {"another size",
         header,
         "size=\"262144\" " + crc,
         unknown,
         {"CRC matches Super Game (Japan) (Test Set, test.dat), but the DAT lists 262144 bytes and the dump has "
          "131072: an overdump, or another revision."}},
        {"the CRC alone",
         header,
         crc,
         unknown,
         {"CRC matches Super Game (Japan) (Test Set, test.dat), which lists no size or SHA-1."}},
        {"not in the DAT", header, "size=\"131072\" crc=\"12345678\"", unknown, {"Not in the loaded DAT files."}},
        {"the title table's row, the same bytes", header, "", known, {"Verified: SUPER GAME (title table)"}},
        {"the title table's row, other bytes",
         header,
         "",
         known_otherwise,
         {"CRC differs from the known dump of SUPER GAME (0x12345678)."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dats;
        if (!c.rom.isEmpty()) {
            QFile dat(dats.filePath("test.dat"));
            ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
            dat.write(("<?xml version=\"1.0\"?>\n<datafile>" + c.header + game.arg(c.rom) + "</datafile>\n").toUtf8());
        }
        DumpFindings findings;
        Said said;
        const std::atomic<bool> cancel{false};
        FileDigests digests;
        digests.crc = 0xCEF9599E;
        digests.sha1 = QByteArray::fromHex("4c6678cc8b69ad98f4ba1f210c6f658667ef186d");
        findings.saved(one_mbit.size(), digests, said.say());
        DatLoading loading({dats.path()});
        findings.compare(c.cartridge, &loading, cancel, said.say());
        EXPECT_EQ(said.lines, QStringList{"File CRC: 0xcef9599e"} + c.said);
    }
}
