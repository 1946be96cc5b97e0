// HiROM board: ROM in 64 KiB banks C0-FF, SRAM at 30-3F:6000-7FFF, the banks
// every HiROM board decodes it in.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { local inside = o & 0x3FFFFF; return [0xC00000 + inside, 0x400000 - inside]; }
function sram_at(o) { return sram_windows(o, 0x30, 0x6000, 0x2000); }
