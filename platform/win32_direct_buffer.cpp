#include "platform/platform.h"

#include <windows.h>

namespace platform {

DirectBuffer::DirectBuffer(size_t size) : size_(size)
{
    if (size == 0)
        return;
    // Committed pages come zero-filled and page-aligned. Large pages would need
    // a privilege that users do not have, so none are asked for.
    data_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

DirectBuffer::~DirectBuffer()
{
    if (data_)
        VirtualFree(data_, 0, MEM_RELEASE);
}

} // namespace platform
