// ST010/ST011 board: LoROM; the chip's 4 KiB of battery-backed RAM at
// 68:0000-0FFF, which the header does not count.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { return lorom_rom_at(o); }
function sram_at(o) { return [0x680000 + o, 0x1000 - o]; }
