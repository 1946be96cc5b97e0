// CRC-32 of IEEE 802.3: the checksum of finished dumps and the key of the title table.
// zlib's, which takes several bytes a step.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32_buffer(const uint8_t *bytes, size_t length);
// The CRC of what came before (0 for nothing) carried over the next bytes:
// crc32_update(crc32_buffer(a), b) is the CRC of a then b.
uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t length);
// The usual byte-at-a-time table (reflected polynomial 0xEDB88320): entry i is
// the register after byte i has been shifted through it from zero. 256 entries.
const uint32_t *crc32_table();
