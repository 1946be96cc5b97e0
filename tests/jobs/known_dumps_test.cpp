// What the DAT files say of a dump, as its lines and its findings say it:
// every DAT named by its file, the name the dump takes the same every time,
// near misses and CRC-only entries kept apart from matches.
#include "jobs/dat_files.h"
#include "jobs/dump_findings.h"

#include "cartridge/header_reader.h"

#include "tests/support/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// The dump: 256 KiB of a pattern, its digests taken with zlib and Qt.
const QByteArray dump = [] {
    // 0x40000 is 262144 bytes, the size that the "exact" entries list and the overdump row expects
    // in its message.
    QByteArray bytes(0x40000, '\0');
    // i * 7 alone repeats every 256 bytes once cut to a char; adding i >> 8 makes neighbouring
    // 256-byte blocks differ. Byte 0 is 0, while byte 256 is 1792 + 1, which is cut to 1.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + (i >> 8));
    return bytes;
}();
// These constants are built from the one above, which works because globals in one source file are
// initialised in the order they are defined.
const quint32 dump_crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(dump.constData()), uInt(dump.size())));
// Padded to eight digits, so a CRC with leading zeros still has the full width in the DAT text.
const QString crc_hex = QString("%1").arg(dump_crc, 8, 16, QLatin1Char('0'));
const QString sha1_hex = QCryptographicHash::hash(dump, QCryptographicHash::Sha1).toHex();

// A logiqx DAT named `set` with one game whose rom has these attributes (the CRC's is the dump's).
QByteArray dat(const QString &set, const QString &game, const QString &file, const QString &attributes)
{
    // All five values go in with a single arg() call, so a % sign inside one of them is not taken
    // for a placeholder. They are not XML-escaped: names must hold no quotes, ampersands or angle
    // brackets. Empty attributes leave an entry with the CRC alone.
    return QString("<datafile><header><name>%1</name></header><game name=\"%2\"><rom name=\"%3\" crc=\"%4\" %5/>"
                   "</game></datafile>")
        .arg(set, game, file, crc_hex, attributes)
        .toUtf8();
}

const QString exact = QString("size=\"%1\" sha1=\"%2\"").arg(dump.size()).arg(sha1_hex);

} // namespace

TEST(KnownDumps, WhatTheDatsSayIsSaidWithTheirFiles)
{
    const QString set = "Nintendo - Super Nintendo Entertainment System";
    // Each row is a folder of DATs and what must come of it. In the last row size and SHA-1 are
    // the dump's own and only the CRC is replaced, so agreement on those two alone must not count
    // as a match.
    const struct {
        const char *what;
        // File name and contents; the name matters, as the expected lines and words quote it.
        std::vector<std::pair<QString, QByteArray>> files;
        QStringList lines;     // after the CRC line
        bool verified;
        QString dat_file, from;
        QStringList words;     // "kind: game (dat)"
    } cases[] = {
        {"two DATs of one header name, TOSEC's file first by name",
         {{"a-tosec.dat", dat(set, "Lo Test (1995)(Me)(US)", "Lo Test (1995)(Me)(US).bin", exact)},
          {"b-snes.dat", dat(set, "Lo Test (USA)", "Lo Test (USA).sfc", exact)}},
         {"Verified: Lo Test (USA) (" + set + ", b-snes.dat)",
          "Verified: Lo Test (1995)(Me)(US) (" + set + ", a-tosec.dat)",
          "The DAT's name for this file: Lo Test (USA).sfc"},
         true, "Lo Test (USA).sfc", "b-snes.dat",
         {"match: Lo Test (USA) (b-snes.dat)", "match: Lo Test (1995)(Me)(US) (a-tosec.dat)"}},
        {"a DAT that gives the CRC alone",
         {{"crc.dat", dat("CRC Set", "Crc Game", "Crc Game.sfc", "")}},
         {"CRC matches Crc Game (CRC Set, crc.dat), which lists no size or SHA-1."},
         false, "", "",
         {"crc_only: Crc Game (crc.dat)"}},
        {"a DAT that gives the CRC alone beside one that verifies it",
         {{"crc.dat", dat("CRC Set", "Crc Game", "Crc Game.sfc", "")},
          {"good.dat", dat("Good Set", "Good Game (World)", "Good Game (World).sfc", exact)}},
         {"Verified: Good Game (World) (Good Set, good.dat)", "The DAT's name for this file: Good Game (World).sfc"},
         true, "Good Game (World).sfc", "good.dat",
         {"match: Good Game (World) (good.dat)", "crc_only: Crc Game (crc.dat)"}},
        {"near misses, and a DAT without a header's name",
         {{"other rev.dat", QString("<datafile><game name=\"Rev\"><rom name=\"r.sfc\" crc=\"%1\" size=\"%2\" sha1=\"%3\"/>"
                                    "</game></datafile>")
                                .arg(crc_hex)
                                .arg(dump.size())
                                .arg(QString(40, 'e'))
                                .toUtf8()},
          {"over.dat", dat("Over Set", "Small", "Small.sfc", "size=\"131072\"")}},
         {"CRC matches Rev (other rev.dat), but the SHA-1 differs: a bad read, or another revision.",
          "CRC matches Small (Over Set, over.dat), but the DAT lists 131072 bytes and the dump has 262144: an "
          "overdump, or another revision."},
         false, "", "",
         {"sha1_differs: Rev (other rev.dat)", "size_differs: Small (over.dat)"}},
        {"no DAT knows it",
         {{"other.dat", QString(dat("Set", "Other", "Other.sfc", exact)).replace(crc_hex, "00000001").toUtf8()}},
         {"Not in the loaded DAT files."},
         false, "", "",
         {}},
    };
    // Set once before the loop, so every row runs with the same empty preference.
    prefer_dat_for_this_run(QString());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row keeps one row's DATs out of the next. Declared before the
        // loading, it is also removed after the loading is destroyed.
        QTemporaryDir dir;
        for (const auto &[name, bytes] : c.files)
            write_file(dir.filePath(name), bytes);
        DatLoading loading({dir.path()});
        QStringList lines;
        const Say say = [&](const QString &line) { lines << line; };
        DumpFindings findings;
        // The SHA-1 goes in as its 20 raw bytes, not as the hex text the DATs hold.
        findings.saved(size_t(dump.size()),
                       {dump_crc, QCryptographicHash::hash(dump, QCryptographicHash::Sha1), QByteArray()}, say);
        // Drops what saved() said, leaving only the lines of compare() to be checked.
        lines.clear();
        const std::atomic<bool> cancel{false};
        // No dump bytes are passed here: the size and digests come from the saved() call on the
        // same object, which has to run first.
        findings.compare(CartInfo(), &loading, cancel, say);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(findings.verified, c.verified);
        EXPECT_EQ(findings.dat_file, c.dat_file);
        EXPECT_EQ(findings.dat_file_from, c.from);
        QStringList words;
        for (const DatWord &w : findings.dat_words) {
            // Indexed by the kind's numeric value, so the order here must follow that of the enum,
            // 0 to 3.
            static const char *const kinds[] = {"match", "size_differs", "sha1_differs", "crc_only"};
            words << QString("%1: %2 (%3)").arg(kinds[w.kind], w.game, w.dat);
        }
        // Compared as an ordered list: a match has to come before a CRC-only entry even when the
        // latter's file sorts later or earlier, as good.dat does before crc.dat.
        EXPECT_EQ(words, c.words);
    }
}
