// The file a dump or a save read ends in, written while the job still reads:
// each piece goes to a temporary file beside the target, on a thread of its
// own, as soon as it is in the buffer, so that after the last read only a
// flush and a rename remain. Until commit() the target is never touched, and
// a job that ends any other way leaves no file behind.
//
// The target "-" is standard output: the image goes there whole at commit(),
// as it cannot be taken back there (an overdump is cut first).
#pragma once

#include "jobs/file_digests.h"

#include <QCryptographicHash>
#include <QSaveFile>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    void write_pieces();
    // Asks the writer to stop and waits for it.
    void finish();
    bool commit_to_stdout(size_t size);

    QSaveFile file_;
    const bool to_stdout_;
    QString stdout_error_;
    const uint8_t *buffer_;
    FileDigests digests_;
    // Of the bytes written so far, on the writer's thread.
    uint32_t crc_ = 0;
    QCryptographicHash sha1_{QCryptographicHash::Sha1}, md5_{QCryptographicHash::Md5};

    std::mutex mutex_;
    std::condition_variable wake_;
    size_t filled_ = 0;   // what the buffer holds
    size_t written_ = 0;  // what is in the file (and in crc_, sha1_, md5_)
    bool closing_ = false;
    bool failed_ = false; // a write failed: nothing more is written
    std::thread writer_;
};
