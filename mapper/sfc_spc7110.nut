// SPC7110 board: 1 MiB of program ROM at C0-CF, then data ROM in 1 MiB chunks
// that the registers at 00:4831, 00:4832 and 00:4833 show at D0-DF, E0-EF and
// F0-FF (power-up: chunks 0, 1, 2), within the data ROM size that 00:4834
// sets (power-up: 1 MiB, so E0-FF repeat chunk 0 until it is written); 8 KiB
// of SRAM at 00:6000-7FFF while bit 7 of 00:4830 is set.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

PROGRAM_ROM <- 0x100000;

// As the open reader reads the real cartridges: C0-DF first, as at power-up
// (the program ROM, then data chunk 0, which 4831 and the 1 MiB of data ROM
// that 4834 powers up with show); only then 4834, set to reach the largest
// data ROM (bits 0-1: 8 MiB; bit 2 clear, so that D0-DF keep data ROM), and
// E0-FF for chunks 1 and 2 as 4832 and 4833 power up; each further chunk
// through 4833 at F0-FF. Then 4833 and 4834 back to their power-up values.
function cpu_dump(d, rom_size, size)
{
    local at_power_up = min(PROGRAM_ROM + 0x100000, rom_size);
    walk(d, at_power_up, ROM_PIECE, function(o) { return [0xC00000 + o, 0x200000 - o]; }, cpu_read);
    if (rom_size <= at_power_up)
        return;
    cpu_write(d, 0x4834, 0x03);
    walk(d, min(0x200000, rom_size - at_power_up), ROM_PIECE, function(o) { return [0xE00000 + o, 0x200000 - o]; }, cpu_read);
    for (local offset = at_power_up + 0x200000; offset < rom_size; offset += 0x100000) {
        cpu_write(d, 0x4833, (offset - PROGRAM_ROM) >> 20);
        walk(d, min(0x100000, rom_size - offset), ROM_PIECE, function(o) { return [0xF00000 + o, 0x100000 - o]; }, cpu_read);
    }
    cpu_write(d, 0x4833, 0x02);
    cpu_write(d, 0x4834, 0x00);
}

function sram_at(o) { return [0x006000 + o, 0x2000 - o]; }

// SRAM answers only while enabled; disabled again afterwards, as at power-up.
function with_sram(d, move)
{
    cpu_write(d, 0x4830, 0x80);
    move();
    cpu_write(d, 0x4830, 0x00);
}

function save_dump(d, ram_size, size) { with_sram(d, function() { walk(d, ram_size, SRAM_PIECE, sram_at, ram_read); }); }
function save_write(d, ram_size, size) { with_sram(d, function() { walk(d, ram_size, SRAM_PIECE, sram_at, ram_write); }); }
