/*
 * Computes CRC-32, SHA-1 and MD5 over bytes arriving in pieces, with the OpenSSL contexts made on
 * first use. The two halves touch separate members, so two threads need no lock, provided both
 * have finished before the result is taken.
 */
#include "jobs/file_digests.h"

#include "common/crc32.h"

#include <openssl/evp.h>

#include <algorithm>
#include <thread>

namespace {

// Small enough to stay in the first-level cache between the CRC's pass and the SHA-1's.
constexpr size_t slice = 32 * 1024;

EVP_MD_CTX *started(EVP_MD_CTX *&context, bool &started, const EVP_MD *(*type)())
{
    if (started)
        return context;
    // Set before the attempt, so a failure is not retried: a context begun at a later piece would
    // digest the tail alone.
    started = true;
    context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, type(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        context = nullptr;
    }
    return context;
}

void add(EVP_MD_CTX *context, const uint8_t *bytes, size_t size)
{
    if (context)
        EVP_DigestUpdate(context, bytes, size);
}

// Empty when the digest could not be taken: a digest the program cannot vouch for is never said.
QByteArray finish(EVP_MD_CTX *context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestFinal_ex(context, digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

} // namespace

RunningDigests::~RunningDigests()
{
    EVP_MD_CTX_free(sha1_);
    EVP_MD_CTX_free(md5_);
}

void RunningDigests::add_crc_sha1(const uint8_t *bytes, size_t size)
{
    EVP_MD_CTX *const sha1 = started(sha1_, sha1_started_, EVP_sha1);
    // For example, 70000 bytes go as 32768, 32768 and 4464.
    for (size_t at = 0; at < size; at += slice) {
        const size_t n = std::min(slice, size - at);
        crc_ = crc32_update(crc_, bytes + at, n);
        add(sha1, bytes + at, n);
    }
}

void RunningDigests::add_md5(const uint8_t *bytes, size_t size)
{
    add(started(md5_, md5_started_, EVP_md5), bytes, size);
}

FileDigests RunningDigests::result()
{
    // Starting here covers a half that was never given a piece: it yields the digest of empty
    // input.
    return {crc_, finish(started(sha1_, sha1_started_, EVP_sha1)), finish(started(md5_, md5_started_, EVP_md5))};
}

FileDigests digests_of(const uint8_t *bytes, size_t size)
{
    RunningDigests digests;
    std::thread md5([&] { digests.add_md5(bytes, size); });
    digests.add_crc_sha1(bytes, size);
    // result() finishes the MD5 context, so the other thread must be through with it.
    md5.join();
    return digests.result();
}
