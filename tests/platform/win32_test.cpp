// The Win32 backend on the volumes every Windows (and Wine prefix) has: C:
// and the temporary folder on it. The device's own removable volume is tried
// by the Wine end-to-end check (tests/wine).
#include "platform/win32_backend.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A folder of the test's own in the temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder()
    {
        char temp[MAX_PATH + 1];
        const DWORD n = GetTempPathA(sizeof temp, temp);
        path_ = std::string(temp, n) + "sfc-win32-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder()
    {
        for (const std::string &name : made_)
            DeleteFileA((path_ + name).c_str());
        RemoveDirectoryA(path_.c_str());
    }

    const std::string &path() const { return path_; }
    // A file's path, removed at the end whether or not the test makes it.
    std::string file(const std::string &name)
    {
        made_.push_back(name);
        return path_ + name;
    }

private:
    std::string path_;
    std::vector<std::string> made_;
};

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void put(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(UnbufferedRead, AlignedAndUnalignedRequestsDeliverTheRightBytes)
{
    TempFolder folder;
    const std::string path = folder.file("DUMP.ROM");
    std::vector<uint8_t> data(3 * 4096 + 100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31 + (i >> 8));
    put(path, data);

    const struct {
        uint64_t offset;
        size_t count;
        long expect;
    } cases[] = {
        {0, 8192, 8192},          // aligned: straight into the buffer
        {4000, 200, 200},         // unaligned, across a block boundary
        {8192, 8192, 4096 + 100}, // runs past the end of the file
        {data.size() + 10, 16, 0},
    };
    platform::DirectBuffer buffer(16384);
    ASSERT_TRUE(buffer.data());
    for (const auto &c : cases) {
        for (uint8_t *dest : {buffer.data(), buffer.data() + 1}) {
            EXPECT_EQ(platform::read_file_unbuffered(path, c.offset, dest, c.count), c.expect) << c.offset;
            EXPECT_TRUE(std::equal(dest, dest + c.expect, data.begin() + long(c.offset))) << c.offset;
        }
    }
    EXPECT_EQ(platform::read_file_unbuffered(folder.path() + "MISSING", 0, buffer.data(), 16), -1);
}

// Files are only read from, written to and made on the volume they are meant
// to be on. Another volume is this one's identity with its GUID path or its
// serial number changed: either alone makes it another.
TEST(VolumeFiles, NothingIsReadWrittenOrMadeOnAnotherVolume)
{
    TempFolder folder;
    const std::optional<platform::VolumeIdentity> here = platform::volume_identity(folder.path());
    ASSERT_TRUE(here);
    EXPECT_EQ(here->guid_path.rfind("\\\\?\\Volume{", 0), 0u) << here->guid_path;
    EXPECT_EQ(platform::volume_identity(folder.path() + "..\\"), here) << "the same volume by another path";

    platform::VolumeIdentity other_guid = *here, other_serial = *here;
    other_guid.guid_path = "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\";
    other_serial.serial ^= 1;
    const std::string file = folder.file("CMD.CMD"), missing = folder.file("NEW.CMD");
    const std::vector<uint8_t> kept = {1, 2, 3}, batch(512, 0x5A);
    put(file, kept);
    uint8_t back[512];
    for (const platform::VolumeIdentity &elsewhere : {other_guid, other_serial}) {
        EXPECT_EQ(platform::write_file_flushed(file, batch.data(), batch.size(), elsewhere), -1);
        EXPECT_EQ(platform::write_file_flushed(missing, batch.data(), batch.size(), elsewhere), -1);
        EXPECT_FALSE(exists(missing)) << "not made";
        EXPECT_EQ(platform::read_file_unbuffered(file, 0, back, 3, &elsewhere), -1);
    }
    EXPECT_EQ(contents(file), kept) << "left as it was";
    EXPECT_EQ(platform::read_file_unbuffered(file, 0, back, 3, &*here), 3);

    EXPECT_EQ(platform::write_file_flushed(file, batch.data(), batch.size(), *here), 512);
    EXPECT_EQ(contents(file), batch) << "truncated, then written";
    EXPECT_EQ(platform::write_file_flushed(missing, batch.data(), 100, *here), 100);
    EXPECT_EQ(contents(missing), std::vector<uint8_t>(100, 0x5A)) << "made in its folder";
    EXPECT_EQ(platform::write_file_flushed(folder.path() + "NO FOLDER\\CMD.CMD", batch.data(), 16, *here), -1);
}

TEST(Win32Backend, DriveLettersAndBinding)
{
    platform::Win32Backend os;
    const uint32_t mask = os.drive_mask();
    ASSERT_TRUE(mask & 1u << ('C' - 'A'));
    EXPECT_FALSE(os.is_removable('C')) << "the system's fixed disk";
    EXPECT_EQ(os.volume_root('C'), "C:\\");
    char absent = 'Z';
    while (absent > 'D' && mask & 1u << (absent - 'A'))
        --absent;
    ASSERT_FALSE(mask & 1u << (absent - 'A')) << "a letter with no drive";
    EXPECT_FALSE(os.is_removable(absent));
    EXPECT_EQ(os.volume_label(absent), "");
    EXPECT_EQ(os.volume_root(absent), "");
    EXPECT_FALSE(os.bind_volume(absent));

    // Files below the bound letter are written; no file anywhere while nothing
    // is bound, nor on any other letter.
    TempFolder folder;
    const std::string file = folder.file("CMD.CMD");
    ASSERT_EQ(file[0], 'C') << "the temporary folder is on C:";
    const uint8_t sector[512] = {0x5A};
    EXPECT_EQ(os.write_file(file, sector, sizeof sector), -1);
    EXPECT_FALSE(exists(file));
    ASSERT_TRUE(os.bind_volume('C'));
    std::string elsewhere = file;
    elsewhere[0] = absent;
    EXPECT_EQ(os.write_file(elsewhere, sector, sizeof sector), -1);
    EXPECT_EQ(os.write_file("CMD.CMD", sector, sizeof sector), -1);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(os.write_file(file, sector, sizeof sector), 512);
    uint8_t back[512] = {};
    EXPECT_EQ(os.read_direct(file, 0, back, sizeof back), 512);
    EXPECT_EQ(back[0], 0x5A);
    EXPECT_TRUE(os.bind_volume(0));
    EXPECT_EQ(os.write_file(file, sector, sizeof sector), -1) << "unbound again";
}

// One program at a time on a volume: a second backend (another program, as
// far as the system can tell) cannot claim what the first holds, until it lets
// go or binds another volume.
TEST(Win32Backend, AClaimHoldsOffEveryOtherProgram)
{
    platform::Win32Backend first, second;
    EXPECT_TRUE(first.claim_volume()) << "nothing bound, nothing to claim";
    ASSERT_TRUE(first.bind_volume('C'));
    ASSERT_TRUE(second.bind_volume('C'));
    EXPECT_TRUE(first.claim_volume());
    EXPECT_TRUE(first.claim_volume()) << "a claim held is held";
    EXPECT_FALSE(second.claim_volume());
    first.release_files();
    EXPECT_TRUE(second.claim_volume());
    EXPECT_FALSE(first.claim_volume());
    EXPECT_TRUE(second.bind_volume(0)); // a binding ends its claim
    EXPECT_TRUE(first.claim_volume());
}
