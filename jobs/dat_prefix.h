// The DAT files' word on a read that is longer than the cartridge: an entry
// whose CRC-32 (and SHA-1, where it gives one) is that of the read's first
// bytes, at the entry's size, says the cartridge is those bytes, whatever the
// rest holds. It takes one CRC pass over the read.
#pragma once

#include "jobs/dat_files.h"

#include <cstddef>
#include <cstdint>

// The entry that lists the longest prefix of the image shorter than it, or
// nullptr: the running CRC-32 of the image is looked up at each size the DATs
// list, and an entry that gives a SHA-1 must have the prefix's too.
const DatEntry *longest_listed_prefix(const DatFiles &dats, const uint8_t *image, size_t size);
