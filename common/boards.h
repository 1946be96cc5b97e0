// The cartridge boards the program knows, one record each. The profile's
// board list, the job requests, the Info report and the jobs' reach check all
// read this table; nothing else says what a board code means.
#pragma once

#include "common/checksum.h"
#include "common/table_row.h"

#include <cstddef>
#include <cstdint>

// The MMC type codes the profile stores. There is no code 0. The simulated
// device numbers its boards alike (devsim/boards.h). Where each fact comes
// from: devsim/README.md, "Bus maps".
enum BoardCode : int {
    board_lorom = 1,
    board_hirom = 2,
    board_exhirom = 3,
    board_mbit96 = 4,
    board_homebrew = 5,
    board_spc7110 = 6,
    board_sa1 = 7,
    board_superfx = 8,
    board_cx4 = 9,
    board_obc1 = 10,
    board_st010 = 11,
    board_datapack = 12,
    board_bsx = 13,
    board_npower = 14,
    board_sufami_bios = 15,
    board_sufami_a = 16,
    board_sufami_b = 17,
};

struct BoardInfo {
    BoardCode code;
    const char *profile_name; // the row of the profile's board list
    const char *info_line;    // what the Info report says of it; nullptr when it says nothing
    const char *script;       // its mapper script, in mapper/
    uint32_t rom_reach;       // the most ROM its bus map addresses, in bytes
    uint32_t sram_reach;      // the most save RAM it addresses, in bytes
    uint32_t header_offset;   // where its internal header (bus 00:FFC0) sits in the ROM image
    // Its save sits behind a write protection the mapper script lifts: every
    // save write is read back, so that a protection that held is never a success.
    bool verify_save_writes = false;
    ChecksumRule checksum;    // how its games sum their internal checksum
    // Save bytes that sit behind a chip's registers, where no bus address
    // reaches them: a save read gets what the registers show there, a save
    // write leaves them as they were, and its read-back does not compare them.
    uint32_t hidden_save_at = 0, hidden_save_size = 0;
    // What a dump's checksum line says where its games carry no checksum
    // (ChecksumRule::none): "Checksum: " and this.
    const char *no_checksum = nullptr;
    // Why no save job runs on it, where its header's word on the save RAM is
    // not the whole story; nullptr: the save jobs run as on any board.
    const char *no_save = nullptr;
    // What Info adds about what a user gets from it; nullptr: nothing.
    const char *note = nullptr;
    // What every image of its cartridges begins with, where that tells a
    // cartridge from an empty slot's open bus; nullptr: nothing does.
    const char *image_begins = nullptr;
};

// A row of board_table: its code and profile name, then each other field it
// sets, by the field's name. A field the row does not name keeps its default.
class BoardRow : public TableRow<BoardRow, BoardInfo> {
public:
    constexpr BoardRow(BoardCode code, const char *profile_name)
    {
        info_.code = code;
        info_.profile_name = profile_name;
    }
    constexpr BoardRow info_line(const char *line) const { return with(&BoardInfo::info_line, line); }
    constexpr BoardRow script(const char *file) const { return with(&BoardInfo::script, file); }
    constexpr BoardRow rom_reach(uint32_t bytes) const { return with(&BoardInfo::rom_reach, bytes); }
    constexpr BoardRow sram_reach(uint32_t bytes) const { return with(&BoardInfo::sram_reach, bytes); }
    constexpr BoardRow header_offset(uint32_t offset) const { return with(&BoardInfo::header_offset, offset); }
    constexpr BoardRow verify_save_writes() const { return with(&BoardInfo::verify_save_writes, true); }
    constexpr BoardRow checksum(ChecksumRule rule) const { return with(&BoardInfo::checksum, rule); }
    constexpr BoardRow hidden_save_at(uint32_t offset) const { return with(&BoardInfo::hidden_save_at, offset); }
    constexpr BoardRow hidden_save_size(uint32_t bytes) const { return with(&BoardInfo::hidden_save_size, bytes); }
    constexpr BoardRow no_checksum(const char *text) const { return with(&BoardInfo::no_checksum, text); }
    constexpr BoardRow no_save(const char *text) const { return with(&BoardInfo::no_save, text); }
    constexpr BoardRow note(const char *text) const { return with(&BoardInfo::note, text); }
    constexpr BoardRow image_begins(const char *text) const { return with(&BoardInfo::image_begins, text); }
};

inline constexpr BoardInfo board_table[] = {
    // ROM in 32 KiB halves of banks 80-FF; SRAM in 32 KiB windows of banks 70-7D.
    BoardRow(board_lorom, "LOROM")
        .info_line("MMC Type: lorom")
        .script("sfc_lorom.nut")
        .rom_reach(0x400000)
        .sram_reach(0x70000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored),
    // ROM in 64 KiB banks C0-FF; SRAM in 8 KiB windows of banks 30-3F, which every HiROM board decodes.
    BoardRow(board_hirom, "HIROM")
        .info_line("MMC Type: hirom")
        .script("sfc_hirom.nut")
        .rom_reach(0x400000)
        .sram_reach(0x20000)
        .header_offset(0xFFC0)
        .checksum(ChecksumRule::mirrored),
    // ROM at C0-FF, then 40-7D; SRAM in 8 KiB windows of banks A0-BF, which every reading agrees on.
    BoardRow(board_exhirom, "EXHIROM")
        .info_line("MMC Type: exhirom")
        .script("sfc_exhirom.nut")
        .rom_reach(0x7E0000)
        .sram_reach(0x40000)
        .header_offset(0x40FFC0)
        .checksum(ChecksumRule::mirrored),
    // Twelve 1 MiB chunks behind the S-DD1's bank registers at 00:4804-4807;
    // SRAM at 70:0000-7FFF, where every reading agrees.
    BoardRow(board_mbit96, "96MROM")
        .info_line("MMC Type: Star Ocean 96Mbit")
        .script("sfc_96mbit.nut")
        .rom_reach(0xC00000)
        .sram_reach(0x8000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored),
    // LoROM-style ROM; SRAM in 8 KiB windows of banks 30-3F. Only the user
    // chooses it, so the Info report has no line for it.
    BoardRow(board_homebrew, "HOMEBREW")
        .script("sfc_homebrew.nut")
        .rom_reach(0x400000)
        .sram_reach(0x20000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored),
    // 1 MiB of program ROM, then eight 1 MiB chunks of data ROM behind the
    // registers at 00:4831-4834; 8 KiB of SRAM.
    BoardRow(board_spc7110, "SPC7110")
        .info_line("MMC Type: spc7110")
        .script("sfc_spc7110.nut")
        .rom_reach(0x900000)
        .sram_reach(0x2000)
        .header_offset(0xFFC0)
        .checksum(ChecksumRule::spc7110),
    // ROM linear at C0-FF; BW-RAM read linearly at 40-43, written in 8 KiB blocks at 00:6000.
    BoardRow(board_sa1, "SA1")
        .info_line("MMC Type: sa1")
        .script("sfc_sa1.nut")
        .rom_reach(0x400000)
        .sram_reach(0x40000)
        .header_offset(0x7FC0)
        .verify_save_writes()
        .checksum(ChecksumRule::mirrored),
    // ROM in 32 KiB halves of banks 00-3F, the only banks every Super FX board
    // decodes; save RAM linear at 70-71.
    BoardRow(board_superfx, "SUPERFX")
        .info_line("MMC Type: superfx")
        .script("sfc_superfx.nut")
        .rom_reach(0x200000)
        .sram_reach(0x20000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored),
    // ROM in 32 KiB halves of banks 00-3F, once 00:7F52 has picked one ROM
    // chip or two; no save RAM.
    BoardRow(board_cx4, "CX4")
        .info_line("MMC Type: cx4")
        .script("sfc_cx4.nut")
        .rom_reach(0x200000)
        .sram_reach(0)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored),
    // ROM in 32 KiB halves of banks 00-3F; 8 KiB of save RAM only at
    // 00:6000-7FFF, whose last bytes the chip's registers cover.
    BoardRow(board_obc1, "OBC1")
        .info_line("MMC Type: obc1")
        .script("sfc_obc1.nut")
        .rom_reach(0x200000)
        .sram_reach(0x2000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored)
        .hidden_save_at(0x1FF0)
        .hidden_save_size(5),
    // LoROM; the chip's 4 KiB of save RAM at 68:0000-0FFF.
    BoardRow(board_st010, "ST010")
        .info_line("MMC Type: st010")
        .script("sfc_st010.nut")
        .rom_reach(0x400000)
        .sram_reach(0x1000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored),
    // LoROM with a memory pack slot: the first MiB at 00-1F, the second at
    // 20-3F, the third at 80-9F; save RAM at 70-71:0000-7FFF.
    BoardRow(board_datapack, "DATAPACK")
        .info_line("MMC Type: lorom with a data pack slot")
        .script("sfc_datapack.nut")
        .rom_reach(0x300000)
        .sram_reach(0x10000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored)
        .note("A memory pack in the slot is not read: the references map it on this board in two ways, which no one "
              "reading serves."),
    // The BS-X BIOS as LoROM from 80:8000; its battery-backed RAM in 4 KiB
    // windows at 10-17:5000-5FFF (70:0000 is the PSRAM, which keeps nothing).
    BoardRow(board_bsx, "BSX")
        .info_line("MMC Type: bs-x")
        .script("sfc_bsx.nut")
        .rom_reach(0x100000)
        .sram_reach(0x8000)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::mirrored)
        .note("A memory pack in the slot is not read: the dump is the BIOS cartridge's own ROM, the save its "
              "battery-backed RAM."),
    // The whole 4 MiB flash at C0-FF, once the MX15001's registers at
    // 00:2400-2401 have mapped it so; the menu put back after.
    BoardRow(board_npower, "NPOWER")
        .info_line("MMC Type: nintendo power")
        .script("sfc_npower.nut")
        .rom_reach(0x400000)
        .sram_reach(0)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::nintendo_power)
        .no_save("A Nintendo Power cartridge's save RAM is shared by the games in its flash, each seeing only its own "
                 "blocks once it is mapped: no save job runs on it.")
        .note("The dump is the whole 4 MiB flash: the menu and every game in it; its checksum is the menu's."),
    // The Sufami Turbo: the base unit's BIOS as LoROM from 80:8000, and the
    // mini-cart of slot A (ROM 20-3F/A0-BF:8000-FFFF, save 60-63:8000-FFFF)
    // or slot B (ROM 40-5F/C0-DF:8000-FFFF, save 70-73:8000-FFFF).
    BoardRow(board_sufami_bios, "SUFAMI-BIOS")
        .info_line("MMC Type: sufami turbo, the base unit's BIOS")
        .script("sfc_lorom.nut")
        .rom_reach(0x40000)
        .sram_reach(0)
        .header_offset(0x7FC0)
        .checksum(ChecksumRule::none)
        .no_checksum("the Sufami Turbo BIOS has none"),
    BoardRow(board_sufami_a, "SUFAMI-A")
        .info_line("MMC Type: sufami turbo, slot A")
        .script("sfc_sufami_a.nut")
        .rom_reach(0x100000)
        .sram_reach(0x20000)
        .header_offset(0)
        .checksum(ChecksumRule::none)
        .no_checksum("a Sufami Turbo mini-cart has none")
        .image_begins("BANDAI SFC-ADX"),
    BoardRow(board_sufami_b, "SUFAMI-B")
        .info_line("MMC Type: sufami turbo, slot B")
        .script("sfc_sufami_b.nut")
        .rom_reach(0x100000)
        .sram_reach(0x20000)
        .header_offset(0)
        .checksum(ChecksumRule::none)
        .no_checksum("a Sufami Turbo mini-cart has none")
        .image_begins("BANDAI SFC-ADX"),
};
inline constexpr size_t board_count = sizeof board_table / sizeof board_table[0];

// The record of a code, or nullptr when no board has it.
const BoardInfo *find_board(int code);
// The record whose profile name matches, in any case; nullptr when none does.
const BoardInfo *find_board_named(const char *name);
