// sfc-devsim mounted for real in a fresh temporary folder, for the tests that
// reach the simulated device through FUSE and the Linux platform layer.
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

#include <sched.h>
#include <signal.h>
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

inline bool devsim_mounted_at(const std::string &mount_point)
{
    for (const platform::Volume &v : mounts())
        if (v.mount_point == mount_point && v.fs_type == "fuse.sfc-devsim")
            return true;
    return false;
}

// Under CI every FUSE test must run: what would skip it elsewhere fails it.
inline bool required()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Starts a program (looked up in PATH) that dies with the test; -1 on failure.
inline pid_t spawn(std::vector<std::string> argv)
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

// Done once, before main and any thread: a private copy of the mount table in
// which other processes' sfc-devsim volumes are detached.
inline bool isolate_mounts()
{
    if (unshare(CLONE_NEWNS) != 0)
        return false; // not allowed here: the test shares the machine's mounts
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const platform::Volume &v : mounts())
        if (v.fs_type == "fuse.sfc-devsim")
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
    }
    ~Volume()
    {
        stop();
        if (!dir_.empty())
            run({"rm", "-rf", dir_});
    }
    Volume(const Volume &) = delete;
    Volume &operator=(const Volume &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string mount_point() const { return path("SFC-DEVSIM"); }

    // Starts sfc-devsim in the foreground with the options; returns what went
    // wrong, or "". May be called again after unmount(), as a device plugged back.
    std::string mount(std::vector<std::string> options)
    {
        if (pid_ > 0)
            return "already mounted";
        if (dir_.empty() || (mkdir(mount_point().c_str(), 0755) != 0 && errno != EEXIST))
            return "cannot make a mount point";
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            return "no usable /dev/fuse";
        std::vector<std::string> argv = {SFC_DEVSIM_PROGRAM, mount_point(), "-f"};
        argv.insert(argv.end(), options.begin(), options.end());
        pid_ = spawn(argv);
        if (pid_ < 0)
            return "cannot start sfc-devsim";
        for (int i = 0; i < 200; ++i) {
            if (devsim_mounted_at(mount_point()))
                return "";
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "sfc-devsim could not mount";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return "sfc-devsim did not mount in time";
    }

    // Takes the volume away at once, as a pulled cable does: unmounted lazily,
    // whatever is in flight, and its mount point's folder left behind.
    bool detach() { return pid_ > 0 && succeeded(run({"fusermount3", "-uz", mount_point()})); }

    // Unmounts and waits for sfc-devsim to finish (it writes the SRAM file back first).
    bool unmount()
    {
        if (pid_ <= 0 || !succeeded(run({"fusermount3", "-u", mount_point()})))
            return false;
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    void stop()
    {
        if (pid_ <= 0)
            return;
        run({"fusermount3", "-u", mount_point()});
        int status;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            run({"umount", "-l", mount_point()});
        }
        pid_ = -1;
    }

    std::string dir_;
    pid_t pid_ = -1;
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
