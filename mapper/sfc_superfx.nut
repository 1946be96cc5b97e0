// Super FX board (MARIO chip, GSU-1, GSU-2): ROM in 32 KiB halves of banks
// 00-3F, the only banks all three decode (banks 80-FF are open bus on the
// GSU-2's); save RAM linear at 70:0000-FFFF, then 71:0000-FFFF.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { return low_lorom_rom_at(o); }
function sram_at(o) { return sram_windows(o, 0x70, 0x0000, 0x10000); }
