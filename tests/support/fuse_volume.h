// sfc-devsim mounted for real in a fresh temporary folder, for the tests that
// reach the simulated device through FUSE and the Linux platform layer.
//
// With SFC_DEVICE=sectors in the environment the device is mounted as it
// appears to an operating system: sfc-devsim serves its disk (--sectors) and
// a real FAT driver mounts the volume on it under /run/media, where a desktop
// puts removable media: the kernel's vfat through a loop device where the
// kernel has it and the test runs as root, else fusefat. Every test that
// mounts a Volume then runs through the FAT driver.
//
// The test process gets a mount namespace of its own (when it may make one):
// what it mounts is seen by it and its children only, other sfc-devsim
// volumes on the machine are out of its sight, and a test that dies leaves no
// mount behind for anybody else. Children get SIGTERM when the test dies, so a
// mounted sfc-devsim unmounts itself.
#pragma once

#include "platform/linux_backend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fuse_volume {

inline std::vector<platform::Volume> mounts()
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return platform::parse_mountinfo(text.str());
}

inline bool mounted_at(const std::string &mount_point, const char *fs_type)
{
    for (const platform::Volume &v : mounts())
        if (v.mount_point == mount_point && v.fs_type == fs_type)
            return true;
    return false;
}

// The device behind a FAT driver (SFC_DEVICE=sectors), or its files served as they are.
inline bool at_sector_level()
{
    const char *mode = std::getenv("SFC_DEVICE");
    return mode && std::string(mode) == "sectors";
}

// The first line a command prints; "" when it fails.
inline std::string output_of(const std::string &command)
{
    std::string line;
    if (FILE *out = popen(command.c_str(), "r")) {
        char text[256] = {};
        if (fgets(text, sizeof text, out))
            line = text;
        if (pclose(out) != 0)
            line.clear();
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Whether the kernel's own FAT driver is there to mount a disk through a loop device.
inline bool kernel_vfat()
{
    if (geteuid() != 0)
        return false;
    std::ifstream known("/proc/filesystems");
    const std::string text((std::istreambuf_iterator<char>(known)), std::istreambuf_iterator<char>());
    return text.find("\tvfat\n") != std::string::npos;
}

// Under CI every FUSE test must run: what would skip it elsewhere fails it.
inline bool required()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Starts a program (looked up in PATH) that dies with the test; -1 on failure.
// Quiet: its standard output and error go nowhere.
inline pid_t spawn(std::vector<std::string> argv, bool quiet = false)
{
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs a program to its end; its wait status, or -1 when it could not start.
inline int run(std::vector<std::string> argv)
{
    const pid_t pid = spawn(std::move(argv));
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

inline bool succeeded(int status)
{
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where a test cannot have mounts of its own, it waits until no other test
// that mounts runs, and holds this lock (its descriptor stays open) until it ends.
inline bool run_alone()
{
    const int fd = open("/tmp/sfc-driver-tests-that-mount.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd >= 0 && flock(fd, LOCK_EX) == 0;
}

// Done once, before main and any thread: a private copy of the mount table in
// which other processes' sfc-devsim volumes are detached, so that tests that
// mount run side by side, each seeing its own volumes alone.
inline bool isolate_mounts()
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        run_alone(); // not allowed here: the test shares the machine's mounts
        return false;
    }
    for (const platform::Volume &v : mounts())
        if (v.fs_type == "fuse.sfc-devsim" || v.fs_type == "fuse.sfc-devsim-disk" || v.fs_type == "fuse.fusefat")
            umount2(v.mount_point.c_str(), MNT_DETACH);
    return true;
}
inline const bool mounts_isolated = isolate_mounts();

// A temporary folder holding a mount point named like the device volume, and
// sfc-devsim mounted there on request. Unmounted and removed whatever happens.
class Volume {
public:
    Volume()
    {
        char tmp[] = "/tmp/sfc-devsim-test-XXXXXX";
        if (mkdtemp(tmp))
            dir_ = tmp;
        char media[] = "/run/media/sfc-devsim-test-XXXXXX";
        if (at_sector_level() && (mkdir("/run/media", 0755) == 0 || errno == EEXIST) && mkdtemp(media))
            media_ = media;
    }
    ~Volume()
    {
        stop();
        for (const std::string &d : {dir_, media_})
            if (!d.empty())
                run({"rm", "-rf", d});
    }
    Volume(const Volume &) = delete;
    Volume &operator=(const Volume &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Where the device's volume is mounted: a folder named like the device's
    // label (as a desktop names it), under /run/media at the sector level.
    std::string mount_point() const { return (media_.empty() ? dir_ : media_) + "/SFC-DEVSIM"; }
    // At the sector level: the device's disk as sfc-devsim serves it.
    std::string disk_image() const { return disk_folder() + "/disk.img"; }

    // Starts sfc-devsim in the foreground with the options, and at the sector
    // level fusefat on its disk; returns what went wrong, or "". May be
    // called again after unmount(), as a device plugged back.
    std::string mount(std::vector<std::string> options)
    {
        if (pid_ > 0)
            return "already mounted";
        if (at_sector_level() && media_.empty())
            return "cannot make a folder under /run/media";
        const std::string devsim_at = at_sector_level() ? disk_folder() : mount_point();
        for (const std::string &folder : {devsim_at, mount_point()})
            if (dir_.empty() || (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST))
                return "cannot make a mount point";
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            return "no usable /dev/fuse";
        std::vector<std::string> argv = {SFC_DEVSIM_PROGRAM, devsim_at, "-f"};
        if (at_sector_level())
            argv.push_back("--sectors");
        argv.insert(argv.end(), options.begin(), options.end());
        pid_ = spawn(argv);
        if (pid_ < 0)
            return "cannot start sfc-devsim";
        std::string trouble = wait_for_mount(pid_, devsim_at, at_sector_level() ? "fuse.sfc-devsim-disk" : "fuse.sfc-devsim",
                                             "sfc-devsim");
        if (trouble.empty() && at_sector_level() && kernel_vfat()) {
            loop_ = output_of("losetup --find --show '" + disk_image() + "'");
            if (loop_.empty() || !succeeded(run({"mount", "-t", "vfat", loop_, mount_point()})))
                trouble = "cannot mount the disk with vfat through a loop device";
        } else if (trouble.empty() && at_sector_level()) {
            // fusefat says much on its standard output, all of it for debugging.
            fat_pid_ = spawn({"fusefat", "-f", "-o", "rw+", disk_image(), mount_point()}, true);
            trouble = fat_pid_ < 0 ? "cannot start fusefat (Debian's package fusefat)"
                                   : wait_for_mount(fat_pid_, mount_point(), "fuse.fusefat", "fusefat");
        }
        if (!trouble.empty())
            stop();
        return trouble;
    }

    // Takes the volume away at once, as a pulled cable does: unmounted lazily,
    // whatever is in flight, and its mount point's folder left behind.
    bool detach()
    {
        return pid_ > 0 && succeeded(run(unmount_command(true))) &&
               (!at_sector_level() || succeeded(run({"fusermount3", "-uz", disk_folder()})));
    }

    // Unmounts and waits for sfc-devsim to finish (it writes the SRAM file
    // back first). The FAT driver only has to end: on a disk gone away it
    // cannot write back what it would, and says so in its status.
    bool unmount()
    {
        if (pid_ <= 0 || !succeeded(run(unmount_command(false))))
            return false;
        if (at_sector_level()) {
            ended(fat_pid_);
            free_loop();
            if (!succeeded(run({"fusermount3", "-u", disk_folder()})))
                return false;
        }
        return ended(pid_);
    }

private:
    std::string disk_folder() const { return path("disk"); }

    // What unmounts the volume (lazily: whatever is in flight): the kernel's
    // own driver as root, a FUSE one through fusermount3, as its user may.
    std::vector<std::string> unmount_command(bool lazily) const
    {
        if (!loop_.empty())
            return lazily ? std::vector<std::string>{"umount", "-l", mount_point()}
                          : std::vector<std::string>{"umount", mount_point()};
        return {"fusermount3", lazily ? "-uz" : "-u", mount_point()};
    }

    // Whether the program mounted at the folder in time; what went wrong if not.
    static std::string wait_for_mount(pid_t &pid, const std::string &folder, const char *fs_type, const char *program)
    {
        for (int i = 0; i < 200; ++i) {
            if (mounted_at(folder, fs_type))
                return "";
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return std::string(program) + " could not mount";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string(program) + " did not mount in time";
    }

    // Waits for a program that has unmounted to end; whether it ended well.
    static bool ended(pid_t &pid)
    {
        int status = 0;
        const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
        pid = -1;
        return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Unmounts, or at last kills, whatever is still mounted: the FAT driver first.
    void stop()
    {
        if (!loop_.empty())
            run({"umount", "-l", mount_point()});
        free_loop();
        stop(fat_pid_, mount_point());
        stop(pid_, at_sector_level() ? disk_folder() : mount_point());
    }

    void free_loop()
    {
        if (!loop_.empty())
            run({"losetup", "-d", loop_});
        loop_.clear();
    }

    static void stop(pid_t &pid, const std::string &folder)
    {
        if (pid <= 0)
            return;
        run({"fusermount3", "-u", folder});
        int status;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run({"umount", "-l", folder});
        }
        pid = -1;
    }

    std::string dir_, media_;
    std::string loop_; // the loop device under the kernel's vfat, "" for none
    pid_t pid_ = -1, fat_pid_ = -1;
};

} // namespace fuse_volume

// Ends the test when what it needs cannot be had (a non-empty reason): a skip
// where FUSE or mounting is not available, a failure under CI.
#define SKIP_OR_FAIL_ON(reason)                                                                                       \
    do {                                                                                                              \
        const std::string trouble_ = (reason);                                                                        \
        if (!trouble_.empty()) {                                                                                      \
            if (fuse_volume::required())                                                                              \
                FAIL() << trouble_;                                                                                   \
            GTEST_SKIP() << trouble_;                                                                                 \
        }                                                                                                             \
    } while (0)

// Mounts sfc-devsim with the options, or ends the test as above.
#define MOUNT_OR_SKIP(volume, ...) SKIP_OR_FAIL_ON((volume).mount(__VA_ARGS__))
