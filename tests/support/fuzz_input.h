// A fuzz input read from the front in little-endian fields, so that seed files
// can be written by hand (make_seeds.py); past its end every field reads as
// zero and every byte string as empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : at_(data), end_(data + size) {}

    size_t left() const { return size_t(end_ - at_); }

    template <typename T>
    T take()
    {
        using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
        Bits bits = 0;
        for (size_t i = 0; i < sizeof(T) && at_ < end_; ++i)
            bits |= Bits(*at_++) << (8 * i);
        if constexpr (std::is_floating_point_v<T>) {
            T value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        } else {
            return T(bits);
        }
    }

    // One byte: a choice among n.
    unsigned choice(unsigned n) { return take<uint8_t>() % n; }

    // Up to n bytes, fewer at the end of the input.
    std::vector<uint8_t> bytes(size_t n)
    {
        const size_t count = std::min(n, left());
        std::vector<uint8_t> out(at_, at_ + count);
        at_ += count;
        return out;
    }

private:
    const uint8_t *at_;
    const uint8_t *end_;
};
