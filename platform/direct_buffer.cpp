#include "platform/platform.h"

#include <cstdint>

#include <sys/mman.h>

namespace platform {

namespace {
constexpr size_t huge_page = 2u << 20;
}

DirectBuffer::DirectBuffer(size_t size) : size_(size)
{
    if (size == 0)
        return;
    // Anonymous pages come zero-filled and page-aligned. A large buffer starts
    // on a huge page's boundary, so that it can be made of huge pages: then
    // filling it costs a few page faults instead of thousands.
    const size_t slack = size >= huge_page ? huge_page : 0;
    void *p = mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    uint8_t *start = static_cast<uint8_t *>(p);
    if (slack) {
        uint8_t *aligned = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(start) + slack - 1) & ~(slack - 1));
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        if (aligned + size < start + size + slack)
            munmap(aligned + size, size_t(start + size + slack - (aligned + size)));
        start = aligned;
        madvise(start, size, MADV_HUGEPAGE); // only a hint: without it the buffer works the same
    }
    data_ = start;
}

DirectBuffer::~DirectBuffer()
{
    if (data_)
        munmap(data_, size_);
}

} // namespace platform
