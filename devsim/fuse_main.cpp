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
//
// With --sectors it serves the device as the disk it is to an operating
// system instead: one file, disk.img, the sectors of its FAT16 volume
// (sector_volume.h), every read and write reaching the device. A FAT driver
// mounts that image as the device's volume.
#include "devsim/command_line.h"
#include "devsim/devsim.h"
#include "devsim/sector_volume.h"

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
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
    RealTime time; // before the device, which keeps time by it
    devsim::VolumeSetup setup;
    timespec mounted{};
    std::unique_ptr<devsim::SectorVolume> disk; // with --sectors
};

constexpr char disk_path[] = "/disk.img";

// Wine's label file in the root, and its handle, after the device's files.
constexpr char wine_label_path[] = "/.windows-label";
constexpr uint64_t wine_label_handle = 3;

Volume &volume()
{
    return *static_cast<Volume *>(fuse_get_context()->private_data);
}

Device &device()
{
    return *volume().setup.device;
}

bool is_wine_label(const char *path)
{
    return !volume().setup.wine_label.empty() && std::strcmp(path, wine_label_path) == 0;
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

// Every entry's times are the mount's; the root folder's attributes in full.
// True when the path is the root folder.
bool root_attributes(const char *path, struct stat *st)
{
    std::memset(st, 0, sizeof *st);
    st->st_atim = st->st_mtim = st->st_ctim = volume().mounted;
    if (std::strcmp(path, "/") != 0)
        return false;
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return true;
}

int file_attributes(struct stat *st, mode_t mode, uint64_t size)
{
    st->st_mode = S_IFREG | mode;
    st->st_nlink = 1;
    st->st_size = off_t(size);
    return 0;
}

// The root folder's listing: "." and "..", then its files. False for any other folder.
bool list_root(const char *path, void *buf, fuse_fill_dir_t fill)
{
    if (std::strcmp(path, "/") != 0)
        return false;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    return true;
}

int vol_getattr(const char *path, struct stat *st, fuse_file_info *)
{
    if (root_attributes(path, st))
        return 0;
    if (is_wine_label(path))
        return file_attributes(st, 0444, volume().setup.wine_label.size());
    const std::optional<File> file = file_at(path);
    const std::optional<uint64_t> size = file ? device().file_size(*file) : std::nullopt;
    if (!size)
        return -ENOENT;
    return file_attributes(st, *file == File::mailbox ? 0644 : 0444, *size);
}

int vol_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    if (!list_root(path, buf, fill))
        return -ENOENT;
    for (File f : {File::mailbox, File::reply, File::rom})
        if (device().file_size(f))
            fill(buf, devsim::file_name(f), nullptr, 0, fuse_fill_dir_flags(0));
    if (!volume().setup.wine_label.empty())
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
    if (!file || !device().file_size(*file))
        return -ENOENT;
    if (*file != File::mailbox) {
        if (writing(fi))
            return -EACCES;
        fi->keep_cache = !volume().setup.drop_cache_on_open;
    } else {
        fi->direct_io = 1; // the mailbox is no data file: every write reaches the device
        if (writing(fi) && (fi->flags & O_TRUNC) && !device().truncate_mailbox())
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
    return device().truncate_mailbox() ? 0 : -ENOENT;
}

int vol_read(const char *, char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    if (fi->fh == wine_label_handle) {
        const std::string &label = volume().setup.wine_label;
        const size_t at = std::min(size_t(offset), label.size()), n = std::min(size, label.size() - at);
        std::memcpy(buf, label.data() + at, n);
        return int(n);
    }
    const long n = device().read(File(fi->fh), uint64_t(offset), reinterpret_cast<uint8_t *>(buf), size);
    return n < 0 ? -EIO : int(n);
}

int vol_write(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    if (File(fi->fh) != File::mailbox)
        return -EACCES;
    const long n = device().write_mailbox(uint64_t(offset), reinterpret_cast<const uint8_t *>(buf), size);
    return n < 0 ? -EIO : int(n);
}

int vol_fsync(const char *, int, fuse_file_info *)
{
    return 0; // every write has reached the device already
}

int vol_release(const char *, fuse_file_info *fi)
{
    if (File(fi->fh) == File::mailbox && writing(fi))
        device().close_mailbox();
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
    devsim::VolumeSetup &v = static_cast<Volume *>(data)->setup;
    write_back(v.sram_file, v.device->sram());
    for (size_t slot = 0; slot < v.slot_sram_files.size(); ++slot)
        write_back(v.slot_sram_files[slot], v.device->slot_sram(slot));
    write_back(v.flash_file, v.device->flash_image());
    const devsim::Counters c = v.device->counters();
    std::cerr << "sfc-devsim: " << c.executed << " commands, " << c.bad_framing << " badly framed, "
              << c.unknown_code << " unknown, " << c.bad_parameters << " with bad parameters, " << c.refused
              << " refused, " << c.resets << " resets\n";
}

// ---- The device as a disk (--sectors) -------------------------------------

devsim::SectorVolume &disk()
{
    return *volume().disk;
}

int disk_getattr(const char *path, struct stat *st, fuse_file_info *)
{
    if (root_attributes(path, st))
        return 0;
    return std::strcmp(path, disk_path) == 0 ? file_attributes(st, 0644, disk().size()) : -ENOENT;
}

int disk_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    if (!list_root(path, buf, fill))
        return -ENOENT;
    fill(buf, disk_path + 1, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int disk_open(const char *path, fuse_file_info *fi)
{
    if (std::strcmp(path, disk_path) != 0)
        return -ENOENT;
    if (fi->flags & O_TRUNC)
        return -EACCES; // a disk keeps its size
    fi->direct_io = 1; // a block device: every read and write reaches it
    return 0;
}

int disk_read(const char *, char *buf, size_t size, off_t offset, fuse_file_info *)
{
    const long n = disk().read(uint64_t(offset), reinterpret_cast<uint8_t *>(buf), size);
    return n < 0 ? -EIO : int(n);
}

int disk_write(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *)
{
    const long n = disk().write(uint64_t(offset), reinterpret_cast<const uint8_t *>(buf), size);
    return n < 0 ? -EIO : int(n);
}

fuse_operations disk_operations()
{
    fuse_operations ops{};
    ops.init = vol_init;
    ops.getattr = disk_getattr;
    ops.readdir = disk_readdir;
    ops.open = disk_open;
    ops.read = disk_read;
    ops.write = disk_write;
    ops.fsync = vol_fsync;
    ops.destroy = vol_destroy;
    return ops;
}

fuse_operations file_operations()
{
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
    return ops;
}

} // namespace

int main(int argc, char **argv)
{
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    const std::unique_ptr<fuse_args, void (*)(fuse_args *)> owned_args(&args, fuse_opt_free_args);
    Volume v;
    if (const std::optional<int> status = devsim::read_command_line(args, v.time, v.setup, std::cout, std::cerr))
        return *status;
    clock_gettime(CLOCK_REALTIME, &v.mounted);

    // The file system type the platform layer recognises as the device's volume;
    // the disk is no volume of its own, so it is typed apart. One thread, like the device.
    if (v.setup.sectors) {
        v.disk = std::make_unique<devsim::SectorVolume>(*v.setup.device, devsim::lay_out_fat16("SFC-DEVSIM"));
        fuse_opt_add_arg(&args, "-osubtype=sfc-devsim-disk,fsname=sfc-devsim-disk");
    } else {
        fuse_opt_add_arg(&args, "-osubtype=sfc-devsim,fsname=sfc-devsim");
    }
    fuse_opt_add_arg(&args, "-s");
    const fuse_operations ops = v.setup.sectors ? disk_operations() : file_operations();
    return fuse_main(args.argc, args.argv, &ops, &v);
}
