#include "platform/win32_backend.h"
#include "platform/aligned_read.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// ReadFile and WriteFile count in 32 bits; longer requests go in pieces this
// size, which keeps reads past the cache aligned.
constexpr size_t largest_piece = size_t(1) << 30;

// A handle that is closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle()
    {
        if (*this)
            CloseHandle(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::optional<VolumeIdentity> identity_of(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    // A path too long for the buffer is asked again with the size the call
    // gives (which under Wine leaves out the terminating zero, hence one more).
    std::string path(MAX_PATH, '\0');
    DWORD length = GetFinalPathNameByHandleA(handle, &path[0], DWORD(path.size()), VOLUME_NAME_GUID);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = GetFinalPathNameByHandleA(handle, &path[0], DWORD(path.size()), VOLUME_NAME_GUID);
    }
    if (length == 0 || length >= path.size())
        return std::nullopt;
    path.resize(length);
    // "\\?\Volume{...}\", then the path on the volume.
    const std::string prefix = "\\\\?\\Volume{";
    const size_t end = path.find("}\\");
    if (path.compare(0, prefix.size(), prefix) != 0 || end == std::string::npos)
        return std::nullopt;
    return VolumeIdentity{path.substr(0, end + 2), uint32_t(info.dwVolumeSerialNumber)};
}

bool lies_on(HANDLE handle, const VolumeIdentity &volume)
{
    const std::optional<VolumeIdentity> identity = identity_of(handle);
    return identity && *identity == volume;
}

// Reads until count bytes or the end of the file; -1 on an error.
long read_fully(HANDLE file, uint64_t offset, uint8_t *dest, size_t count)
{
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD n = 0;
        if (!ReadFile(file, dest + done, DWORD(std::min(count - done, largest_piece)), &n, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? long(done) : -1;
        if (n == 0)
            break;
        done += n;
    }
    return long(done);
}

// Creates the file, but only when its folder lies on the volume. The file is
// made inside the folder's handle, the one that was checked, whatever the
// folder's path names by then (as openat does on Linux); the Win32 calls only
// take paths, so this one goes to the native NtCreateFile.
HANDLE create_on(const std::string &path, const VolumeIdentity &volume)
{
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos)
        return INVALID_HANDLE_VALUE;
    const Handle folder(CreateFileA(path.substr(0, slash + 1).c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder || !lies_on(folder.get(), volume))
        return INVALID_HANDLE_VALUE;
    const std::wstring name(path.begin() + long(slash) + 1, path.end()); // the device's names are ASCII
    UNICODE_STRING nt_name;
    RtlInitUnicodeString(&nt_name, name.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &nt_name, OBJ_CASE_INSENSITIVE, folder.get(), nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS status =
        NtCreateFile(&file, GENERIC_WRITE | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                     FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return NT_SUCCESS(status) ? file : INVALID_HANDLE_VALUE;
}

HANDLE open_for_writing(const std::string &path, const VolumeIdentity &volume)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        return create_on(path, volume);
    return file;
}

} // namespace

std::optional<VolumeIdentity> volume_identity(const std::string &path)
{
    // Folders open only with FILE_FLAG_BACKUP_SEMANTICS; reading attributes needs no other right.
    const Handle handle(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? identity_of(handle.get()) : std::nullopt;
}

long read_file_unbuffered(const std::string &path, uint64_t offset, void *dest, size_t count,
                          const VolumeIdentity *on_volume)
{
    if (!dest)
        return -1;
    const Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr));
    if (!file || (on_volume && !lies_on(file.get(), *on_volume)))
        return -1;
    return read_aligned(offset, dest, count, [&file](uint64_t at, uint8_t *to, size_t n) {
        return read_fully(file.get(), at, to, n);
    });
}

long write_file_flushed(const std::string &path, const void *data, size_t count, const VolumeIdentity &on_volume)
{
    const Handle file(open_for_writing(path, on_volume));
    // Checked before anything changes: a file that lies on another volume is
    // never truncated or written.
    if (!file || !lies_on(file.get(), on_volume))
        return -1;
    // Only a file with something in it is cut: asked to end an empty file
    // where it ends, Wine writes a zero byte into it and cuts that off again,
    // and that byte would reach the device.
    LARGE_INTEGER size;
    if ((!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0) && !SetEndOfFile(file.get()))
        return -1;
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(file.get(), bytes + done, DWORD(std::min(count - done, largest_piece)), &n, nullptr) || n == 0)
            break;
        done += n;
    }
    // The device acts on the sectors only once they reach it, before the reply is read.
    const bool flushed = FlushFileBuffers(file.get()) != 0;
    if (done == count)
        return flushed ? long(done) : -1;
    return done > 0 ? long(done) : -1;
}

Win32Backend::Win32Backend()
{
    // An empty card reader slot is a removable drive without a volume: asked
    // about it, Windows would put up its "insert a disk" box in the middle of
    // a scan. Such errors go to the caller instead, as Microsoft advises every
    // program to have them.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
}

bool Win32Backend::bind_volume(char letter)
{
    release_files(); // the claim belongs to the old binding
    Bound bound;
    if (letter) {
        if (const std::optional<VolumeIdentity> volume = volume_identity(device_path(letter, "")))
            bound = {letter, *volume};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bound_ = bound;
    return !letter || bound_.letter;
}

Win32Backend::Bound Win32Backend::bound()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bound_;
}

long Win32Backend::read_direct(const std::string &path, uint64_t offset, void *dest, size_t count)
{
    const char letter = path_letter(path);
    if (!letter)
        return -1;
    // The bound letter's files only from its volume; the others' (discovery
    // reads drives not bound yet) from whatever the letter names.
    const Bound b = bound();
    return read_file_unbuffered(path, offset, dest, count, letter == b.letter ? &b.volume : nullptr);
}

std::string claim_name(const VolumeIdentity &volume)
{
    // Only the namespace may have a backslash: the GUID path's braces part, and the serial number.
    const size_t open = volume.guid_path.find('{'), close = volume.guid_path.find('}');
    const std::string guid = open != std::string::npos && close != std::string::npos && close > open
                                 ? volume.guid_path.substr(open, close - open + 1)
                                 : std::string();
    char serial[9];
    snprintf(serial, sizeof serial, "%08X", unsigned(volume.serial));
    return "Local\\sfc-driver-device-" + guid + "-" + serial;
}

bool Win32Backend::claim_volume()
{
    const Bound b = bound();
    std::lock_guard<std::mutex> lock(mutex_);
    if (claim_ || !b.letter)
        return true;
    // The claim is a named object that exists while a program holds a handle
    // to it: the one who made it holds the volume, and the system closes the
    // handle of a program that ends. (A mutex's ownership would tie the claim
    // to one thread; its mere existence does not.)
    HANDLE made = CreateMutexA(nullptr, FALSE, claim_name(b.volume).c_str());
    if (!made)
        return true; // no object, no claim: the job goes on unclaimed
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(made);
        return false;
    }
    claim_ = made;
    return true;
}

void Win32Backend::release_files()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (claim_)
        CloseHandle(static_cast<HANDLE>(claim_));
    claim_ = nullptr;
}

long Win32Backend::write_file(const std::string &path, const void *data, size_t count)
{
    const Bound b = bound();
    if (!b.letter || path_letter(path) != b.letter)
        return -1;
    return write_file_flushed(path, data, count, b.volume);
}

void Win32Backend::sleep_ms(unsigned ms)
{
    Sleep(ms);
}

Backend &native_backend()
{
    static Win32Backend native;
    return native;
}

} // namespace platform
