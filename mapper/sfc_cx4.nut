// CX4 board: ROM in 32 KiB halves of banks 00-3F. Register 00:7F52 says
// whether the ROM sits on one chip (1, its power-up value) or on two (0);
// with the wrong value the second chip's part reads as the first's, or as
// nothing. A ROM whose size is no power of two (Mega Man X2's 1.5 MiB) is on
// two chips. No save RAM.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function cpu_dump(d, rom_size, size)
{
    cpu_write(d, 0x7F52, (rom_size & (rom_size - 1)) == 0 ? 1 : 0);
    walk(d, rom_size, ROM_PIECE, low_lorom_rom_at, cpu_read);
    cpu_write(d, 0x7F52, 1);
}
function sram_at(o) { return [0x006000, 0]; }
