/*
 * Serves the platform's drive and file calls from a map of drive letters, passing reads and
 * mailbox writes to the simulated device found there. Each volume put at a letter gets a fresh
 * number, and bind_volume remembers letter and number together, so a volume that replaces the
 * bound one is not mistaken for it. Writing needs a bound volume; reading does not. One mutex
 * guards the map and the binding.
 */
#include "devsim/in_process_backend.h"

#include <stdexcept>

namespace devsim {

InProcessBackend::InProcessBackend()
{
    platform::set_backend(this);
}

InProcessBackend::~InProcessBackend()
{
    platform::set_backend(nullptr);
}

Device &InProcessBackend::add_device(char letter, DeviceConfig config, std::string volume_label)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Drive &d = drives_[letter];
    // A device already at this letter is destroyed here, which ends any reference add_device or
    // device() gave to it.
    d.device = std::make_unique<Device>(std::move(config), clock_);
    d.removable = true;
    d.label = std::move(volume_label);
    // Numbers start at 1, which leaves 0 to mean that nothing is bound.
    d.volume = ++volumes_made_;
    return *d.device;
}

void InProcessBackend::add_drive(char letter, bool removable, std::string volume_label)
{
    std::lock_guard<std::mutex> lock(mutex_);
    drives_[letter] = Drive{nullptr, removable, std::move(volume_label), ++volumes_made_};
}

// Looks in the map without asking present(), so a test can still reach a device whose volume is
// away.
Device &InProcessBackend::device(char letter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = drives_.find(letter);
    if (it == drives_.end() || !it->second.device)
        throw std::out_of_range(std::string("no device at ") + letter);
    return *it->second.device;
}

void InProcessBackend::hold_elsewhere(char letter, bool held)
{
    std::lock_guard<std::mutex> lock(mutex_);
    drives_.at(letter).held_elsewhere = held;
}

// The caller must hold mutex_: neither this nor device_file locks it, and a std::mutex cannot be
// locked again by its owner.
InProcessBackend::Drive *InProcessBackend::present(char letter)
{
    const auto it = drives_.find(letter);
    if (it == drives_.end())
        return nullptr;
    // A restarting or unplugged device takes its volume with it.
    return !it->second.device || it->second.device->present() ? &it->second : nullptr;
}

Device *InProcessBackend::device_file(const std::string &path, File *file)
{
    const char letter = platform::path_letter(path);
    Drive *d = letter ? present(letter) : nullptr;
    // The path must have at least the three characters of "X:\", or substr throws.
    const std::optional<File> named = file_named(path.substr(3));
    // If volume 1 was bound at a letter and volume 2 now stands there, its files stay out of reach
    // until bind_volume is called again.
    if (!d || !d->device || !named || (letter == bound_letter_ && d->volume != bound_volume_))
        return nullptr;
    *file = *named;
    return d->device.get();
}

uint32_t InProcessBackend::drive_mask()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Bit 0 is drive A, so drives at D and E give 0x18; letters must be capitals.
    uint32_t mask = 0;
    for (const auto &entry : drives_)
        if (present(entry.first))
            mask |= 1u << (entry.first - 'A');
    return mask;
}

bool InProcessBackend::is_removable(char letter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Drive *d = present(letter);
    return d && d->removable;
}

std::string InProcessBackend::volume_label(char letter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Drive *d = present(letter);
    return d ? d->label : std::string();
}

std::string InProcessBackend::volume_root(char letter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return present(letter) ? platform::device_path(letter, "") : std::string();
}

// Letter 0 unbinds and succeeds. A letter with no volume present also clears the binding, but
// returns false.
bool InProcessBackend::bind_volume(char letter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Drive *d = letter ? present(letter) : nullptr;
    bound_letter_ = d ? letter : 0;
    bound_volume_ = d ? d->volume : 0;
    return !letter || d;
}

// Refuses only a bound volume that is present and held elsewhere; with nothing bound it succeeds.
bool InProcessBackend::claim_volume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Drive *d = bound_letter_ ? present(bound_letter_) : nullptr;
    return !d || !d->held_elsewhere;
}

long InProcessBackend::read_direct(const std::string &path, uint64_t offset, void *dest, size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    File file;
    Device *device = device_file(path, &file);
    return device && dest ? device->read(file, offset, static_cast<uint8_t *>(dest), count) : -1;
}

long InProcessBackend::write_file(const std::string &path, const void *data, size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    File file;
    Device *device = device_file(path, &file);
    // Only the mailbox is writable, and only on the bound volume.
    if (!device || path[0] != bound_letter_ || file != File::mailbox || !device->truncate_mailbox())
        return -1;
    // The write goes in at offset 0 of the mailbox just truncated, and the mailbox is closed
    // whatever the write returned, the same open, write and close sequence a mounted volume goes
    // through.
    const long written = device->write_mailbox(0, static_cast<const uint8_t *>(data), count);
    device->close_mailbox();
    return written;
}

} // namespace devsim
