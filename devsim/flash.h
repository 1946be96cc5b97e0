// The device's application firmware flash, laid out as devlink.h says, erased
// and programmed by the bootloader.
#pragma once

#include "devlink/devlink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// Where a firmware image carries its application label: 16 bytes in bank 0,
// NUL-padded (flash address 0x08004100).
constexpr uint32_t app_label_offset = 0x100;
constexpr size_t label_size = 16;

// The 16-bit value the device answers to cmd_flash_check for a 1024-byte bank:
// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection,
// no final XOR) over the bank.
uint16_t bank_check_value(const uint8_t *bank);

// A whole firmware image (flash_size bytes) with deterministic contents and the
// given application label.
std::vector<uint8_t> default_flash_image(const std::string &app_label = "SFC_PCB02_FW303");

class Flash {
public:
    // Throws std::invalid_argument unless the image is flash_size bytes.
    explicit Flash(std::vector<uint8_t> image);

    const std::vector<uint8_t> &image() const { return image_; }
    // The label the image carries: printable text from app_label_offset up to a
    // NUL or 16 bytes; "" when there is none (an erased or foreign image).
    std::string app_label() const;

    // Each returns false, changing nothing, for an address the area does not
    // hold (erase and check take the start of a bank).
    bool erase(uint32_t address);
    // NOR flash: programming only clears bits, so only erased bytes take data as given.
    bool program(uint32_t address, const uint8_t *data, uint32_t count);
    bool check(uint32_t address, uint16_t *value) const;

private:
    std::vector<uint8_t> image_;
};

} // namespace devsim
