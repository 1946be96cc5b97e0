// What identifies a file's bytes: their CRC-32, SHA-1 and MD5.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct FileDigests {
    uint32_t crc = 0;
    QByteArray sha1, md5; // empty until taken
};

struct evp_md_ctx_st;

// The three digests of bytes given piece by piece, in order, in two halves
// that two threads can take side by side: the CRC-32 with the SHA-1, and the
// MD5, which alone takes about as long as the other two.
class RunningDigests {
public:
    RunningDigests() = default;
    ~RunningDigests();
    RunningDigests(const RunningDigests &) = delete;
    RunningDigests &operator=(const RunningDigests &) = delete;

    void add_crc_sha1(const uint8_t *bytes, size_t size);
    void add_md5(const uint8_t *bytes, size_t size);
    // Once, when every byte has gone through both halves.
    FileDigests result();

private:
    uint32_t crc_ = 0;
    // Each started by the first call of its half, on that half's thread: a
    // process's first use of the library (its configuration read, a few
    // milliseconds) then falls on a thread that waits for the device anyway.
    // nullptr where the library could not start one.
    evp_md_ctx_st *sha1_ = nullptr, *md5_ = nullptr;
    bool sha1_started_ = false, md5_started_ = false;
};

// Of bytes at hand, the halves on two threads.
FileDigests digests_of(const uint8_t *bytes, size_t size);
