// What a finished dump is known to be, and the lines that say so: its own
// checksum, whether it is an overdump of a smaller cartridge, and what the
// title table and the DAT files of known-good dumps say of its bytes.
#pragma once

#include "jobs/dat_files.h"
#include "jobs/file_digests.h"
#include "vocabulary/vocabulary.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct BoardInfo;
struct CartInfo;

// What one DAT entry with the dump's CRC says of it.
struct DatWord {
    enum Kind { match, size_differs, sha1_differs, crc_only };
    Kind kind;
    QString game;
    QString dat;      // the DAT's file ("set.dat", "sets.zip/set.dat")
    QString dat_name; // its header's name, or its file's
    quint32 size;     // the size it lists; 0 for none
};

struct DumpFindings {
    bool checks_only = false;        // set before check(): a file checked, which nothing is saved from
    uint32_t saved_size = 0;         // bytes saved: the real size of an overdump
    FileDigests digests;             // of the file saved
    bool has_header = false;         // the image reaches its header
    bool checksum_ok = false;        // the internal checksum matches the header
    bool no_checksum = false;        // the board's games carry none
    uint16_t computed = 0;           // the checksum over the image, and the header's
    uint16_t header_checksum = 0;
    bool trimmed = false;            // an overdump, cut to its real size
    bool prefix_from_dat = false;    // cut to the size of a DAT entry that lists its first bytes
    bool verified = false;           // a known-good dump has the same bytes
    bool known_dump_differs = false; // the identified title's known dump has other bytes
    QStringList known_as;            // what knows it: "Game (DAT name, DAT file)", "Title (title table)"
    QString dat_file;                // the file name a DAT gives it; "" when none knows it
    QString dat_file_from;           // the DAT (its file) that gives that name
    std::vector<DatWord> dat_words;  // every DAT entry with its CRC: the matches in naming order, then the rest
    bool dats_missed = false;        // the DAT files were not read when asked for (said once)

    // A checksum that does not match: the image is flagged.
    bool checksum_disputed() const { return !checksum_ok && !no_checksum; }

    // The image as its board lays it out and sums it: the overdump and
    // checksum lines. Returns the size to save (an overdump's real size).
    // Where the image's own bytes do not vouch for it (no trim, no matching
    // checksum), the DAT files (when given; waited for a bounded time, no
    // longer once `cancel` is set) may: an entry listing a prefix of the image
    // is its size.
    size_t check(const uint8_t *image, size_t size, const BoardInfo &board, DatLoading *dats,
                 const std::atomic<bool> &cancel, const Say &say);
    // The file saved: its size and digests, and the line with its CRC-32.
    void saved(size_t size, const FileDigests &file, const Say &say);
    // Once the file is saved:
    // the title table's known dump of the cartridge and the DAT files'
    // entries, the files (when given) waited for a bounded time, and no longer
    // once `cancel` is set (never when the dump failed).
    void compare(const CartInfo &cartridge, DatLoading *dats, const std::atomic<bool> &cancel, const Say &say);

private:
    std::shared_ptr<const DatFiles> dat_files(DatLoading &loading, const std::atomic<bool> &cancel, const Say &say);
};
