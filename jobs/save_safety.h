// A save job's care for the saves it touches: the user's save file read
// whole (a regular file, its size against the save RAM's said), the
// cartridge's save kept before a write replaces it, a written save read back,
// and a save read that looks like open bus flagged.
#pragma once

#include "vocabulary/vocabulary.h"

#include <QString>

#include <cstdint>
#include <functional>

struct BoardInfo;
struct CartInfo;

// Reads the cartridge's save (the job's size) into a buffer; false when it could not.
using ReadSave = std::function<bool(uint8_t *into)>;

struct SaveSafety {
    QString backup;      // where the save a write replaced is kept; "" when none was made
    bool blank = false;  // a save read found every byte alike, 0xFF or 0x00
    int loaded = 0;      // bytes taken from the user's save file, and their CRC-32
    uint32_t crc = 0;
    int saved = 0;       // bytes a save read saved in its file, and their CRC-32
    uint32_t saved_crc = 0;
    bool read_back_done = false, reads_back = false; // a written save read back, and alike
    bool other_cartridge = false; // the save file was a backup of another cartridge's save, and was not written

    // Whether the save file may go into this cartridge: any file but a backup
    // (by its name) of another cartridge's save, which is said.
    bool for_this_cartridge(const QString &file, const CartInfo &cartridge, const Say &say);

    // The first `size` bytes of the user's save file, with the lines that say so.
    bool load(const QString &file, uint8_t *into, int size, const Say &say);
    // Reads the cartridge's save and keeps it in the data folder's saves/,
    // named after the title and the time; nothing is written without it.
    bool back_up(const ReadSave &read_save, const CartInfo &cartridge, int size, const Say &say);
    // Reads the save just written back and compares it with what was written,
    // but for the bytes the board hides behind its registers.
    bool read_back(const ReadSave &read_save, const uint8_t *written, int size, const BoardInfo &board,
                   const Say &say);
    // Says so when a save read found nothing but one byte value.
    void flag_blank(const uint8_t *save, int size, const Say &say);
};
