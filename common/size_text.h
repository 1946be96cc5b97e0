// Sizes as people type them on a command line: bytes, or a number followed by
// K (KiB) or M (MiB), in either case.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

// Nothing when the text is no size or the size does not fit in 32 bits.
inline std::optional<uint32_t> parse_size(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || text.find('-') != std::string::npos)
        return std::nullopt;
    const std::string unit(end);
    const unsigned long long scale = unit.empty()                  ? 1
                                     : unit == "K" || unit == "k" ? 1024
                                     : unit == "M" || unit == "m" ? 1024 * 1024
                                                                   : 0;
    if (scale == 0 || n > UINT32_MAX / scale)
        return std::nullopt;
    return uint32_t(n * scale);
}
