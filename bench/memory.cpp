#include "bench/memory.h"

#include <fstream>
#include <string>

namespace bench {

namespace {

uint64_t status_field(const std::string &name)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kib = 0;
    while (status >> key) {
        if (key == name + ":" && status >> kib)
            return kib * 1024;
        status.ignore(4096, '\n');
    }
    return 0;
}

} // namespace

uint64_t resident_bytes()
{
    return status_field("VmRSS");
}

uint64_t peak_resident_bytes()
{
    return status_field("VmHWM");
}

uint64_t file_resident_bytes()
{
    return status_field("RssFile");
}

bool reset_peak_resident()
{
    // "5" resets the peak resident set size (Linux 4.0 and later).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

} // namespace bench
