#include "platform/linux_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using platform::Volume;

TEST(Mountinfo, ParsesSortsAndTellsRemovableMediaApart)
{
    const std::string text =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "40 22 0:45 / /run/media/me/MY\\040STICK rw - vfat /dev/sdz1 rw\n"
        "41 22 0:46 / /tmp/sim rw,nosuid - fuse.sfc-devsim sfc-devsim rw,user_id=0\n"
        "42 22 0:47 / /media/cd rw master:3 shared:9 - iso9660 /dev/sr9 ro\n"
        "43 22 0:48 / /proc rw - proc proc rw\n"
        "garbage line\n";
    const std::vector<Volume> v = platform::parse_mountinfo(text);
    ASSERT_EQ(v.size(), 5u);
    const char *order[] = {"/", "/media/cd", "/proc", "/run/media/me/MY STICK", "/tmp/sim"};
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].mount_point, order[i]);
    EXPECT_EQ(v[1].fs_type, "iso9660");
    EXPECT_EQ(v[1].options, "rw,ro");
    EXPECT_EQ(v[4].options, "rw,nosuid,rw,user_id=0");
    EXPECT_EQ(v[4].major, 0u);
    EXPECT_EQ(v[4].minor, 46u);

    EXPECT_FALSE(platform::is_removable_volume(v[0]));
    EXPECT_TRUE(platform::is_removable_volume(v[1]));
    EXPECT_FALSE(platform::is_removable_volume(v[2]));
    EXPECT_TRUE(platform::is_removable_volume(v[3]));
    EXPECT_TRUE(platform::is_removable_volume(v[4]));
}

// Drive letters as volumes come and go: a known volume keeps its letter, one
// gone frees it, and a new one takes the lowest free letter, so that a stick
// mounted during a job never moves the device's letter.
TEST(DriveLetters, KeptWhileTheVolumeStaysNewOnesTakeTheLowestFree)
{
    const auto volume = [](const char *mount_point, unsigned minor) {
        Volume v;
        v.mount_point = mount_point;
        v.minor = minor;
        return v;
    };
    const Volume device = volume("/media/me/SFC", 50), stick = volume("/media/me/A STICK", 51),
                 card = volume("/media/me/CARD", 52), device_again = volume("/media/me/SFC", 53);
    const struct {
        const char *what;
        std::vector<Volume> present; // in mount-point order
        std::vector<std::string> letters; // D, E, ...: mount points, "" for a free letter
    } steps[] = {
        {"the device alone", {device}, {"/media/me/SFC"}},
        {"a stick that sorts first: the device keeps D", {stick, device}, {"/media/me/SFC", "/media/me/A STICK"}},
        {"the device gone: D free", {stick}, {"", "/media/me/A STICK"}},
        {"a card takes the free D", {stick, card}, {"/media/me/CARD", "/media/me/A STICK"}},
        {"the device back, another volume at its old place: F", {stick, card, device_again},
         {"/media/me/CARD", "/media/me/A STICK", "/media/me/SFC"}},
    };
    platform::LetterSlots slots;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        platform::assign_letters(slots, step.present);
        ASSERT_EQ(slots.size(), platform::letter_count);
        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(slots[i].mount_point, i < step.letters.size() ? step.letters[i] : "") << char('D' + i);
    }
    EXPECT_EQ(slots[2].minor, 53u);

    // More volumes than letters: the first 23 get one.
    std::vector<Volume> many;
    for (unsigned i = 0; i < 30; ++i)
        many.push_back(volume(("/media/v" + std::to_string(100 + i)).c_str(), i));
    slots.clear();
    platform::assign_letters(slots, many);
    EXPECT_EQ(slots.back().mount_point, "/media/v122");
}

TEST(DirectRead, AlignedAndUnalignedRequestsDeliverTheRightBytes)
{
    char path[] = "/var/tmp/sfc-direct-XXXXXX"; // not tmpfs, so O_DIRECT is really taken where possible
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> data(3 * 4096 + 100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31 + (i >> 8));
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);

    const struct {
        uint64_t offset;
        size_t count;
        long expect;
    } cases[] = {
        {0, 8192, 8192},          // aligned: straight into the buffer
        {4096, 4096, 4096},
        {5, 16, 16},              // unaligned offset and length
        {4000, 200, 200},         // across a block boundary
        {8192, 8192, 4096 + 100}, // runs past the end of the file
        {data.size() + 10, 16, 0},
    };
    for (const auto &c : cases) {
        void *raw = std::aligned_alloc(4096, 16384);
        auto *dest = static_cast<uint8_t *>(raw);
        EXPECT_EQ(platform::read_file_direct(path, c.offset, dest, c.count), c.expect) << c.offset;
        EXPECT_TRUE(std::equal(dest, dest + c.expect, data.begin() + long(c.offset))) << c.offset;
        // And into an unaligned destination.
        EXPECT_EQ(platform::read_file_direct(path, c.offset, dest + 1, c.count), c.expect) << c.offset;
        EXPECT_TRUE(std::equal(dest + 1, dest + 1 + c.expect, data.begin() + long(c.offset))) << c.offset;
        std::free(raw);
    }
    EXPECT_EQ(platform::read_file_direct("/nonexistent/file", 0, &data[0], 16), -1);
    unlink(path);
}

// Files are only read from, written to and made on the device they are meant
// to be on: a folder left where a volume was lies on another device.
TEST(DeviceFiles, NothingIsReadWrittenOrMadeOnAnotherDevice)
{
    char dir[] = "/var/tmp/sfc-device-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    struct stat st;
    ASSERT_EQ(stat(dir, &st), 0);
    const dev_t here = st.st_dev, elsewhere = st.st_dev + 1;
    const std::string file = std::string(dir) + "/CMD.CMD", missing = std::string(dir) + "/NEW.CMD";
    const std::vector<uint8_t> kept = {1, 2, 3}, batch(512, 0x5A);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(kept.data()), 3);

    EXPECT_EQ(platform::write_file_synced(file, batch.data(), batch.size(), elsewhere), -1);
    EXPECT_EQ(platform::write_file_synced(missing, batch.data(), batch.size(), elsewhere), -1);
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "not made";
    uint8_t back[512];
    EXPECT_EQ(platform::read_file_direct(file, 0, back, 3, elsewhere), -1);
    EXPECT_EQ(platform::read_file_direct(file, 0, back, 3, here), 3);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), back)) << "left as it was";

    EXPECT_EQ(platform::write_file_synced(file, batch.data(), batch.size(), here), 512);
    EXPECT_EQ(platform::write_file_synced(missing, batch.data(), 100, here), 100);
    EXPECT_EQ(platform::read_file_direct(file, 0, back, 512, here), 512);
    EXPECT_EQ(back[511], 0x5A);
    unlink(file.c_str());
    unlink(missing.c_str());
    rmdir(dir);
}
