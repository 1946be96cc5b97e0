// A buffer of exactly the size asked for, made once for a whole run: part of
// one large allocation, with the rest of it poisoned, so that ASan reports any
// access outside the buffer without a fresh allocation (and its page faults)
// for every input.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class ExactBuffer {
public:
    static constexpr size_t page = 4096;

    explicit ExactBuffer(size_t capacity)
        : capacity_((capacity + page - 1) / page * page),
          arena_(static_cast<uint8_t *>(std::aligned_alloc(page, capacity_)))
    {
        ASAN_POISON_MEMORY_REGION(arena_.get(), capacity_);
    }

    // size bytes that start skew bytes past a 4096-byte boundary; skew + size
    // must not exceed the capacity. Overruns are caught at the byte; underruns
    // at the byte when skew is a multiple of 8, else from the 8-byte boundary
    // before the buffer. The contents are as the last input left them.
    uint8_t *take(size_t size, size_t skew = 0)
    {
        ASAN_POISON_MEMORY_REGION(taken_, taken_size_);
        taken_ = arena_.get() + skew;
        taken_size_ = size;
        ASAN_UNPOISON_MEMORY_REGION(taken_, taken_size_);
        return taken_;
    }

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    size_t capacity_;
    std::unique_ptr<uint8_t, Free> arena_;
    uint8_t *taken_ = nullptr; // the last buffer handed out, the rest is poisoned
    size_t taken_size_ = 0;
};
