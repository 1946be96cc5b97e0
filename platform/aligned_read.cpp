/*
 * Serves an unaligned read by widening it to whole aligned blocks in a bounce buffer, then copying
 * out the part asked for.
 */
#include "platform/aligned_read.h"
#include "platform/platform.h"

#include <cstring>
#include <memory>
#include <new>

namespace platform {

namespace {

bool aligned(uint64_t value)
{
    return value % direct_alignment == 0;
}

struct AlignedDelete {
    void operator()(uint8_t *p) const { ::operator delete[](p, std::align_val_t(direct_alignment)); }
};

} // namespace

long read_aligned(uint64_t offset, void *dest, size_t count, const SpanReader &read_span)
{
    if (aligned(reinterpret_cast<uintptr_t>(dest)) && aligned(offset) && aligned(count))
        return read_span(offset, static_cast<uint8_t *>(dest), count);
    // The start rounds down and the end rounds up: offset 5000 with count 100 reads 4096 to 8192,
    // and skip is 904.
    const uint64_t start = offset - offset % direct_alignment;
    const uint64_t end = (offset + count + direct_alignment - 1) / direct_alignment * direct_alignment;
    const size_t span = size_t(end - start);
    const std::unique_ptr<uint8_t, AlignedDelete> bounce(static_cast<uint8_t *>(
        ::operator new[](span, std::align_val_t(direct_alignment), std::nothrow)));
    const long result = bounce ? read_span(start, bounce.get(), span) : -1;
    if (result < 0)
        return -1;
    const uint64_t skip = offset - start;
    // Bytes before the offset don't count as delivered. With skip 904, a result of 950 leaves 46
    // bytes, and a file ending at or before the offset gives 0 instead of wrapping round.
    const size_t available = uint64_t(result) > skip ? size_t(uint64_t(result) - skip) : 0;
    const size_t delivered = available < count ? available : count;
    std::memcpy(dest, bounce.get() + skip, delivered);
    return long(delivered);
}

} // namespace platform
