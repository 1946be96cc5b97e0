// OBC1 board: ROM in 32 KiB halves of banks 00-3F; 8 KiB of save RAM only at
// 00:6000-7FFF, where the chip's ports 7FF0-7FF4 cover save bytes
// 0x1FF0-0x1FF4. A read there gets what the ports show; a write there would
// land elsewhere in the save. So a save write goes around the ports, and the
// device's 256-byte blocks never reach them: the first piece is cut so that
// the others end at 7FF0, the five bytes go to ROM (which ignores writes),
// and the rest starts at 7FF5 (its block runs on into ROM).
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

PORTS <- 0x1FF0;
PORT_COUNT <- 5;

function rom_at(o) { return low_lorom_rom_at(o); }
function sram_at(o) { return [0x006000 + o, 0x2000 - o]; }

function save_write(d, ram_size, size)
{
    local before = min(ram_size, PORTS), first = before % 256;
    if (first > 0)
        ram_write(d, 0x006000, first); // the block's rest is written again next
    walk(d, before - first, SRAM_PIECE, function(o) { return sram_at(first + o); }, ram_write);
    if (ram_size <= PORTS)
        return;
    ram_write(d, 0x008000, min(PORT_COUNT, ram_size - PORTS));
    if (ram_size > PORTS + PORT_COUNT)
        ram_write(d, 0x006000 + PORTS + PORT_COUNT, ram_size - PORTS - PORT_COUNT);
}
