#include "platform/linux_backend.h"
#include "platform/aligned_read.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads until count bytes or the end of the file; -1 on an error.
long read_fully(int fd, uint64_t offset, uint8_t *dest, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, dest + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return long(done);
}

bool on(int fd, dev_t device)
{
    struct stat st;
    return device == 0 || (fstat(fd, &st) == 0 && st.st_dev == device);
}

// Creates the file, but only when its folder lies on the device.
int create_on(const std::string &local, dev_t device)
{
    const size_t slash = local.find_last_of('/');
    if (slash == std::string::npos)
        return -1;
    const int dir = open(local.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const int fd = on(dir, device) ? openat(dir, local.c_str() + slash + 1, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                                   : -1;
    close(dir);
    return fd;
}

} // namespace

int open_direct(const std::string &local, dev_t on_device)
{
    int fd = open(local.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0 && errno == EINVAL) {
        // The file system refuses O_DIRECT: its cached pages are dropped before each read.
        fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd >= 0 && !on(fd, on_device)) {
        close(fd);
        return -1;
    }
    return fd;
}

long read_file_direct(const std::string &local, uint64_t offset, void *dest, size_t count, dev_t on_device)
{
    const int fd = dest ? open_direct(local, on_device) : -1;
    if (fd < 0)
        return -1;
    const long result = read_direct_fd(fd, offset, dest, count);
    close(fd);
    return result;
}

long read_direct_fd(int fd, uint64_t offset, void *dest, size_t count)
{
    if (!dest)
        return -1;
    if (!(fcntl(fd, F_GETFL) & O_DIRECT))
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);

    return read_aligned(offset, dest, count, [fd](uint64_t at, uint8_t *to, size_t n) {
        return read_fully(fd, at, to, n);
    });
}

bool LinuxBackend::bind_volume(char letter)
{
    release_files(); // the files kept open belong to the old binding
    Volume volume;
    struct stat st;
    Bound bound;
    if (letter && volume_at(letter, &volume) && stat(volume.mount_point.c_str(), &st) == 0)
        bound = {letter, volume.mount_point, st.st_dev};
    std::lock_guard<std::mutex> lock(mutex_);
    bound_ = bound;
    return !letter || bound_.letter;
}

bool LinuxBackend::still_bound(const Bound &bound)
{
    const LetterSlots letters = removable_volumes();
    return std::any_of(letters.begin(), letters.end(), [&](const Volume &v) {
        return v.mount_point == bound.mount_point && makedev(v.major, v.minor) == bound.device;
    });
}

LinuxBackend::Bound LinuxBackend::bound()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bound_;
}

long LinuxBackend::read_direct(const std::string &path, uint64_t offset, void *dest, size_t count)
{
    const char letter = path_letter(path);
    if (!letter)
        return -1;
    const std::string name = path.substr(3);
    const Bound b = bound();
    // The bound volume's files, while its letter still names it, and from no other volume.
    if (letter == b.letter) {
        if (!still_bound(b))
            return -1;
        const std::string local = b.mount_point + "/" + name;
        int fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto kept = kept_.find(path);
            if (kept == kept_.end())
                fd = -2;
            else if (kept->second < 0)
                fd = kept->second = open_direct(local, b.device);
            else
                fd = kept->second;
        }
        if (fd == -2)
            return read_file_direct(local, offset, dest, count, b.device);
        // The read itself runs unlocked: a device that stalls blocks its job only.
        const long result = fd < 0 ? -1 : read_direct_fd(fd, offset, dest, count);
        if (result < 0 && fd >= 0) {
            // The file is closed here; the next read opens it again and checks
            // again that it lies on the bound volume.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto kept = kept_.find(path);
            if (kept != kept_.end() && kept->second == fd) {
                close(fd);
                kept->second = -1;
            }
        }
        return result;
    }
    // Discovery reads files of volumes not bound yet, wherever the letter points now.
    Volume volume;
    return volume_at(letter, &volume) ? read_file_direct(volume.mount_point + "/" + name, offset, dest, count) : -1;
}

void LinuxBackend::keep_open(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.emplace(path, -1);
}

bool LinuxBackend::claim_volume()
{
    const Bound b = bound();
    std::lock_guard<std::mutex> lock(mutex_);
    if (claim_fd_ >= 0 || !b.letter)
        return true;
    // An advisory lock on the volume's root folder: the kernel holds it, so it
    // reaches every program of every user, writes nothing on the device, and
    // goes with the last descriptor of a program that ends. Where the root
    // cannot be opened or locked (or is another volume by now, which the
    // job's first access finds), the job goes on unclaimed.
    const int fd = open(b.mount_point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != b.device) {
        close(fd);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return !held;
    }
    claim_fd_ = fd;
    return true;
}

void LinuxBackend::release_files()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &kept : kept_)
        if (kept.second >= 0)
            close(kept.second);
    kept_.clear();
    if (claim_fd_ >= 0)
        close(claim_fd_);
    claim_fd_ = -1;
}

long LinuxBackend::write_file(const std::string &path, const void *data, size_t count)
{
    const Bound b = bound();
    if (!b.letter || path_letter(path) != b.letter || !still_bound(b))
        return -1;
    return write_file_synced(b.mount_point + "/" + path.substr(3), data, count, b.device);
}

long write_file_synced(const std::string &local, const void *data, size_t count, dev_t on_device)
{
    int fd = open(local.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = create_on(local, on_device);
    if (fd < 0)
        return -1;
    // Checked before anything changes: a folder left where the volume was, or
    // another volume mounted there, is never written.
    if (!on(fd, on_device) || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, static_cast<const uint8_t *>(data) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // The device acts on the sectors only once they reach it, before the reply is read.
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    if (done == count)
        return synced ? long(done) : -1;
    return done > 0 ? long(done) : -1;
}

void LinuxBackend::sleep_ms(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Backend &native_backend()
{
    static LinuxBackend native;
    return native;
}

} // namespace platform
