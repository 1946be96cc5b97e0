// The cartridge boards the program knows, one record each. The profile's
// board list, the job requests, the Info report and the jobs' reach check all
// read this table; nothing else says what a board code means.
#pragma once

#include "common/checksum.h"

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
    bool verify_save_writes;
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

inline constexpr BoardInfo board_table[] = {
    // ROM in 32 KiB halves of banks 80-FF; SRAM in 32 KiB windows of banks 70-7D.
    {board_lorom, "LOROM", "MMC Type: lorom", "sfc_lorom.nut", 0x400000, 0x70000, 0x7FC0, false,
     ChecksumRule::mirrored},
    // ROM in 64 KiB banks C0-FF; SRAM in 8 KiB windows of banks 30-3F, which every HiROM board decodes.
    {board_hirom, "HIROM", "MMC Type: hirom", "sfc_hirom.nut", 0x400000, 0x20000, 0xFFC0, false,
     ChecksumRule::mirrored},
    // ROM at C0-FF, then 40-7D; SRAM in 8 KiB windows of banks A0-BF, which every reading agrees on.
    {board_exhirom, "EXHIROM", "MMC Type: exhirom", "sfc_exhirom.nut", 0x7E0000, 0x40000, 0x40FFC0, false,
     ChecksumRule::mirrored},
    // Twelve 1 MiB chunks behind the S-DD1's bank registers at 00:4804-4807;
    // SRAM at 70:0000-7FFF, where every reading agrees.
    {board_mbit96, "96MROM", "MMC Type: Star Ocean 96Mbit", "sfc_96mbit.nut", 0xC00000, 0x8000, 0x7FC0, false,
     ChecksumRule::mirrored},
    // LoROM-style ROM; SRAM in 8 KiB windows of banks 30-3F. Only the user
    // chooses it, so the Info report has no line for it.
    {board_homebrew, "HOMEBREW", nullptr, "sfc_homebrew.nut", 0x400000, 0x20000, 0x7FC0, false,
     ChecksumRule::mirrored},
    // 1 MiB of program ROM, then eight 1 MiB chunks of data ROM behind the
    // registers at 00:4831-4834; 8 KiB of SRAM.
    {board_spc7110, "SPC7110", "MMC Type: spc7110", "sfc_spc7110.nut", 0x900000, 0x2000, 0xFFC0, false,
     ChecksumRule::spc7110},
    // ROM linear at C0-FF; BW-RAM read linearly at 40-43, written in 8 KiB blocks at 00:6000.
    {board_sa1, "SA1", "MMC Type: sa1", "sfc_sa1.nut", 0x400000, 0x40000, 0x7FC0, true, ChecksumRule::mirrored},
    // ROM in 32 KiB halves of banks 00-3F, the only banks every Super FX board
    // decodes; save RAM linear at 70-71.
    {board_superfx, "SUPERFX", "MMC Type: superfx", "sfc_superfx.nut", 0x200000, 0x20000, 0x7FC0, false,
     ChecksumRule::mirrored},
    // ROM in 32 KiB halves of banks 00-3F, once 00:7F52 has picked one ROM
    // chip or two; no save RAM.
    {board_cx4, "CX4", "MMC Type: cx4", "sfc_cx4.nut", 0x200000, 0, 0x7FC0, false, ChecksumRule::mirrored},
    // ROM in 32 KiB halves of banks 00-3F; 8 KiB of save RAM only at
    // 00:6000-7FFF, whose last bytes the chip's registers cover.
    {board_obc1, "OBC1", "MMC Type: obc1", "sfc_obc1.nut", 0x200000, 0x2000, 0x7FC0, false, ChecksumRule::mirrored,
     0x1FF0, 5},
    // LoROM; the chip's 4 KiB of save RAM at 68:0000-0FFF.
    {board_st010, "ST010", "MMC Type: st010", "sfc_st010.nut", 0x400000, 0x1000, 0x7FC0, false,
     ChecksumRule::mirrored},
    // LoROM with a memory pack slot: the first MiB at 00-1F, the second at
    // 20-3F, the third at 80-9F; save RAM at 70-71:0000-7FFF.
    {board_datapack, "DATAPACK", "MMC Type: lorom with a data pack slot", "sfc_datapack.nut", 0x300000, 0x10000,
     0x7FC0, false, ChecksumRule::mirrored, 0, 0, nullptr, nullptr,
     "A memory pack in the slot is not read: the references map it on this board in two ways, which no one reading "
     "serves."},
    // The BS-X BIOS as LoROM from 80:8000; its battery-backed RAM in 4 KiB
    // windows at 10-17:5000-5FFF (70:0000 is the PSRAM, which keeps nothing).
    {board_bsx, "BSX", "MMC Type: bs-x", "sfc_bsx.nut", 0x100000, 0x8000, 0x7FC0, false, ChecksumRule::mirrored, 0,
     0, nullptr, nullptr,
     "A memory pack in the slot is not read: the dump is the BIOS cartridge's own ROM, the save its battery-backed RAM."},
    // The whole 4 MiB flash at C0-FF, once the MX15001's registers at
    // 00:2400-2401 have mapped it so; the menu put back after.
    {board_npower, "NPOWER", "MMC Type: nintendo power", "sfc_npower.nut", 0x400000, 0, 0x7FC0, false,
     ChecksumRule::nintendo_power, 0, 0, nullptr,
     "A Nintendo Power cartridge's save RAM is shared by the games in its flash, each seeing only its own blocks "
     "once it is mapped: no save job runs on it.",
     "The dump is the whole 4 MiB flash: the menu and every game in it; its checksum is the menu's."},
    // The Sufami Turbo: the base unit's BIOS as LoROM from 80:8000, and the
    // mini-cart of slot A (ROM 20-3F/A0-BF:8000-FFFF, save 60-63:8000-FFFF)
    // or slot B (ROM 40-5F/C0-DF:8000-FFFF, save 70-73:8000-FFFF).
    {board_sufami_bios, "SUFAMI-BIOS", "MMC Type: sufami turbo, the base unit's BIOS", "sfc_lorom.nut", 0x40000, 0,
     0x7FC0, false, ChecksumRule::none, 0, 0, "the Sufami Turbo BIOS has none"},
    {board_sufami_a, "SUFAMI-A", "MMC Type: sufami turbo, slot A", "sfc_sufami_a.nut", 0x100000, 0x20000, 0, false,
     ChecksumRule::none, 0, 0, "a Sufami Turbo mini-cart has none", nullptr, nullptr,
     "BANDAI SFC-ADX"},
    {board_sufami_b, "SUFAMI-B", "MMC Type: sufami turbo, slot B", "sfc_sufami_b.nut", 0x100000, 0x20000, 0, false,
     ChecksumRule::none, 0, 0, "a Sufami Turbo mini-cart has none", nullptr, nullptr,
     "BANDAI SFC-ADX"},
};
inline constexpr size_t board_count = sizeof board_table / sizeof board_table[0];

// The record of a code, or nullptr when no board has it.
const BoardInfo *find_board(int code);
// The record whose profile name matches, in any case; nullptr when none does.
const BoardInfo *find_board_named(const char *name);
