/*
 * Keeps the firmware area as one byte vector and gives it the behaviour of flash: erasing fills a
 * bank with 0xFF, programming can only clear bits, and a check answers a bank's CRC. Callers pass
 * absolute flash addresses, which are tested against the area before they index the vector. New
 * data therefore reads back as given only if its bank was erased first.
 */
#include "devsim/flash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace devsim {

namespace {

constexpr uint8_t erased = 0xFF;

// With the base at 0x08004000 and banks of 1024 bytes, 0x08004400 starts a bank and 0x08004100
// does not.
bool bank_start(uint32_t address)
{
    return address >= flash_base && address < flash_base + flash_size && (address - flash_base) % flash_bank_size == 0;
}

} // namespace

uint16_t bank_check_value(const uint8_t *bank)
{
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < flash_bank_size; ++i) {
        crc ^= uint16_t(bank[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

std::vector<uint8_t> default_flash_image(const std::string &app_label)
{
    std::vector<uint8_t> image(flash_size);
    uint32_t state = 0x0303F1A5;
    for (uint8_t &b : image) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 23);
    }
    // The copy below adds no NUL, so the field is cleared first; a label longer than 16 bytes is
    // cut.
    std::fill_n(image.begin() + app_label_offset, label_size, 0);
    std::memcpy(image.data() + app_label_offset, app_label.data(), std::min(app_label.size(), label_size));
    return image;
}

Flash::Flash(std::vector<uint8_t> image) : image_(std::move(image))
{
    if (image_.size() != flash_size)
        throw std::invalid_argument("a firmware image is " + std::to_string(flash_size) + " bytes");
}

std::string Flash::app_label() const
{
    const char *label = reinterpret_cast<const char *>(image_.data() + app_label_offset);
    const size_t n = strnlen(label, label_size);
    const bool printable = std::all_of(label, label + n, [](char c) { return c >= 0x20 && c <= 0x7E; });
    return n > 0 && printable ? std::string(label, n) : std::string();
}

bool Flash::erase(uint32_t address)
{
    if (!bank_start(address))
        return false;
    std::fill_n(image_.begin() + (address - flash_base), flash_bank_size, erased);
    return true;
}

bool Flash::program(uint32_t address, const uint8_t *data, uint32_t count)
{
    // Comparing count with the room left avoids address + count, which could wrap at 32 bits; the
    // test before it keeps that subtraction from going below zero.
    if (address < flash_base || address - flash_base > flash_size || count > flash_size - (address - flash_base))
        return false;
    uint8_t *cell = image_.data() + (address - flash_base);
    // Programming 0x3C over 0xF0 leaves 0x30.
    for (uint32_t i = 0; i < count; ++i)
        cell[i] &= data[i];
    return true;
}

bool Flash::check(uint32_t address, uint16_t *value) const
{
    if (!bank_start(address))
        return false;
    *value = bank_check_value(image_.data() + (address - flash_base));
    return true;
}

} // namespace devsim
