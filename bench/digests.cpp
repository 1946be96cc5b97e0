/*
 * Measures how many MB/s CRC-32, SHA-1 and MD5 reach over one ROM image, with the older
 * implementations beside the current ones. Most figures come from rate(), which feeds the image
 * piece by piece to one callback, calls a second one to finish the digest, and takes the median of
 * the repetitions. The finishing callback must also restore the starting state, because the next
 * repetition uses the same hash object or variable. Storing a result in a volatile variable keeps
 * the compiler from dropping the work behind it.
 */
#include "bench/digests.h"

#include "bench/cartridges.h"
#include "bench/samples.h"

#include "common/crc32.h"
#include "jobs/file_digests.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

namespace {

constexpr int repetitions = 7;
constexpr size_t piece = 1024 * 1024; // as the HiROM-style boards give their pieces

// The CRC-32 the program took before zlib's: eight tables, eight bytes a step.
class TableCrc {
public:
    TableCrc()
    {
        // Table 0 holds the CRC step for one byte, taken bit by bit from the low end with the
        // reflected polynomial. For 128, seven shifts leave 1 and the eighth step gives
        // 0xEDB88320.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t_[0][i] = c;
        }
        // Table k gives the effect of a byte with k zero bytes after it, by pushing the value from
        // table k - 1 through one more zero byte. Table 0 must be complete first, as any of its
        // entries may be looked up here.
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t k = 1; k < 8; ++k)
                t_[k][i] = (t_[k - 1][i] >> 8) ^ t_[0][t_[k - 1][i] & 0xFF];
    }

    uint32_t update(uint32_t crc, const uint8_t *bytes, size_t length) const
    {
        // Inverting on the way in undoes the inversion on the way out, so one piece's result can
        // be passed in to continue with the next, and 0 starts a new CRC.
        crc = ~crc;
        for (; length >= 8; length -= 8, bytes += 8) {
            // The word is put together low byte first, so neither the host's byte order nor the
            // pointer's alignment matters.
            const uint32_t low = crc ^ (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                        uint32_t(bytes[3]) << 24);
            // Byte 0 has seven more bytes behind it in this step and so takes table 7; byte 7 has
            // none and takes table 0.
            crc = t_[7][low & 0xFF] ^ t_[6][(low >> 8) & 0xFF] ^ t_[5][(low >> 16) & 0xFF] ^ t_[4][low >> 24] ^
                  t_[3][bytes[4]] ^ t_[2][bytes[5]] ^ t_[1][bytes[6]] ^ t_[0][bytes[7]];
        }
        // The 0 to 7 bytes left over go one at a time: 13 bytes are one step of eight and five of
        // one.
        for (; length > 0; --length)
            crc = (crc >> 8) ^ t_[0][(crc ^ *bytes++) & 0xFF];
        return ~crc;
    }

private:
    std::array<std::array<uint32_t, 256>, 8> t_{};
};

// The median MB/s of taking `take` over the bytes, piece by piece.
double rate(const std::vector<uint8_t> &bytes, const std::function<void(const uint8_t *, size_t)> &take,
            const std::function<void()> &end = [] {})
{
    std::vector<double> seconds;
    for (int r = 0; r < repetitions; ++r) {
        const auto started = std::chrono::steady_clock::now();
        for (size_t at = 0; at < bytes.size(); at += piece)
            take(bytes.data() + at, std::min(piece, bytes.size() - at));
        end();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    return bytes.size() / summarize(seconds).median / 1e6;
}

double qt_rate(const std::vector<uint8_t> &bytes, QCryptographicHash::Algorithm algorithm)
{
    QCryptographicHash hash(algorithm);
    return rate(
        bytes, [&](const uint8_t *b, size_t n) { hash.addData(reinterpret_cast<const char *>(b), int(n)); },
        [&] {
            volatile char first = hash.result()[0];
            (void)first;
            // Without this the next repetition would not start from an empty hash.
            hash.reset();
        });
}

double evp_rate(const std::vector<uint8_t> &bytes, const EVP_MD *type)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestInit_ex(context, type, nullptr);
    const double r = rate(
        bytes, [&](const uint8_t *b, size_t n) { EVP_DigestUpdate(context, b, n); },
        [&] {
            EVP_DigestFinal_ex(context, digest, &length);
            // A finished context must be started again before it takes more data; the call ahead
            // of rate() does this for the first repetition only.
            EVP_DigestInit_ex(context, type, nullptr);
        });
    EVP_MD_CTX_free(context);
    return r;
}

} // namespace

void print_digest_rates()
{
    const std::vector<uint8_t> bytes = rom_image(mbit96);
    const TableCrc table;
    volatile uint32_t sink = 0;
    uint32_t crc = 0;
    const auto end_crc = [&] { sink = crc, crc = 0; };

    const double table_crc = rate(bytes, [&](const uint8_t *b, size_t n) { crc = table.update(crc, b, n); }, end_crc);
    const double zlib_crc = rate(bytes, [&](const uint8_t *b, size_t n) { crc = crc32_update(crc, b, n); }, end_crc);
    const double qt_sha1 = qt_rate(bytes, QCryptographicHash::Sha1), qt_md5 = qt_rate(bytes, QCryptographicHash::Md5);
    const double evp_sha1 = evp_rate(bytes, EVP_sha1()), evp_md5 = evp_rate(bytes, EVP_md5());

    // As the program took them before: each piece through the three, one after the other.
    QCryptographicHash sha1(QCryptographicHash::Sha1), md5(QCryptographicHash::Md5);
    const double before = rate(
        bytes,
        [&](const uint8_t *b, size_t n) {
            crc = table.update(crc, b, n);
            sha1.addData(reinterpret_cast<const char *>(b), int(n));
            md5.addData(reinterpret_cast<const char *>(b), int(n));
        },
        [&] {
            end_crc();
            sink = uint32_t(sha1.result()[0] + md5.result()[0]);
            sha1.reset();
            md5.reset();
        });
    // Now on one thread, each piece through both halves.
    std::unique_ptr<RunningDigests> running = std::make_unique<RunningDigests>();
    const double one_thread = rate(
        bytes,
        [&](const uint8_t *b, size_t n) {
            running->add_crc_sha1(b, n);
            running->add_md5(b, n);
        },
        [&] {
            // result() is asked for only after both halves have had the whole image; a new object
            // then replaces the used one, and making it is part of the timed span.
            sink = running->result().crc;
            running = std::make_unique<RunningDigests>();
        });
    // And as a job takes them: the two halves side by side.
    std::vector<double> seconds;
    // digests_of() takes the whole image in one call, so the piecewise rate() does not fit and the
    // timing loop is written out here.
    for (int r = 0; r < repetitions; ++r) {
        const auto started = std::chrono::steady_clock::now();
        sink = digests_of(bytes.data(), bytes.size()).crc;
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    const double two_threads = bytes.size() / summarize(seconds).median / 1e6;

    // The image and piece sizes in this text are fixed words, so a change of cartridge or of piece
    // must be made here too.
    std::printf("\nDigests of the 12 MiB 96-Mbit image in 1 MiB pieces, MB/s (medians of %d):\n\n"
                "| digest | before: table CRC-32, Qt | now: zlib, libcrypto |\n|---|---|---|\n"
                "| CRC-32 | %.0f | %.0f |\n| SHA-1 | %.0f | %.0f |\n| MD5 | %.0f | %.0f |\n"
                "| all three, one thread | %.0f | %.0f |\n"
                "| all three, CRC-32 with SHA-1 beside MD5 (two threads) | | %.0f |\n",
                repetitions, table_crc, zlib_crc, qt_sha1, evp_sha1, qt_md5, evp_md5, before, one_thread, two_threads);
}

} // namespace bench
