/*
 * Turns the kernel's mount table into drive letters and answers the backend's questions about
 * volumes from them. removable_volumes() reads the table when it has changed, passes the text
 * through parse_mountinfo() and is_removable_volume(), and lets assign_letters() update letters_,
 * whose earlier state decides which letters stay put. It works under table_mutex_ and returns a
 * copy, so callers search their slots without a lock. drive_mask() takes the slots directly, while
 * the questions about one letter go through volume_at().
 */
#include "platform/linux_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// mountinfo escapes blanks and the like as \ooo (octal).
std::string unescape_octal(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The length and digit tests come first, so stoi always gets three octal digits. "\040"
        // becomes a blank; a backslash without three such digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                                                   [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// udev names label links with \xHH escapes.
std::string unescape_hex(const std::string &name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() && isxdigit(name[i + 2]) && isxdigit(name[i + 3])) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Gives the path with its links resolved, or an empty string when it can't be resolved, which
// callers test for.
std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A file that is missing or holds no number fails the extraction and counts as no.
bool file_says_one(const std::string &path)
{
    std::ifstream in(path);
    int value = 0;
    return in >> value && value == 1;
}

} // namespace

std::vector<Volume> parse_mountinfo(const std::string &text)
{
    std::vector<Volume> volumes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, mount_point, mount_options, field, super_options;
        // A line too short to hold these six fields is skipped, and the rest of the table is still
        // read.
        if (!(fields >> id >> parent >> dev >> root >> mount_point >> mount_options))
            continue;
        // Optional fields end at a lone "-"; the file system type and source follow.
        while (fields >> field && field != "-") {}
        Volume v;
        if (!(fields >> v.fs_type >> v.source))
            continue;
        // This field may be absent: super_options then stays empty and no trailing comma is added.
        fields >> super_options;
        v.options = mount_options + (super_options.empty() ? "" : "," + super_options);
        v.mount_point = unescape_octal(mount_point);
        v.source = unescape_octal(v.source);
        if (sscanf(dev.c_str(), "%u:%u", &v.major, &v.minor) != 2)
            continue;
        volumes.push_back(v);
    }
    // Letters are handed out in this order. Mounts stacked on one mount point compare equal and
    // keep their order in the table.
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const Volume &a, const Volume &b) { return a.mount_point < b.mount_point; });
    return volumes;
}

bool is_removable_volume(const Volume &volume)
{
    // The file system type and the mount point are tested before the device number, so a volume
    // with major 0 can still count as removable.
    if (volume.fs_type == "fuse.sfc-devsim")
        return true;
    if (starts_with(volume.mount_point, "/media/") || starts_with(volume.mount_point, "/run/media/"))
        return true;
    if (volume.major == 0)
        return false; // no backing block device
    // For device 8:17 this resolves the link /sys/dev/block/8:17. The resolved path runs through
    // the parent devices, so a USB disk shows "/usb" in it.
    const std::string sys = real_path("/sys/dev/block/" + std::to_string(volume.major) + ":" +
                                      std::to_string(volume.minor));
    if (sys.empty())
        return false;
    if (sys.find("/usb") != std::string::npos)
        return true;
    // A partition's "removable" flag sits on its parent disk.
    return file_says_one(sys + "/removable") || file_says_one(sys + "/../removable");
}

void assign_letters(LetterSlots &slots, const std::vector<Volume> &present)
{
    // The device number is compared too: another volume mounted at the same place is a new one and
    // doesn't inherit the slot as the old one's.
    const auto same = [](const Volume &a, const Volume &b) {
        return a.mount_point == b.mount_point && a.major == b.major && a.minor == b.minor;
    };
    // volume_at() indexes by letter without a bounds check, so there must be a slot for every
    // letter up to Z.
    slots.resize(letter_count);
    // Slots are freed before new volumes are placed, so a letter given up can be reused in the
    // same call. With a at D and b at E, if a goes and c arrives, c takes D and b stays at E.
    for (Volume &slot : slots)
        if (!slot.mount_point.empty() &&
            std::none_of(present.begin(), present.end(), [&](const Volume &v) { return same(v, slot); }))
            slot = Volume();
    for (const Volume &v : present) {
        if (std::any_of(slots.begin(), slots.end(), [&](const Volume &slot) { return same(v, slot); }))
            continue;
        const auto free = std::find_if(slots.begin(), slots.end(), [](const Volume &slot) { return slot.mount_point.empty(); });
        // With all letters taken, the volume gets none for now; a later call that still finds it
        // present tries again.
        if (free != slots.end())
            *free = v;
    }
}

LinuxBackend::~LinuxBackend()
{
    if (mounts_fd_ >= 0)
        close(mounts_fd_);
    if (claim_fd_ >= 0)
        close(claim_fd_);
}

LetterSlots LinuxBackend::removable_volumes()
{
    std::lock_guard<std::mutex> table_lock(table_mutex_);
    // The kernel flags the mount table as changed to whoever polls it (POLLPRI):
    // until then the last reading stands, and a look costs a poll, not a parse.
    if (mounts_fd_ < 0)
        mounts_fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    pollfd changes{mounts_fd_, POLLPRI, 0};
    // The descriptor is tested as well because poll ignores a negative one and would return 0,
    // which would read as "unchanged". The zero timeout makes this a look, not a wait.
    if (table_read_ && mounts_fd_ >= 0 && poll(&changes, 1, 0) == 0)
        return letters_;
    std::string text;
    char chunk[8192];
    // The descriptor stays open between readings, so it must be rewound first. The 1 only lets the
    // loop start; -1 marks a table that couldn't be opened or rewound.
    ssize_t n = mounts_fd_ >= 0 && lseek(mounts_fd_, 0, SEEK_SET) == 0 ? 1 : -1;
    while (n > 0 && (n = read(mounts_fd_, chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(n));
    // Only a reading that reached the end of the table counts. After a failure the next call reads
    // again, whatever poll says.
    table_read_ = n == 0;
    std::vector<Volume> removable;
    for (const Volume &v : parse_mountinfo(text))
        if (is_removable_volume(v))
            removable.push_back(v);
    assign_letters(letters_, removable);
    return letters_;
}

uint32_t LinuxBackend::drive_mask()
{
    const LetterSlots letters = removable_volumes();
    uint32_t mask = 0;
    // Slot 0 is D, which is bit 3 counted from A; the last slot, 22, is Z at bit 25.
    for (size_t i = 0; i < letters.size(); ++i)
        if (!letters[i].mount_point.empty())
            mask |= 1u << (3 + i);
    return mask;
}

bool LinuxBackend::is_removable(char letter)
{
    Volume volume;
    return volume_at(letter, &volume);
}

std::string LinuxBackend::volume_label(char letter)
{
    Volume v;
    if (!volume_at(letter, &v))
        return {};
    // Only a source under /dev/ can match a label link; for others the name falls back to the
    // mount point.
    const std::string device = starts_with(v.source, "/dev/") ? real_path(v.source) : std::string();
    if (!device.empty()) {
        const std::string by_label = "/dev/disk/by-label/";
        if (DIR *dir = opendir(by_label.c_str())) {
            std::string found;
            while (const dirent *e = readdir(dir)) {
                // The entries are links, so both sides are compared as resolved paths. Names
                // starting with a dot, such as "." and "..", are passed over.
                if (e->d_name[0] != '.' && real_path(by_label + e->d_name) == device) {
                    found = unescape_hex(e->d_name);
                    break;
                }
            }
            closedir(dir);
            if (!found.empty())
                return found;
        }
    }
    // Without a label, the last part of the mount point serves: "/run/media/u/CARD" gives "CARD".
    const size_t slash = v.mount_point.find_last_of('/');
    return slash == std::string::npos ? v.mount_point : v.mount_point.substr(slash + 1);
}

std::string LinuxBackend::volume_root(char letter)
{
    Volume volume;
    return volume_at(letter, &volume) ? volume.mount_point : std::string();
}

bool LinuxBackend::volume_at(char letter, Volume *volume)
{
    // Lowercase letters are refused too, which keeps the index below within 0 to 22. On false,
    // *volume is left untouched.
    if (letter < 'D' || letter > 'Z')
        return false;
    const LetterSlots letters = removable_volumes();
    const Volume &v = letters[size_t(letter - 'D')];
    if (v.mount_point.empty())
        return false;
    *volume = v;
    return true;
}

} // namespace platform
