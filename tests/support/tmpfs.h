// A tmpfs mounted for a test, in the test's own mount namespace
// (fuse_volume.h makes it), and gone with it. Mounting needs root: where it
// cannot be had, `trouble` says why, for SKIP_OR_FAIL_ON.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>

class TmpFs {
public:
    TmpFs(const std::string &path, const char *options) : path_(path)
    {
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            trouble = "cannot make " + path;
        else if (mount("tmpfs", path.c_str(), "tmpfs", 0, options) != 0)
            trouble = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
    }
    ~TmpFs()
    {
        if (trouble.empty())
            umount2(path_.c_str(), MNT_DETACH);
    }
    TmpFs(const TmpFs &) = delete;
    TmpFs &operator=(const TmpFs &) = delete;

    // Read-only from now on, as a write-protected stick; false when it cannot be.
    bool make_read_only()
    {
        return trouble.empty() && mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    std::string trouble;

private:
    std::string path_;
};
