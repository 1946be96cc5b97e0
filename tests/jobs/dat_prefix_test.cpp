// A DAT entry that lists a read's first bytes: found by CRC-32 at the entry's
// size, and by SHA-1 too where the entry gives one; the longest such prefix.
#include "jobs/dat_prefix.h"


#include "tests/support/reference_crc32.h"
#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// Byte i depends only on i, so a longer read begins with the same bytes as a shorter one. i * 29
// alone would repeat every 256 bytes; i >> 11 shifts the pattern by one each 2 KiB.
std::vector<uint8_t> read_of(size_t size)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = uint8_t(i * 29 + (i >> 11));
    return image;
}

// Digests cover the first `size` bytes, clamped to the image so that hashing stays inside the
// buffer; without with_sha1 the entry's sha1 stays empty.
DatEntry entry(const std::vector<uint8_t> &image, size_t size, const char *game, bool with_sha1 = true)
{
    DatEntry e;
    e.game = game;
    e.size = quint32(size);
    const size_t n = std::min(size, image.size());
    e.crc = reference_crc32(image.data(), n);
    if (with_sha1)
        e.sha1 = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(image.data()), int(n)),
                                          QCryptographicHash::Sha1);
    return e;
}

} // namespace

TEST(DatPrefix, TheLongestListedPrefixOfTheRead)
{
    // A 32 Mbit read. Number names give an entry's size in Mbit: 0x180000 bytes is 12, 0x280000 is
    // 20.
    const std::vector<uint8_t> image = read_of(0x400000);
    DatEntry wrong_sha1 = entry(image, 0x300000, "Wrong SHA-1");
    // One flipped bit leaves size and CRC-32 matching, so only the SHA-1 can rule this entry out.
    wrong_sha1.sha1[0] = char(wrong_sha1.sha1[0] ^ 1);
    DatEntry wrong_size = entry(image, 0x180000, "Another size");
    // The CRC stays that of 0x180000 bytes, one fewer than the size now listed.
    wrong_size.size = 0x180001;
    const struct {
        const char *what;
        std::vector<DatEntry> entries;
        const char *found; // nullptr: none
    } cases[] = {
        {"one prefix", {entry(image, 0x180000, "Twelve")}, "Twelve"},
        {"without a SHA-1", {entry(image, 0x280000, "Twenty", false)}, "Twenty"},
        {"the longest of two", {entry(image, 0x100000, "Eight"), entry(image, 0x280000, "Twenty")}, "Twenty"},
        {"a SHA-1 that differs", {wrong_sha1}, nullptr},
        {"a SHA-1 that differs, a shorter one right", {wrong_sha1, entry(image, 0x100000, "Eight")}, "Eight"},
        {"the CRC of another size", {wrong_size}, nullptr},
        {"the whole read is no prefix", {entry(image, 0x400000, "Whole")}, nullptr},
        {"longer than the read", {entry(read_of(0x800000), 0x800000, "Longer")}, nullptr},
        {"nothing listed", {}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DatFiles dats;
        dats.names << "Set";
        dats.entries = c.entries;
        // Ascending CRC order makes an entry's position independent of its size and of the order
        // written in the case.
        std::sort(dats.entries.begin(), dats.entries.end(),
                  [](const DatEntry &a, const DatEntry &b) { return a.crc < b.crc; });
        const DatEntry *found = longest_listed_prefix(dats, image.data(), image.size());
        // No match compares as an empty name, which no entry above has, so a wrong find cannot
        // pass as none.
        EXPECT_EQ(found ? found->game : QString(), c.found ? QString(c.found) : QString());
    }
}
