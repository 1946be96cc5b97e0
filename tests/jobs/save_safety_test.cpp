// A save job's care for the saves it touches: the user's save file read
// whole or refused with its lines, a blank save read flagged, a written save
// read back, and a backup of another cartridge's save kept out of this one.
#include "jobs/save_safety.h"

#include "cartridge/header_reader.h"
#include "common/boards.h"

#include "tests/support/files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Said {
    QStringList lines;
    Say say()
    {
        return [this](const QString &line) { lines << line; };
    }
};

QByteArray bytes(int size, int seed)
{
    QByteArray out(size, 0);
    for (int i = 0; i < size; ++i)
        out[i] = char(i * 11 + (i >> 8) + seed);
    return out;
}

} // namespace

// The first `size` bytes of a file as long or longer, each way said; a file
// too short, or none, is refused with the reason.
TEST(SaveSafety, LoadTakesTheSaveRamsSizeFromTheFile)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        int file_size; // -1: no file
        bool loaded;
        QStringList said_after_name;
    } cases[] = {
        {"exact.srm", 0x2000, true, {"Read 8192 Bytes"}},
        {"long.srm", 0x4000, true, {"Read 8192 Bytes", "The file holds 16384 bytes: its last 8192 are left out."}},
        {"short.srm",
         100,
         false,
         {"Read File error.", "The file holds 100 bytes; the save RAM is 8192 bytes."}},
        {"empty.srm", 0, false, {"Read File error.", "The file holds 0 bytes; the save RAM is 8192 bytes."}},
        {"missing.srm", -1, false, {"Open File error.", "No such file or directory"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = dir.filePath(c.name);
        const QByteArray contents = bytes(std::max(c.file_size, 0), 3);
        if (c.file_size >= 0)
            write_file(name, contents);
        SaveSafety safety;
        Said said;
        std::vector<uint8_t> into(0x2000, 0xEE);
        EXPECT_EQ(safety.load(name, into.data(), 0x2000, said.say()), c.loaded);
        EXPECT_EQ(said.lines, QStringList{"Read file :" + name} + c.said_after_name);
        if (c.loaded) {
            EXPECT_TRUE(QByteArray(reinterpret_cast<const char *>(into.data()), 0x2000) == contents.left(0x2000));
        }
    }
}

// A save of one byte value throughout, 0xFF or 0x00, is what open bus or an
// erased RAM reads: said. Anything else is a save like any other.
TEST(SaveSafety, FlagBlankOnAllFFAndAll00)
{
    const QString warning = "The save reads as all 0x%1: the board or the RAM size may be wrong.";
    std::vector<uint8_t> one_off(0x2000, 0xFF);
    one_off[0x1FFF] = 0xFE;
    const struct {
        const char *what;
        std::vector<uint8_t> save;
        QStringList said;
    } cases[] = {
        {"all 0xFF", std::vector<uint8_t>(0x2000, 0xFF), {warning.arg("FF")}},
        {"all 0x00", std::vector<uint8_t>(0x2000, 0x00), {warning.arg("00")}},
        {"all 0x55", std::vector<uint8_t>(0x2000, 0x55), {}},
        {"0xFF but its last byte", one_off, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SaveSafety safety;
        Said said;
        safety.flag_blank(c.save.data(), int(c.save.size()), said.say());
        EXPECT_EQ(said.lines, c.said);
    }
}

// The save read back after a write: alike, differing (where first, how
// many), not readable; on the OBC1 the five bytes behind its registers
// (0x1FF0-0x1FF4) are not compared.
TEST(SaveSafety, ReadBackComparesWithWhatWasWritten)
{
    const QByteArray written = bytes(0x2000, 5);
    QByteArray two_differ = written;
    two_differ[0x10] = char(~two_differ[0x10]);
    two_differ[0x1800] = char(~two_differ[0x1800]);
    QByteArray behind_registers = written;
    for (int i = 0x1FF0; i < 0x1FF5; ++i)
        behind_registers[i] = 0;
    QByteArray past_registers = written;
    past_registers[0x1FF5] = char(~past_registers[0x1FF5]);
    const struct {
        const char *what;
        int board;
        QByteArray back; // empty: the read fails
        bool alike;
        QStringList said;
    } cases[] = {
        {"alike", board_lorom, written, true, {"The save reads back as written."}},
        {"two bytes differ",
         board_lorom,
         two_differ,
         false,
         {"The save reads back differently from save offset 0x10 on: 2 of 8192 bytes differ."}},
        {"the read fails",
         board_lorom,
         QByteArray(),
         false,
         {"The save was written, but could not be read back to verify it."}},
        {"the OBC1's hidden bytes", board_obc1, behind_registers, true, {"The save reads back as written."}},
        {"the byte after them",
         board_obc1,
         past_registers,
         false,
         {"The save reads back differently from save offset 0x1ff5 on: 1 of 8192 bytes differ."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SaveSafety safety;
        Said said;
        const ReadSave read_save = [&c](uint8_t *into) {
            if (c.back.isEmpty())
                return false;
            std::copy(c.back.begin(), c.back.end(), into);
            return true;
        };
        EXPECT_EQ(safety.read_back(read_save, reinterpret_cast<const uint8_t *>(written.constData()), written.size(),
                                   *find_board(c.board), said.say()),
                  c.alike);
        EXPECT_EQ(said.lines, c.said);
    }
}

// A save file named as a backup of another title's save is kept out of this
// cartridge, said; this title's backups and any other file go in.
TEST(SaveSafety, ABackupOfAnotherCartridgesSaveIsRefused)
{
    CartInfo cartridge;
    cartridge.title = "SUPER GAME   "; // as a header pads it
    const struct {
        const char *file;
        bool goes_in;
        QStringList said;
    } cases[] = {
        {"/saves/OTHER GAME 2026-01-02 030405.srm",
         false,
         {"OTHER GAME 2026-01-02 030405.srm is a backup of the save of OTHER GAME, and the cartridge is SUPER GAME: "
          "nothing was written."}},
        {"/saves/OTHER GAME 2026-01-02 030405 (2).srm",
         false,
         {"OTHER GAME 2026-01-02 030405 (2).srm is a backup of the save of OTHER GAME, and the cartridge is SUPER "
          "GAME: nothing was written."}},
        {"/saves/SUPER GAME 2026-01-02 030405.srm", true, {}},
        {"/home/user/other game.srm", true, {}},
        // No time there is: no backup's name.
        {"/saves/OTHER GAME 2026-13-40 250000.srm", true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        SaveSafety safety;
        Said said;
        EXPECT_EQ(safety.for_this_cartridge(c.file, cartridge, said.say()), c.goes_in);
        EXPECT_EQ(said.lines, c.said);
    }
}
