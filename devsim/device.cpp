/*
 * Plays the device behind the volume by turning file calls into command execution, cartridge
 * access and flash updates. Sectors written to the mailbox pass from write_mailbox through execute
 * to run_command, which changes the cartridge, flash or mode state or leaves an answer in the
 * reply file for a later read. Public calls take one mutex, and the private helpers rely on their
 * caller holding it. A restart has no timer: it is finished by the first call that checks presence
 * after its time is up. Injected faults are applied at the point where the real effect would show,
 * and counted there.
 */
#include "devsim/device.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace devsim {

namespace {

// Indexed by the value of File, so the order must follow that enum.
constexpr const char *file_names[] = {"CMD.CMD", "N-DRIVER.DMP", "DUMP.ROM"};

// Both ends are inclusive: {3, 5} covers three bytes.
struct ByteRange {
    uint32_t first, last;
};

// Whether every parameter byte (3-509) outside the named ranges is zero, as
// the sender must leave them.
bool only_named_bytes(const uint8_t *sector, std::initializer_list<ByteRange> named)
{
    // Bytes 0-2 hold the marker and the command code and the last two the CRC, which execute has
    // already checked. An empty list therefore demands that all parameters be zero.
    for (uint32_t i = 3; i < sector_size - 2; ++i) {
        const bool is_named = std::any_of(named.begin(), named.end(),
                                          [i](const ByteRange &r) { return i >= r.first && i <= r.last; });
        if (!is_named && sector[i] != 0)
            return false;
    }
    return true;
}

} // namespace

const char *file_name(File file)
{
    return file_names[int(file)];
}

// The match is exact, case included; any other name gives nothing.
std::optional<File> file_named(const std::string &name)
{
    for (File f : {File::mailbox, File::reply, File::rom})
        if (name == file_name(f))
            return f;
    return std::nullopt;
}

Device::Device(DeviceConfig config, Timebase &time)
    : time_(time),
      cartridge_(config.board, std::move(config.rom), std::move(config.sram), std::move(config.inserted), config.open_bus),
      flash_(std::move(config.flash)),
      boot_label_(std::move(config.boot_label)),
      reset_ms_(config.reset_ms)
{
    // come_up copies the whole label into the reply file, so its length is bounded here, before
    // the first start.
    if (boot_label_.size() > label_size)
        throw std::invalid_argument("a label has at most 16 characters");
    // The faults go in after the start: come_up marks the device as here, which would undo the
    // unplugging that set_faults does for a vanish count of 0.
    come_up(config.mode);
    set_faults(config.faults);
}

bool Device::present()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return present_locked();
}

// Needs the mutex held. It also completes a restart that is due, so calling it can change the
// mode, the reply file and the cartridge state. A device that is gone stays gone, since only the
// restarting state leads back.
bool Device::present_locked()
{
    if (presence_ == Presence::restarting && time_.now_ms() >= back_at_)
        come_up(return_mode_);
    return presence_ == Presence::here;
}

// Sets the state a start leaves behind: the reply file is blank but for the label of the running
// mode, the lower half of the bus is shown and flashing is closed. The boot target falls back to
// the application, so a selected bootloader lasts for one reset only. The mailbox and the fault
// counts are not touched.
void Device::come_up(Mode mode)
{
    const std::string app_label = flash_.app_label();
    // Without a valid application in flash there is nothing to start but the bootloader.
    mode_ = mode == Mode::application && !app_label.empty() ? Mode::application : Mode::bootloader;
    const std::string &label = mode_ == Mode::application ? app_label : boot_label_;
    std::fill(reply_file_.begin(), reply_file_.end(), 0);
    std::memcpy(reply_file_.data() + identity_offset, label.data(), label.size());
    cartridge_.reset();
    upper_half_ = false;
    update_open_ = false;
    boot_target_ = Mode::application;
    presence_ = Presence::here;
}

std::optional<uint64_t> Device::file_size(File file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return std::nullopt;
    switch (file) {
    case File::mailbox:
        return mailbox_.size();
    case File::reply:
        return reply_file_size;
    case File::rom:
        return rom_file_size;
    }
    return std::nullopt;
}

long Device::read(File file, uint64_t offset, uint8_t *dest, size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return -1;
    const uint64_t size = file == File::mailbox ? mailbox_.size() : file == File::reply ? reply_file_size : rom_file_size;
    if (offset >= size || count == 0)
        return 0;
    // Clipped to the end of the file, so a read that runs past it comes back short.
    const size_t n = size_t(std::min<uint64_t>(count, size - offset));
    // Tested on the clipped end of the read. With the fault at 0x1000, 0x200 bytes from 0xE00
    // still succeed, as they end just before it; the same read from 0xF00 unplugs the device and
    // fails.
    if (file == File::rom && faults_.vanish_at_rom_offset && offset + n > *faults_.vanish_at_rom_offset) {
        unplug();
        return -1;
    }
    switch (file) {
    case File::mailbox:
        std::memcpy(dest, mailbox_.data() + offset, n);
        return long(n);
    case File::reply:
        std::memcpy(dest, reply_file_.data() + offset, n);
        break;
    case File::rom:
        // The bootloader does not drive the cartridge bus.
        if (mode_ == Mode::application)
            cartridge_.read((upper_half_ ? 0x800000u : 0u) + uint32_t(offset), dest, n);
        else
            std::memset(dest, open_bus_value, n);
        if (const uint64_t every = faults_.flip_bit_every) {
            // Finds the first byte to flip in this read from the count of all earlier ones. With
            // every = 4 and 6 bytes read before, at starts at 4 - 1 - 2 = 1, which is the eighth
            // byte overall.
            for (uint64_t at = every - 1 - rom_bytes_read_ % every; at < n; at += every) {
                dest[at] ^= 0x10;
                ++counters_.flipped_bits;
            }
        }
        rom_bytes_read_ += n;
        break;
    }
    throttle(n, faults_.read_bytes_per_second);
    return long(n);
}

// The caller holds the mutex during the sleep, so other calls wait as well. At a cap of 300000,
// 512 bytes cost 1706 us: 1 ms is slept and 706 us are kept, and the next 512 bytes bring that to
// 2412 us, so 2 ms are slept.
void Device::throttle(size_t n, uint32_t bytes_per_second)
{
    if (!bytes_per_second)
        return;
    // Whole milliseconds are slept and the rest carried to the next transfer,
    // so that small ones average out at the cap instead of rounding up.
    throttle_owed_us_ += uint64_t(n) * 1000000 / bytes_per_second;
    const uint64_t ms = throttle_owed_us_ / 1000;
    throttle_owed_us_ -= ms * 1000;
    counters_.throttle_ms += ms;
    time_.sleep_ms(unsigned(ms));
}

bool Device::truncate_mailbox()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return false;
    // After close_mailbox the two are equal, so a cut sector is not counted a second time here.
    if (mailbox_.size() > taken_)
        ++counters_.bad_framing; // the previous batch ended inside a sector
    mailbox_.clear();
    taken_ = 0;
    return true;
}

long Device::write_mailbox(uint64_t offset, const uint8_t *data, size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return -1;
    if (faults_.failing_writes > 0) {
        if (faults_.failing_writes != Faults::every)
            --faults_.failing_writes;
        ++counters_.failed_writes;
        return -1;
    }
    // The offset is compared first so that the subtraction cannot wrap below zero.
    if (offset > mailbox_capacity || count > mailbox_capacity - offset)
        return -1;
    throttle(count, faults_.write_bytes_per_second);
    if (count > 0) {
        if (mailbox_.size() < offset + count)
            mailbox_.resize(size_t(offset + count));
        std::memcpy(mailbox_.data() + offset, data, count);
    }
    // Starts at taken_, not at offset: a sector may arrive in several writes and runs once its
    // last byte is in, and rewriting bytes already taken runs nothing again. Presence is checked
    // before each sector because the one before may have reset or unplugged the device.
    while (taken_ + sector_size <= mailbox_.size() && presence_ == Presence::here) {
        execute(mailbox_.data() + taken_);
        taken_ += sector_size;
    }
    // A device that restarts or is unplugged mid-batch never takes the rest:
    // the write stops short after the sectors it took.
    if (taken_ + sector_size <= mailbox_.size()) {
        // Only bytes of this write count. If the second of four sectors written at offset 0 is a
        // reset, taken_ is 1024 and 1024 is returned.
        const uint64_t accepted = taken_ > offset ? std::min<uint64_t>(taken_ - offset, count) : 0;
        return accepted > 0 ? long(accepted) : -1;
    }
    return long(count);
}

void Device::close_mailbox()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (mailbox_.size() > taken_) {
        ++counters_.bad_framing; // a sector cut short
        taken_ = mailbox_.size();
    }
}

// Checks framing, then the code, then lets run_command judge parameters and mode; the first
// failure is the one counted. The CRC is stored high byte first, unlike the little-endian code.
void Device::execute(const uint8_t *sector)
{
    const uint16_t crc = sector_crc(sector);
    if (sector[0] != sector_marker || sector[510] != uint8_t(crc >> 8) || sector[511] != uint8_t(crc)) {
        ++counters_.bad_framing;
        return;
    }
    const uint16_t code = uint16_t(get_le(sector + 1, 2));
    if (std::find(std::begin(command_codes), std::end(command_codes), code) == std::end(command_codes)) {
        ++counters_.unknown_code;
        return;
    }
    switch (run_command(CommandCode(code), sector)) {
    case Outcome::bad_parameters:
        ++counters_.bad_parameters;
        return;
    case Outcome::refused:
        ++counters_.refused;
        return;
    case Outcome::executed:
        ++counters_.executed;
        break;
    }
    // Reached by executed commands only, so rejected ones do not bring the unplugging closer. A
    // count of 0 never gets here, as set_faults acts on it at once; decrementing it would wrap.
    if (faults_.vanish_after_commands && --*faults_.vanish_after_commands == 0)
        unplug();
}

// In each case the parameters are checked before the mode, so a malformed command counts as
// bad_parameters even where it would have been refused.
Device::Outcome Device::run_command(CommandCode code, const uint8_t *s)
{
    constexpr Outcome bad = Outcome::bad_parameters;
    const bool cartridge_bus = mode_ == Mode::application;
    const bool flashing = mode_ == Mode::bootloader && update_open_;
    switch (code) {
    case cmd_init:
        return only_named_bytes(s, {}) ? Outcome::executed : bad;
    case cmd_cpu_write:
        if (!only_named_bytes(s, {{3, 5}, {7, 7}}))
            return bad;
        if (!cartridge_bus)
            return Outcome::refused;
        cartridge_.write(get_le(s + 3, 3), s[7]);
        return Outcome::executed;
    case cmd_rom_window:
        if (!only_named_bytes(s, {{3, 3}}) || s[3] > 1)
            return bad;
        if (!cartridge_bus)
            return Outcome::refused;
        upper_half_ = s[3] == 1;
        return Outcome::executed;
    case cmd_ram_read: {
        // The upper limit is also the size of the buffer below.
        const uint32_t n = get_le(s + 8, 2);
        if (!only_named_bytes(s, {{4, 6}, {8, 9}}) || n < 1 || n > 1024)
            return bad;
        if (!cartridge_bus)
            return Outcome::refused;
        uint8_t data[1024];
        cartridge_.read(get_le(s + 4, 3), data, n);
        reply(data, n);
        return Outcome::executed;
    }
    case cmd_ram_write: {
        if (!only_named_bytes(s, {{4, 6}, {8, 9}, {12, 267}}) || get_le(s + 8, 2) != 256)
            return bad;
        if (!cartridge_bus)
            return Outcome::refused;
        const uint32_t address = get_le(s + 4, 3);
        for (uint32_t i = 0; i < 256; ++i)
            cartridge_.write(address + i, s[12 + i]);
        return Outcome::executed;
    }
    case cmd_boot_select:
        if (!only_named_bytes(s, {{4, 4}}) || s[4] > 1)
            return bad;
        // Takes effect at the next cmd_reset; the running mode does not change.
        boot_target_ = s[4] ? Mode::bootloader : Mode::application;
        return Outcome::executed;
    case cmd_update_init:
        if (!only_named_bytes(s, {}))
            return bad;
        if (mode_ != Mode::bootloader)
            return Outcome::refused;
        update_open_ = true;
        return Outcome::executed;
    case cmd_flash_erase:
        if (!only_named_bytes(s, {{3, 6}}))
            return bad;
        if (!flashing)
            return Outcome::refused;
        return flash_.erase(get_le(s + 3, 4)) ? Outcome::executed : bad;
    case cmd_flash_check: {
        uint16_t value;
        if (!only_named_bytes(s, {{3, 6}}))
            return bad;
        if (!flashing)
            return Outcome::refused;
        if (!flash_.check(get_le(s + 3, 4), &value))
            return bad;
        uint8_t answer[2];
        put_le(answer, value, 2);
        reply(answer, sizeof answer);
        return Outcome::executed;
    }
    case cmd_flash_write: {
        const uint32_t n = get_le(s + 7, 2);
        // n is checked before it is used to build the range. The data starts at byte 12, so n =
        // 256 names bytes 12-267 and everything after must be zero.
        if (n < 1 || n > 256 || !only_named_bytes(s, {{3, 8}, {12, 11 + n}}))
            return bad;
        if (!flashing)
            return Outcome::refused;
        return flash_.program(get_le(s + 3, 4), s + 12, n) ? Outcome::executed : bad;
    }
    case cmd_reset:
        if (!only_named_bytes(s, {}))
            return bad;
        // Only marks the device as away. The mode and the other state stay as they are until
        // come_up runs, and write_mailbox stops before the next sector.
        restart();
        return Outcome::executed;
    }
    return bad;
}

void Device::reply(const uint8_t *data, size_t count)
{
    // With fresh_replies_first = 2 and stale_replies = 1, two replies are written, the third is
    // dropped and the fourth is written again. A dropped reply still leaves its command counted as
    // executed.
    if (faults_.fresh_replies_first > 0)
        --faults_.fresh_replies_first;
    else if (faults_.stale_replies > 0) {
        if (faults_.stale_replies != Faults::every)
            --faults_.stale_replies;
        ++counters_.stale_replies;
        return;
    }
    // Bytes past count keep what an earlier reply or the start put there.
    std::memcpy(reply_file_.data(), data, count);
}

void Device::restart()
{
    ++counters_.resets;
    // Fixed now, from the injected mode or else the selected one. If come_up later falls back to
    // the bootloader for lack of an application, that is not counted as a reset fault.
    return_mode_ = faults_.reset_into.value_or(boot_target_);
    if (faults_.stay_away_after_reset) {
        presence_ = Presence::gone;
        ++counters_.reset_faults;
        return;
    }
    if (return_mode_ != boot_target_)
        ++counters_.reset_faults;
    presence_ = Presence::restarting;
    back_at_ = time_.now_ms() + reset_ms_;
}

void Device::unplug()
{
    presence_ = Presence::gone;
    // Both triggers are cleared so that one unplugging is not counted again.
    faults_.vanish_after_commands.reset();
    faults_.vanish_at_rom_offset.reset();
    ++counters_.unplugs;
}

Mode Device::mode()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Called for its effect: a restart that is due is finished first, so the mode returned is the
    // new one.
    present_locked();
    return mode_;
}

std::vector<uint8_t> Device::sram()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cartridge_.sram();
}

std::vector<uint8_t> Device::slot_sram(size_t slot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cartridge_.slot_sram(slot);
}

std::vector<uint8_t> Device::flash_image()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.image();
}

BankRegisters Device::bank_registers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cartridge_.registers();
}

Counters Device::counters()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
}

// Replaces the whole set, so counts already partly used up start afresh, while the counters run
// on. It does not bring back a device that is gone.
void Device::set_faults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
    cartridge_.set_dead_sram_byte(faults.dead_sram_byte);
    if (faults_.vanish_after_commands == 0u)
        unplug();
}

} // namespace devsim
