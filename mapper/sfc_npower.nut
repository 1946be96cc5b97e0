// Nintendo Power (SF Memory cassette): at power-up its MX15001 shows the menu,
// 512 KiB as LoROM. Woken through 00:2400-2401 (09h, then 28h and 84h at
// 2401, then 06h and 39h) and sent command 04h, it shows the whole 4 MiB
// flash at C0-FF; once awake, 09h, 28h, 84h and command 80h put the menu back
// (file 0) and lock it again. A script cannot read a value into itself, so
// the status the chip answers at 2400 (2Ah once awake) is not checked here:
// a chip that did not wake leaves the menu's mapping, and the image's check
// of the menu's checksum says so.
// The shared walkers sit beside this script.
local src = getstackinfos(1).src, dir = "";
foreach (i, c in src) if (c == '/' || c == '\\') dir = src.slice(0, i + 1);
dofile(dir + "sfc_common.nut");

function cpu_dump(d, rom_size, size)
{
    cpu_write(d, 0x2400, 0x09, 0x2401, 0x28, 0x2401, 0x84, 0x2400, 0x06, 0x2400, 0x39, 0x2400, 0x04);
    walk(d, rom_size, ROM_PIECE, function(o) { return [0xC00000 + o, 0x400000 - o]; }, cpu_read);
    cpu_write(d, 0x2400, 0x09, 0x2401, 0x28, 0x2401, 0x84, 0x2400, 0x80);
}
function sram_at(o) { return [0x006000, 0]; }
