// The built-in table of known cartridges, keyed by the CRC-32 of the header area.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameEntry {
    char title[90];
    char year[10];
    char publisher[50];
    char name[182]; // alternative title; empty when there is none
    uint32_t romSize;
    uint32_t ramSize;
    uint32_t mmcType; // only the low byte is used
    uint32_t romCrc;
    uint32_t headerCrc;
};

extern const GameEntry gameTable[];
extern const size_t gameTableRows;

// The first row whose key is headerCrc, or nullptr.
const GameEntry *findGame(uint32_t headerCrc);
const GameEntry *findGame(uint32_t headerCrc, const GameEntry *table, size_t rows);
