// Sufami Turbo, slot B: the mini-cart's ROM at 40-5F/C0-DF:8000-FFFF, read from
// C0:8000 on, 32 KiB per bank; its save at 70-73:8000-FFFF, 32 KiB per bank.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { return [((0xC0 + (o >> 15)) << 16) | 0x8000 | (o & 0x7FFF), 0x8000 - (o & 0x7FFF)]; }
function sram_at(o) { return sram_windows(o, 0x70, 0x8000, 0x8000); }
