// Each board as a user works with it: Info, the profile set by hand where the
// header cannot tell it all, then Dump, Read RAM and Write RAM through the
// board's own mapper script; the files compared with the cartridge's ROM and SRAM.
#include "tests/e2e/end_to_end.h"

#include "common/checksum.h"

namespace {

struct BoardCase {
    devsim::Board board;
    uint32_t rom_size, sram_size;
    int mmc_type;
    // What Info says of the layout and sizes: the header's word, which for
    // some boards is not the whole truth.
    QStringList decoded;
    // The rows the user then picks by hand (nullptr: Info's choice stands).
    const char *mmc_row, *rom_row;
    ChecksumRule checksum = ChecksumRule::mirrored;
    bool read_back = false; // every save write is read back (its save is write-protected)
};

const BoardCase boards[] = {
    // SRAM across two 32 KiB banks.
    {devsim::Board::lorom, 0x40000, 0x10000, 1, {"MMC Type: lorom", "ROM Size: 256KB", "RAM Size: 64KB"}, nullptr,
     nullptr},
    // SRAM across four 8 KiB banks.
    {devsim::Board::hirom, 0x100000, 0x8000, 2, {"MMC Type: hirom", "ROM Size: 1024KB", "RAM Size: 32KB"}, nullptr,
     nullptr},
    // ROM past 4 MiB, where the header lives; the header's size byte rounds
    // up to 8 MiB, beyond the board, and the real size is the user's to pick.
    {devsim::Board::exhirom, 0x500000, 0x2000, 3,
     {"MMC Type: exhirom", "ROM Size: 8192KB", "RAM Size: 8KB",
      "ROM size beyond what the EXHIROM board reaches (63 Mbit): the profile takes 48 Mbit."},
     nullptr, "40 Mbit"},
    // All twelve 1 MiB chunks, through the bank registers three times over.
    {devsim::Board::mbit96, 0xC00000, 0x8000, 4,
     {"MMC Type: Star Ocean 96Mbit", "ROM Size: 16384KB", "RAM Size: 32KB",
      "ROM size beyond what the 96MROM board reaches (96 Mbit): the profile takes 96 Mbit."},
     nullptr, nullptr},
    // SRAM across two 8 KiB banks at 30-31:6000.
    {devsim::Board::homebrew, 0x20000, 0x4000, 5, {"MMC Type: lorom", "ROM Size: 128KB", "RAM Size: 16KB"}, "HOMEBREW",
     nullptr},
    // Data ROM past the three chunks the registers show at power-up, and past
    // the 1 MiB that 00:4834 lets them reach then; SRAM enabled through
    // 00:4830; the checksum over the image as it is.
    {devsim::Board::spc7110, 0x500000, 0x2000, 6, {"MMC Type: spc7110", "ROM Size: 5120KB", "RAM Size: 8KB"}, nullptr,
     nullptr, ChecksumRule::spc7110},
    // BW-RAM written 8 KiB at a time through 00:6000, once the script lifts its write protection.
    {devsim::Board::sa1, 0x200000, 0x8000, 7, {"MMC Type: sa1", "ROM Size: 2048KB", "RAM Size: 32KB"}, nullptr,
     nullptr, ChecksumRule::mirrored, true},
};

void PrintTo(const BoardCase &c, std::ostream *os)
{
    *os << devsim::board_name(c.board);
}

struct Boards : EndToEnd, ::testing::WithParamInterface<BoardCase> {};

} // namespace

TEST_P(Boards, InfoDumpReadRamWriteRam)
{
    const BoardCase &c = GetParam();
    devsim::RomSpec recipe;
    recipe.board = c.board;
    recipe.title = std::string("E2E ") + devsim::board_name(c.board);
    recipe.rom_size = c.rom_size;
    recipe.sram_size = c.sram_size;
    const QByteArray sram = pattern(int(c.sram_size), 1);
    const std::vector<std::string> options = cartridge(recipe, sram);
    const QByteArray rom = contents(file("cart.sfc"));
    MOUNT_OR_SKIP(volume, options);

    // The header's title field is 21 characters, padded with spaces.
    const QString title = QString::fromStdString(recipe.title).leftJustified(21);
    EXPECT_EQ(press_info(), QStringList({"--Device information--", "Driver label: SFC-DEVSIM",
                                         "Device firmware: SFC_PCB02_FW303", "--SFC/SNES Cartridge information--",
                                         "Title: " + title, "Year: unknow", "Publisher: unknow"}) +
                                c.decoded);
    if (c.mmc_row)
        choose(main->settings->mmcTypeBox, c.mmc_row);
    if (c.rom_row)
        choose(main->settings->romSizeBox, c.rom_row);
    ASSERT_EQ(main->settings->getMMCType(), c.mmc_type);
    ASSERT_EQ(main->settings->getRomSize(), int(c.rom_size));
    ASSERT_EQ(main->settings->getRamSize(), int(c.sram_size));

    const QString dump = file("game.sfc");
    EXPECT_EQ(run_job(main->dumpButton, dump), dumped(dump, rom, c.checksum));
    EXPECT_TRUE(contents(dump) == rom) << "the dump is the cartridge's ROM";
    expect_idle();

    const QString save = file("game.srm");
    EXPECT_EQ(run_job(main->readRamButton, save), save_read(save, sram));
    EXPECT_TRUE(contents(save) == sram) << "the save is the cartridge's SRAM";
    expect_idle();

    const QString fresh = file("fresh.srm");
    ASSERT_TRUE(write_file(fresh, pattern(int(c.sram_size), 2)));
    const QStringList lines = run_job(main->writeRamButton, fresh);
    EXPECT_EQ(lines, save_written(fresh, int(c.sram_size), newest_backup(), c.read_back));
    EXPECT_TRUE(contents(newest_backup()) == sram) << "the save it replaced is kept";
    expect_idle();
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file("cart.srm")) == pattern(int(c.sram_size), 2)) << "the SRAM holds the file written";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Boards, ::testing::ValuesIn(boards),
                         [](const ::testing::TestParamInfo<BoardCase> &info) {
                             return std::string(devsim::board_name(info.param.board));
                         });
