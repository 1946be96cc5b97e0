// The console lines that more than one part of the program says (a tab, a
// worker, sfc-cli), each written once here.
#pragma once

#include <QString>

// The separator that ends a report or a job: a rule across the window's console.
inline constexpr char console_rule[] = "<hr><br>";

// "The device is busy with another operation.": another operation of this
// program, or another program, holds the device.
QString busy_line();
// The device in its bootloader, which drives no cartridge bus.
QString bootloader_line();
// ">Success!" for 1, ">Operation failure." for 0, "" for any other result.
QString result_line(int err);
