// 96-Mbit board: 12 MiB of ROM seen through C0-FF, whose four 1 MiB windows
// the bank registers at 00:4804-4807 point at; SRAM at 70:0000-7FFF.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function set_windows(d, first_chunk)
{
    cpu_write(d, 0x4804, first_chunk, 0x4805, first_chunk + 1, 0x4806, first_chunk + 2, 0x4807, first_chunk + 3);
}

function cpu_dump(d, rom_size, size)
{
    // Four chunks at a time, then the registers back to their power-up state.
    for (local offset = 0; offset < rom_size; offset += 0x400000) {
        set_windows(d, offset >> 20);
        walk(d, min(0x400000, rom_size - offset), ROM_PIECE, function(o) { return [0xC00000 + o, 0x400000 - o]; }, cpu_read);
    }
    set_windows(d, 0);
}
function sram_at(o) { return sram_windows(o, 0x70, 0x0000, 0x8000); }
