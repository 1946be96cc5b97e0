// sfc-mkrom: writes a test cartridge ROM image for one of the simulated boards.
#include "devsim/rom_builder.h"
#include "common/size_text.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>

#include <getopt.h>

namespace {

// Goes to standard output when help was asked for and to standard error after a mistake, so the
// stream is the caller's choice.
void usage(std::ostream &out)
{
    out << "usage: sfc-mkrom --output FILE [--preset NAME] [--board " << devsim::board_names("|") << "]\n"
           "                 [--title TEXT] [--size BYTES] [--sram BYTES] [--seed N] [--bad-checksum]\n"
           "                 [--save-output FILE]\n"
           "Sizes take a K or M suffix. Defaults: lorom, 1M of ROM, no SRAM.\n"
           "--save-output writes a save with content for the SRAM too, as a game keeps one.\n"
           "A preset gives a real game's shape (board, header, sizes); the options after it change it:\n";
    for (const devsim::Preset &p : devsim::presets)
        out << "  " << std::left << std::setw(14) << p.name << p.games << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    devsim::RomSpec recipe;
    std::string output, save_output;
    // Each long option returns the letter of its short form, so both reach the same case below.
    const option options[] = {
        {"board", required_argument, nullptr, 'b'}, {"title", required_argument, nullptr, 't'},
        {"size", required_argument, nullptr, 's'},  {"sram", required_argument, nullptr, 'r'},
        {"seed", required_argument, nullptr, 'n'},  {"output", required_argument, nullptr, 'o'},
        {"bad-checksum", no_argument, nullptr, 'x'}, {"help", no_argument, nullptr, 'h'},
        {"preset", required_argument, nullptr, 'p'}, {"save-output", required_argument, nullptr, 'w'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "b:t:s:r:n:o:xhp:w:", options, nullptr)) != -1;) {
        // Declared ahead of the switch because C++ does not let a later case label jump past an
        // initialised variable in the same scope.
        std::optional<uint32_t> size;
        switch (c) {
        case 'b':
            if (const auto board = devsim::board_named(optarg)) {
                recipe.board = *board;
                break;
            }
            std::cerr << "sfc-mkrom: unknown board " << optarg << "\n";
            return 2;
        case 'p':
            if (const devsim::Preset *preset = devsim::preset_named(optarg)) {
                // Replaces the whole recipe, so board, title, size, SRAM, seed and checksum
                // options given earlier are lost. "--sram 8K --preset megamanx2" ends with no
                // SRAM, while the reverse order keeps 8192 bytes. The output names are held apart
                // and survive.
                recipe = preset->recipe;
                break;
            }
            std::cerr << "sfc-mkrom: unknown preset " << optarg << "\n";
            return 2;
        case 't':
            recipe.title = optarg;
            break;
        case 's':
        case 'r':
        case 'n':
            // The seed goes through the same parser as the sizes, so it accepts a suffix too:
            // "--seed 4K" is 4096.
            size = parse_size(optarg);
            if (!size) {
                std::cerr << "sfc-mkrom: not a number: " << optarg << "\n";
                return 2;
            }
            (c == 's' ? recipe.rom_size : c == 'r' ? recipe.sram_size : recipe.seed) = *size;
            break;
        case 'o':
            output = optarg;
            break;
        case 'w':
            save_output = optarg;
            break;
        case 'x':
            recipe.bad_checksum = true;
            break;
        case 'h':
            usage(std::cout);
            return 0;
        // Reached for an unknown option or a missing argument, which getopt_long has already
        // reported on standard error.
        default:
            usage(std::cerr);
            return 2;
        }
    }
    // After the loop optind is the first argument that is no option, so a stray file name is
    // refused rather than ignored.
    if (output.empty() || optind != argc) {
        usage(std::cerr);
        return 2;
    }
    // Tested only once all options are read, since the SRAM may come from a preset or from a later
    // --sram. Without SRAM build_save would return an empty save.
    if (!save_output.empty() && recipe.sram_size == 0) {
        std::cerr << "sfc-mkrom: --save-output needs --sram\n";
        return 2;
    }
    const auto write = [](const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // The flush pushes buffered bytes out before the result is judged. A file that could not
        // be opened fails here as well, because the stream already carries its error state.
        if (out.flush())
            return true;
        std::cerr << "sfc-mkrom: cannot write " << name << "\n";
        return false;
    };
    try {
        // build_rom runs before write is entered, so a recipe it rejects by throwing creates no
        // file. The save is built only after the ROM was written, and a failure there leaves the
        // ROM in place. Failures here exit with 1, command line mistakes with 2.
        if (!write(output, devsim::build_rom(recipe)) ||
            (!save_output.empty() && !write(save_output, devsim::build_save(recipe))))
            return 1;
    } catch (const std::exception &e) {
        std::cerr << "sfc-mkrom: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
