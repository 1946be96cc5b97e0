// Shared by the board scripts: a board script says where each offset of its ROM
// and SRAM sits on the cartridge bus (rom_at, sram_at), and these walk them.
// Each locator returns [bus address, bytes contiguous on the bus from there].

// Piece sizes, from bench/run. At a USB 2.0-like 20 MB/s, 1 MiB ROM pieces keep
// pace with one bare read of the same bytes (256 KiB pieces lost 11% to the cost
// of each read) and still move the progress bar about 18 times a second.
// SRAM moves in 1024-byte exchanges whatever the piece; 8 KiB, the smallest
// SRAM window, moves the bar every 8 exchanges.
ROM_PIECE <- 0x100000;
SRAM_PIECE <- 0x2000;

function min(a, b) { return a < b ? a : b; }

function hex(n)
{
    local digits = "0123456789ABCDEF", text = "";
    do {
        text = digits.slice(n & 15, (n & 15) + 1) + text;
        n = n >> 4;
    } while (n > 0);
    return "0x" + text;
}

// Moves `size` bytes in order, from offset 0 up, with transfer(d, address, length).
// A locator with no bytes left at an offset is a size beyond the board's map:
// an error, never a step of nothing repeated for ever.
function walk(d, size, piece, locate, transfer)
{
    local offset = 0;
    while (offset < size) {
        local where = locate(offset);
        local n = min(min(piece, where[1]), size - offset);
        if (n <= 0)
            throw "the board's map ends at offset " + hex(offset) + " of " + hex(size) + " bytes";
        transfer(d, where[0], n);
        offset += n;
    }
}

function cpu_dump(d, rom_size, size) { walk(d, rom_size, ROM_PIECE, rom_at, cpu_read); }
function save_dump(d, ram_size, size) { walk(d, ram_size, SRAM_PIECE, sram_at, ram_read); }
function save_write(d, ram_size, size) { walk(d, ram_size, SRAM_PIECE, sram_at, ram_write); }

// LoROM-style ROM: 32 KiB at 8000-FFFF of each bank, from bank 80 up (then 00 up).
function lorom_rom_at(o)
{
    local bank = 0x80 + (o >> 15);
    if (bank > 0xFF)
        bank -= 0x100;
    return [(bank << 16) | 0x8000 | (o & 0x7FFF), 0x8000 - (o & 0x7FFF)];
}

// LoROM-style ROM from bank 00 up, for the boards that decode only the lower banks.
function low_lorom_rom_at(o)
{
    return [((o >> 15) << 16) | 0x8000 | (o & 0x7FFF), 0x8000 - (o & 0x7FFF)];
}

// SRAM in windows of `window` bytes at `start` of consecutive banks from `first_bank`.
function sram_windows(o, first_bank, start, window)
{
    local inside = o % window;
    return [((first_bank + o / window) << 16) | (start + inside), window - inside];
}
