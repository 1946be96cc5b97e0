// LoROM with a data pack slot (Derby Stallion 96, Sound Novel Tsukuru): 3 MiB
// of ROM, its first MiB at 00-1F:8000-FFFF, its second at 20-3F:8000-FFFF,
// its third at 80-9F:8000-FFFF (a LoROM read from 80:8000 would get the third
// MiB first); save RAM at 70:0000-7FFF, then 71:0000-7FFF. The memory pack
// slot behind C0 is not read.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o)
{
    local bank = o < 0x200000 ? o >> 15 : 0x80 + ((o - 0x200000) >> 15);
    return [(bank << 16) | 0x8000 | (o & 0x7FFF), 0x8000 - (o & 0x7FFF)];
}
function sram_at(o) { return sram_windows(o, 0x70, 0x0000, 0x8000); }
