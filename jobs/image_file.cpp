#include "jobs/image_file.h"

#include "common/crc32.h"
#include "jobs/user_files.h"

#include <QFile>

#include <cstdio>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace {

constexpr size_t write_at_least = 256 * 1024;

} // namespace

ImageFile::ImageFile(const QString &target, const uint8_t *buffer)
    : file_(target), to_stdout_(is_standard_output(target)), buffer_(buffer)
{
}

ImageFile::~ImageFile()
{
    finish();
}

bool ImageFile::open()
{
    if (to_stdout_)
        return true;
    // Unbuffered, so that a failed write says why (a full disk, say) when it happens.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    writer_ = std::thread(&ImageFile::write_pieces, this);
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
        // Small pieces (a LoROM bank's 32 KiB) go to the file a few at a
        // time: fewer wake-ups of the writer while the device is read.
        if (filled_ - written_ < write_at_least && !closing_)
            return;
    }
    wake_.notify_one();
}

void ImageFile::write_pieces()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || filled_ > written_; });
        if (failed_ || filled_ <= written_)
            return; // the file is closing and every byte filled so far is written
        const size_t from = written_, to = filled_;
        lock.unlock();
        // The bytes below filled_ no longer change, as the reads only go on past them.
        const char *bytes = reinterpret_cast<const char *>(buffer_);
        bool ok = true;
        for (size_t at = from; ok && at < to;) {
            const qint64 n = file_.write(bytes + at, qint64(to - at));
            ok = n > 0;
            at += size_t(std::max<qint64>(n, 0));
        }
        // Taken here, while the device is still read, so that the end waits for none of them.
        const uint32_t crc = crc32_update(crc_, buffer_ + from, to - from);
        sha1_.addData(bytes + from, int(to - from));
        md5_.addData(bytes + from, int(to - from));
        lock.lock();
        crc_ = crc;
        written_ = to;
        if (!ok) {
            failed_ = true;
            return;
        }
    }
}

void ImageFile::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable())
        writer_.join();
}

bool ImageFile::commit(size_t size)
{
    if (to_stdout_)
        return commit_to_stdout(size);
    filled(size);
    finish();
    if (failed_ || !file_.isOpen())
        return false;
    if (written_ > size) {
        // An overdump cut to its real size.
        if (!file_.resize(qint64(size)))
            return false;
        digests_ = digests_of(buffer_, size);
    } else {
        digests_ = {crc_, sha1_.result(), md5_.result()};
    }
    return file_.commit();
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
