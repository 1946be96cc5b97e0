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

function set_data_windows(d, first_chunk)
{
    cpu_write(d, 0x4831, first_chunk, 0x4832, first_chunk + 1, 0x4833, first_chunk + 2);
}

function cpu_dump(d, rom_size, size)
{
    walk(d, min(PROGRAM_ROM, rom_size), ROM_PIECE, function(o) { return [0xC00000 + o, PROGRAM_ROM - o]; }, cpu_read);
    // The largest data ROM size (bits 0-1: 8 MiB; bit 2 clear, so that D0-DF
    // show data ROM), then three chunks at a time, then every register back
    // to its power-up state.
    cpu_write(d, 0x4834, 0x03);
    for (local offset = PROGRAM_ROM; offset < rom_size; offset += 0x300000) {
        set_data_windows(d, (offset - PROGRAM_ROM) >> 20);
        walk(d, min(0x300000, rom_size - offset), ROM_PIECE, function(o) { return [0xD00000 + o, 0x300000 - o]; }, cpu_read);
    }
    set_data_windows(d, 0);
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
