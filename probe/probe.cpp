/*
 * Turns the command line into one pass over the device: parse the options, connect, read the
 * cartridge's title and, if asked, copy the start of its ROM to a file. The first step that fails
 * ends the run with an exit status for its kind of failure. The connection lives in the global
 * device_state, which is reset before the search, and the bus reads come after connect_device.
 */
#include "probe/probe.h"

#include "common/snes_header.h"
#include "devlink/devlink.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ostream>

namespace probe {

namespace {

const char usage[] =
    "Usage: sfc-probe [--drive X] [--rom-bytes N --output FILE]\n"
    "\n"
    "Finds the device (on drive X only, when given), prints its volume label, its\n"
    "firmware and the cartridge's header title. With --rom-bytes, reads the first\n"
    "N bytes of a LoROM cartridge's ROM (from bus 80:8000, 32 KiB per bank, at\n"
    "most 4 MiB) into FILE.\n"
    "\n"
    "Exit status: 0 success, 1 a read or the file failed, 2 wrong usage, 3 no device found.\n";

// The header's title, on the bus.
constexpr uint32_t title_address = header_area_address + header_in_area + header::title;

struct Options {
    // 0 when no drive was named, so any may be used.
    char drive = 0;
    uint32_t rom_bytes = 0;
    std::string output;
};

// Fills o from the arguments; false, with what saying why, when they are wrong.
bool parse(const std::vector<std::string> &args, Options *o, std::string *what)
{
    // An option that takes a value moves i past it. A known option in last place has no value and
    // falls through to the final branch. When an option is repeated, the last one wins.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--drive" && has_value) {
            const std::string &d = args[++i];
            const bool one_letter = d.size() == 1 || (d.size() == 2 && d[1] == ':');
            // Both "e" and "e:" give 'E'. Anything else, an empty value included, becomes 0 and
            // fails the range check below.
            o->drive = one_letter ? char(std::toupper(static_cast<unsigned char>(d[0]))) : 0;
            if (o->drive < 'D' || o->drive > 'Z') {
                *what = "--drive takes a letter from D to Z";
                return false;
            }
        } else if (a == "--rom-bytes" && has_value) {
            const std::string &n = args[++i];
            char *end = nullptr;
            // Base 0 takes 0x8000 as well as 32768, and reads a leading 0 as octal. A number too
            // large comes back as the type's maximum, which the upper limit refuses.
            const unsigned long long value = std::strtoull(n.c_str(), &end, 0);
            if (n.empty() || *end || value == 0 || value > most_rom_bytes) {
                *what = "--rom-bytes takes a count from 1 to " + std::to_string(most_rom_bytes);
                return false;
            }
            o->rom_bytes = uint32_t(value);
        } else if (a == "--output" && has_value) {
            o->output = args[++i];
        } else {
            *what = "unknown option or missing value: " + a;
            return false;
        }
    }
    // A parsed count is never 0, so 0 means the option was absent. An empty output name counts as
    // absent too.
    if ((o->rom_bytes != 0) != !o->output.empty()) {
        *what = "--rom-bytes and --output go together";
        return false;
    }
    return true;
}

std::string printable(const uint8_t *bytes, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
    // For text of spaces alone the search returns npos, and npos + 1 wraps to 0, so everything is
    // erased.
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The first n bytes of a LoROM cartridge's ROM, piece by piece; false when a
// piece comes back short.
bool read_rom(uint32_t n, std::vector<uint8_t> *rom)
{
    rom->resize(n);
    // Offsets advance by whole pieces, so no read crosses a bank: 0x9000 bytes become 0x8000 from
    // 80:8000 and 0x1000 from 81:8000.
    for (uint32_t offset = 0; offset < n; offset += rom_piece) {
        const uint32_t piece = n - offset < rom_piece ? n - offset : rom_piece;
        if (bus_cpu_read(rom_address(offset), rom->data() + offset, piece) != int32_t(piece))
            return false;
    }
    return true;
}

} // namespace

uint32_t rom_address(uint32_t rom_offset)
{
    // Offset 0x12345 is piece 2, remainder 0x2345, so the address is 0x82A345. Offsets from
    // most_rom_bytes on would carry past bank FF.
    return (0x80 + rom_offset / rom_piece) << 16 | (0x8000 + rom_offset % rom_piece);
}

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << usage;
        return exit_ok;
    }
    Options o;
    std::string what;
    if (!parse(args, &o, &what)) {
        err << "sfc-probe: " << what << "\n" << usage;
        return exit_usage;
    }

    // With a drive named, nothing is sent to any other: it must be the device
    // before connect_device, which then tries that letter first.
    device_state = {};
    device_state.drive_letter = o.drive;
    // The last comparison rejects a connection that ended up on a letter other than the one named.
    const bool found = (!o.drive || find_device(o.drive)) && connect_device() &&
                       (!o.drive || device_state.drive_letter == o.drive);
    if (!found) {
        err << (o.drive ? std::string("No device on ") + o.drive + ":." : std::string("No device found.")) << "\n";
        return exit_no_device;
    }
    out << "Device: " << device_state.drive_letter << ": (label " << device_state.volume_label << "), firmware "
        << identity_label() << "\n";

    uint8_t title[header::title_size];
    if (bus_cpu_read(title_address, title, header::title_size) != int32_t(header::title_size)) {
        err << "The cartridge's header could not be read.\n";
        return exit_failed;
    }
    out << "Title: " << printable(title, header::title_size) << "\n";
    if (o.rom_bytes == 0)
        return exit_ok;

    // Read whole before the file is opened, so that a failed read leaves any
    // file of that name as it was.
    std::vector<uint8_t> rom;
    if (!read_rom(o.rom_bytes, &rom)) {
        err << "The ROM read failed.\n";
        return exit_failed;
    }
    std::ofstream file(o.output, std::ios::binary | std::ios::trunc);
    // Flushing inside the condition brings out errors on buffered data before success is reported.
    if (!file.write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size())) || !file.flush()) {
        err << "Cannot write " << o.output << ".\n";
        return exit_failed;
    }
    out << "ROM: " << o.rom_bytes << " bytes from 80:8000 into " << o.output << "\n";
    return exit_ok;
}

} // namespace probe
