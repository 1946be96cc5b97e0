// What a dump's own bytes say: its checksum, and whether it is an overdump.
#include "jobs/image_check.h"

#include "common/boards.h"
#include "devsim/rom_builder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t mbit = 0x20000;
// The LoROM board: its header at ROM 0x7FC0, its checksum mirrored.
const BoardInfo &lorom = *find_board(board_lorom);

std::vector<uint8_t> cartridge(uint32_t size, bool bad_checksum = false)
{
    devsim::RomSpec recipe;
    recipe.rom_size = size;
    recipe.bad_checksum = bad_checksum;
    return devsim::build_rom(recipe);
}

// A cartridge read past its end, as its address lines mirror it: above the
// largest power of two its top part repeats up to the next, and that block
// then over again.
std::vector<uint8_t> mirrored_by_address_lines(const std::vector<uint8_t> &rom, size_t size)
{
    size_t power = 1;
    while (power * 2 <= rom.size())
        power *= 2;
    const size_t top = rom.size() - power;
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t j = top ? i % (2 * power) : i % power;
        image[i] = rom[j < rom.size() ? j : power + (j - power) % top];
    }
    return image;
}

// ... or the whole cartridge over again, as the simulated device shows it.
std::vector<uint8_t> repeated(const std::vector<uint8_t> &rom, size_t size)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = rom[i % rom.size()];
    return image;
}

} // namespace

TEST(ImageCheck, OverdumpsAreCutToTheirRealSizeOnEvidenceOnly)
{
    const struct {
        uint32_t real, dumped; // in Mbit
    } sizes[] = {{10, 16}, {12, 16}, {20, 32}, {24, 32}, {40, 64}, {8, 32}};
    for (const auto &s : sizes) {
        const std::vector<uint8_t> rom = cartridge(s.real * mbit);
        for (const auto &mirror : {mirrored_by_address_lines, repeated}) {
            SCOPED_TRACE(std::to_string(s.real) + " Mbit read as " + std::to_string(s.dumped));
            const std::vector<uint8_t> image = mirror(rom, s.dumped * mbit);
            const ImageCheck c = check_image(image.data(), image.size(), lorom);
            EXPECT_TRUE(c.trimmed);
            EXPECT_EQ(c.size, rom.size());
            EXPECT_TRUE(c.checksum_ok());
        }
    }

    // A cartridge that fills the whole read stays whole.
    const std::vector<uint8_t> whole = cartridge(16 * mbit);
    ImageCheck c = check_image(whole.data(), whole.size(), lorom);
    EXPECT_FALSE(c.trimmed);
    EXPECT_EQ(c.size, whole.size());
    EXPECT_TRUE(c.checksum_ok());

    // Mirrored, but its checksum does not match: no evidence, kept whole.
    const std::vector<uint8_t> spoiled = repeated(cartridge(12 * mbit, true), 16 * mbit);
    c = check_image(spoiled.data(), spoiled.size(), lorom);
    EXPECT_FALSE(c.trimmed);
    EXPECT_EQ(c.size, spoiled.size());
    EXPECT_FALSE(c.checksum_ok());
}

TEST(ImageCheck, ChecksumRightWrongAndOutOfReach)
{
    const std::vector<uint8_t> good = cartridge(12 * mbit), bad = cartridge(12 * mbit, true);
    ImageCheck c = check_image(good.data(), good.size(), lorom);
    EXPECT_TRUE(c.has_header);
    EXPECT_TRUE(c.checksum_ok());
    EXPECT_EQ(c.computed, c.checksum);

    c = check_image(bad.data(), bad.size(), lorom);
    EXPECT_FALSE(c.checksum_ok());
    EXPECT_EQ(uint16_t(c.computed + 1), c.checksum);
    EXPECT_EQ(c.checksum ^ c.complement, 0xFFFF);

    // An image that ends before the header says nothing of its checksum.
    c = check_image(good.data(), 0x4000, lorom);
    EXPECT_FALSE(c.has_header);
    EXPECT_FALSE(c.checksum_ok());
}
