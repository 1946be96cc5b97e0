/*
 * Selects the backend and handles drive-letter paths. The release store pairs with the acquire
 * load, so a thread that gets a replacement also sees its construction.
 */
#include "platform/platform.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<Backend *> installed{nullptr};
}

Backend &backend()
{
    Backend *b = installed.load(std::memory_order_acquire);
    return b ? *b : native_backend();
}

void set_backend(Backend *replacement)
{
    installed.store(replacement, std::memory_order_release);
}

std::string device_path(char letter, const char *name)
{
    std::string path(1, letter);
    path += ":\\";
    path += name;
    return path;
}

char path_letter(const std::string &path)
{
    // At least one character must follow the backslash: "D:\" gives 0, "D:\X" gives 'D'.
    return path.size() >= 4 && path[1] == ':' && path[2] == '\\' ? path[0] : 0;
}

} // namespace platform
