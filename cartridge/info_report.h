// The Info report: the device's label and firmware, then the inserted
// cartridge's title, layout and sizes, which also fill the profile.
#pragma once

#include "vocabulary/vocabulary.h"
#include "cartridge/header_reader.h"
#include "cartridge/profile.h"

#include <QString>
#include <QStringList>

#include <functional>

// How an Info report ended, and the cartridge it identified.
struct InfoOutcome {
    enum Result { no_device, busy, unreadable, unidentified, identified } result;
    CartInfo cartridge; // when identified
    QStringList failure; // when unreadable: the lines that said why
};

// Prints each console line through `print` (the rule included) and, when the
// cartridge is identified, applies it to `profile` (values no list holds
// leave their part of it as it was). A cartridge of slots is reported as the
// part the profile's board reads, where it is one of them.
InfoOutcome report_cartridge_info(Profile &profile, const Say &print);

// The cartridge in the header area of the device connected now: unreadable
// (said: "Read ROM error.", and what is wrong with the device where that can
// be seen), unidentified, or identified into `info`, a cartridge of slots as
// the part `board` reads where it is one of them. Info and every job that
// needs the title read it so.
InfoOutcome::Result read_cartridge(CartInfo &info, const Say &print, int board = 0);

// What keeps the device connected now from showing the cartridge, as far as
// its volume tells: no DUMP.ROM, or no way to write CMD.CMD; "" when nothing
// can be seen.
QString device_problem();
