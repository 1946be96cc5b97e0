// The file a dump or a save read ends in, written while the job still reads:
// each piece goes to a temporary file beside the target as soon as it is in
// the buffer, and through the digests, each on a thread of its own, so that
// after the last read only the last piece and a flush remain, side by side.
// Until commit() the target is never touched, and a job that ends any other
// way leaves no file behind.
//
// The target "-" is standard output: the image goes there whole at commit(),
// as it cannot be taken back there (an overdump is cut first).
#pragma once

#include "jobs/file_digests.h"

#include <QSaveFile>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

class ImageFile {
public:
    // The bytes come from `buffer`, which must outlive this.
    ImageFile(const QString &target, const uint8_t *buffer);
    // Without commit() the temporary file is removed.
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    // Makes the temporary file; false when it cannot be made (errorString()).
    bool open();
    // The buffer holds the image up to `end` now; those bytes never change again.
    void filled(size_t end);
    // Writes what is left of the first `size` bytes, cuts off anything past
    // them, flushes the file to disk and gives it the target's name.
    bool commit(size_t size);
    // Of the committed file: taken as its pieces were written.
    const FileDigests &digests() const { return digests_; }
    QString errorString() const { return to_stdout_ ? stdout_error_ : file_.errorString(); }

private:
    // A thread that takes the buffer's bytes in order, as they are filled.
    struct Lane {
        std::function<bool(size_t from, size_t to)> take; // false: the lane stops
        size_t done = 0;
        std::thread thread;
    };
    enum class Ending { no, when_done, now };

    bool write(size_t from, size_t to);
    void follow(Lane &lane);
    // Lets the lanes end, when they have taken every byte filled or at once, and waits for them.
    void end_lanes(Ending how, std::initializer_list<Lane *> lanes);
    bool commit_to_stdout(size_t size);

    QSaveFile file_;
    const bool to_stdout_;
    QString stdout_error_;
    const uint8_t *buffer_;
    FileDigests digests_;
    RunningDigests running_;

    std::mutex mutex_;
    std::condition_variable wake_;
    size_t filled_ = 0;   // what the buffer holds
    size_t woken_at_ = 0; // what it held when the lanes were last woken
    Ending ending_ = Ending::no;
    bool failed_ = false; // a write failed: nothing more is written
    // The file's writes, the CRC-32 with the SHA-1, the MD5.
    Lane writer_, crc_sha1_, md5_;
};
