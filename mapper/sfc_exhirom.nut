// ExHiROM board: the first 4 MiB of ROM at C0-FF, the rest at 40-7D;
// SRAM at A0-BF:6000-7FFF, the banks every board decodes it in.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function rom_at(o)
{
    if (o < 0x400000)
        return [0xC00000 + o, 0x400000 - o];
    return [o, 0x7E0000 - o];
}
function sram_at(o) { return sram_windows(o, 0xA0, 0x6000, 0x2000); }
