// The simulated device: its volume's three files, the command sectors written
// into CMD.CMD, the cartridge behind it, its two modes and its firmware flash.
// Both faces (the in-process backend and the FUSE volume) drive this class.
#pragma once

#include "devsim/boards.h"
#include "devsim/flash.h"

#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

enum class Mode { application, bootloader };

// The device's files, in the root of its volume.
enum class File { mailbox, reply, rom };
const char *file_name(File file); // "CMD.CMD", "N-DRIVER.DMP", "DUMP.ROM"
std::optional<File> file_named(const std::string &name);

constexpr uint32_t reply_file_size = 0x10000;
constexpr uint32_t rom_file_size = 0x800000;
// The most CMD.CMD holds: 2048 sectors, far more than any batch the program
// sends; a write past it fails instead of making the device allocate it.
constexpr uint64_t mailbox_capacity = 0x100000;

// Time as the device sees it: real for the FUSE volume, virtual in process.
class Timebase {
public:
    virtual ~Timebase() = default;
    virtual uint64_t now_ms() = 0;
    virtual void sleep_ms(unsigned ms) = 0;
};

// Faults injected on demand; each one injected is counted in Counters.
struct Faults {
    static constexpr unsigned every = UINT_MAX; // for the counts below: from now on, always

    // The volume goes away for good (a pulled cable) after this many more commands ...
    std::optional<unsigned> vanish_after_commands;
    // ... or as DUMP.ROM is read at this offset or past it (in either half):
    // that read finds no volume. A dump reads many pieces of one half of the
    // bus after a single command, and a FAT driver reads them in its own sizes.
    std::optional<uint32_t> vanish_at_rom_offset;
    // This many coming CMD.CMD writes fail.
    unsigned failing_writes = 0;
    // This many coming replies are not written: N-DRIVER.DMP keeps the previous one ...
    unsigned stale_replies = 0;
    // ... once this many more have been written.
    unsigned fresh_replies_first = 0;
    // A save RAM cell (its offset) that keeps its value: writes to it do not take.
    std::optional<uint32_t> dead_sram_byte;
    // Reads of N-DRIVER.DMP and DUMP.ROM take count / cap seconds; 0: no cap.
    uint32_t read_bytes_per_second = 0;
    // Writes of CMD.CMD take count / cap seconds; 0: no cap.
    uint32_t write_bytes_per_second = 0;
    // One bit of every this many bytes read from DUMP.ROM comes flipped, as
    // from a dirty contact: counted over every read, so that two reads of the
    // same bytes differ in other places. 0: none.
    uint32_t flip_bit_every = 0;
    // A reset brings the device back in this mode, whatever was selected ...
    std::optional<Mode> reset_into;
    // ... or not at all.
    bool stay_away_after_reset = false;
};

struct Counters {
    unsigned executed = 0;        // commands carried out
    unsigned bad_framing = 0;     // wrong marker or CRC, or a sector cut short
    unsigned unknown_code = 0;
    unsigned bad_parameters = 0;  // out of range, or a byte that must be zero is not
    unsigned refused = 0;         // not taken in the current mode or before cmd_update_init
    unsigned resets = 0;
    // Faults injected:
    unsigned failed_writes = 0;
    unsigned stale_replies = 0;
    uint64_t throttle_ms = 0;     // time added by the read and write caps
    unsigned flipped_bits = 0;
    unsigned unplugs = 0;
    unsigned reset_faults = 0;    // came back in another mode than selected, or stayed away
};

struct DeviceConfig {
    Board board = Board::lorom;
    std::vector<uint8_t> rom;     // empty: every ROM address reads as open bus
    std::vector<uint8_t> sram;    // its size is the cartridge's SRAM size (empty: none)
    Slots inserted;               // the cartridges in its slots (empty: none)
    std::optional<OpenBus> open_bus; // none: the board's
    std::vector<uint8_t> flash = default_flash_image();
    std::string boot_label = "BOOT_SFC301";
    Mode mode = Mode::application; // at power-up
    unsigned reset_ms = 2000;      // how long the volume is away after cmd_reset
    Faults faults;
};

class Device {
public:
    // Throws std::invalid_argument for a configuration no device could have.
    Device(DeviceConfig config, Timebase &time);

    // Whether the volume is there now (a restart ends when its time is up).
    bool present();

    // ---- The files. All fail while the volume is away. -------------------
    std::optional<uint64_t> file_size(File file);
    // Reads up to count bytes; -1 when the volume is away.
    long read(File file, uint64_t offset, uint8_t *dest, size_t count);
    // CMD.CMD: truncation starts a batch; each 512-byte sector is carried out
    // as soon as it has been written; closing the file ends the batch.
    bool truncate_mailbox();
    // Returns count; the bytes of the sectors taken when the volume went away
    // part way; -1 when the write fails or none of it was taken.
    long write_mailbox(uint64_t offset, const uint8_t *data, size_t count);
    void close_mailbox();

    // ---- For tests and the FUSE front end ---------------------------------
    Mode mode();
    std::vector<uint8_t> sram();
    std::vector<uint8_t> slot_sram(size_t slot);
    std::vector<uint8_t> flash_image();
    BankRegisters bank_registers();
    Counters counters();
    void set_faults(const Faults &faults);

private:
    enum class Presence { here, restarting, gone };
    enum class Outcome { executed, bad_parameters, refused };

    bool present_locked();
    void come_up(Mode mode);
    void execute(const uint8_t *sector);
    Outcome run_command(CommandCode code, const uint8_t *sector);
    // Writes a reply at offset 0 of N-DRIVER.DMP, unless a stale reply is due.
    void reply(const uint8_t *data, size_t count);
    void restart();
    void unplug();
    // Sleeps what moving n bytes at the cap costs (nothing without a cap).
    void throttle(size_t n, uint32_t bytes_per_second);

    std::mutex mutex_;
    Timebase &time_;
    Cartridge cartridge_;
    Flash flash_;
    std::string boot_label_;
    unsigned reset_ms_;
    Faults faults_;
    Counters counters_;
    uint64_t throttle_owed_us_ = 0; // cap time not slept yet
    uint64_t rom_bytes_read_ = 0;   // for flip_bit_every

    Presence presence_ = Presence::here;
    uint64_t back_at_ = 0;
    Mode mode_ = Mode::application;
    Mode return_mode_ = Mode::application;
    Mode boot_target_ = Mode::application;
    bool update_open_ = false;
    bool upper_half_ = false; // DUMP.ROM shows bus 0x800000-0xFFFFFF

    std::vector<uint8_t> mailbox_;
    size_t taken_ = 0; // mailbox bytes already carried out (or counted as bad)
    std::vector<uint8_t> reply_file_ = std::vector<uint8_t>(reply_file_size);
};

} // namespace devsim
