// Reads past the cache take only buffers, offsets and lengths that are
// multiples of direct_alignment. How any other request is met is the same
// for every backend, whatever its system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// Reads an aligned span of a file into dest until it is full or the file
// ends: the bytes read, -1 on failure.
using SpanReader = std::function<long(uint64_t offset, uint8_t *dest, size_t count)>;

// Reads count bytes at offset into dest with read_span: straight into dest
// when dest, offset and count are all aligned, else into an aligned buffer
// that spans the request, of which only the part asked for is copied out.
// Returns the bytes delivered (fewer at the end of the file), -1 on failure.
long read_aligned(uint64_t offset, void *dest, size_t count, const SpanReader &read_span);

} // namespace platform
