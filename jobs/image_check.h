// What a dumped image's own bytes say about it: its internal checksum, and
// whether it is an overdump of a smaller cartridge.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageCheck {
    size_t size = 0;          // to be saved: the real size of an overdump, else the whole image
    bool trimmed = false;     // an overdump, cut to its real size
    bool has_header = false;  // the image reaches the header
    bool no_checksum = false; // the board's games carry none (ChecksumRule::none)
    uint16_t computed = 0;    // the checksum over `size`
    uint16_t checksum = 0;    // and the header's checksum and complement
    uint16_t complement = 0;

    bool checksum_ok() const { return has_header && computed == checksum && uint16_t(checksum ^ complement) == 0xFFFF; }
};

struct BoardInfo;

// Checked as the board lays the header out and sums its games. An image is
// cut only on evidence: the bytes past a smaller size are what a board shows
// past a cartridge of that size, and the checksum over that size matches the
// header. What a board shows there: the bytes before it repeated (the whole
// image over again, or its top part, as address lines mirror); or, on a board
// that does not mirror all of it, its top part repeated whole any number of
// times, then open bus to the end, a run of one byte (the value last driven,
// or 0xFF). Open bus is taken only where the header's size rounds the
// smaller one up (it is over half of it). Real sizes are looked for up to the
// largest board's reach: a bounded number of passes over the image. With
// `trim` false the image is checked as it is.
ImageCheck check_image(const uint8_t *image, size_t size, const BoardInfo &board, bool trim = true);
