// Sufami Turbo, slot A: the mini-cart's ROM at 20-3F/A0-BF:8000-FFFF, read from
// A0:8000 on, 32 KiB per bank; its save at 60-63:8000-FFFF, 32 KiB per bank.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { return [((0xA0 + (o >> 15)) << 16) | 0x8000 | (o & 0x7FFF), 0x8000 - (o & 0x7FFF)]; }
function sram_at(o) { return sram_windows(o, 0x60, 0x8000, 0x8000); }
