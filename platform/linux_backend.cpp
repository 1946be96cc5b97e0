#include "platform/linux_backend.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool aligned(uint64_t value)
{
    return value % direct_alignment == 0;
}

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

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

long read_file_direct(const std::string &local, uint64_t offset, void *dest, size_t count)
{
    if (!dest)
        return -1;
    int fd = open(local.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0 && errno == EINVAL) {
        // The file system refuses O_DIRECT: drop its cached pages and read normally.
        fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    if (fd < 0)
        return -1;

    long result;
    if (aligned(reinterpret_cast<uintptr_t>(dest)) && aligned(offset) && aligned(count)) {
        result = read_fully(fd, offset, static_cast<uint8_t *>(dest), count);
    } else {
        const uint64_t start = offset - offset % direct_alignment;
        const uint64_t end = (offset + count + direct_alignment - 1) / direct_alignment * direct_alignment;
        std::unique_ptr<uint8_t, FreeDeleter> bounce(
            static_cast<uint8_t *>(std::aligned_alloc(direct_alignment, size_t(end - start))));
        result = bounce ? read_fully(fd, start, bounce.get(), size_t(end - start)) : -1;
        if (result >= 0) {
            const uint64_t skip = offset - start;
            const size_t available = uint64_t(result) > skip ? size_t(uint64_t(result) - skip) : 0;
            const size_t delivered = available < count ? available : count;
            std::memcpy(dest, bounce.get() + skip, delivered);
            result = long(delivered);
        }
    }
    close(fd);
    return result;
}

template <typename Operation>
long LinuxBackend::on_local_file(const std::string &path, Operation operation)
{
    const std::string known = local_path(path, false);
    const long result = known.empty() ? -1 : operation(known);
    if (result >= 0)
        return result;
    const std::string fresh = local_path(path, true);
    return fresh.empty() || fresh == known ? result : operation(fresh);
}

long LinuxBackend::read_direct(const std::string &path, uint64_t offset, void *dest, size_t count)
{
    return on_local_file(path, [&](const std::string &local) { return read_file_direct(local, offset, dest, count); });
}

long LinuxBackend::write_file(const std::string &path, const void *data, size_t count)
{
    return on_local_file(path, [&](const std::string &local) { return write_file_synced(local, data, count); });
}

long write_file_synced(const std::string &local, const void *data, size_t count)
{
    const int fd = open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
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
    return done == count && synced ? long(done) : -1;
}

void LinuxBackend::sleep_ms(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
