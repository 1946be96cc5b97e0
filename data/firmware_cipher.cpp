/*
 * XORs a buffer in place with a stream that restarts at every call, so an image must be passed
 * whole, from its first byte.
 */
#include "data/firmware.h"

void firmware_cipher(uint8_t *bytes, size_t count, const char *key)
{
    // FNV-1a of the key seeds an xorshift64* stream.
    uint64_t state = 0xcbf29ce484222325ull;
    for (const char *k = key; *k; ++k)
        state = (state ^ uint8_t(*k)) * 0x100000001b3ull;
    for (size_t i = 0; i < count; ++i) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        bytes[i] ^= uint8_t((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
}
