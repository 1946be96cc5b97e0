// The program's vocabulary: how a part says a line (Say), and the console
// lines that more than one part says (a tab, a worker, sfc-cli), each
// written once here.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Where a part says its lines: the window's console, sfc-cli's output, a
// worker's log signal.
using Say = std::function<void(const QString &)>;

// The separator that ends a report or a job: a rule across the window's console.
inline constexpr char console_rule[] = "<hr><br>";

// "The device is busy with another operation.": another operation of this
// program, or another program, holds the device.
QString busy_line();
// The device in its bootloader, which drives no cartridge bus.
QString bootloader_line();
// ">Success!" for 1, ">Operation failure." for 0, "" for any other result.
QString result_line(int err);
// "Initialize device error.": a job found no device.
QString no_device_line();
// "File CRC: 0x" and the CRC-32 of the file a job saved, in lower-case hex.
QString file_crc_line(uint32_t crc);

// A file name as console lines show it: as it is, or, when it holds a
// character that would break or hide part of the line (a line break, a tab,
// any control character), in double quotes with each such character, a quote
// and a backslash written as in C ("\n", "\"", "\\", "\x1b"), so that no part
// of a name can pass for a line of its own.
QString shown_name(const QString &name);
