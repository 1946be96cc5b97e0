// Each board as a user works with it: Info, the profile set by hand where the
// header cannot tell it all, then Dump, Read RAM and Write RAM through the
// board's own mapper script; the files compared with the cartridge's ROM and SRAM.
#include "tests/e2e/end_to_end.h"

namespace {

struct BoardCase {
    const char *name;
    devsim::Board board;
    uint32_t rom_size, sram_size;
    int mmc_type;
    // What Info says of the layout, the chip and the sizes: the header's word,
    // which for some boards is not the whole truth.
    QStringList decoded;
    // The rows the user then picks by hand (nullptr: Info's choice stands).
    const char *mmc_row = nullptr, *rom_row = nullptr;
    // Where the image holds its header (bus 00:FFC0), whose checksum a dump
    // that holds says it summed.
    uint32_t header = 0x7FC0;
    // A real game's shape (devsim's presets) rather than the board's test cartridge.
    const char *preset = nullptr;
    // Save bytes behind a chip's ports: a Read RAM gets what the ports show, a
    // Write RAM leaves them, and says so.
    uint32_t hidden_at = 0, hidden_size = 0;
    // The Sufami Turbo: mini-carts in both slots (slot A's SD Gundam
    // Generation, slot B's Poi Poi Ninja), the part read (-1: the BIOS), and
    // the title Info gives it.
    bool sufami = false;
    int part = -1;
    const char *title = nullptr;
    // What Dump says of the checksum where the board's games carry none.
    const char *checksum_said = nullptr;
    // What Read RAM and Write RAM say where no save job runs.
    const char *no_save = "This cartridge has no save RAM.";
    // A header that rounds the ROM's size up: the size read, and the line
    // that says the image is cut to the ROM's own.
    uint32_t read_size = 0;
    const char *overdump = nullptr;
};

// The lines Info adds for a Sufami Turbo with both slots filled.
const QStringList sufami_parts = {
    "Base unit: ADD-ON BASE CASSETE, BIOS 256KB (SUFAMI-BIOS)",
    QString::fromUtf8("Slot A: SD ｶﾞﾝﾀﾞﾑ GN, ROM 512KB, RAM 8KB (SUFAMI-A)"),
    "Slot B: POIPOI.Ver1.00, ROM 512KB, RAM 2KB (SUFAMI-B)",
    "Each part is read as the board beside it: pick it in the profile (sfc-cli: --board).",
};
const char pack_empty[] = "Memory pack slot: empty, or a blank pack (the two read alike).";

const BoardCase boards[] = {
    // SRAM across two 32 KiB banks.
    {"lorom", devsim::Board::lorom, 0x40000, 0x10000, 1, {"MMC Type: lorom", "ROM Size: 256KB", "RAM Size: 64KB"}},
    // SRAM across four 8 KiB banks.
    {"hirom", devsim::Board::hirom, 0x100000, 0x8000, 2, {"MMC Type: hirom", "ROM Size: 1024KB", "RAM Size: 32KB"},
     nullptr, nullptr, 0xFFC0},
    // ROM past 4 MiB, where the header lives; the header's size byte rounds
    // up to 8 MiB, beyond the board, and the real size is the user's to pick.
    {"exhirom", devsim::Board::exhirom, 0x500000, 0x2000, 3,
     {"MMC Type: exhirom", "ROM Size: 8192KB", "RAM Size: 8KB",
      "ROM size beyond what the EXHIROM board reaches (63 Mbit): the profile takes 48 Mbit."},
     nullptr, "40 Mbit", 0x40FFC0},
    // All twelve 1 MiB chunks, through the bank registers three times over.
    {"96mbit", devsim::Board::mbit96, 0xC00000, 0x8000, 4,
     {"MMC Type: Star Ocean 96Mbit", "Chip: S-DD1", "ROM Size: 16384KB", "RAM Size: 32KB",
      "ROM size beyond what the 96MROM board reaches (96 Mbit): the profile takes 96 Mbit."}},
    // SRAM across two 8 KiB banks at 30-31:6000.
    {"homebrew", devsim::Board::homebrew, 0x20000, 0x4000, 5,
     {"MMC Type: lorom", "ROM Size: 128KB", "RAM Size: 16KB"}, "HOMEBREW"},
    // Data ROM past the three chunks the registers show at power-up, and past
    // the 1 MiB that 00:4834 lets them reach then; SRAM enabled through
    // 00:4830; the checksum over the image as it is.
    {"spc7110", devsim::Board::spc7110, 0x500000, 0x2000, 6,
     {"MMC Type: spc7110", "Chip: SPC7110 with real-time clock, battery", "ROM Size: 5120KB", "RAM Size: 8KB"},
     nullptr, nullptr, 0xFFC0},
    // BW-RAM written 8 KiB at a time through 00:6000, once the script lifts its write protection.
    {"sa1", devsim::Board::sa1, 0x200000, 0x8000, 7,
     {"MMC Type: sa1", "Chip: SA-1, battery", "ROM Size: 2048KB", "RAM Size: 32KB"}},
    // ROM only in banks 00-3F; the save's size in the extended header, the
    // save linear from 70:0000, 64 KiB a bank.
    {"yoshi", devsim::Board::superfx, 0x200000, 0x8000, 8,
     {"MMC Type: superfx", "Chip: Super FX (GSU-2), battery", "ROM Size: 2048KB", "RAM Size: 32KB"}, nullptr,
     nullptr, 0x7FC0, "yoshi"},
    {"stuntracefx", devsim::Board::superfx, 0x100000, 0x10000, 8,
     {"MMC Type: superfx", "Chip: Super FX (GSU-1), battery", "ROM Size: 1024KB", "RAM Size: 64KB"}, nullptr,
     nullptr, 0x7FC0, "stuntracefx"},
    {"wintergold", devsim::Board::superfx, 0x200000, 0x10000, 8,
     {"MMC Type: superfx", "Chip: Super FX (GSU-2), battery", "ROM Size: 2048KB", "RAM Size: 64KB"}, nullptr,
     nullptr, 0x7FC0, "wintergold"},
    // Work RAM without a battery: no save.
    {"doom", devsim::Board::superfx, 0x200000, 0, 8,
     {"MMC Type: superfx", "Chip: Super FX (GSU-2)", "ROM Size: 2048KB", "RAM Size: 0KB"}, nullptr, nullptr,
     0x7FC0, "doom"},
    {"starfox", devsim::Board::superfx, 0x100000, 0, 8,
     {"MMC Type: superfx", "Chip: Super FX (MARIO chip)", "ROM Size: 1024KB", "RAM Size: 0KB"}, nullptr, nullptr,
     0x7FC0, "starfox"},
    // 12 Mbit on two ROM chips, by the title's tenth character; no save RAM.
    {"megamanx2", devsim::Board::cx4, 0x180000, 0, 9,
     {"MMC Type: cx4", "Chip: CX4", "ROM Size: 1536KB", "RAM Size: 0KB"}, nullptr, nullptr, 0x7FC0,
     "megamanx2"},
    {"megamanx3", devsim::Board::cx4, 0x200000, 0, 9,
     {"MMC Type: cx4", "Chip: CX4", "ROM Size: 2048KB", "RAM Size: 0KB"}, nullptr, nullptr, 0x7FC0,
     "megamanx3"},
    {"metalcombat", devsim::Board::obc1, 0x200000, 0x2000, 10,
     {"MMC Type: obc1", "Chip: OBC1, battery", "ROM Size: 2048KB", "RAM Size: 8KB"}, nullptr, nullptr,
     0x7FC0, "metalcombat", 0x1FF0, 5},
    // 4 KiB in the chip, which the header's size byte does not count.
    {"st010", devsim::Board::st010, 0x100000, 0x1000, 11,
     {"MMC Type: st010", "Chip: ST010/ST011, battery", "ROM Size: 1024KB", "RAM Size: 4KB"}, nullptr, nullptr,
     0x7FC0, "st010"},
    {"moritashougi", devsim::Board::st010, 0x80000, 0x1000, 11,
     {"MMC Type: st010", "Chip: ST010/ST011, battery", "ROM Size: 512KB", "RAM Size: 4KB"}, nullptr, nullptr,
     0x7FC0, "moritashougi"},
    // A DSP's registers lie outside what the plain boards read.
    {"dsp_lorom", devsim::Board::dsp_lorom, 0x100000, 0x8000, 1,
     {"MMC Type: lorom", "Chip: DSP, battery", "ROM Size: 1024KB", "RAM Size: 32KB"}, nullptr, nullptr,
     0x7FC0, "dsp"},
    {"dsp_hirom", devsim::Board::dsp_hirom, 0x100000, 0x800, 2,
     {"MMC Type: hirom", "Chip: DSP, battery", "ROM Size: 1024KB", "RAM Size: 2KB"}, nullptr, nullptr, 0xFFC0},
    // Its title runs into the map byte, whose '!' says HiROM.
    {"yuyu", devsim::Board::lorom, 0x100000, 0, 1, {"MMC Type: lorom", "ROM Size: 1024KB", "RAM Size: 0KB"},
     nullptr, nullptr, 0x7FC0, "yuyu"},
    // 3 MiB from 00:8000, 20:8000 and 80:8000; save RAM at 70-71; the pack slot empty.
    {"derby96", devsim::Board::datapack, 0x300000, 0x8000, 12,
     {"MMC Type: lorom with a data pack slot", "Chip: Satellaview data pack slot, battery", pack_empty,
      "A memory pack in the slot is not read: the references map it on this board in two ways, which no one reading "
      "serves.",
      "ROM Size: 3072KB", "RAM Size: 32KB"},
     nullptr, nullptr, 0x7FC0, "derby96"},
    {"soundnovel", devsim::Board::datapack, 0x300000, 0x10000, 12,
     {"MMC Type: lorom with a data pack slot", "Chip: Satellaview data pack slot, battery", pack_empty,
      "A memory pack in the slot is not read: the references map it on this board in two ways, which no one reading "
      "serves.",
      "ROM Size: 3072KB", "RAM Size: 64KB"},
     nullptr, nullptr, 0x7FC0, "soundnovel"},
    // The save in the battery-backed RAM at 10-17:5000, not the PSRAM at 70:0000.
    {"bsx", devsim::Board::bsx, 0x100000, 0x8000, 13,
     {"MMC Type: bs-x", "Chip: Satellaview BS-X, battery", pack_empty,
      "A memory pack in the slot is not read: the dump is the BIOS cartridge's own ROM, the save its battery-backed "
      "RAM.",
      "ROM Size: 1024KB", "RAM Size: 32KB"},
     nullptr, nullptr, 0x7FC0, "bsx"},
    // The whole flash through the MX15001's registers; no save job.
    {"npower", devsim::Board::npower, 0x400000, 0, 14,
     {"MMC Type: nintendo power", "Chip: Nintendo Power, battery",
      "The dump is the whole 4 MiB flash: the menu and every game in it; its checksum is the menu's.",
      "ROM Size: 4096KB", "RAM Size: 0KB"},
     nullptr, nullptr, 0x7FC0, "npower", 0, 0, false, -1, nullptr, nullptr,
     "A Nintendo Power cartridge's save RAM is shared by the games in its flash, each seeing only its own blocks "
     "once it is mapped: no save job runs on it."},
    // Boards that do not mirror: read at the header's size, past the ROM
    // open bus (after Street Fighter II Turbo's top 512 KiB again), cut.
    {"rockmanx", devsim::Board::lorom_2a0n, 0x180000, 0, 1, {"MMC Type: lorom", "ROM Size: 2048KB", "RAM Size: 0KB"},
     nullptr, nullptr, 0x7FC0, "rockmanx", 0, 0, false, -1, nullptr, nullptr,
     "This cartridge has no save RAM.", 0x200000,
     "Overdump: the image repeats past 12 Mbit, where its checksum matches the header: saved at 12 Mbit (1572864 "
     "bytes)."},
    {"sf2turbo", devsim::Board::hirom_3j0n, 0x280000, 0, 2, {"MMC Type: hirom", "ROM Size: 4096KB", "RAM Size: 0KB"},
     nullptr, nullptr, 0xFFC0, "sf2turbo", 0, 0, false, -1, nullptr, nullptr,
     "This cartridge has no save RAM.", 0x400000,
     "Overdump: the image repeats past 20 Mbit, where its checksum matches the header: saved at 20 Mbit (2621440 "
     "bytes)."},
    // The Sufami Turbo: slot A's mini-cart as Info takes it; slot B's and the
    // BIOS picked by hand, their sizes following.
    {"sufami_a", devsim::Board::sufami, 0x80000, 0x2000, 16,
     QStringList{"MMC Type: sufami turbo, slot A"} + sufami_parts + QStringList{"ROM Size: 512KB", "RAM Size: 8KB"},
     nullptr, nullptr, 0x7FC0, "sufami", 0, 0, true, 0, "SD ｶﾞﾝﾀﾞﾑ GN  ",
     "Checksum: a Sufami Turbo mini-cart has none"},
    {"sufami_b", devsim::Board::sufami, 0x80000, 0x800, 17,
     QStringList{"MMC Type: sufami turbo, slot A"} + sufami_parts + QStringList{"ROM Size: 512KB", "RAM Size: 8KB"},
     "SUFAMI-B", nullptr, 0x7FC0, "sufami", 0, 0, true, 1, "SD ｶﾞﾝﾀﾞﾑ GN  ",
     "Checksum: a Sufami Turbo mini-cart has none"},
    {"sufami_bios", devsim::Board::sufami, 0x40000, 0, 15,
     QStringList{"MMC Type: sufami turbo, slot A"} + sufami_parts + QStringList{"ROM Size: 512KB", "RAM Size: 8KB"},
     "SUFAMI-BIOS", nullptr, 0x7FC0, "sufami", 0, 0, true, -1, "SD ｶﾞﾝﾀﾞﾑ GN  ",
     "Checksum: the Sufami Turbo BIOS has none"},
};

void PrintTo(const BoardCase &c, std::ostream *os)
{
    *os << c.name;
}

struct Boards : EndToEnd, ::testing::WithParamInterface<BoardCase> {
    // The console's lines of a job refused before its file dialog.
    QStringList refused(QPushButton *button)
    {
        const int mark = console_line_count(main->console);
        button->click();
        return shown(main->console, mark);
    }
};

// Bytes a board cannot reach, taken from `there`.
QByteArray with_hidden(QByteArray bytes, const QByteArray &there, const BoardCase &c)
{
    return bytes.replace(int(c.hidden_at), int(c.hidden_size), there.mid(int(c.hidden_at), int(c.hidden_size)));
}

} // namespace

TEST_P(Boards, InfoDumpReadRamWriteRam)
{
    const BoardCase &c = GetParam();
    devsim::RomSpec recipe = c.preset ? devsim::preset_named(c.preset)->recipe : devsim::RomSpec();
    recipe.board = c.board;
    if (!c.preset) // a preset keeps its game's title: the CX4's says the ROM size
        recipe.title = std::string("E2E ") + c.name;
    if (!c.sufami) {
        recipe.rom_size = c.rom_size;
        recipe.sram_size = c.sram_size;
    }
    const QByteArray sram = pattern(int(c.sram_size), 1);
    std::vector<std::string> options = cartridge(recipe, c.sufami ? QByteArray() : sram);
    QByteArray rom = contents(file("cart.sfc"));
    // A Sufami Turbo's mini-carts, the save of the part read in its slot's file.
    const char *save_file = "cart.srm";
    if (c.sufami) {
        const char *slot_names[] = {"slot-a", "slot-b"}, *carts[] = {"sdgundamgn", "poipoi"};
        for (int slot = 0; slot < 2; ++slot) {
            const devsim::RomSpec cart = devsim::preset_named(carts[slot])->recipe;
            const QString image = file((std::string(slot_names[slot]) + ".sfc").c_str());
            const QString save = file((std::string(slot_names[slot]) + ".srm").c_str());
            ASSERT_TRUE(write_file(image, bytes(devsim::build_rom(cart))));
            ASSERT_TRUE(write_file(save, slot == c.part ? sram : pattern(int(cart.sram_size), 7)));
            options.push_back("--" + std::string(slot_names[slot]) + "=" + image.toStdString());
            options.push_back("--" + std::string(slot_names[slot]) + "-sram=" + save.toStdString());
            if (slot == c.part) {
                rom = contents(image);
                save_file = slot == 0 ? "slot-a.srm" : "slot-b.srm";
            }
        }
    }
    MOUNT_OR_SKIP(volume, options);

    // The header's title field is 21 characters, padded with spaces (20 where
    // the ST010's early extended header takes the last).
    const QString title = c.title ? QString::fromUtf8(c.title)
                                  : QString::fromStdString(recipe.title)
                                        .leftJustified(c.board == devsim::Board::st010 ? 20 : 21);
    EXPECT_EQ(press_info(), QStringList({"--Device information--", "Driver label: SFC-DEVSIM",
                                         "Device firmware: SFC_PCB02_FW303", "--SFC/SNES Cartridge information--",
                                         "Title: " + title, "Year: unknow", "Publisher: unknow"}) +
                                c.decoded);
    if (c.mmc_row)
        choose(main->settings->mmcTypeBox, c.mmc_row);
    if (c.rom_row)
        choose(main->settings->romSizeBox, c.rom_row);
    ASSERT_EQ(main->settings->getMMCType(), c.mmc_type);
    ASSERT_EQ(main->settings->getRomSize(), int(c.read_size ? c.read_size : c.rom_size));
    ASSERT_EQ(main->settings->getRamSize(), int(c.sram_size));

    const QString dump = file("game.sfc");
    QStringList said = dumped(dump, rom, c.header);
    if (c.checksum_said)
        said.replace(4, c.checksum_said);
    if (c.overdump)
        said.insert(4, c.overdump);
    EXPECT_EQ(run_job(main->dumpButton, dump), said);
    EXPECT_TRUE(contents(dump) == rom) << "the dump is the cartridge's ROM";
    expect_idle();

    if (c.sram_size == 0) {
        for (QPushButton *button : {main->readRamButton, main->writeRamButton})
            EXPECT_EQ(refused(button), QStringList{c.no_save});
        expect_idle();
        return;
    }

    const QString save = file("game.srm");
    const QStringList read = run_job(main->readRamButton, save);
    QStringList read_said = save_read(save, contents(save));
    if (c.hidden_size)
        read_said.insert(4, QString("Save bytes 0x%1-0x%2 sit behind the %3's registers, where no address reaches "
                                    "them: the file holds what the registers show there.")
                                .arg(c.hidden_at, 0, 16)
                                .arg(c.hidden_at + c.hidden_size - 1, 0, 16)
                                .arg(c.mmc_row ? c.mmc_row : main->settings->mmcTypeBox->currentText()));
    EXPECT_EQ(read, read_said);
    EXPECT_TRUE(with_hidden(contents(save), sram, c) == sram) << "the save is the cartridge's SRAM";
    expect_idle();

    const QString fresh = file("fresh.srm");
    ASSERT_TRUE(write_file(fresh, pattern(int(c.sram_size), 2)));
    QStringList hidden;
    if (c.hidden_size)
        hidden << QString("Save bytes 0x%1-0x%2 sit behind the %3's registers, where no address reaches them: the "
                          "cartridge keeps its own there.")
                      .arg(c.hidden_at, 0, 16)
                      .arg(c.hidden_at + c.hidden_size - 1, 0, 16)
                      .arg(c.mmc_row ? c.mmc_row : main->settings->mmcTypeBox->currentText());
    const QStringList lines = run_job(main->writeRamButton, fresh);
    EXPECT_EQ(lines, save_written(fresh, int(c.sram_size), newest_backup(), true, hidden));
    EXPECT_TRUE(with_hidden(contents(newest_backup()), sram, c) == sram) << "the save it replaced is kept";
    expect_idle();
    ASSERT_TRUE(volume.unmount());
    EXPECT_TRUE(contents(file(save_file)) == with_hidden(pattern(int(c.sram_size), 2), sram, c))
        << "the SRAM holds the file written";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Boards, ::testing::ValuesIn(boards),
                         [](const ::testing::TestParamInfo<BoardCase> &info) { return std::string(info.param.name); });

// A chip no board of the program reads: Info names it, every job is refused
// by name and touches nothing, until the user picks a board by hand; then
// the job reads the cartridge as that board.
TEST_F(EndToEnd, AChipNoBoardReadsIsRefusedUntilABoardIsPicked)
{
    devsim::RomSpec recipe;
    recipe.title = "E2E ST018";
    recipe.sram_size = 0x2000;
    recipe.chip_type = 0xF5;
    recipe.chip_subtype = 0x02;
    recipe.extended = devsim::ExtendedHeader::later;
    const std::vector<std::string> options = cartridge(recipe, pattern(0x2000, 1));
    const QByteArray rom = contents(file("cart.sfc"));
    MOUNT_OR_SKIP(volume, options);

    const QStringList info = press_info();
    EXPECT_TRUE(info.contains("Chip: ST018, battery")) << qPrintable(info.join('\n'));
    EXPECT_TRUE(info.contains("Its board is not supported: jobs are refused unless a board is picked by hand."));
    const QString refusal = "This cartridge has a ST018: its board is not supported, nothing was read.";
    for (QPushButton *button : {main->dumpButton, main->readRamButton, main->writeRamButton}) {
        const int mark = console_line_count(main->console);
        button->click();
        EXPECT_EQ(shown(main->console, mark), QStringList{refusal}) << qPrintable(button->text());
    }
    EXPECT_FALSE(QFile::exists(file("game.sfc")));

    // (From the keyboard a row is picked by moving to it: away and back.)
    choose(main->settings->mmcTypeBox, "HIROM");
    choose(main->settings->mmcTypeBox, "LOROM");
    const QString dump = file("game.sfc");
    EXPECT_EQ(run_job(main->dumpButton, dump), dumped(dump, rom));
    EXPECT_TRUE(contents(dump) == rom);
    expect_idle();
}
