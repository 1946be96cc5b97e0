// What a finished dump is known to be, and the lines that say so: its own
// checksum, whether it is an overdump of a smaller cartridge, and what the
// title table and the DAT files of known-good dumps say of its bytes.
#pragma once

#include "jobs/dat_files.h"
#include "jobs/job_request.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>

struct BoardInfo;
struct CartInfo;

struct DumpFindings {
    uint32_t saved_size = 0;         // bytes saved: the real size of an overdump
    uint32_t crc = 0;                // CRC-32 of the file saved
    bool checksum_ok = false;        // the internal checksum matches the header
    bool verified = false;           // a known-good dump has the same bytes
    bool known_dump_differs = false; // the identified title's known dump has other bytes

    // The image as its board lays it out and sums it: the overdump and
    // checksum lines. Returns the size to save (an overdump's real size).
    size_t check(const uint8_t *image, size_t size, const BoardInfo &board, const Say &say);
    // Once the file of `saved_size` bytes and `crc` is saved: the title
    // table's known dump of the cartridge and the DAT files' entries, the
    // files waited for a bounded time (never when the dump failed).
    void compare(const uint8_t *image, const CartInfo &cartridge,
                 std::future<std::shared_ptr<const DatFiles>> &dats, const Say &say);
};
