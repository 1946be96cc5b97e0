// The Win32 backend: Windows' own drive letters, reads with
// FILE_FLAG_NO_BUFFERING, writes flushed with FlushFileBuffers, and volumes
// told apart by their identity.
#pragma once

#include "platform/platform.h"

#include <mutex>
#include <optional>
#include <string>

namespace platform {

// What tells one volume from another. The volume GUID path is the name the
// mount manager gives a volume: the same when the same stick comes back,
// another for any other volume. The serial number belongs to the file system
// on it: a reformat changes it, while two devices of one make may well share
// it, as their firmware makes the file system. Neither alone says "that very
// volume"; the two together do. Both are read from an open handle, so what is
// checked is the volume a file really lies on, whatever its letter has come to
// name since. (Wine sees no volume behind a drive mapped to a Unix folder: it
// makes the GUID from the first letter the folder is mapped at, and takes the
// serial number from a .windows-serial file there, else makes it from the
// letter. So under Wine two folders are two volumes, and a letter mapped to
// another folder names another volume.)
struct VolumeIdentity {
    std::string guid_path; // "\\?\Volume{...}\"
    uint32_t serial = 0;

    bool operator==(const VolumeIdentity &other) const
    {
        return guid_path == other.guid_path && serial == other.serial;
    }
};

// The identity of the volume that holds a file or folder ("X:\" for a drive's
// root); nullopt when it cannot be had (no such file, no volume in the drive).
std::optional<VolumeIdentity> volume_identity(const std::string &path);

// Reads a file past the file cache (FILE_FLAG_NO_BUFFERING, through an aligned
// bounce buffer when dest, offset or count is unaligned). Bytes delivered, -1
// on failure, or when on_volume is given and the file lies on another volume.
long read_file_unbuffered(const std::string &path, uint64_t offset, void *dest, size_t count,
                          const VolumeIdentity *on_volume = nullptr);

// Writes a file on the given volume from its start and returns once
// FlushFileBuffers has put the data on the device. The file is truncated
// first, and created only in a folder on that volume; nothing is changed
// anywhere else. Bytes written (fewer when the volume went away part way), -1
// when nothing was.
long write_file_flushed(const std::string &path, const void *data, size_t count, const VolumeIdentity &on_volume);

class Win32Backend : public Backend {
public:
    Win32Backend();

    uint32_t drive_mask() override;
    bool is_removable(char letter) override;
    std::string volume_label(char letter) override;
    // "X:\" while the drive is there.
    std::string volume_root(char letter) override;
    bool bind_volume(char letter) override;
    long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) override;
    bool claim_volume() override;
    void release_files() override;
    long write_file(const std::string &path, const void *data, size_t count) override;
    void sleep_ms(unsigned ms) override;

private:
    // The volume a letter is bound to.
    struct Bound {
        char letter = 0;
        VolumeIdentity volume;
    };

    Bound bound();

    std::mutex mutex_; // guards bound_ and claim_
    Bound bound_;
    // While the bound volume is claimed: the handle of the named object that
    // stands for the claim (a HANDLE); null when not.
    void *claim_ = nullptr;
};

// The name of the object that stands for a claim on the volume, the same in
// every program of the session.
std::string claim_name(const VolumeIdentity &volume);

} // namespace platform
