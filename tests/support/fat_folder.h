// A FAT volume of the test's own, mounted through fusefat (Debian's FAT
// driver in user space): what only such a volume shows, as names that differ
// in case alone naming one file. The image is the simulated device's FAT16
// layout (devsim/sector_volume.h), written sparse into a folder of the test's;
// mounted outside /media, it is no removable volume and no device.
#pragma once

#include "devsim/sector_volume.h"
#include "tests/support/fuse_volume.h"

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class FatFolder {
public:
    // In `dir`: the image fat.img and the mount point fat/.
    explicit FatFolder(const std::string &dir) : image_(dir + "/fat.img"), mount_point_(dir + "/fat")
    {
        const devsim::FatLayout layout = devsim::lay_out_fat16("FOLDER");
        const int fd = open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool written = fd >= 0 && ftruncate(fd, off_t(layout.sector_count) * devsim::disk_sector_size) == 0;
        for (const auto &[sector, bytes] : layout.sectors)
            written = written && pwrite(fd, bytes.data(), bytes.size(), off_t(sector) * devsim::disk_sector_size) ==
                                     ssize_t(bytes.size());
        if (fd >= 0)
            close(fd);
        if (!written || (mkdir(mount_point_.c_str(), 0755) != 0 && errno != EEXIST)) {
            trouble = "cannot make a FAT image in " + dir;
            return;
        }
        pid_ = fuse_volume::spawn({"fusefat", "-f", "-o", "rw+", image_, mount_point_}, true);
        for (int i = 0; i < 200 && pid_ > 0 && !fuse_volume::mounted_at(mount_point_, "fuse.fusefat"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (pid_ <= 0 || !fuse_volume::mounted_at(mount_point_, "fuse.fusefat"))
            trouble = "cannot mount a FAT image with fusefat (Debian's package fusefat)";
    }
    ~FatFolder()
    {
        if (pid_ <= 0)
            return;
        if (!fuse_volume::succeeded(fuse_volume::run({"fusermount3", "-u", mount_point_})))
            kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    FatFolder(const FatFolder &) = delete;
    FatFolder &operator=(const FatFolder &) = delete;

    const std::string &mount_point() const { return mount_point_; }

    std::string trouble;

private:
    std::string image_, mount_point_;
    pid_t pid_ = -1;
};
