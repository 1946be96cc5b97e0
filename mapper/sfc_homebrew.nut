// Homebrew board: LoROM-style ROM, SRAM at 30-3F:6000-7FFF.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { return lorom_rom_at(o); }
function sram_at(o) { return sram_windows(o, 0x30, 0x6000, 0x2000); }
