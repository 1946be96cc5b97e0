// This process's resident memory, as the kernel counts it (/proc/self/status).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// VmRSS and VmHWM (the peak since start or the last reset), in bytes; 0 when unknown.
uint64_t resident_bytes();
uint64_t peak_resident_bytes();
// RssFile: the part of VmRSS that maps files, such as the libraries' code.
uint64_t file_resident_bytes();
// How long writing a freshly allocated buffer takes: the cost of its page faults.
double first_touch_seconds(size_t bytes);
// Restarts the peak at the current resident set; false where the kernel refuses.
bool reset_peak_resident();

} // namespace bench
