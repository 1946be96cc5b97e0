#include "bench/cartridges.h"

#include "devsim/rom_builder.h"

#include <cerrno>
#include <fstream>

#include <sys/stat.h>

namespace bench {

namespace {

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

std::string file_base(const std::string &dir, const Cartridge &c)
{
    return dir + "/" + devsim::board_name(c.board);
}

} // namespace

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
    // Every 1024-byte exchange of a save read differs from its neighbours.
    std::vector<uint8_t> sram(c.sram_size);
    for (size_t i = 0; i < sram.size(); ++i)
        sram[i] = uint8_t(i * 13 + (i >> 10));
    return sram;
}

bool prepare(const std::string &dir, std::ostream &volumes)
{
    for (const Cartridge &c : cartridges) {
        const std::string base = file_base(dir, c);
        const std::string mount_point = dir + "/" + c.volume;
        if (!write_file(base + ".sfc", rom_image(c)) || (mkdir(mount_point.c_str(), 0755) != 0 && errno != EEXIST))
            return false;
        volumes << mount_point << " --board=" << devsim::board_name(c.board) << " --rom=" << base << ".sfc";
        if (c.sram_size) {
            if (!write_file(base + ".srm", sram_image(c)))
                return false;
            volumes << " --sram=" << base << ".srm";
        }
        volumes << "\n";
    }
    return true;
}

} // namespace bench
