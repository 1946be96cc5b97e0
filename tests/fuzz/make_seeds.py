#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz/corpus/<target>/.

    tests/fuzz/make_seeds.py BUILD/devsim/sfc-mkrom

Each seed is a small input in the target's own layout (see the target's
source): a few well-formed command sectors, reads of the device's files, the
natives' usual calls and header areas of test cartridges built by sfc-mkrom.
Run it again when a target's input layout changes.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v): return struct.pack('<B', v & 0xFF)
def u16(v): return struct.pack('<H', v & 0xFFFF)
def i16(v): return struct.pack('<h', v)
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)
def i32(v): return struct.pack('<i', v)
def i64(v): return struct.pack('<q', v)
def f32(v): return struct.pack('<f', v)


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


# ---- fuzz_device_mailbox ---------------------------------------------------

CODES = [0x010F, 0x030F, 0x040F, 0x090F, 0x0A0F, 0x07F0, 0x0AF0, 0xE0F0, 0xE2F0, 0xE4F0, 0xFFF0]
INIT, CPU_WRITE, ROM_WINDOW, RAM_READ, RAM_WRITE, BOOT_SELECT, UPDATE_INIT, FLASH_ERASE, FLASH_CHECK, \
    FLASH_WRITE, RESET = range(len(CODES))
BOARDS = {'lorom': 0, 'hirom': 1, 'exhirom': 2, '96mbit': 3, 'homebrew': 4}


def crc16_xmodem(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def sector(code, params=()):
    """A well-formed sector: params is a list of (offset, bytes)."""
    s = bytearray(512)
    s[0] = 0x5A
    s[1:3] = u16(CODES[code])
    for at, data in params:
        s[at:at + len(data)] = data
    crc = crc16_xmodem(s[:510])
    s[510], s[511] = crc >> 8, crc & 0xFF
    return bytes(s)


def device(board='lorom', rom=0x8000, sram=0x2000, bootloader=False, label=b'BOOT_SFC301', reset_ms=2000):
    return (u8(BOARDS[board]) + u16(rom) + u32(sram) + u8(2 if bootloader else 0)
            + u8(len(label)) + label + u16(reset_ms))


def op_truncate(): return u8(0)
def op_close(): return u8(3)
def op_advance(ms): return u8(5) + u16(ms)
def op_present(): return u8(7)


def op_write(data):
    """Appends data as one write."""
    return u8(1) + u8(0) + u16(len(data)) + data


def op_framed(sectors, cuts=()):
    """sectors: (code index, params bytes from byte 3), framed by the target and
    written in pieces of the given sizes, then the rest at once."""
    out = u8(2) + u8(len(sectors) - 1)
    for code, params in sectors:
        out += u8(code) + u16(len(params)) + params
    left = 512 * len(sectors)
    for cut in cuts:
        out += u16(cut)
        left -= cut
    return out + (u16(0) if left else b'')


def op_read(file, offset, count):
    return u8(4) + u8(file) + u8(0) + u32(offset) + u32(count)


def op_faults(flags, vanish=0, failing=0, stale=0, rate=0):
    return u8(6) + u8(flags) + u8(vanish) + u8(failing) + u8(stale) + u32(rate)


def mailbox_seeds():
    t = 'fuzz_device_mailbox'
    reply, rom, mailbox = 1, 2, 0
    write(t, 'init-and-identity', device() + op_truncate() + op_write(sector(INIT)) + op_close()
          + op_read(reply, 0x8000, 16))
    batch = (sector(ROM_WINDOW, [(3, b'\x01')])
             + sector(RAM_WRITE, [(4, u32(0x700000)[:3]), (8, u16(256)), (12, bytes(range(256)))])
             + sector(RAM_READ, [(4, u32(0x700010)[:3]), (8, u16(16))]))
    write(t, 'sram-write-then-read', device() + op_truncate() + op_write(batch) + op_close()
          + op_read(reply, 0, 16) + op_read(mailbox, 0, 1536) + op_read(rom, 0x7FC0, 64))
    write(t, 'bank-registers-96mbit', device('96mbit', rom=0xFFFF, sram=0x8000) + op_truncate()
          + op_write(sector(CPU_WRITE, [(3, u32(0x004805)[:3]), (7, b'\x07')])) + op_close()
          + op_read(rom, 0x400000, 256))
    bank = u32(0x08004000)
    write(t, 'firmware-update', device(bootloader=True) + op_truncate()
          + op_framed([(UPDATE_INIT, b''), (FLASH_ERASE, bank), (FLASH_WRITE, bank + u16(4) + b'\0\0\0' + b'\x11\x22\x33\x44'),
                       (FLASH_CHECK, bank)], cuts=(700, 3))
          + op_close() + op_read(reply, 0, 2)
          + op_truncate() + op_framed([(BOOT_SELECT, b'\0\x00'), (RESET, b'')]) + op_close()
          + op_present() + op_advance(2500) + op_present() + op_read(reply, 0x8000, 16))
    write(t, 'faults-and-a-cut-sector', device('hirom', sram=0x800) + op_faults(0x01, vanish=2, stale=1)
          + op_truncate() + op_framed([(INIT, b''), (RAM_READ, b'\0' + u32(0x306000)[:3] + b'\0' + u16(4)),
                                       (INIT, b'')], cuts=(100,)) + op_close()
          + op_truncate() + op_write(sector(INIT)[:300]) + op_close() + op_read(reply, 0, 4))


# ---- fuzz_read_window ------------------------------------------------------

def read_window_seeds():
    t = 'fuzz_read_window'

    def at(offset, count, size_class):
        return u8(size_class << 1) + u32(offset) + u32(count)

    def from_end(delta, count, size_class):
        return u8(1 | size_class << 1) + i16(delta) + u32(count)

    usual = (at(0x8000, 16, 0) + at(0x83FF, 1023, 0) + at(0xE000, 8192, 2) + at(0x8123, 4096, 2)
             + at(0x8000, 1500, 0) + from_end(-100, 2048, 0) + from_end(-1, 1, 0))
    write(t, 'reply-and-rom-reads-in-memory', u8(0) + u32(0x800000) + usual)
    write(t, 'reply-and-rom-reads-on-disk', u8(1) + u32(0) + usual)
    write(t, 'past-the-end-and-top-of-32-bits', u8(0) + u32(0x10000) + at(0x8000, 0x11000, 2)
          + at(0xFFFFFC00, 2048, 0) + at(0xFFFFFFFF, 1024, 0) + at(0x10000, 1, 0) + at(0, 0x900000, 3))
    write(t, 'failing-backend', u8(2) + u32(0x10000) + at(0, 16, 0) + at(0, 4096, 2))


# ---- fuzz_script_natives ---------------------------------------------------

def script_natives_seeds():
    t = 'fuzz_script_natives'
    CPU_READ, CPU_WRITE_, RAM_READ_, RAM_WRITE_ = range(4)
    ROM_DUMP, SAVE_READ, SAVE_WRITE = 0, 2, 3

    def job(kind, rom=0, ram=0, position=0, flags=0):
        return u8(flags) + u8(kind + 1) + i32(rom) + i32(ram) + u32(position)

    def integer(v): return u8(0) + i64(v)
    def floating(v): return u8(1) + f32(v)
    def string(s): return u8(2) + u8(len(s)) + s
    null, handle, other, table = u8(3), u8(5), u8(6), u8(7)

    def call(native, *args):
        return u8(native) + u8(len(args)) + b''.join(args)

    write(t, 'rom-dump-reads', job(ROM_DUMP, rom=0x10000)
          + call(CPU_READ, handle, integer(0x8000), integer(0x400))
          + call(CPU_READ, handle, integer(0xC00000), integer(0x800)))
    write(t, 'save-read', job(SAVE_READ, ram=0x2000)
          + b''.join(call(RAM_READ_, handle, integer(0x700000 + n), integer(0x800)) for n in range(0, 0x2000, 0x800)))
    write(t, 'save-write', job(SAVE_WRITE, ram=0x800) + call(RAM_WRITE_, handle, integer(0x700000), integer(0x800)))
    write(t, 'bank-register-writes', job(ROM_DUMP, rom=0x1000)
          + call(CPU_WRITE_, handle, integer(0x2000), integer(1), integer(0x2001), integer(0x1FF))
          + call(CPU_WRITE_, handle, *[integer(n) for n in range(11)]))
    write(t, 'argument-errors', job(ROM_DUMP, rom=0x1000)
          + call(CPU_READ, handle, integer(0x8000))
          + call(CPU_READ, handle, integer(0x8000), floating(1024.0))
          + call(CPU_READ, handle, string(b'a'), integer(16))
          + call(CPU_READ, integer(5), integer(0x8000), integer(1024))
          + call(RAM_WRITE_, null, integer(0), integer(16))
          + call(RAM_READ_, other, integer(0), integer(16))
          + call(CPU_WRITE_, handle, integer(0x2000), table))
    write(t, 'edges-of-the-buffer', job(SAVE_READ, ram=0x800, position=0x7F0)
          + call(RAM_READ_, handle, integer(0x700000), integer(0x10))
          + call(RAM_READ_, handle, integer(0x700000), integer(1))
          + call(RAM_WRITE_, handle, integer(0x1006000), integer(0x10000))
          + call(RAM_READ_, handle, integer(-1), integer(-1)))
    write(t, 'largest-rom', job(ROM_DUMP, rom=0xC00000) + call(CPU_READ, handle, integer(0), integer(0xC00001)))


# ---- fuzz_identify_cartridge -----------------------------------------------

AREA, TITLE, MAP_MODE, CHIP = 0x2000, 0x1FC0, 0x1FD5, 0x1FD6


def header_area(mkrom, board, size, sram, title):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'rom')
        subprocess.run([mkrom, '--output', path, '--board', board, '--size', str(size), '--sram', str(sram),
                        '--title', title], check=True)
        rom = open(path, 'rb').read()
    at = rom.index(title.encode()) - TITLE
    return bytearray(rom[at:at + AREA])


def identify_seeds(mkrom):
    t = 'fuzz_identify_cartridge'
    present = u8(0)

    def cart(name, board, size, sram, probes, patch=None, title='SEED CARTRIDGE'):
        area = header_area(mkrom, board, size, sram, title)
        for at, value in (patch or {}).items():
            area[at] = value
        write(t, name, bytes(area) + present + bytes(probes))

    cart('lorom-8k-sram', 'lorom', 0x100000, 0x2000, [3])
    cart('hirom', 'hirom', 0x400000, 0, [0])
    cart('exhirom-8k-sram', 'exhirom', 0x600000, 0x2000, [3])
    cart('96mbit', '96mbit', 0xC00000, 0x8000, [5])
    cart('homebrew', 'homebrew', 0x100000, 0x800, [1])
    cart('super-fx-with-sram-field', 'lorom', 0x100000, 0, [0x33, 5], {CHIP: 0x13})
    cart('super-fx-second-title', 'lorom', 0x100000, 0, [0], {CHIP: 0x15}, title='STARFOX2')
    cart('chip-f3-12-mbit', 'lorom', 0x100000, 0, [0], {CHIP: 0xF3, TITLE + 9: ord('2')})
    cart('chip-f9-hirom-40-mbit', 'hirom', 0x400000, 0, [0], {CHIP: 0xF9, MAP_MODE: 0x3A})
    write(t, 'device-gone', bytes(header_area(mkrom, 'lorom', 0x100000, 0x2000, 'SEED CARTRIDGE')) + u8(1))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    mailbox_seeds()
    read_window_seeds()
    script_natives_seeds()
    identify_seeds(sys.argv[1])


if __name__ == '__main__':
    main()
