// What a dump's own bytes say: its checksum, and whether it is an overdump.
#include "jobs/image_check.h"

#include "common/boards.h"
#include "devsim/rom_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

// A board that leaves the rest of its header's size unmapped: past the real
// size the image shows the top part repeated whole (none, once or more), then
// open bus to the end, a run of one byte: the byte last driven, or 0xFF. Cut
// on the same evidence as a mirror, and only where the header's size rounds
// the real one up.
TEST(ImageCheck, OpenBusTailsAreCutOnTheSameEvidence)
{
    // The header's ROM size byte set, and the byte sum kept: a payload byte in
    // the first MiB, which every rule counts once, takes the difference.
    const auto say_size = [](std::vector<uint8_t> &rom, uint8_t exponent) {
        const int delta = exponent - rom[0x7FC0 + 0x17];
        rom[0x7FC0 + 0x17] = exponent;
        size_t at = 0x1000;
        while (rom[at] < std::abs(delta) || rom[at] > 255 - std::abs(delta))
            ++at;
        rom[at] = uint8_t(rom[at] - delta);
    };
    const auto read_as = [](const std::vector<uint8_t> &rom, size_t size, size_t top_repeats, int run) {
        std::vector<uint8_t> image(rom);
        size_t power = 1;
        while (power * 2 <= rom.size())
            power *= 2;
        for (size_t n = 0; n < top_repeats; ++n)
            image.insert(image.end(), rom.begin() + long(power), rom.end());
        image.resize(size, uint8_t(run < 0 ? image.back() : run)); // held: the byte read just before
        return image;
    };
    const struct {
        const char *what;
        uint32_t real, header_exponent, dumped; // sizes in Mbit
        size_t top_repeats;
        int run; // -1: the byte last driven
        bool cut;
    } cases[] = {
        {"Rockman X: 12 Mbit, then open bus held", 12, 0x0B, 16, 0, -1, true},
        {"Rockman X: 12 Mbit, then 0xFF", 12, 0x0B, 16, 0, 0xFF, true},
        {"Street Fighter II Turbo: 20 Mbit, its top 4 Mbit again, then open bus", 20, 0x0C, 32, 1, -1, true},
        {"... then 0x00", 20, 0x0C, 32, 1, 0x00, true},
        {"the top part twice, then open bus", 10, 0x0B, 16, 2, 0x55, true},
        {"open bus straight after 20 Mbit", 20, 0x0C, 32, 0, 0xFF, true},
        // The header's size must round the real one up: over half of it.
        {"12 Mbit under a header of 32", 12, 0x0C, 32, 0, 0xFF, false},
        {"12 Mbit under a header of 12: no rounding", 12, 0x0A, 16, 0, 0xFF, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rom = cartridge(c.real * mbit);
        say_size(rom, uint8_t(c.header_exponent));
        const std::vector<uint8_t> image = read_as(rom, c.dumped * mbit, c.top_repeats, c.run);
        const ImageCheck check = check_image(image.data(), image.size(), lorom);
        EXPECT_EQ(check.trimmed, c.cut);
        EXPECT_EQ(check.size, c.cut ? rom.size() : image.size());
        EXPECT_TRUE(check_image(rom.data(), rom.size(), lorom).checksum_ok()) << "the cartridge's own checksum holds";
    }

    // A tail whose value changes part way is no open bus, and a checksum that
    // does not match the shorter size is no evidence.
    std::vector<uint8_t> rom = cartridge(12 * mbit); // its header says 16 Mbit
    std::vector<uint8_t> two_runs = read_as(rom, 16 * mbit, 0, 0xFF);
    two_runs[14 * mbit] = 0xFE;
    EXPECT_FALSE(check_image(two_runs.data(), two_runs.size(), lorom).trimmed);
    std::vector<uint8_t> spoiled = cartridge(12 * mbit, true);
    spoiled = read_as(spoiled, 16 * mbit, 0, 0xFF);
    EXPECT_FALSE(check_image(spoiled.data(), spoiled.size(), lorom).trimmed);
    // A board's image checked as it is, without cutting.
    const std::vector<uint8_t> tail = read_as(rom, 16 * mbit, 0, 0xFF);
    EXPECT_EQ(check_image(tail.data(), tail.size(), lorom, false).size, tail.size());
}
