// Satellaview BS-X BIOS cartridge: 1 MiB of ROM as LoROM from 80:8000; its
// 32 KiB of battery-backed RAM in 4 KiB windows at 10-17:5000-5FFF. No
// register is written: the MCC powers up with both shown so. (70:0000, where
// a LoROM save would be, is the PSRAM, which keeps nothing.)
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o) { return lorom_rom_at(o); }
function sram_at(o) { return sram_windows(o, 0x10, 0x5000, 0x1000); }
