/*
 * Turns the command line into a simulated device ready to be mounted. The raw option texts are
 * collected by libfuse's option parser, then checked and converted into a device configuration,
 * from which the device is built. On the way the ROM, save, slot and flash images are read, and
 * the paths of those to be written back at unmount are noted in the setup. Later settings depend
 * on earlier ones: the board decides how the ROM is made or its header read, and the header may
 * decide the SRAM size. Wrong values travel as exceptions to the entry function, which turns them
 * into a message and an exit status.
 */
#include "devsim/command_line.h"

#include "common/snes_header.h"
#include "devsim/flash.h"
#include "devsim/rom_builder.h"
#include "common/size_text.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace devsim {

namespace {

// libfuse fills this through byte offsets, so a text field must be a char * and a flag an int. A
// null text means the option was not given. The struct owns its texts and is passed by reference:
// a copy would free them twice.
struct Options {
    char *rom, *board, *sram_size, *sram_file, *flash_file, *app_label, *boot_label, *mode, *reset_ms, *vanish_after,
        *vanish_at_offset, *fail_writes, *stale_replies, *fresh_replies_first, *max_read_rate, *max_write_rate, *reset_into,
        *wine_label, *flip_bits, *slot_rom[2], *slot_sram[2], *open_bus;
    // Set to 1 by the third member of their entry in option_spec, else left at 0.
    int stay_away, drop_cache_on_open, sectors, help;

    // fuse_opt_parse hands over copies of the values that it made with malloc.
    ~Options()
    {
        // Options not given are null, which free accepts. A new text field must be added to this
        // list too, or its value leaks.
        for (char *text : {rom, board, sram_size, sram_file, flash_file, app_label, boot_label, mode, reset_ms, vanish_after,
                           vanish_at_offset, fail_writes, stale_replies, fresh_replies_first, max_read_rate, max_write_rate, reset_into, wine_label,
                           flip_bits, slot_rom[0], slot_rom[1], slot_sram[0], slot_sram[1], open_bus})
            std::free(text);
    }
};

// With a %s in the text, libfuse stores a copy of what follows the equals sign at the field's
// offset; without one it stores the value there as an int.
#define OPTION(text, field, value) {text, offsetof(Options, field), value}
const fuse_opt option_spec[] = {
    OPTION("--rom=%s", rom, 0),
    OPTION("--board=%s", board, 0),
    OPTION("--sram-size=%s", sram_size, 0),
    OPTION("--sram=%s", sram_file, 0),
    OPTION("--slot-a=%s", slot_rom[0], 0),
    OPTION("--slot-a-sram=%s", slot_sram[0], 0),
    OPTION("--slot-b=%s", slot_rom[1], 0),
    OPTION("--slot-b-sram=%s", slot_sram[1], 0),
    OPTION("--open-bus=%s", open_bus, 0),
    OPTION("--flash=%s", flash_file, 0),
    OPTION("--app-label=%s", app_label, 0),
    OPTION("--boot-label=%s", boot_label, 0),
    OPTION("--mode=%s", mode, 0),
    OPTION("--reset-ms=%s", reset_ms, 0),
    OPTION("--vanish-after=%s", vanish_after, 0),
    OPTION("--vanish-at-offset=%s", vanish_at_offset, 0),
    OPTION("--fail-writes=%s", fail_writes, 0),
    OPTION("--stale-replies=%s", stale_replies, 0),
    OPTION("--fresh-replies-first=%s", fresh_replies_first, 0),
    OPTION("--max-read-rate=%s", max_read_rate, 0),
    OPTION("--max-write-rate=%s", max_write_rate, 0),
    OPTION("--flip-bits=%s", flip_bits, 0),
    OPTION("--reset-into=%s", reset_into, 0),
    OPTION("--stay-away-after-reset", stay_away, 1),
    OPTION("--drop-cache-on-open", drop_cache_on_open, 1),
    OPTION("--wine-label=%s", wine_label, 0),
    OPTION("--sectors", sectors, 1),
    OPTION("-h", help, 1),
    OPTION("--help", help, 1),
    FUSE_OPT_END,
};
#undef OPTION

// Built at each call rather than kept as a constant, as the list of boards is joined in at run
// time.
std::string usage()
{
    return
    "usage: sfc-devsim MOUNTPOINT [options]\n"
    "\n"
    "Cartridge:\n"
    "  --board=NAME            " + board_names(", ") + " (default: lorom)\n"
    "  --rom=FILE              ROM image (default: a test cartridge for the board)\n"
    "  --sram-size=BYTES       SRAM size (default: the SRAM file's size, else the ROM header's)\n"
    "  --sram=FILE             SRAM contents, loaded if present and written back at unmount\n"
    "  --slot-a=FILE           the cartridge in slot A: a Sufami Turbo mini-cart, or the memory\n"
    "                          pack of the bsx and datapack boards (default: the slot is empty)\n"
    "  --slot-a-sram=FILE      its save, loaded if present and written back at unmount (default\n"
    "                          size: a mini-cart header's)\n"
    "  --slot-b=FILE, --slot-b-sram=FILE  the same for slot B (the Sufami Turbo's)\n"
    "  --open-bus=held|ff      what undriven addresses read: the value last driven, or 0xFF\n"
    "                          (default: the board's)\n"
    "Device:\n"
    "  --app-label=TEXT        application label in the firmware flash (SFC_PCB02_FW303)\n"
    "  --flash=FILE            firmware flash image, loaded if present and written back at unmount\n"
    "  --boot-label=TEXT       bootloader label (BOOT_SFC301)\n"
    "  --mode=MODE             application (default) or bootloader at start\n"
    "  --reset-ms=N            how long the files are gone after a reset (2000)\n"
    "Faults:\n"
    "  --vanish-after=N        files gone for good after N commands\n"
    "  --vanish-at-offset=N    files gone for good as DUMP.ROM is read at offset N or past\n"
    "  --fail-writes=N|all     the next N writes of CMD.CMD fail\n"
    "  --stale-replies=N|all   the next N replies are not written ...\n"
    "  --fresh-replies-first=K ... once K more have been\n"
    "  --max-read-rate=BYTES   bytes per second for reads of N-DRIVER.DMP and DUMP.ROM\n"
    "  --max-write-rate=BYTES  bytes per second for writes of CMD.CMD\n"
    "  --flip-bits=N           one bit of every N bytes read from DUMP.ROM flipped (a dirty contact)\n"
    "  --reset-into=MODE       come back from a reset in MODE, whatever was selected\n"
    "  --stay-away-after-reset never come back from a reset\n"
    "Under Wine:\n"
    "  --drop-cache-on-open    drop the cached pages of N-DRIVER.DMP and DUMP.ROM at every\n"
    "                          open, as Wine cannot read past the cache\n"
    "  --wine-label=TEXT       serve .windows-label holding TEXT: Wine's drive label\n"
    "At the sector level:\n"
    "  --sectors               serve the device as a disk: one file, disk.img, holding its\n"
    "                          FAT16 volume, for a FAT driver to mount (fusefat, or vfat\n"
    "                          through a loop device)\n"
    "FUSE: -f (foreground), -d (debug), -o OPTION. Sizes take a K or M suffix.\n";
}

// An option whose value is wrong; the usage is shown after the reason.
struct BadOption {
    // Not derived from std::exception, so that read_command_line can tell a wrong value, which
    // calls for the usage, from other failures, which do not.
    std::string what;
};

// Serves counts, offsets, rates and milliseconds as well as sizes, so they all take the same
// suffixes. The second argument just names the value in the message: "bad offset: x".
uint32_t size_option(const char *text, const char *what)
{
    const std::optional<uint32_t> n = parse_size(text);
    if (!n)
        throw BadOption{std::string("bad ") + what + ": " + text};
    return *n;
}

// The word must be exactly "all"; anything else has to parse as a number.
unsigned count_option(const char *text, const char *what)
{
    return std::strcmp(text, "all") == 0 ? Faults::every : size_option(text, what);
}

Mode mode_option(const char *text)
{
    if (std::strcmp(text, "application") == 0)
        return Mode::application;
    if (std::strcmp(text, "bootloader") == 0)
        return Mode::bootloader;
    throw BadOption{std::string("bad mode: ") + text};
}

// A missing file gives an empty vector with found false, an existing empty file an empty vector
// with found true. Callers that care about the difference must look at found.
std::vector<uint8_t> load(const std::string &path, bool *found)
{
    std::ifstream in(path, std::ios::binary);
    *found = bool(in);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The SRAM size the cartridge's header gives, where the board's cartridges
// say it; 0 when there is none, or when the ROM is too short to hold the header.
uint32_t header_sram_size(const std::vector<uint8_t> &rom, Board board)
{
    // Where the header starts within the image, which differs by board.
    const uint32_t h = header_area_offset(board) + header_in_area;
    // Keeps the reads below inside the image; the extended header lies before h, so its end is
    // covered too.
    if (h + header::end > rom.size())
        return 0;
    switch (test_cartridge(board).save_field) {
    case SaveField::size_byte:
        return sram_size_from(rom[h + header::sram_size]);
    // The maker byte tells whether the later extended header is there; without that marker the
    // bytes before the header mean nothing.
    case SaveField::expansion:
        // Without an extended header: the 32 KiB of the Super FX games that have none.
        return rom[h + header::maker] == extended::marker
                   ? sram_size_from(rom[h - extended::size + extended::expansion_ram])
                   : 0x8000;
    case SaveField::none:
        return sram_capacity(board); // the chip's own RAM, which the header does not count
    }
    return 0;
}

// A file the device keeps: its absolute path, for the write-back at unmount,
// and its contents when it exists.
std::vector<uint8_t> kept_file(const char *name, std::string *path, bool *found)
{
    *path = std::filesystem::absolute(name).string();
    // The path is set even when the file does not exist yet, so that the write-back has a place to
    // create it. It is absolute because FUSE changes the working directory to the root when it
    // goes into the background.
    return load(*path, found);
}

// A slot's cartridge: its ROM, and its save (the file's, else of the size a
// Sufami Turbo mini-cart's header gives, erased); an empty slot without a ROM.
SlotCartridge slot_cartridge(const char *rom, const char *sram, std::string &sram_path)
{
    SlotCartridge slot;
    if (!rom) {
        // Refused rather than ignored, as the save would belong to no cartridge.
        if (sram)
            throw BadOption{std::string("a save for an empty slot: ") + sram};
        return slot;
    }
    bool found;
    slot.rom = load(rom, &found);
    // An empty image is refused like a missing one, since an empty ROM is what marks an empty
    // slot.
    if (!found || slot.rom.empty())
        throw BadOption{std::string("cannot read the slot's ROM image ") + rom};
    if (sram) {
        slot.sram = kept_file(sram, &sram_path, &found);
        // An existing save keeps its own length, whatever the header says. A missing one falls
        // through to be made erased, with its path already noted.
        if (found)
            return slot;
    }
    // Offset of the header byte that counts the save in units of 2 KiB: a 4 there gives 4 * 0x800
    // = 8192 bytes, a 0 no save.
    constexpr size_t save_units = 0x37;
    if (slot.rom.size() > save_units)
        slot.sram.assign(slot.rom[save_units] * 0x800u, 0xFF);
    return slot;
}

// Options not given leave the defaults of DeviceConfig alone. Throws BadOption for a wrong value
// and lets other exceptions pass; setup may then already hold some paths.
DeviceConfig device_config(const Options &o, VolumeSetup &setup)
{
    DeviceConfig config;
    if (o.board) {
        const std::optional<Board> board = board_named(o.board);
        if (!board)
            throw BadOption{std::string("unknown board: ") + o.board};
        config.board = *board;
    }
    // Empty until something states a size, which keeps "not given" apart from a size of 0. The
    // option wins over the file's length, and that over the ROM header.
    std::optional<uint32_t> sram_size;
    if (o.sram_size)
        sram_size = size_option(o.sram_size, "SRAM size");
    if (o.sram_file) {
        bool found;
        config.sram = kept_file(o.sram_file, &setup.sram_file, &found);
        if (found && !sram_size)
            sram_size = uint32_t(config.sram.size());
    }
    if (o.rom) {
        bool found;
        config.rom = load(o.rom, &found);
        if (!found || config.rom.empty())
            throw BadOption{std::string("cannot read ROM image ") + o.rom};
    } else {
        RomSpec recipe;
        recipe.board = config.board;
        recipe.title = "SFC-DEVSIM DEMO";
        recipe.rom_size = test_cartridge(config.board).rom_size;
        // 8 KiB, or less where the board reaches less. With no size stated, the one used at the
        // end is read back from this ROM's header, as for an image from a file.
        recipe.sram_size = sram_size.value_or(std::min<uint32_t>(0x2000, sram_capacity(config.board)));
        config.rom = build_rom(recipe);
    }
    if (o.app_label)
        config.flash = default_flash_image(o.app_label);
    // Comes after the label so that an existing flash image replaces the one made from it. If the
    // file is missing, the labelled or default image stays.
    if (o.flash_file) {
        bool found;
        std::vector<uint8_t> image = kept_file(o.flash_file, &setup.flash_file, &found);
        if (found)
            config.flash = std::move(image);
    }
    if (o.boot_label)
        config.boot_label = o.boot_label;
    if (o.mode)
        config.mode = mode_option(o.mode);
    if (o.reset_ms)
        config.reset_ms = size_option(o.reset_ms, "reset time");
    if (o.vanish_after)
        config.faults.vanish_after_commands = size_option(o.vanish_after, "command count");
    if (o.vanish_at_offset)
        config.faults.vanish_at_rom_offset = size_option(o.vanish_at_offset, "offset");
    if (o.fail_writes)
        config.faults.failing_writes = count_option(o.fail_writes, "write count");
    if (o.stale_replies)
        config.faults.stale_replies = count_option(o.stale_replies, "reply count");
    if (o.fresh_replies_first)
        config.faults.fresh_replies_first = size_option(o.fresh_replies_first, "reply count");
    if (o.max_read_rate)
        config.faults.read_bytes_per_second = size_option(o.max_read_rate, "read rate");
    if (o.max_write_rate)
        config.faults.write_bytes_per_second = size_option(o.max_write_rate, "write rate");
    if (o.flip_bits)
        config.faults.flip_bit_every = size_option(o.flip_bits, "flip distance");
    if (o.reset_into)
        config.faults.reset_into = mode_option(o.reset_into);
    config.faults.stay_away_after_reset = o.stay_away != 0;
    if (o.open_bus) {
        if (std::strcmp(o.open_bus, "held") == 0)
            config.open_bus = OpenBus::held;
        else if (std::strcmp(o.open_bus, "ff") == 0)
            config.open_bus = OpenBus::pulled_up;
        else
            throw BadOption{std::string("bad open bus: ") + o.open_bus};
    }
    // Index 0 is slot A and 1 is slot B. The option arrays have two entries, so they must grow
    // along with Slots.
    for (size_t slot = 0; slot < config.inserted.size(); ++slot)
        config.inserted[slot] = slot_cartridge(o.slot_rom[slot], o.slot_sram[slot], setup.slot_sram_files[slot]);
    // The size is checked before the SRAM is made, as a header can claim gigabytes.
    const uint32_t sram_bytes = sram_size ? *sram_size : header_sram_size(config.rom, config.board);
    // Throws std::invalid_argument, which is reported without the usage.
    require_sram_fits(config.board, sram_bytes);
    // Cuts or pads the loaded contents to the chosen size: a 2048-byte file with a size of 8192
    // gets 6144 bytes of 0xFF after it, and an 8192-byte file with a size of 2048 keeps its first
    // 2048 bytes.
    config.sram.resize(sram_bytes, 0xFF);
    return config;
}

} // namespace

// Returns nothing when the caller should go on to mount, else the exit status: 0 after help, 2
// after an error. Options recognised here are taken out of args; the mount point and FUSE's own
// options stay in it.
std::optional<int> read_command_line(fuse_args &args, Timebase &time, VolumeSetup &setup, std::ostream &out,
                                     std::ostream &err)
{
    // The braces zero every field, which the null checks and the destructor rely on.
    Options options{};
    // fuse_opt_parse has said what it found wrong.
    if (fuse_opt_parse(&args, &options, option_spec, nullptr) != 0)
        return 2;
    // Answered before any value is checked or file read, so help works beside wrong options.
    if (options.help) {
        out << usage();
        return 0;
    }
    setup.drop_cache_on_open = options.drop_cache_on_open != 0;
    setup.sectors = options.sectors != 0;
    if (options.wine_label)
        setup.wine_label = options.wine_label;
    try {
        // The device is assigned once it is fully built, so a failure leaves setup.device as it
        // was.
        setup.device = std::make_unique<Device>(device_config(options, setup), time);
    } catch (const BadOption &e) {
        err << "sfc-devsim: " << e.what << "\n" << usage();
        return 2;
    } catch (const std::exception &e) {
        err << "sfc-devsim: " << e.what() << "\n";
        return 2;
    }
    return std::nullopt;
}

} // namespace devsim
