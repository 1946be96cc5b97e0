// SA-1 board: at power-up its ROM shows linearly at C0-FF, as on HiROM; the
// save (BW-RAM) reads linearly from 40:0000. Writes there do not take on
// cartridges: the SNES side writes BW-RAM through 00:6000-7FFF, which shows
// the 8 KiB block that 00:2224 picks, and only outside its write-protected
// area unless 00:2226 bit 7 enables writes; at power-up the protected area
// (00:2228) covers all of it.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

BLOCK <- 0x2000;

function rom_at(o) { return [0xC00000 + o, 0x400000 - o]; }
function sram_at(o) { return [0x400000 + o, 0x40000 - o]; }

function save_write(d, ram_size, size)
{
    // Writes enabled and nothing protected; each block in turn at 00:6000;
    // then all three registers back as at power-up.
    cpu_write(d, 0x2226, 0x80, 0x2228, 0x00);
    for (local offset = 0; offset < ram_size; offset += BLOCK) {
        cpu_write(d, 0x2224, offset / BLOCK);
        ram_write(d, 0x006000, min(BLOCK, ram_size - offset));
    }
    cpu_write(d, 0x2224, 0x00, 0x2226, 0x00, 0x2228, 0x0F);
}
