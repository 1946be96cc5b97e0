#include "platform/platform.h"

#include <sys/mman.h>

namespace platform {

namespace {
constexpr size_t huge_page = 2u << 20;
}

DirectBuffer::DirectBuffer(size_t size) : size_(size)
{
    if (size == 0)
        return;
    // Anonymous pages come zero-filled and page-aligned.
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    if (size >= huge_page)
        madvise(p, size, MADV_HUGEPAGE); // only a hint: without it the buffer works the same
    data_ = static_cast<uint8_t *>(p);
}

DirectBuffer::~DirectBuffer()
{
    if (data_)
        munmap(data_, size_);
}

} // namespace platform
