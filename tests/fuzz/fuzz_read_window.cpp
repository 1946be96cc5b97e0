// read_window over arbitrary offsets and counts, on a file of arbitrary size
// whose bytes are known: held in memory, or a real file read with O_DIRECT
// through the Linux backend's bounce buffer. The delivered bytes must be the
// file's bytes at the offset, never more than asked, never past the file, and
// nothing beyond them may be touched (but by O_DIRECT, within the count).
#include "devlink/devlink.h"
#include "platform/linux_backend.h"

#include "tests/fuzz/exact_buffer.h"
#include "tests/support/fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t largest_file = 0x900000; // DUMP.ROM is 8 MiB
constexpr uint8_t untouched = 0xA5;

// The bytes of every file: byte i at offset i, different in every window.
const std::vector<uint8_t> &pattern()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> v(largest_file);
        for (uint32_t i = 0; i < largest_file; ++i)
            v[i] = uint8_t(i ^ (i >> 8) ^ (i >> 16) ^ 0x3C);
        return v;
    }();
    return bytes;
}

// One file at "D:\DUMP.ROM": in memory with a chosen size, or on disk.
class OneFile : public platform::Backend {
public:
    uint32_t size = 0;
    bool on_disk = false;
    bool fail = false;

    OneFile()
    {
        // One real file for the whole run, in the working directory (a real
        // file system: tmpfs refuses O_DIRECT and would take the fallback path).
        std::ofstream(disk_path, std::ios::binary)
            .write(reinterpret_cast<const char *>(pattern().data()), std::streamsize(disk_size));
        platform::set_backend(this);
    }
    ~OneFile() override { std::remove(disk_path.c_str()); }

    uint32_t file_size() const { return on_disk ? disk_size : size; }

    uint32_t drive_mask() override { return 1u << ('D' - 'A'); }
    bool is_removable(char) override { return true; }
    std::string volume_label(char) override { return "FUZZ"; }
    std::string volume_root(char) override { return "D:\\"; }
    bool bind_volume(char) override { return true; }
    long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) override
    {
        if (fail || path != "D:\\DUMP.ROM")
            return -1;
        if (on_disk)
            return platform::read_file_direct(disk_path, offset, dest, count);
        if (offset >= size)
            return 0;
        const size_t n = std::min<uint64_t>(count, size - offset);
        std::memcpy(dest, pattern().data() + offset, n);
        return long(n);
    }
    long write_file(const std::string &, const void *, size_t) override { return -1; }
    void sleep_ms(unsigned) override {}

private:
    // One name, so that a run that crashes leaves no more than one file behind.
    const std::string disk_path = "fuzz_read_window.bin";
    const uint32_t disk_size = 0x20000 + 1234; // enough for every window and bounce; large files live in memory
};

constexpr uint32_t largest_count = largest_file + 0x1000;

const std::vector<uint8_t> &unwritten()
{
    static const std::vector<uint8_t> bytes(largest_count, untouched);
    return bytes;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static OneFile file;
    FuzzInput in(data, size);
    const unsigned kind = in.choice(3);
    file.on_disk = kind == 1;
    file.fail = kind == 2;
    file.size = in.take<uint32_t>() % (largest_file + 1);

    while (in.left() > 0) {
        // Offsets over the whole 32-bit range or near the end of the file;
        // counts mostly around the 1024-byte switch between window reads and
        // direct ones, sometimes up to a little more than the largest file.
        const uint8_t how = in.take<uint8_t>();
        const uint32_t offset = how & 1 ? file.file_size() + uint32_t(in.take<int16_t>()) : in.take<uint32_t>();
        constexpr uint32_t count_limits[] = {2100, 2100, 0x11000, largest_count};
        const uint32_t count = in.take<uint32_t>() % (count_limits[(how >> 1) & 3] + 1);
        const bool null_dest = (how & 0x38) == 0x38;
        // Page-aligned destinations are read into straight from the device.
        const size_t skew = how & 0x40 ? in.take<uint16_t>() % ExactBuffer::page : 0;

        // The destination holds exactly count bytes: ASan sees any access outside it.
        static ExactBuffer destination(ExactBuffer::page + largest_count);
        uint8_t *dest = destination.take(count, skew);
        std::memset(dest, untouched, count);
        const uint32_t got = read_window("D:\\DUMP.ROM", null_dest ? nullptr : dest, count, offset);

        const uint32_t available = offset < file.file_size() ? file.file_size() - offset : 0;
        const uint32_t expected = file.fail || null_dest ? 0 : std::min(count, available);
        require(got == expected);
        require(got == 0 || std::memcmp(dest, pattern().data() + offset, got) == 0);
        // Past the delivered bytes the destination stays as it was; but an
        // O_DIRECT read straight into it may also zero what lies past the end
        // of the file, up to the count (the kernel does).
        const uint32_t untouched_from = file.on_disk ? count : got;
        require(std::memcmp(dest + untouched_from, unwritten().data(), count - untouched_from) == 0);
    }
    return 0;
}
