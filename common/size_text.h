// Command-line sizes for the devsim programs: bytes, or a number followed by
// K (KiB) or M (MiB).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace devsim {

inline std::optional<uint32_t> parse_size(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 0);
    if (end == text.c_str())
        return std::nullopt;
    const std::string unit(end);
    const unsigned long long scale = unit.empty() ? 1 : unit == "K" ? 1024 : unit == "M" ? 1024 * 1024 : 0;
    if (scale == 0 || n * scale > UINT32_MAX)
        return std::nullopt;
    return uint32_t(n * scale);
}

} // namespace devsim
