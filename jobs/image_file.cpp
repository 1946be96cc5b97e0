#include "jobs/image_file.h"

#include "jobs/user_files.h"

#include <QFile>

#include <cstdio>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

constexpr size_t write_at_least = 256 * 1024;

} // namespace

ImageFile::ImageFile(const QString &target, const uint8_t *buffer)
    : file_(target), to_stdout_(is_standard_output(target)), buffer_(buffer)
{
    writer_.take = [this](size_t from, size_t to) { return write(from, to); };
    crc_sha1_.take = [this](size_t from, size_t to) {
        running_.add_crc_sha1(buffer_ + from, to - from);
        return true;
    };
    md5_.take = [this](size_t from, size_t to) {
        running_.add_md5(buffer_ + from, to - from);
        return true;
    };
}

ImageFile::~ImageFile()
{
    end_lanes(Ending::now, {&writer_, &crc_sha1_, &md5_});
}

bool ImageFile::open()
{
    if (to_stdout_)
        return true;
    // Unbuffered, so that a failed write says why (a full disk, say) when it happens.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (Lane *lane : {&writer_, &crc_sha1_, &md5_})
        lane->thread = std::thread(&ImageFile::follow, this, std::ref(*lane));
    return true;
}

void ImageFile::filled(size_t end)
{
    if (to_stdout_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (end <= filled_)
            return;
        filled_ = end;
        // Small pieces (a LoROM bank's 32 KiB) are taken a few at a time:
        // fewer wake-ups of the lanes while the device is read.
        if (filled_ - woken_at_ < write_at_least)
            return;
        woken_at_ = filled_;
    }
    wake_.notify_all();
}

bool ImageFile::write(size_t from, size_t to)
{
    const char *bytes = reinterpret_cast<const char *>(buffer_);
    for (size_t at = from; at < to;) {
        const qint64 n = file_.write(bytes + at, qint64(to - at));
        if (n <= 0)
            return false;
        at += size_t(n);
    }
#ifdef Q_OS_LINUX
    // The disk takes the piece now, while the device is read, rather than
    // all of the file at once in commit()'s flush, which then waits for the
    // last piece alone. Only a start: where it is refused, the flush does it all.
    sync_file_range(file_.handle(), off64_t(from), off64_t(to - from), SYNC_FILE_RANGE_WRITE);
#endif
    return true;
}

void ImageFile::follow(Lane &lane)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return ending_ != Ending::no || filled_ > lane.done; });
        if (ending_ == Ending::now || filled_ <= lane.done)
            return; // let go, or every byte filled so far is taken
        const size_t from = lane.done, to = filled_;
        lock.unlock();
        // The bytes below filled_ no longer change, as the reads only go on past them.
        const bool ok = lane.take(from, to);
        lock.lock();
        lane.done = to;
        if (!ok) {
            failed_ = true;
            return;
        }
    }
}

void ImageFile::end_lanes(Ending how, std::initializer_list<Lane *> lanes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_ != Ending::now)
            ending_ = how;
    }
    wake_.notify_all();
    for (Lane *lane : lanes)
        if (lane->thread.joinable())
            lane->thread.join();
}

bool ImageFile::commit(size_t size)
{
    if (to_stdout_)
        return commit_to_stdout(size);
    filled(size);
    end_lanes(Ending::when_done, {&writer_});
    if (failed_ || !file_.isOpen())
        return false;
    // An overdump cut to its real size: its digests are taken anew.
    const bool cut = filled_ > size;
    if (cut) {
        end_lanes(Ending::now, {&crc_sha1_, &md5_});
        if (!file_.resize(qint64(size)))
            return false;
    }
    // The flush and the rename while the lanes take the last piece's digests.
    const bool committed = file_.commit();
    end_lanes(Ending::when_done, {&crc_sha1_, &md5_});
    digests_ = cut ? digests_of(buffer_, size) : running_.result();
    return committed;
}

bool ImageFile::commit_to_stdout(size_t size)
{
    std::fflush(stdout);
    const char *bytes = reinterpret_cast<const char *>(buffer_);
#ifdef Q_OS_UNIX
    // The system's own write: its error says why (a reader gone, a full disk).
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            stdout_error_ = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            return false;
        }
        done += size_t(n);
    }
#else
    QFile out;
    if (!out.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle) ||
        out.write(bytes, qint64(size)) != qint64(size)) {
        stdout_error_ = out.errorString();
        return false;
    }
#endif
    digests_ = digests_of(buffer_, size);
    return true;
}
