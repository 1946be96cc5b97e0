/*
 * Builds the simulated cartridges' contents and lays them out on disk for mounting, then finds the
 * mounted volumes again. The label is the link between the two: prepare() names each mount point
 * with volume_label(), and letter_of() later searches the drives for that same string. The images
 * depend only on the Cartridge, so the measuring run can rebuild them to check what a job read.
 */
#include "bench/cartridges.h"

#include "devsim/rom_builder.h"
#include "platform/platform.h"

#include <cerrno>
#include <fstream>

#include <sys/stat.h>

namespace bench {

namespace {

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // A failed open leaves the stream in a failed state, so the one check after the flush covers
    // opening, writing and flushing.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

} // namespace

std::string volume_label(const Cartridge &c, const Setting &s)
{
    return std::string(c.volume) + s.suffix;
}

char letter_of(const Cartridge &c, const Setting &s)
{
    platform::Backend &os = platform::backend();
    const uint32_t mask = os.drive_mask();
    // Bit 0 of the mask stands for A, so the search starts at bit 3, and the first matching letter
    // wins.
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if ((mask >> (letter - 'A') & 1) && os.volume_label(letter) == volume_label(c, s))
            return letter;
    return 0;
}

std::vector<uint8_t> rom_image(const Cartridge &c)
{
    devsim::RomSpec recipe;
    recipe.board = c.board;
    recipe.title = "SFC BENCH";
    recipe.rom_size = c.rom_size;
    recipe.sram_size = c.sram_size;
    recipe.seed = 0xB5;
    return devsim::build_rom(recipe);
}

std::vector<uint8_t> sram_image(const Cartridge &c)
{
    // Every 1024-byte exchange of a save read differs from its neighbours, as
    // a save in use does (blank stretches cost more: devlink/replies.h).
    std::vector<uint8_t> sram(c.sram_size);
    // i * 13 alone repeats every 256 bytes, making all 1024-byte blocks alike; adding the block
    // number separates them: byte 0 is 0, byte 1024 is 1.
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(i * 13 + (i >> 10));
    return sram;
}

bool prepare(const std::string &dir, const std::string &media, std::ostream &volumes)
{
    for (const Cartridge &c : cartridges) {
        const std::string rom = dir + "/" + c.volume + "-cart.sfc";
        if (!write_file(rom, rom_image(c)))
            return false;
        for (const Setting &s : settings) {
            // The ROM is shared; each volume writes its own SRAM back when unmounted.
            const std::string label = volume_label(c, s), mount_point = dir + "/" + label;
            // An existing directory is accepted so that prepare can run again in the same folder;
            // a missing parent still fails.
            if (mkdir(mount_point.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
            volumes << mount_point << " --board=" << devsim::board_name(c.board) << " --rom=" << rom;
            if (c.sram_size) {
                const std::string sram = dir + "/" + label + "-cart.srm";
                if (!write_file(sram, sram_image(c)))
                    return false;
                volumes << " --sram=" << sram;
            }
            if (*s.options)
                volumes << " " << s.options;
            volumes << "\n";
        }
    }
    // Reuses the ROM file the loop wrote for hirom, so this must come after it.
    const std::string label = volume_label(hirom, through_fat), disk = dir + "/" + label + "-disk",
                      mount_point = media + "/" + label;
    for (const std::string &folder : {disk, mount_point})
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    volumes << "fat " << disk << " " << mount_point << " --board=" << devsim::board_name(hirom.board)
            << " --rom=" << dir << "/" << hirom.volume << "-cart.sfc " << through_fat.options << "\n";
    return true;
}

} // namespace bench
