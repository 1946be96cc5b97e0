/*
 * Runs platform::read_aligned against an in-memory file that records how it is asked for bytes.
 * Each case is read into an aligned and a misaligned destination, then the bytes delivered, the
 * byte after them and the single request underneath are checked. At the end the file is made to
 * fail, and the error must come through.
 */
#include "platform/aligned_read.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using platform::direct_alignment;

namespace {

bool aligned(uint64_t value)
{
    return value % direct_alignment == 0;
}

// A file in memory that, like a read past the cache, takes aligned requests only.
struct StrictFile {
    std::vector<uint8_t> bytes;
    bool fail = false;
    std::vector<const uint8_t *> destinations; // where each span was read into
    bool unaligned_request = false;

    long read(uint64_t offset, uint8_t *dest, size_t count)
    {
        destinations.push_back(dest);
        unaligned_request |= !aligned(reinterpret_cast<uintptr_t>(dest)) || !aligned(offset) || !aligned(count);
        if (fail)
            return -1;
        const size_t n = offset >= bytes.size() ? 0 : std::min(count, size_t(bytes.size() - offset));
        std::copy_n(bytes.begin() + long(offset), n, dest);
        return long(n);
    }
};

} // namespace

TEST(AlignedRead, EveryRequestIsMetWithAlignedReadsOnly)
{
    StrictFile file;
    file.bytes.resize(3 * direct_alignment + 100);
    // i * 31 alone repeats every 256 bytes; adding i >> 8 makes bytes 4096 apart differ by 16, so
    // a block taken from the wrong offset shows.
    for (size_t i = 0; i < file.bytes.size(); ++i)
        file.bytes[i] = uint8_t(i * 31 + (i >> 8));
    const platform::SpanReader reader = [&file](uint64_t offset, uint8_t *dest, size_t count) {
        return file.read(offset, dest, count);
    };

    const struct {
        uint64_t offset;
        size_t count;
        long expect;
    } cases[] = {
        {0, 8192, 8192},          // aligned: straight into the buffer
        {4096, 4096, 4096},
        {5, 16, 16},              // unaligned offset and length
        {4000, 200, 200},         // across a block boundary
        {8192, 8192, 4096 + 100}, // runs past the end of the file
        {file.bytes.size() + 10, 16, 0},
        {4096, 0, 0},
    };
    std::vector<uint8_t> memory(16384 + 2 * direct_alignment, 0xEE);
    // Moves up by a whole block if the vector already starts aligned; the two spare blocks leave
    // room for that and for dest + 1.
    uint8_t *const dest = memory.data() + (direct_alignment - reinterpret_cast<uintptr_t>(memory.data()) % direct_alignment);
    for (const auto &c : cases) {
        for (uint8_t *to : {dest, dest + 1}) {
            file.destinations.clear();
            std::fill(memory.begin(), memory.end(), 0xEE);
            EXPECT_EQ(platform::read_aligned(c.offset, to, c.count, reader), c.expect) << c.offset;
            EXPECT_TRUE(std::equal(to, to + c.expect, file.bytes.begin() + long(c.offset))) << c.offset;
            EXPECT_EQ(to[c.expect], 0xEE) << c.offset << ": nothing past what was delivered";
            EXPECT_EQ(file.destinations.size(), 1u) << c.offset << ": one read";
            // {0, 8192} goes straight into dest, but into dest + 1 it must be read elsewhere
            // first, as {5, 16} must for either destination.
            const bool straight = to == dest && aligned(c.offset) && aligned(c.count);
            EXPECT_EQ(file.destinations.front() == to, straight) << c.offset;
        }
    }
    EXPECT_FALSE(file.unaligned_request);

    file.fail = true;
    // One request of each sort, straight and through a buffer, so both paths must pass the failure
    // on.
    EXPECT_EQ(platform::read_aligned(0, dest, 4096, reader), -1);
    EXPECT_EQ(platform::read_aligned(5, dest, 16, reader), -1);
}
