// The Linux backend: removable mounts as drive letters, O_DIRECT reads, fsync'd writes.
#pragma once

#include "platform/platform.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct Volume {
    std::string mount_point;
    std::string fs_type;
    std::string source;
    std::string options; // the mount's and then the file system's, comma-separated
    unsigned major = 0, minor = 0;
};

// Mounted volumes from a mountinfo text, sorted by mount point.
std::vector<Volume> parse_mountinfo(const std::string &text);
// Whether a volume is removable media as a desktop sees it.
bool is_removable_volume(const Volume &volume);

// The drive letters D to Z: slot n holds the volume at letter 'D' + n, or an
// empty mount point when the letter is free.
constexpr size_t letter_count = 23;
using LetterSlots = std::vector<Volume>;
// Brings the letters up to date with the volumes present now (in mount-point
// order): a volume keeps the letter it had (known by its mount point and
// device number), one gone frees its letter, and one new takes the lowest free
// letter. A volume mounted during a job never moves the device's letter.
void assign_letters(LetterSlots &slots, const std::vector<Volume> &present);

// Opens a local file for reads past the page cache (O_DIRECT where the file
// system takes it); -1 on failure, or when on_device is not 0 and the file
// lies on another device.
int open_direct(const std::string &local_path, dev_t on_device = 0);
// Reads from such a file, through an aligned bounce buffer when dest, offset
// or count is unaligned. Bytes delivered, -1 on failure.
long read_direct_fd(int fd, uint64_t offset, void *dest, size_t count);
// The two at once, the file closed again.
long read_file_direct(const std::string &local_path, uint64_t offset, void *dest, size_t count, dev_t on_device = 0);

// Writes a local file on the given device from its start and waits until the
// data is on the device. The file is truncated first, and created only in a
// folder on that device; nothing is changed anywhere else. Bytes written
// (fewer when the device went away part way), -1 when nothing was.
long write_file_synced(const std::string &local_path, const void *data, size_t count, dev_t on_device);

class LinuxBackend : public Backend {
public:
    LinuxBackend() = default;
    ~LinuxBackend() override;
    LinuxBackend(const LinuxBackend &) = delete;
    LinuxBackend &operator=(const LinuxBackend &) = delete;

    uint32_t drive_mask() override;
    bool is_removable(char letter) override;
    std::string volume_label(char letter) override;
    std::string volume_root(char letter) override;
    bool bind_volume(char letter) override;
    long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) override;
    void keep_open(const std::string &path) override;
    bool claim_volume() override;
    void release_files() override;
    long write_file(const std::string &path, const void *data, size_t count) override;
    void sleep_ms(unsigned ms) override;

private:
    // The volume a letter is bound to: its mount point and the device number
    // of its files.
    struct Bound {
        char letter = 0;
        std::string mount_point;
        dev_t device = 0;
    };

    // The removable volumes at their letters, as the mount table stands now.
    LetterSlots removable_volumes();
    // The volume a letter names now.
    bool volume_at(char letter, Volume *volume);
    Bound bound();
    // Whether the bound volume is still mounted where it was.
    bool still_bound(const Bound &bound);

    // The bound volume's files keep_open asked for, by path, and their
    // descriptors once opened (-1 until the next read opens them).
    std::map<std::string, int> kept_;

    std::mutex mutex_; // guards kept_, bound_ and claim_fd_
    Bound bound_;
    // The bound volume's root, held open and flock()ed while it is claimed; -1 when not.
    int claim_fd_ = -1;

    // The mount table kept open, so that the kernel can say when it changed,
    // and the letters of the removable volumes it listed when it was last read.
    std::mutex table_mutex_;
    int mounts_fd_ = -1;
    bool table_read_ = false;
    LetterSlots letters_ = LetterSlots(letter_count);
};

} // namespace platform
