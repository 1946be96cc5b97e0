// sfc-devsim mounted for real and found by the Linux platform layer like a
// plugged-in device. Needs /dev/fuse and the right to mount; under CI it must run.
#include "devlink/devlink.h"
#include "devsim/rom_builder.h"
#include "platform/linux_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

bool mounted_at(const std::string &mount_point)
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    for (const platform::Volume &v : platform::parse_mountinfo(text.str()))
        if (v.mount_point == mount_point && v.fs_type == "fuse.sfc-devsim")
            return true;
    return false;
}

int run(std::vector<std::string> argv)
{
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A sfc-devsim volume in a fresh temporary folder, unmounted and removed
// again whatever happens in the test.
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
        if (pid_ > 0) {
            run({"fusermount3", "-u", mount_point()});
            int status;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (!dir_.empty())
            run({"rm", "-rf", dir_});
    }

    std::string path(const char *name) const { return dir_ + "/" + name; }
    std::string mount_point() const { return path("SFC-DEVSIM"); }

    // Starts sfc-devsim in the foreground; returns what went wrong, or "".
    std::string mount(std::vector<std::string> options)
    {
        if (dir_.empty() || mkdir(mount_point().c_str(), 0755) != 0)
            return "cannot make a mount point";
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            return "no usable /dev/fuse";
        std::vector<std::string> argv = {SFC_DEVSIM_PROGRAM, mount_point(), "-f"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char *> args;
        for (std::string &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
            return "cannot start sfc-devsim";
        }
        for (int i = 0; i < 200; ++i) {
            if (mounted_at(mount_point()))
                return "";
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "sfc-devsim could not mount";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "sfc-devsim did not mount in time";
    }

    // Unmounts and waits for sfc-devsim to finish.
    bool unmount()
    {
        if (pid_ <= 0 || run({"fusermount3", "-u", mount_point()}) != 0)
            return false;
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A read through the page cache.
std::vector<uint8_t> buffered_read(const std::string &path, size_t count)
{
    std::vector<uint8_t> bytes(count);
    const int fd = open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && pread(fd, bytes.data(), count, 0) == ssize_t(count);
    if (fd >= 0)
        close(fd);
    return ok ? bytes : std::vector<uint8_t>();
}

} // namespace

TEST(FuseVolume, FoundByThePlatformLayerAndFreshOnlyPastTheCache)
{
    Volume volume;
    devsim::RomSpec spec;
    spec.title = "FUSE CART";
    spec.sram_size = 0x2000;
    const std::vector<uint8_t> rom = devsim::build_rom(spec);
    std::ofstream(volume.path("cart.sfc"), std::ios::binary)
        .write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size()));

    const std::string trouble =
        volume.mount({"--rom=" + volume.path("cart.sfc"), "--board=lorom", "--sram=" + volume.path("save.srm")});
    if (!trouble.empty()) {
        const char *ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << trouble;
        GTEST_SKIP() << trouble;
    }

    device_state = {};
    ASSERT_TRUE(connect_device());
    EXPECT_EQ(std::string(device_state.volume_label), "SFC-DEVSIM");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(device_state.identity), identity_label_length()),
              "SFC_PCB02_FW303");

    std::vector<uint8_t> area(0x2000);
    ASSERT_EQ(bus_cpu_read(0x00E000, area.data(), 0x2000), 0x2000);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), rom.begin() + 0x6000));

    // The SRAM file did not exist: the SRAM size comes from the header (8 KiB).
    const std::string reply_file = volume.mount_point() + "/N-DRIVER.DMP";
    const std::vector<uint8_t> cached = buffered_read(reply_file, 16);
    ASSERT_EQ(cached.size(), 16u);
    const std::vector<uint8_t> block(256, 0x3C);
    ASSERT_EQ(bus_ram_write(0x700000, block.data(), 256), 512);
    uint8_t fresh[16] = {};
    EXPECT_EQ(bus_ram_read(0x700000, fresh, 16), 16u);
    EXPECT_EQ(fresh[0], 0x3C) << "O_DIRECT reaches the device";
    EXPECT_NE(cached[0], fresh[0]);
    EXPECT_TRUE(buffered_read(reply_file, 16) == cached) << "a buffered read shows the cached, stale reply";

    ASSERT_TRUE(volume.unmount());
    const std::vector<uint8_t> sram = read_file(volume.path("save.srm"));
    ASSERT_EQ(sram.size(), 0x2000u) << "SRAM written back at unmount";
    EXPECT_EQ(sram[0], 0x3C);
    EXPECT_EQ(sram[255], 0x3C);
    EXPECT_EQ(sram[256], 0xFF);
}
