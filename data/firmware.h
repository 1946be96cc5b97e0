// The application firmware the Update tab writes, built into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t firmware_bank_size = 1024;
constexpr size_t firmware_bank_count = 20;
constexpr size_t firmware_size = firmware_bank_size * firmware_bank_count;

// The image, enciphered: bank j is bytes 1024j to 1024j+1023 once deciphered.
extern const uint8_t firmware_image[firmware_size];
// Entry j is the check value the device answers for bank j once it holds it.
extern const uint16_t bank_check_values[firmware_bank_count];

// The image's plain bytes.
std::vector<uint8_t> deciphered_firmware();

// The keyed stream that enciphers and deciphers the image (its own inverse).
void firmware_cipher(uint8_t *bytes, size_t count, const char *key);
