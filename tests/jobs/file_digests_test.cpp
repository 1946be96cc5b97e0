#include "jobs/file_digests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Known {
    std::string bytes;
    uint32_t crc;
    const char *sha1, *md5;
};

std::string every_byte_value()
{
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[size_t(i)] = char(i);
    return bytes;
}

// Published check values (SHA-1 and MD5 as their standards' examples give
// them, "123456789" the CRC-32's check value), and every byte value once.
const Known known[] = {
    {"", 0x00000000u, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
    {"123456789", 0xCBF43926u, "f7c3bc1d808e04732adf679965ccc34ca7ae3441", "25f9e794323b453885f5181f1b624d0b"},
    {every_byte_value(), 0x29058C73u, "4916d6bdb7f78e6803698cab32d1586ea457dfc8", "e2c865db4162bed963bfaa9ef6ac18f0"},
    {"abc", 0x352441C2u, "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
     "9e107d9d372bb6826bd81d3542a419d6"},
    {std::string(1000000, 'a'), 0xDC25BFBCu, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "7707d6ae4e027c70eea2a935c2296f21"},
};

const uint8_t *data(const std::string &s)
{
    return reinterpret_cast<const uint8_t *>(s.data());
}

void expect_known(const FileDigests &d, const Known &k)
{
    EXPECT_EQ(d.crc, k.crc);
    EXPECT_EQ(d.sha1.toHex(), k.sha1);
    EXPECT_EQ(d.md5.toHex(), k.md5);
}

} // namespace

TEST(FileDigests, OfBytesAtHand)
{
    for (const Known &k : known) {
        SCOPED_TRACE(k.bytes.substr(0, 50));
        expect_known(digests_of(data(k.bytes), k.bytes.size()), k);
    }
}

// Given piece by piece, as a dump is written, each half in pieces of its own
// (uneven, across the slices the CRC and SHA-1 are taken in), the digests are the whole's.
TEST(FileDigests, TakenPieceByPiece)
{
    for (const Known &k : known) {
        SCOPED_TRACE(k.bytes.substr(0, 50));
        RunningDigests running;
        const size_t size = k.bytes.size();
        for (size_t at = 0, n = 1; at < size; at += n, n = n * 5 + 63)
            running.add_crc_sha1(data(k.bytes) + at, std::min(n, size - at));
        for (size_t at = 0, n = 32769; at < size; at += n, n = std::max<size_t>(n / 2, 4093))
            running.add_md5(data(k.bytes) + at, std::min(n, size - at));
        expect_known(running.result(), k);
    }
}
