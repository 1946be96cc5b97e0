/*
 * Runs report_cartridge_info against simulated devices and checks three things: the console lines
 * it emits, the profile it leaves behind and the result it returns. Two helpers build a
 * devsim::DeviceConfig, one from plain sizes and one from a devsim preset, and a test hands it to
 * an InProcessBackend under the letter 'D'. A third helper turns the profile into the texts the
 * panel shows, so expectations read as labels and not as numbers. device_state is global and
 * outlives the backends, so each test clears it after making its backend and before its first
 * report.
 */
#include "cartridge/info_report.h"

#include "devlink/devlink.h"
#include "devsim/devsim.h"
#include "tests/support/qt_print.h"
#include "tests/support/sim.h"


#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The head of the report for a device in normal mode, to which the cases append their own lines.
// The "\r\n" is an entry of its own and counts as one line in the comparison. The bootloader case
// spells its head out because its firmware line differs.
const QStringList device_lines = {"--Device information--", "Driver label: SFC-DEVSIM",
                                  "Device firmware: SFC_PCB02_FW303", "\r\n"};
// Expected when the device answers but the cartridge cannot be identified. The lists are compared
// entry by entry and character by character, leading spaces included, so this wording can change
// only together with the report's.
const QStringList advice = {"Can not auto detect cartridge information.", "Make sure:", " 1.Insert a cartridge.",
                            " 2.Turn off anti-virus software.", " 3.Cartrodge damaged or dirty.",
                            " 4.Unknow cartridge(Try to set by yourself)."};

// A synthetic cartridge with sizes in bytes. A table_key of 0 means that no CRC is forced, so the
// report has to work from the header; any other value gives the header area the CRC under which
// the cartridge table lists a game. Without rom_exponent the header keeps the size byte that
// cartridge() wrote.
devsim::DeviceConfig cart(devsim::Board board, uint32_t rom_size, uint32_t sram_size, uint32_t table_key = 0,
                          std::optional<uint8_t> rom_exponent = std::nullopt)
{
    devsim::DeviceConfig config = cartridge(board, rom_size, sram_size);
    // The byte's place is the sum of three offsets: the header area on this board, the header
    // inside that area, and the size field inside the header. It is written before the CRC is
    // forced, because it lies in the area the CRC covers and a later change would spoil the match
    // with table_key. The unidentified case passes 0x05 here and otherwise equals the plain LoROM
    // case, so this one byte is what costs it its identification.
    if (rom_exponent)
        config.rom[devsim::header_area_offset(board) + header_in_area + header::rom_size] = *rom_exponent;
    if (table_key)
        devsim::force_header_area_crc(config.rom, board, table_key);
    return config;
}

// A cartridge shaped like a real game (devsim's presets), its SRAM erased.
devsim::DeviceConfig shaped(const char *preset, uint8_t chip_subtype = 0)
{
    // A copy, so the change to the subtype below stays out of the preset that other cases use. The
    // name has to be one devsim knows, since the result is dereferenced directly.
    devsim::RomSpec recipe = devsim::preset_named(preset)->recipe;
    // 0 keeps whatever the preset has, which may be no subtype at all. The last use of the st010
    // preset passes 0x02 instead: the same cartridge is then reported as an unknown coprocessor on
    // the LOROM board, no longer as ST010.
    recipe.chip_subtype = chip_subtype ? std::optional<uint8_t>(chip_subtype) : recipe.chip_subtype;
    devsim::DeviceConfig config;
    config.board = recipe.board;
    config.rom = devsim::build_rom(recipe);
    // A preset with a sram_size of 0 ends up with an empty vector, that is, a cartridge without
    // SRAM.
    config.sram.assign(recipe.sram_size, 0xFF);
    return config;
}

// The profile as the panel's three lists would show it.
QStringList labels(const Profile &p)
{
    // Generic so that one lambda serves both the ROM and the RAM list. A value that no row carries
    // gives "?", which matches no expected label, so a size the panel could not show fails the
    // comparison and is visible in its message.
    const auto label = [](const auto &items, int value) {
        for (const ComboItem &item : items)
            if (item.value == value)
                return QString(item.label);
        return QString("?");
    };
    // Board, ROM size, RAM size: the order of every profile_after list. The board must be one
    // find_board knows, as its result is used at once.
    return {find_board(p.board)->profile_name, label(romSizeItems, p.rom_size), label(ramSizeItems, p.ram_size)};
}

} // namespace

// Sizes pass through three notations here: bytes in the configuration, KB in the lines, Mbit and K
// in the profile. The HiROM case, for example, has 0x400000 bytes of ROM, which is 4096KB in the
// report and "32 Mbit" in the profile; its 0 bytes of SRAM become "0KB" and "None".
TEST(InfoReport, ConsoleLinesAndTheProfileAfterEachOutcome)
{
    // The labels of the starting profile set in the loop below, 0x100000 bytes being 8 Mbit and
    // 0x4000 bytes 16 K. Outcomes that identify nothing must leave all three as they were, so this
    // list and those assignments have to change together.
    const QStringList untouched = {"HIROM", "8 Mbit", "16 K"};
    const struct {
        const char *what;
        // Puts the case's device into a fresh backend. The first case adds none, which is how "no
        // device" comes about.
        std::function<void(devsim::InProcessBackend &)> plug;
        // The complete output in order, not a selection. A title read from the cartridge keeps its
        // trailing spaces, while one from the table has none. The table cases also expect no
        // "Chip:" line, even on boards whose header-read twins have one, and a "Name:" line only
        // where the table holds an alternative title.
        QStringList lines;
        // Can differ from the reported size. 0x800000 bytes are 64 Mbit, for which the profile has
        // no row, so it keeps the 8 Mbit it started with. The EXHIROM case holds 48 Mbit but its
        // header says 8192KB, or 64 Mbit; that is beyond the board's 63, and the profile takes 48.
        // On 96MROM, 12 MiB is announced as 16384KB and the profile takes 96 Mbit.
        QStringList profile_after;
        // Last and with a default, so that only the cases that do not end in an identification
        // have to name their result.
        InfoOutcome::Result result = InfoOutcome::identified;
    } cases[] = {
        {"no device", [](devsim::InProcessBackend &) {}, {"Dump device error."}, untouched, InfoOutcome::no_device},
        {"the header read fails",
         [](devsim::InProcessBackend &b) {
             // The expected list shows that the device lines still come out before the error,
             // unlike in the case without a device. The limit below depends on the order of
             // commands: another command sent ahead of the header read would make the device
             // vanish at a different step.
             devsim::DeviceConfig c = cart(devsim::Board::lorom, 0x100000, 0x2000);
             c.faults.vanish_after_commands = 2; // cmd_init, then the window command
             b.add_device('D', c);
         },
         device_lines + QStringList{"Read ROM error."}, untouched, InfoOutcome::unreadable},
        {"a LoROM test cartridge",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::lorom, 0x100000, 0x2000)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: lorom", "ROM Size: 1024KB",
                                    "RAM Size: 8KB", "<hr><br>"},
         {"LOROM", "8 Mbit", "8 K"}},
        {"a HiROM test cartridge without SRAM",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::hirom, 0x400000, 0)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: hirom", "ROM Size: 4096KB",
                                    "RAM Size: 0KB", "<hr><br>"},
         {"HIROM", "32 Mbit", "None"}}, // no save job runs on it
        {"an S-DD1 test cartridge of 8 MiB: a size the profile has no row for",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::mbit96, 0x800000, 0x2000)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: Star Ocean 96Mbit",
                                    "Chip: S-DD1", "ROM Size: 8192KB", "RAM Size: 8KB",
                                    "The profile has no ROM size of 64 Mbit: it keeps 8 Mbit.", "<hr><br>"},
         {"96MROM", "8 Mbit", "8 K"}},
        {"an ExHiROM test cartridge: its header's exponent says more than the board reaches",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::exhirom, 0x600000, 0x2000)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: exhirom", "ROM Size: 8192KB",
                                    "RAM Size: 8KB",
                                    "ROM size beyond what the EXHIROM board reaches (63 Mbit): the profile takes 48 Mbit.",
                                    "<hr><br>"},
         {"EXHIROM", "48 Mbit", "8 K"}},
        {"an SPC7110 test cartridge",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::spc7110, 0x500000, 0x2000)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: spc7110",
                                    "Chip: SPC7110 with real-time clock, battery", "ROM Size: 5120KB",
                                    "RAM Size: 8KB", "<hr><br>"},
         {"SPC7110", "40 Mbit", "8 K"}},
        {"an SA-1 test cartridge",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::sa1, 0x200000, 0x8000)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: sa1", "Chip: SA-1, battery",
                                    "ROM Size: 2048KB", "RAM Size: 32KB", "<hr><br>"},
         {"SA1", "16 Mbit", "32 K"}},
        {"an S-DD1 test cartridge whose exponent rounds 12 MiB up to 16",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::mbit96, 0xC00000, 0x2000)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: Star Ocean 96Mbit",
                                    "Chip: S-DD1", "ROM Size: 16384KB", "RAM Size: 8KB",
                                    "ROM size beyond what the 96MROM board reaches (96 Mbit): the profile takes 96 Mbit.",
                                    "<hr><br>"},
         {"96MROM", "96 Mbit", "8 K"}},
        {"Star Ocean from the table: the 96-Mbit board",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::mbit96, 0x600000, 0x2000, 0x74D8DFAB)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: Star Ocean (Jpn)", "Year: 1996",
                                    "Publisher: Enix", "Name: スターオーシャン", "MMC Type: Star Ocean 96Mbit",
                                    "ROM Size: 6144KB", "RAM Size: 8KB", "<hr><br>"},
         {"96MROM", "48 Mbit", "8 K"}},
        {"Tengai Makyou Zero from the table: the SPC7110 board",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::spc7110, 0x500000, 0x2000, 0xD066F8BE)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: Tengai Makyou Zero (Jpn)",
                                    "Year: 1995", "Publisher: Hudson", "Name: 天外魔境 ゼロ", "MMC Type: spc7110",
                                    "ROM Size: 5120KB", "RAM Size: 8KB", "<hr><br>"},
         {"SPC7110", "40 Mbit", "8 K"}},
        {"a cartridge in the table, with an alternative title",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::exhirom, 0x600000, 0x2000, 0x11E08794)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: Tales of Phantasia (Jpn)",
                                    "Year: 1995", "Publisher: Namco", "Name: テイルズ オブ ファンタジア",
                                    "MMC Type: exhirom", "ROM Size: 6144KB", "RAM Size: 8KB", "<hr><br>"},
         {"EXHIROM", "48 Mbit", "8 K"}},
        {"a cartridge in the table, without one",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::lorom, 0x80000, 0x800, 0xEDC99FF3)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: Super Mario World (USA)",
                                    "Year: 1991", "Publisher: Nintendo", "MMC Type: lorom", "ROM Size: 512KB",
                                    "RAM Size: 2KB", "<hr><br>"},
         {"LOROM", "4 Mbit", "2 K"}},
        // The coprocessor boards, as their games' headers say them.
        {"shaped like Yoshi's Island: a GSU-2, its save RAM's size in the extended header",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("yoshi")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: YOSHI'S ISLAND       ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: superfx",
                                    "Chip: Super FX (GSU-2), battery", "ROM Size: 2048KB", "RAM Size: 32KB",
                                    "<hr><br>"},
         {"SUPERFX", "16 Mbit", "32 K"}},
        {"shaped like Star Fox: the MARIO chip, no extended header",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("starfox")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: STAR FOX             ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: superfx",
                                    "Chip: Super FX (MARIO chip)", "ROM Size: 1024KB", "RAM Size: 0KB", "<hr><br>"},
         {"SUPERFX", "8 Mbit", "None"}},
        {"shaped like Mega Man X2: the CX4, 12 Mbit by the title's tenth character",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("megamanx2")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: MEGAMAN X2           ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: cx4", "Chip: CX4",
                                    "ROM Size: 1536KB", "RAM Size: 0KB", "<hr><br>"},
         {"CX4", "12 Mbit", "None"}},
        {"shaped like Metal Combat: the OBC1",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("metalcombat")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: METAL COMBAT         ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: obc1", "Chip: OBC1, battery",
                                    "ROM Size: 2048KB", "RAM Size: 8KB", "<hr><br>"},
         {"OBC1", "16 Mbit", "8 K"}},
        {"an ST010 game: 4 KiB in the chip, though the header's size byte says none",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("st010")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: F1 ROC II           ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: st010",
                                    "Chip: ST010/ST011, battery", "ROM Size: 1024KB", "RAM Size: 4KB", "<hr><br>"},
         {"ST010", "8 Mbit", "4 K"}},
        // Headers that lie, and cartridges with slots.
        {"shaped like Rockman X: the header rounds 12 Mbit up to 16, read as the header says",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("rockmanx")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: ROCKMAN X            ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: lorom", "ROM Size: 2048KB",
                                    "RAM Size: 0KB", "<hr><br>"},
         {"LOROM", "16 Mbit", "None"}},
        {"shaped like Yuyu no Quiz de Go!Go!: its title in the map byte, read as LoROM",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("yuyu")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: YUYU NO QUIZ DE GO!GO",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: lorom", "ROM Size: 1024KB",
                                    "RAM Size: 0KB", "<hr><br>"},
         {"LOROM", "8 Mbit", "None"}},
        {"shaped like Derby Stallion 96: 24 Mbit for a data pack slot, the slot empty",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("derby96")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DERBY STALLION 96    ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: lorom with a data pack slot",
                                    "Chip: Satellaview data pack slot, battery",
                                    "Memory pack slot: empty, or a blank pack (the two read alike).",
                                    "A memory pack in the slot is not read: the references map it on this board in two "
                                    "ways, which no one reading serves.",
                                    "ROM Size: 3072KB", "RAM Size: 32KB", "<hr><br>"},
         {"DATAPACK", "24 Mbit", "32 K"}},
        {"the BS-X with a memory pack holding data",
         [](devsim::InProcessBackend &b) {
             // shaped leaves the slots empty, so the pack is filled in here. Its content only has
             // to differ from a blank pack, and another preset's ROM does that. That ROM is
             // 2048KB, yet the report expects 1024KB: the pack's size must not leak into the
             // cartridge's.
             devsim::DeviceConfig config = shaped("bsx");
             config.inserted[0].rom = shaped("yoshi").rom;
             b.add_device('D', config);
         },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: Satellaview BS-X     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: bs-x",
                                    "Chip: Satellaview BS-X, battery", "Memory pack slot: a pack holding data is in it.",
                                    "A memory pack in the slot is not read: the dump is the BIOS cartridge's own ROM, "
                                    "the save its battery-backed RAM.",
                                    "ROM Size: 1024KB", "RAM Size: 32KB", "<hr><br>"},
         {"BSX", "8 Mbit", "32 K"}},
        {"Nintendo Power: the whole flash, no save job",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("npower")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: MENU PROGRAM         ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: nintendo power",
                                    "Chip: Nintendo Power, battery",
                                    "The dump is the whole 4 MiB flash: the menu and every game in it; its checksum is "
                                    "the menu's.",
                                    "ROM Size: 4096KB", "RAM Size: 0KB", "<hr><br>"},
         {"NPOWER", "32 Mbit", "None"}},
        {"the Sufami Turbo with two mini-carts: slot A's, each part named with its board",
         [](devsim::InProcessBackend &b) {
             // Index 0 is slot A and index 1 is slot B. The starting board, HIROM, is none of this
             // cartridge's parts, so the report has to choose one itself, and with both slots
             // filled it takes slot A. The title, the sizes and the profile therefore describe the
             // first mini-cart, while the other parts appear only in their own lines.
             devsim::DeviceConfig config = shaped("sufami");
             config.inserted[0].rom = shaped("sdgundamgn").rom;
             config.inserted[1].rom = shaped("poipoi").rom;
             b.add_device('D', config);
         },
         device_lines + QStringList{"--SFC/SNES Cartridge information--",
                                    QString::fromUtf8("Title: SD ｶﾞﾝﾀﾞﾑ GN  "), "Year: unknow",
                                    "Publisher: unknow", "MMC Type: sufami turbo, slot A",
                                    "Base unit: ADD-ON BASE CASSETE, BIOS 256KB (SUFAMI-BIOS)",
                                    QString::fromUtf8("Slot A: SD ｶﾞﾝﾀﾞﾑ GN, ROM 512KB, RAM 8KB (SUFAMI-A)"),
                                    "Slot B: POIPOI.Ver1.00, ROM 512KB, RAM 2KB (SUFAMI-B)",
                                    "Each part is read as the board beside it: pick it in the profile (sfc-cli: "
                                    "--board).",
                                    "ROM Size: 512KB", "RAM Size: 8KB", "<hr><br>"},
         {"SUFAMI-A", "4 Mbit", "8 K"}},
        {"the Sufami Turbo alone: its BIOS",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("sufami")); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: ADD-ON BASE CASSETE  ",
                                    "Year: unknow", "Publisher: unknow",
                                    "MMC Type: sufami turbo, the base unit's BIOS",
                                    "Base unit: ADD-ON BASE CASSETE, BIOS 256KB (SUFAMI-BIOS)",
                                    "Slot A: empty (SUFAMI-A)", "Slot B: empty (SUFAMI-B)",
                                    "Each part is read as the board beside it: pick it in the profile (sfc-cli: "
                                    "--board).",
                                    "ROM Size: 256KB", "RAM Size: 0KB", "<hr><br>"},
         {"SUFAMI-BIOS", "2 Mbit", "None"}},
        {"a chip no board reads: named, and the board its map mode says left to be picked",
         [](devsim::InProcessBackend &b) {
             // Built from a bare RomSpec because cart has no parameter for the chip; title, board
             // and ROM size are the defaults. Type and subtype name the chip together: 0xF5 with
             // 0x02 is reported as ST018, whereas the next case has the same subtype with type
             // 0xF6 and gets only the number.
             devsim::RomSpec recipe;
             recipe.sram_size = 0x8000;
             recipe.chip_type = 0xF5;
             recipe.chip_subtype = 0x02;
             recipe.extended = devsim::ExtendedHeader::later;
             devsim::DeviceConfig config;
             config.rom = devsim::build_rom(recipe);
             b.add_device('D', config);
         },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: DEVSIM TEST CART     ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: lorom", "Chip: ST018, battery",
                                    "Its board is not supported: jobs are refused unless a board is picked by hand.",
                                    "ROM Size: 1024KB", "RAM Size: 32KB", "<hr><br>"},
         {"LOROM", "8 Mbit", "32 K"}},
        {"a custom chip of an unknown kind",
         [](devsim::InProcessBackend &b) { b.add_device('D', shaped("st010", 0x02)); },
         device_lines + QStringList{"--SFC/SNES Cartridge information--", "Title: F1 ROC II           ",
                                    "Year: unknow", "Publisher: unknow", "MMC Type: lorom",
                                    "Chip: coprocessor 0xF6",
                                    "Its board is not supported: jobs are refused unless a board is picked by hand.",
                                    "ROM Size: 1024KB", "RAM Size: 0KB", "<hr><br>"},
         {"LOROM", "8 Mbit", "None"}},
        {"an unidentified cartridge",
         [](devsim::InProcessBackend &b) { b.add_device('D', cart(devsim::Board::lorom, 0x100000, 0x2000, 0, 0x05)); },
         device_lines + advice + QStringList{"<hr><br>"}, untouched, InfoOutcome::unidentified},
        {"the device in its bootloader",
         [](devsim::InProcessBackend &b) {
             // A readable cartridge is plugged in, yet no line about it is expected, so the mode
             // alone must stop the report. The result is unidentified and not no_device, since the
             // device did answer. The two-sentence message below is a single entry with a newline
             // inside it.
             devsim::DeviceConfig c = cart(devsim::Board::lorom, 0x100000, 0x2000);
             c.mode = devsim::Mode::bootloader;
             b.add_device('D', c);
         },
         QStringList{"--Device information--", "Driver label: SFC-DEVSIM", "Device firmware: BOOT_SFC301", "\r\n",
                     "Device in bootloader mode.\nPlease reinsert usb cable.", "<hr><br>"},
         untouched, InfoOutcome::unidentified},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and destroyed at the end of the pass, so no device of an earlier
        // case is still there for the next one, least of all for a case that expects none.
        devsim::InProcessBackend backend;
        // Clears what the previous case's device left in the global state; otherwise a case could
        // pass or fail depending on the one before it.
        device_state = {};
        c.plug(backend);
        Profile profile;
        // A starting point that most cases must visibly move away from. It has to agree with the
        // list named untouched above.
        profile.board = board_hirom;
        profile.rom_size = 0x100000;
        profile.ram_size = 0x4000;
        QStringList lines;
        // The sink appends to a local list by reference, and the report changes the profile it is
        // given in place; both are examined only after the call returns.
        const InfoOutcome outcome = report_cartridge_info(profile, [&lines](const QString &line) { lines << line; });
        EXPECT_EQ(lines, c.lines) << qPrintable(lines.join('\n'));
        EXPECT_EQ(labels(profile), c.profile_after);
        // The expectation is derived from the expected lines and has no field of its own: true for
        // the two cases that list this notice, false for the others, including those where nothing
        // was identified. contains compares whole entries, so this text must stay identical to the
        // one in the table, or those two cases would wrongly expect false.
        EXPECT_EQ(profile.chip.unsupported(), c.lines.contains("Its board is not supported: jobs are refused unless "
                                                               "a board is picked by hand."));
        EXPECT_EQ(outcome.result, c.result);
    }
}

// A Sufami Turbo is reported as the part the profile's board reads, when it
// is one of them and there; Info then sets the profile to it, and keeps every
// part's sizes for a part picked later.
TEST(InfoReport, TheSufamiTurboIsReportedAsThePartTheProfileReads)
{
    devsim::InProcessBackend backend;
    devsim::DeviceConfig config = shaped("sufami");
    // Only slot B gets a mini-cart. Slot A stays empty, which lets the second case below ask for a
    // part that is not there.
    config.inserted[1].rom = shaped("poipoi").rom;
    backend.add_device('D', config);
    device_state = {};
    // The BIOS is present, so a profile set to it keeps it. SUFAMI-A names an empty slot and LOROM
    // is no part of this cartridge; both fall back to the mini-cart in slot B, not to the BIOS.
    // All four cases share one backend and one device_state, so the later ones also show that an
    // earlier report does not influence the choice.
    const struct {
        int board_before;
        QStringList profile_after;
        const char *title;
    } cases[] = {
        {board_sufami_b, {"SUFAMI-B", "4 Mbit", "2 K"}, "Title: POIPOI.Ver1.00"},
        {board_sufami_a, {"SUFAMI-B", "4 Mbit", "2 K"}, "Title: POIPOI.Ver1.00"}, // slot A is empty
        {board_sufami_bios, {"SUFAMI-BIOS", "2 Mbit", "None"}, "Title: ADD-ON BASE CASSETE  "},
        {board_lorom, {"SUFAMI-B", "4 Mbit", "2 K"}, "Title: POIPOI.Ver1.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.board_before);
        Profile profile;
        // Only the board is set. The sizes expected afterwards must come from the chosen part:
        // 0x80000 bytes give "4 Mbit" and 0x800 bytes give "2 K".
        profile.board = c.board_before;
        QStringList lines;
        ASSERT_EQ(report_cartridge_info(profile, [&lines](const QString &line) { lines << line; }).result,
                  InfoOutcome::identified);
        // Looks for the one line that tells the parts apart; the full text and its order are
        // compared in the test above.
        EXPECT_TRUE(lines.contains(c.title)) << qPrintable(lines.join('\n'));
        EXPECT_EQ(labels(profile), c.profile_after);
        // An assertion and not an expectation, because the lines below index both entries. The
        // empty slot gets no entry, which is why slot B is found at index 1. The list is the same
        // whichever part the profile was set to.
        ASSERT_EQ(profile.parts.size(), 2u) << "the BIOS and slot B";
        EXPECT_EQ(profile.parts[0].board, board_sufami_bios);
        EXPECT_EQ(profile.parts[0].rom_size, 0x40000);
        EXPECT_EQ(profile.parts[1].board, board_sufami_b);
        EXPECT_EQ(profile.parts[1].rom_size, 0x80000);
        EXPECT_EQ(profile.parts[1].ram_size, 0x800);
    }
}

TEST(InfoReport, RefusesWhileAnotherOperationOrProgramHoldsTheDevice)
{
    devsim::InProcessBackend backend;
    // The reference is kept to read the device's command counter after each refusal.
    devsim::Device &device = backend.add_device('D', cart(devsim::Board::lorom, 0x100000, 0x2000));
    device_state = {};
    Profile profile;
    QStringList lines;
    // Stands for another operation within this program. If the claim failed, the refusal below
    // would not be tested, so the test stops here.
    ASSERT_TRUE(try_claim_device());
    EXPECT_EQ(report_cartridge_info(profile, [&lines](const QString &line) { lines << line; }).result,
              InfoOutcome::busy);
    // Must come before the next stage: with the claim still held, the second refusal would have
    // this cause again and say nothing about the other program.
    release_device();
    EXPECT_EQ(lines, QStringList{"The device is busy with another operation."});
    // The result and the message alone could also come from a report that gives up halfway. A
    // count of 0 proves that the refusal came before any command reached the device.
    EXPECT_EQ(device.counters().executed, 0u);

    // Another program holds the device: refused the same way, nothing sent.
    lines.clear();
    // The program's own claim is free by now, so a busy result can only come from this hold. The
    // refused run must also give back any claim it took itself, or the two reports at the end
    // would be refused as well.
    backend.hold_elsewhere('D', true);
    EXPECT_EQ(report_cartridge_info(profile, [&lines](const QString &line) { lines << line; }).result,
              InfoOutcome::busy);
    EXPECT_EQ(lines, QStringList{"The device is busy with another operation."});
    EXPECT_EQ(device.counters().executed, 0u);
    // Without this both reports below would yield only the busy line, and the count at the end
    // would be 0.
    backend.hold_elsewhere('D', false);

    // Twice in a row: the whole report again, device lines included.
    lines.clear();
    report_cartridge_info(profile, [&lines](const QString &line) { lines << line; });
    report_cartridge_info(profile, [&lines](const QString &line) { lines << line; });
    // Counts entries equal to the heading, one for each run. It would be 1 if the second run left
    // out the device lines because device_state was already filled by the first.
    EXPECT_EQ(lines.count("--Device information--"), 2);
}
