// The Linux backend: removable mounts as drive letters, O_DIRECT reads, fsync'd writes.
#pragma once

#include "platform/platform.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Volume {
    std::string mount_point;
    std::string fs_type;
    std::string source;
    unsigned major = 0, minor = 0;
};

// Mounted volumes from a mountinfo text, sorted by mount point.
std::vector<Volume> parse_mountinfo(const std::string &text);
// Whether a volume is removable media as a desktop sees it.
bool is_removable_volume(const Volume &volume);

// Reads a local file past the page cache (O_DIRECT, through an aligned bounce
// buffer when dest, offset or count is unaligned). Bytes delivered, -1 on failure.
long read_file_direct(const std::string &local_path, uint64_t offset, void *dest, size_t count);

// Creates or truncates a local file, writes it and waits until the data is on
// the device. Bytes written, -1 on failure.
long write_file_synced(const std::string &local_path, const void *data, size_t count);

class LinuxBackend : public Backend {
public:
    uint32_t drive_mask() override;
    bool is_removable(char letter) override;
    std::string volume_label(char letter) override;
    long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) override;
    long write_file(const std::string &path, const void *data, size_t count) override;
    void sleep_ms(unsigned ms) override;

private:
    // Removable volumes in letter order, D first, read afresh from the mount table.
    std::vector<Volume> removable_volumes();
    // The local path of "X:\NAME", or "" when X names no volume: by the volumes
    // the last look found, or by a fresh look.
    std::string local_path(const std::string &path, bool rescan);
    // Runs the file operation on the path's local file. The device's files are
    // touched for every command, so the mount table is read again only when the
    // operation fails and the volume may have moved.
    template <typename Operation>
    long on_local_file(const std::string &path, Operation operation);

    std::mutex mutex_;
    std::vector<Volume> known_;
};

} // namespace platform
