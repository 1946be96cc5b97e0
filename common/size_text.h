// Sizes in one language: as the profile's lists say them ("12 Mbit" of ROM,
// "8 K" of save RAM), and as people type them on a command line: those same
// words, bytes, or a number followed by K or KB (KiB), M (MiB) or Mbit
// (128 KiB), in any case, with or without a blank before the unit.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

// Nothing when the text is no size or the size does not fit in 32 bits.
inline std::optional<uint32_t> parse_size(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    std::string unit;
    for (const char *c = end; *c; ++c)
        unit += char(std::tolower(static_cast<unsigned char>(*c)));
    if (!unit.empty() && unit[0] == ' ')
        unit.erase(0, 1);
    const unsigned long long scale = unit.empty()                   ? 1
                                     : unit == "k" || unit == "kb" ? 1024
                                     : unit == "m"                  ? 1024 * 1024
                                     : unit == "mbit"               ? 128 * 1024
                                                                    : 0;
    if (scale == 0 || n > UINT32_MAX / scale)
        return std::nullopt;
    return uint32_t(n * scale);
}

// A ROM size as the profile's list says it, "12 Mbit"; a size that is no
// whole Mbit in K ("160 K"), or else in bytes.
inline std::string rom_size_words(uint32_t bytes)
{
    if (bytes != 0 && bytes % (128 * 1024) == 0)
        return std::to_string(bytes / (128 * 1024)) + " Mbit";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " K";
    return std::to_string(bytes) + " bytes";
}

// A save RAM size as the profile's list says it, "8 K"; else in bytes.
inline std::string ram_size_words(uint32_t bytes)
{
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " K" : std::to_string(bytes) + " bytes";
}

// A ROM size or a save RAM size, each as its list says it.
inline std::string size_words(uint32_t bytes, bool rom)
{
    return rom ? rom_size_words(bytes) : ram_size_words(bytes);
}
