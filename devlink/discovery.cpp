/*
 * Finds which drive is the device and reads its files at byte offsets. A probe records the letter,
 * binds the volume and accepts the drive when at least one identity byte comes back; scans repeat
 * that probe, and connecting adds the claim and the first command. The letter and identity left in
 * device_state steer later calls: the file reads build their paths from the letter, and the
 * firmware queries parse the stored identity without touching the device. So a probe must come
 * before them.
 */
#include "devlink/devlink.h"
#include "devlink/replies.h"
#include "platform/platform.h"

#include <cstring>
#include <string>

DeviceState device_state;

uint32_t read_window(const char *path, uint8_t *dest, uint32_t count, uint32_t offset)
{
    if (!dest || count == 0)
        return 0;
    platform::Backend &os = platform::backend();
    if (count >= 1024) {
        // The backend reads an unaligned request through an aligned span and
        // copies out the part asked for; aligned ones go straight into dest.
        const long n = os.read_direct(path, offset, dest, count);
        return n > 0 ? uint32_t(n) : 0;
    }
    // Small reads cost one read of the two 1024-byte windows that hold them.
    alignas(platform::direct_alignment) uint8_t scratch[2048];
    const uint32_t in_window = offset & 0x3FF;
    // Two windows are enough: in_window and count are each at most 1023 here, so the bytes wanted
    // end within the first 2046.
    const long n = os.read_direct(path, offset & ~0x3FFu, scratch, sizeof scratch);
    // Covers a failed read and a file that ends at or before the offset, and keeps the unsigned
    // subtraction below from wrapping.
    if (n <= long(in_window))
        return 0;
    // For offset 0x83F0 and count 32, in_window is 1008: a full read of 2048 leaves 1040 bytes, so
    // all 32 are delivered; a read of 1020 leaves 12.
    const uint32_t delivered = uint32_t(n) - in_window < count ? uint32_t(n) - in_window : count;
    std::memcpy(dest, scratch + in_window, delivered);
    return delivered;
}

uint32_t read_reply(uint32_t offset, uint8_t *dest, uint32_t count)
{
    const std::string path = platform::device_path(device_state.drive_letter, "N-DRIVER.DMP");
    return read_window(path.c_str(), dest, count, offset);
}

uint32_t read_rom_window(uint32_t offset, uint8_t *dest, uint32_t count)
{
    const std::string path = platform::device_path(device_state.drive_letter, "DUMP.ROM");
    const uint32_t got = read_window(path.c_str(), dest, count, offset);
    // A read that failed may be a device that restarted, its window as at power-up.
    if (got != count)
        device_state.rom_window_half = -1;
    return got;
}

void keep_rom_window_open()
{
    platform::backend().keep_open(platform::device_path(device_state.drive_letter, "DUMP.ROM"));
}

bool probe_drive(char letter)
{
    // Stored before the tests because read_reply builds its path from it; a failed probe leaves
    // the letter it tried here.
    device_state.drive_letter = letter;
    // Another drive, another device: what its window shows is not known.
    device_state.rom_window_half = -1;
    platform::Backend &os = platform::backend();
    if (!os.is_removable(letter))
        return false;
    const std::string label = os.volume_label(letter);
    const size_t n = label.size() < sizeof device_state.volume_label - 1 ? label.size()
                                                                          : sizeof device_state.volume_label - 1;
    std::memcpy(device_state.volume_label, label.data(), n);
    device_state.volume_label[n] = '\0';
    // Bound first, so that the identity is read from this very volume; unbound
    // again when the drive is not the device.
    if (!os.bind_volume(letter))
        return false;
    if (read_reply(identity_offset, device_state.identity, sizeof device_state.identity) != 0)
        return true;
    os.bind_volume(0);
    return false;
}

bool find_device(char letter)
{
    if (letter)
        return probe_drive(letter);
    // Shifted so that bit 0 stands for D, matching n = 3.
    uint32_t mask = platform::backend().drive_mask() >> 3;
    for (int n = 3; n <= 25; ++n, mask >>= 1)
        if ((mask & 1) && probe_drive(char('A' + n)))
            return true;
    return false;
}

std::vector<FoundDevice> find_all_devices()
{
    const DeviceState before = device_state;
    std::vector<FoundDevice> found;
    const uint32_t mask = platform::backend().drive_mask();
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if ((mask >> (letter - 'A') & 1) && probe_drive(letter))
            found.push_back({letter, device_state.volume_label, identity_label()});
    // The last successful probe left its volume bound.
    platform::backend().bind_volume(0);
    device_state = before;
    return found;
}

bool connect_device()
{
    bus_transport = {bus_cpu_read, bus_cpu_write, bus_ram_read, bus_ram_write};
    device_state.held_elsewhere = false;
    // May be a letter whose probe failed, since probe_drive stores it first; the full scan then
    // follows.
    const char remembered = device_state.drive_letter;
    const bool found = device_state.chosen_letter ? find_device(device_state.chosen_letter)
                       : remembered             ? find_device(remembered) || find_device(0)
                                                : find_device(0);
    if (!found)
        return false;
    if (!platform::backend().claim_volume()) {
        device_state.held_elsewhere = true;
        return false;
    }
    // What was seen under an earlier claim may no longer be in the reply area; once forgotten, the
    // next fresh_ram_read places known bytes there first.
    forget_reply_area();
    device_state.stale_reply = false;
    device_state.rom_window_half = -1;
    uint8_t sector[sector_size] = {};
    put_command(sector, cmd_init);
    send_sectors(sector, sizeof sector);
    return true;
}

std::string identity_label()
{
    const char *label = reinterpret_cast<const char *>(device_state.identity);
    // A label filling all 16 bytes has no terminator, hence the bounded length.
    return std::string(label, strnlen(label, sizeof device_state.identity));
}

// Only bytes 12-15 are parsed, so the number stays within 9999 and cannot overflow: "0172" gives
// 172, " -12" gives -12, and no digits give 0.
int firmware_number()
{
    const uint8_t *p = device_state.identity + 12;
    const uint8_t *end = device_state.identity + sizeof device_state.identity;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int n = 0;
    while (p < end && *p >= '0' && *p <= '9')
        n = n * 10 + (*p++ - '0');
    return negative ? -n : n;
}

bool identity_starts_with(const char *text)
{
    const size_t n = strlen(text);
    // The length is tested first so that memcmp stays inside the 16 bytes.
    return n <= sizeof device_state.identity && std::memcmp(device_state.identity, text, n) == 0;
}
