// sfc-devsim: mounts the simulated device as a FUSE volume of type
// "fuse.sfc-devsim", which the Linux platform layer lists as removable media.
//
// Like the real device, N-DRIVER.DMP and DUMP.ROM are only right when read
// past the page cache: their pages are kept across opens (keep_cache) and
// their times never change, so a buffered read shows what was cached and only
// an O_DIRECT read reaches the device.
//
// Wine opens files without O_DIRECT whatever FILE_FLAG_NO_BUFFERING says, so
// under Wine a Windows program's every read is a buffered one. For it,
// --drop-cache-on-open has the cached pages dropped whenever a file is opened
// (no keep_cache): a reader that opens the file for each read, as the
// platform layer does, then sees what the device holds. --wine-label serves
// the .windows-label file from which Wine takes a drive's label.
#include "devsim/devsim.h"
#include "devsim/size_arg.h"

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

using devsim::Device;
using devsim::File;

class RealTime : public devsim::Timebase {
public:
    uint64_t now_ms() override
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    void sleep_ms(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

struct Volume {
    RealTime time;
    std::unique_ptr<Device> device;
    // Written back at unmount when named.
    std::string sram_file, flash_file;
    timespec mounted{};
    bool drop_cache_on_open = false;
    std::string wine_label; // "": no .windows-label
};

// Wine's label file in the root, and its handle, after the device's files.
constexpr char wine_label_path[] = "/.windows-label";
constexpr uint64_t wine_label_handle = 3;

Volume &volume()
{
    return *static_cast<Volume *>(fuse_get_context()->private_data);
}

bool is_wine_label(const char *path)
{
    return !volume().wine_label.empty() && std::strcmp(path, wine_label_path) == 0;
}

std::optional<File> file_at(const char *path)
{
    return path[0] == '/' ? devsim::file_named(path + 1) : std::nullopt;
}

bool writing(const fuse_file_info *fi)
{
    return (fi->flags & O_ACCMODE) != O_RDONLY;
}

void *vol_init(fuse_conn_info *, fuse_config *cfg)
{
    // Names come and go with the device: never trust a cached lookup or size.
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->attr_timeout = 0;
    return fuse_get_context()->private_data;
}

int vol_getattr(const char *path, struct stat *st, fuse_file_info *)
{
    std::memset(st, 0, sizeof *st);
    Volume &v = volume();
    st->st_atim = st->st_mtim = st->st_ctim = v.mounted;
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (is_wine_label(path)) {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = off_t(v.wine_label.size());
        return 0;
    }
    const std::optional<File> file = file_at(path);
    const std::optional<uint64_t> size = file ? v.device->file_size(*file) : std::nullopt;
    if (!size)
        return -ENOENT;
    st->st_mode = S_IFREG | (*file == File::mailbox ? 0644 : 0444);
    st->st_nlink = 1;
    st->st_size = off_t(*size);
    return 0;
}

int vol_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (File f : {File::mailbox, File::reply, File::rom})
        if (volume().device->file_size(f))
            fill(buf, devsim::file_name(f), nullptr, 0, fuse_fill_dir_flags(0));
    if (!volume().wine_label.empty())
        fill(buf, wine_label_path + 1, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int vol_open(const char *path, fuse_file_info *fi)
{
    if (is_wine_label(path)) {
        fi->fh = wine_label_handle;
        return writing(fi) ? -EACCES : 0;
    }
    const std::optional<File> file = file_at(path);
    Device &device = *volume().device;
    if (!file || !device.file_size(*file))
        return -ENOENT;
    if (*file != File::mailbox) {
        if (writing(fi))
            return -EACCES;
        fi->keep_cache = !volume().drop_cache_on_open;
    } else {
        fi->direct_io = 1; // the mailbox is no data file: every write reaches the device
        if (writing(fi) && (fi->flags & O_TRUNC) && !device.truncate_mailbox())
            return -ENOENT;
    }
    fi->fh = uint64_t(*file);
    return 0;
}

int vol_create(const char *path, mode_t, fuse_file_info *fi)
{
    const std::optional<File> file = file_at(path);
    if (!file)
        return -EACCES; // the volume holds its three files and no others
    fi->flags |= O_TRUNC;
    return vol_open(path, fi);
}

int vol_truncate(const char *path, off_t size, fuse_file_info *)
{
    if (is_wine_label(path))
        return -EACCES;
    const std::optional<File> file = file_at(path);
    if (!file)
        return -ENOENT;
    if (*file != File::mailbox)
        return -EACCES;
    if (size != 0)
        return -EINVAL;
    return volume().device->truncate_mailbox() ? 0 : -ENOENT;
}

int vol_read(const char *, char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    if (fi->fh == wine_label_handle) {
        const std::string &label = volume().wine_label;
        const size_t at = std::min(size_t(offset), label.size()), n = std::min(size, label.size() - at);
        std::memcpy(buf, label.data() + at, n);
        return int(n);
    }
    const long n = volume().device->read(File(fi->fh), uint64_t(offset), reinterpret_cast<uint8_t *>(buf), size);
    return n < 0 ? -EIO : int(n);
}

int vol_write(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    if (File(fi->fh) != File::mailbox)
        return -EACCES;
    const long n = volume().device->write_mailbox(uint64_t(offset), reinterpret_cast<const uint8_t *>(buf), size);
    return n < 0 ? -EIO : int(n);
}

int vol_fsync(const char *, int, fuse_file_info *)
{
    return 0; // every write has reached the device already
}

int vol_release(const char *, fuse_file_info *fi)
{
    if (File(fi->fh) == File::mailbox && writing(fi))
        volume().device->close_mailbox();
    return 0;
}

void write_back(const std::string &file, const std::vector<uint8_t> &bytes)
{
    if (file.empty())
        return;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        std::cerr << "sfc-devsim: cannot write " << file << "\n";
}

void vol_destroy(void *data)
{
    Volume &v = *static_cast<Volume *>(data);
    write_back(v.sram_file, v.device->sram());
    write_back(v.flash_file, v.device->flash_image());
    const devsim::Counters c = v.device->counters();
    std::cerr << "sfc-devsim: " << c.executed << " commands, " << c.bad_framing << " badly framed, "
              << c.unknown_code << " unknown, " << c.bad_parameters << " with bad parameters, " << c.refused
              << " refused, " << c.resets << " resets\n";
}

struct Options {
    char *rom, *board, *sram_size, *sram_file, *flash_file, *app_label, *boot_label, *mode, *reset_ms, *vanish_after,
        *fail_writes, *stale_replies, *fresh_replies_first, *max_read_rate, *reset_into, *wine_label;
    int stay_away, drop_cache_on_open, help;

    // fuse_opt_parse hands over malloc'd copies of the values.
    ~Options()
    {
        for (char *text : {rom, board, sram_size, sram_file, flash_file, app_label, boot_label, mode, reset_ms, vanish_after,
                           fail_writes, stale_replies, fresh_replies_first, max_read_rate, reset_into, wine_label})
            std::free(text);
    }
};

#define OPTION(text, field, value) {text, offsetof(Options, field), value}
const fuse_opt option_spec[] = {
    OPTION("--rom=%s", rom, 0),
    OPTION("--board=%s", board, 0),
    OPTION("--sram-size=%s", sram_size, 0),
    OPTION("--sram=%s", sram_file, 0),
    OPTION("--flash=%s", flash_file, 0),
    OPTION("--app-label=%s", app_label, 0),
    OPTION("--boot-label=%s", boot_label, 0),
    OPTION("--mode=%s", mode, 0),
    OPTION("--reset-ms=%s", reset_ms, 0),
    OPTION("--vanish-after=%s", vanish_after, 0),
    OPTION("--fail-writes=%s", fail_writes, 0),
    OPTION("--stale-replies=%s", stale_replies, 0),
    OPTION("--fresh-replies-first=%s", fresh_replies_first, 0),
    OPTION("--max-read-rate=%s", max_read_rate, 0),
    OPTION("--reset-into=%s", reset_into, 0),
    OPTION("--stay-away-after-reset", stay_away, 1),
    OPTION("--drop-cache-on-open", drop_cache_on_open, 1),
    OPTION("--wine-label=%s", wine_label, 0),
    OPTION("-h", help, 1),
    OPTION("--help", help, 1),
    FUSE_OPT_END,
};

const char usage[] =
    "usage: sfc-devsim MOUNTPOINT [options]\n"
    "\n"
    "Cartridge:\n"
    "  --board=NAME            lorom (default), hirom, exhirom, 96mbit, homebrew, spc7110, sa1\n"
    "  --rom=FILE              ROM image (default: a test cartridge for the board)\n"
    "  --sram-size=BYTES       SRAM size (default: the SRAM file's size, else the ROM header's)\n"
    "  --sram=FILE             SRAM contents, loaded if present and written back at unmount\n"
    "Device:\n"
    "  --app-label=TEXT        application label in the firmware flash (SFC_PCB02_FW303)\n"
    "  --flash=FILE            firmware flash image, loaded if present and written back at unmount\n"
    "  --boot-label=TEXT       bootloader label (BOOT_SFC301)\n"
    "  --mode=MODE             application (default) or bootloader at start\n"
    "  --reset-ms=N            how long the files are gone after a reset (2000)\n"
    "Faults:\n"
    "  --vanish-after=N        files gone for good after N commands\n"
    "  --fail-writes=N|all     the next N writes of CMD.CMD fail\n"
    "  --stale-replies=N|all   the next N replies are not written ...\n"
    "  --fresh-replies-first=K ... once K more have been\n"
    "  --max-read-rate=BYTES   bytes per second for reads of N-DRIVER.DMP and DUMP.ROM\n"
    "  --reset-into=MODE       come back from a reset in MODE, whatever was selected\n"
    "  --stay-away-after-reset never come back from a reset\n"
    "Under Wine:\n"
    "  --drop-cache-on-open    drop the cached pages of N-DRIVER.DMP and DUMP.ROM at every\n"
    "                          open, as Wine cannot read past the cache\n"
    "  --wine-label=TEXT       serve .windows-label holding TEXT: Wine's drive label\n"
    "FUSE: -f (foreground), -d (debug), -o OPTION. Sizes take a K or M suffix.\n";

struct BadOption {
    std::string what;
};

uint32_t size_option(const char *text, const char *what)
{
    const std::optional<uint32_t> n = devsim::parse_size(text);
    if (!n)
        throw BadOption{std::string("bad ") + what + ": " + text};
    return *n;
}

unsigned count_option(const char *text, const char *what)
{
    return std::strcmp(text, "all") == 0 ? devsim::Faults::every : size_option(text, what);
}

devsim::Mode mode_option(const char *text)
{
    if (std::strcmp(text, "application") == 0)
        return devsim::Mode::application;
    if (std::strcmp(text, "bootloader") == 0)
        return devsim::Mode::bootloader;
    throw BadOption{std::string("bad mode: ") + text};
}

std::vector<uint8_t> load(const std::string &path, bool *found)
{
    std::ifstream in(path, std::ios::binary);
    *found = bool(in);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sizes of the test cartridge made when no ROM image is given.
uint32_t demo_rom_size(devsim::Board board)
{
    switch (board) {
    case devsim::Board::lorom:
    case devsim::Board::homebrew:
        return 0x100000;
    case devsim::Board::hirom:
        return 0x200000;
    case devsim::Board::exhirom:
        return 0x600000;
    case devsim::Board::mbit96:
        return 0xC00000;
    case devsim::Board::spc7110:
        return 0x500000;
    case devsim::Board::sa1:
        return 0x200000;
    }
    return 0x100000;
}

// The SRAM size the cartridge's header gives, 0 for none.
uint32_t header_sram_size(const std::vector<uint8_t> &rom, devsim::Board board)
{
    const uint32_t h = devsim::header_area_offset(board) + devsim::header_in_area;
    const uint8_t exponent = h + devsim::header::end <= rom.size() ? rom[h + devsim::header::sram_size] : 0;
    return exponent > 0 && exponent < 20 ? 1024u << exponent : 0;
}

// A file the device keeps: its absolute path, for the write-back at unmount
// after a background run has left this folder, and its contents if it exists.
std::vector<uint8_t> kept_file(const char *name, std::string *path, bool *found)
{
    *path = std::filesystem::absolute(name).string();
    return load(*path, found);
}

devsim::DeviceConfig device_config(const Options &o, Volume &v)
{
    devsim::DeviceConfig config;
    if (o.board) {
        const std::optional<devsim::Board> board = devsim::board_named(o.board);
        if (!board)
            throw BadOption{std::string("unknown board: ") + o.board};
        config.board = *board;
    }
    std::optional<uint32_t> sram_size;
    if (o.sram_size)
        sram_size = size_option(o.sram_size, "SRAM size");
    if (o.sram_file) {
        bool found;
        config.sram = kept_file(o.sram_file, &v.sram_file, &found);
        if (found && !sram_size)
            sram_size = uint32_t(config.sram.size());
    }
    if (o.rom) {
        bool found;
        config.rom = load(o.rom, &found);
        if (!found || config.rom.empty())
            throw BadOption{std::string("cannot read ROM image ") + o.rom};
    } else {
        devsim::RomSpec recipe;
        recipe.board = config.board;
        recipe.title = "SFC-DEVSIM DEMO";
        recipe.rom_size = demo_rom_size(config.board);
        recipe.sram_size = sram_size.value_or(0x2000);
        config.rom = devsim::build_rom(recipe);
    }
    config.sram.resize(sram_size ? *sram_size : header_sram_size(config.rom, config.board), 0xFF);
    if (o.app_label)
        config.flash = devsim::default_flash_image(o.app_label);
    if (o.flash_file) {
        bool found;
        std::vector<uint8_t> image = kept_file(o.flash_file, &v.flash_file, &found);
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
    if (o.fail_writes)
        config.faults.failing_writes = count_option(o.fail_writes, "write count");
    if (o.stale_replies)
        config.faults.stale_replies = count_option(o.stale_replies, "reply count");
    if (o.fresh_replies_first)
        config.faults.fresh_replies_first = size_option(o.fresh_replies_first, "reply count");
    if (o.max_read_rate)
        config.faults.read_bytes_per_second = size_option(o.max_read_rate, "read rate");
    if (o.reset_into)
        config.faults.reset_into = mode_option(o.reset_into);
    config.faults.stay_away_after_reset = o.stay_away != 0;
    return config;
}

} // namespace

int main(int argc, char **argv)
{
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    const std::unique_ptr<fuse_args, void (*)(fuse_args *)> owned_args(&args, fuse_opt_free_args);
    Options options{};
    if (fuse_opt_parse(&args, &options, option_spec, nullptr) != 0)
        return 2;
    if (options.help) {
        std::cout << usage;
        return 0;
    }

    Volume v;
    clock_gettime(CLOCK_REALTIME, &v.mounted);
    v.drop_cache_on_open = options.drop_cache_on_open != 0;
    if (options.wine_label)
        v.wine_label = options.wine_label;
    try {
        v.device = std::make_unique<Device>(device_config(options, v), v.time);
    } catch (const BadOption &e) {
        std::cerr << "sfc-devsim: " << e.what << "\n" << usage;
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "sfc-devsim: " << e.what() << "\n";
        return 2;
    }

    // The file system type the platform layer recognises; one thread, like the device.
    fuse_opt_add_arg(&args, "-osubtype=sfc-devsim,fsname=sfc-devsim");
    fuse_opt_add_arg(&args, "-s");

    fuse_operations ops{};
    ops.init = vol_init;
    ops.getattr = vol_getattr;
    ops.readdir = vol_readdir;
    ops.open = vol_open;
    ops.create = vol_create;
    ops.truncate = vol_truncate;
    ops.read = vol_read;
    ops.write = vol_write;
    ops.fsync = vol_fsync;
    ops.release = vol_release;
    ops.destroy = vol_destroy;
    return fuse_main(args.argc, args.argv, &ops, &v);
}
