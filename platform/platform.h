// The operating system's volume and file services that the device link needs.
//
// Volumes are named by drive letters ('A' + n for bit n of drive_mask()); a path
// is "X:\NAME" for the file NAME in the root of volume X. Production code uses
// the backend of the system it was built for (Linux, or Win32 in a Windows
// build); tests install another one with set_backend().
//
// A letter may name another volume tomorrow (on Linux the letters are worked
// out from the mount table, so they move when a volume goes away). So once the
// device is found its letter is bound to that volume: from then on a file
// operation on that letter fails, and is never retried elsewhere, unless the
// letter still names that very volume. Files are only ever written on the
// bound volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Alignment of buffers, offsets and lengths for reads that bypass the cache.
constexpr size_t direct_alignment = 4096;

class Backend {
public:
    virtual ~Backend() = default;

    // Present volumes: bit n stands for the drive letter 'A' + n.
    virtual uint32_t drive_mask() = 0;
    virtual bool is_removable(char letter) = 0;
    // The volume's label, or "" when it has none or the letter is unknown.
    virtual std::string volume_label(char letter) = 0;
    // Where the volume is: its mount point, its root; "" when the letter is unknown.
    virtual std::string volume_root(char letter) = 0;
    // Binds the letter to the volume it names now; 0 clears the binding.
    // False, leaving nothing bound, when the letter names no volume.
    virtual bool bind_volume(char letter) = 0;
    // Reads up to count bytes of an existing file at offset, past every cache.
    // Returns the bytes delivered (fewer at the end of the file), -1 on failure.
    virtual long read_direct(const std::string &path, uint64_t offset, void *dest, size_t count) = 0;
    // Keeps a file of the bound volume open for the reads that follow, until
    // release_files(): a job's many reads of one file then cost one open. The
    // file is checked to lie on the bound volume when it is opened.
    virtual void keep_open(const std::string &path) { (void)path; }
    // Claims the bound volume for this program against every other program on
    // the machine, until release_files() or another binding: two programs'
    // commands on one device would each take the other's replies for their
    // own. False when another program holds it. A program that ends, in
    // whatever way, lets go of it. A backend that no other program can reach
    // (a test's) has nothing to claim.
    virtual bool claim_volume() { return true; }
    // Closes whatever keep_open kept open and lets go of the claim: no handle
    // stays open between jobs, so the volume can always be taken away.
    virtual void release_files() {}
    // Creates or truncates a file on the bound volume, writes count bytes and
    // returns once they are on the device. Returns the bytes written (fewer
    // when the volume went away part way), -1 when nothing could be written.
    virtual long write_file(const std::string &path, const void *data, size_t count) = 0;
    virtual void sleep_ms(unsigned ms) = 0;
};

// The backend in use: the native one unless a test installed another.
Backend &backend();
// Installs a backend (not owned); nullptr puts the native backend back.
void set_backend(Backend *replacement);
// The backend of the system the program was built for.
Backend &native_backend();

// Zero-filled memory that reads past the cache can land in directly. On Linux
// large buffers ask for huge pages, so filling one costs a few page faults, not
// thousands.
class DirectBuffer {
public:
    explicit DirectBuffer(size_t size);
    ~DirectBuffer();
    DirectBuffer(const DirectBuffer &) = delete;
    DirectBuffer &operator=(const DirectBuffer &) = delete;

    // nullptr when the memory could not be had (or the size is 0).
    uint8_t *data() const { return data_; }

private:
    uint8_t *data_ = nullptr;
    size_t size_;
};

// "X:\NAME" for drive letter X.
std::string device_path(char letter, const char *name);
// The drive letter of a path "X:\NAME", or 0 when the path has not that form.
char path_letter(const std::string &path);

} // namespace platform
