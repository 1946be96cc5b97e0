// CRC-32 of IEEE 802.3: the checksum of finished dumps and the key of the title table.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32_buffer(const uint8_t *bytes, size_t length);
