// The device link: command sectors, discovery, read windows, the cartridge bus
// transport and the service commands. No Qt; nothing here logs or retries:
// operations return a byte count (0 for failure) or a bool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Command sectors and the mailbox ------------------------------------

constexpr uint32_t sector_size = 512;
constexpr uint8_t sector_marker = 0x5A;

// Command codes, stored little-endian in bytes 1-2 of a sector.
enum CommandCode : uint16_t {
    cmd_init = 0x010F,
    cmd_cpu_write = 0x030F,
    cmd_rom_window = 0x040F,
    cmd_ram_read = 0x090F,
    cmd_ram_write = 0x0A0F,
    cmd_boot_select = 0x07F0,
    cmd_update_init = 0x0AF0,
    cmd_flash_erase = 0xE0F0,
    cmd_flash_check = 0xE2F0,
    cmd_flash_write = 0xE4F0,
    cmd_reset = 0xFFF0,
};
// Every command code: a sector with any other code is one the device ignores.
constexpr CommandCode command_codes[] = {
    cmd_init, cmd_cpu_write, cmd_rom_window, cmd_ram_read, cmd_ram_write, cmd_boot_select,
    cmd_update_init, cmd_flash_erase, cmd_flash_check, cmd_flash_write, cmd_reset,
};

// CRC-16/XMODEM over bytes 0-509 of one sector.
uint16_t sector_crc(const uint8_t *sector);
// Writes the code into bytes 1-2 of a sector.
void put_command(uint8_t *sector, CommandCode code);
// Frames every sector of the buffer in place (marker, CRC) and writes the
// whole batch into CMD.CMD at once. Returns the bytes written, 0 on failure.
uint32_t send_sectors(uint8_t *buffer, uint32_t length);

// How a command carries data: the bytes are cut into pieces of one sector
// each, and every sector names where its piece goes (and, for some commands,
// how long it is).
struct DataLayout {
    CommandCode code;
    uint32_t piece;     // the most bytes one sector carries
    int address_at;     // where the piece's address is written,
    int address_width;  // in this many bytes
    int length_at;      // where its length is written, in two bytes; 0 for nowhere
    bool whole_pieces;  // a short last piece is padded with zeros and its length says a whole piece
    int data_at;        // where the piece's bytes begin
};
// Sends the count bytes at data, from address on, as one batch of sectors laid
// out so. Returns the bytes written into the mailbox, 0 on failure.
uint32_t send_data(const DataLayout &layout, uint32_t address, const uint8_t *data, uint32_t count);

// ---- Discovery and read windows -----------------------------------------

struct DeviceState {
    char drive_letter;          // 'D' to 'Z'; 0 until a drive has been probed
    uint8_t identity[16];       // N-DRIVER.DMP at 0x8000: the firmware label
    char volume_label[256];     // NUL-terminated
    // Set when a reply could not be told from the one before it, so the device
    // may not have written it; cleared by connect_device.
    bool stale_reply;
    // Set by connect_device when it found the device held by another program.
    bool held_elsewhere;
    // The one drive the user chose the device on (sfc-cli --device); 0 for any.
    char chosen_letter;
    // The half of the bus DUMP.ROM shows as the last cmd_rom_window sent
    // under this claim of the device chose it: 1 upper, 0 lower, -1 unknown
    // (no command sent yet, or one whose send or read failed). Only while
    // the claim keeps other programs away is it known.
    int rom_window_half = -1;
};
extern DeviceState device_state;

constexpr uint32_t identity_offset = 0x8000;

// Reads count bytes of the file at offset past the file cache. Returns the
// bytes delivered, 0 on failure.
uint32_t read_window(const char *path, uint8_t *dest, uint32_t count, uint32_t offset);
// read_window on N-DRIVER.DMP / DUMP.ROM of the device volume.
uint32_t read_reply(uint32_t offset, uint8_t *dest, uint32_t count);
uint32_t read_rom_window(uint32_t offset, uint8_t *dest, uint32_t count);
// Makes DUMP.ROM show that half of the bus (1 upper, 0 lower): a
// cmd_rom_window only where device_state does not know it shown already;
// false when the command could not be sent whole.
bool show_rom_half(int half);
// Keeps DUMP.ROM open for the reads that follow, until release_device():
// a dump of many pieces then opens it once.
void keep_rom_window_open();

// Binds the drive to the device link when it is the device (platform.h): from
// then on the device's files are only ever read and written on that volume.
bool probe_drive(char letter);
// With a letter, probe_drive of that letter alone; with 0, a scan of D to Z.
bool find_device(char letter);
// Every drive that is a device, D to Z, each with its identity. The device
// state is left as it was, and the link bound to none of them
// (connect_device binds the one it uses).
struct FoundDevice {
    char letter;
    std::string label, firmware;
};
std::vector<FoundDevice> find_all_devices();
// Fills bus_transport, finds the device (the chosen letter alone, else the
// remembered letter first, else the first found), claims it
// against other programs and sends cmd_init. False, with nothing sent, when
// no device is found or another program holds it (device_state.held_elsewhere).
bool connect_device();

// The firmware label: the identity block up to its first zero byte, at most 16 bytes.
std::string identity_label();
// The firmware number written from byte 12 of the identity block (atoi rules,
// never past byte 16).
int firmware_number();
// Whether the identity block begins with the given text.
bool identity_starts_with(const char *text);

// ---- Cartridge bus transport -------------------------------------------

struct BusTransport {
    int32_t (*cpu_read)(uint32_t address, uint8_t *dest, uint32_t length);
    int32_t (*cpu_write)(uint32_t address, const uint8_t *data, uint32_t count);
    uint32_t (*ram_read)(uint32_t address, uint8_t *dest, uint32_t length);
    int32_t (*ram_write)(uint32_t address, const uint8_t *source, uint32_t length);
};
extern BusTransport bus_transport;

// Returns the bytes delivered: 0 when the window command cannot be written.
int32_t bus_cpu_read(uint32_t address, uint8_t *dest, uint32_t length);
int32_t bus_cpu_write(uint32_t address, const uint8_t *data, uint32_t count);
// Returns the bytes delivered before the first piece whose command cannot be
// written, whose reply cannot be read, or whose reply may be stale (then
// device_state.stale_reply is set).
uint32_t bus_ram_read(uint32_t address, uint8_t *dest, uint32_t length);
// Returns the mailbox bytes written: 512 per block, fewer blocks when the
// device went away part way, 0 when none.
int32_t bus_ram_write(uint32_t address, const uint8_t *source, uint32_t length);

// ---- Service commands (firmware update) ---------------------------------

// The application firmware's flash: 20 banks of 1024 bytes from 0x08004000 on.
constexpr uint32_t flash_base = 0x08004000;
constexpr uint32_t flash_bank_size = 1024;
constexpr uint32_t flash_bank_count = 20;
constexpr uint32_t flash_size = flash_bank_count * flash_bank_size;

// Each returns the bytes written into the mailbox, 0 on failure.
uint32_t send_boot_select(bool to_bootloader);
uint32_t send_reset();
uint32_t send_update_init();
void send_flash_erase(uint32_t address);
uint16_t read_flash_check(uint32_t address);
uint32_t send_flash_data(uint32_t address, const uint8_t *source, uint32_t count);

// ---- One user of the device at a time -------------------------------------

// A command and the read of its reply form one exchange, so the Info report, a
// cartridge job and a firmware update must never overlap. Claimed by whoever
// starts one, released when it ends.
bool try_claim_device();
// Also closes whatever was kept open for the device's files.
void release_device();
// Whether someone holds the device now, for asking before a request is made.
bool device_claimed();
