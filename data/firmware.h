// The application firmware the Update tab writes, built into the program.
#pragma once

#include "devlink/devlink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The image of the whole flash (devlink.h), enciphered: bank j is bytes
// 1024j to 1024j+1023 once deciphered.
extern const uint8_t firmware_image[flash_size];
// Entry j is the check value the device answers for bank j once it holds it.
extern const uint16_t bank_check_values[flash_bank_count];

// The image's plain bytes.
std::vector<uint8_t> deciphered_firmware();

// The keyed stream that enciphers and deciphers the image (its own inverse).
void firmware_cipher(uint8_t *bytes, size_t count, const char *key);
