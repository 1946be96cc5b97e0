// sfc-devsim's command line: its options, their help text, and the device and
// volume they describe. It is kept apart from the FUSE operations
// (fuse_main.cpp) so that it can be tested without mounting anything.
#pragma once

#include "devsim/device.h"

#include <fuse_opt.h>

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace devsim {

// What the options describe: the device, and how the volume serves it.
struct VolumeSetup {
    std::unique_ptr<Device> device;
    // The files the SRAM and the flash image are written back to at unmount,
    // as absolute paths ("" for none), since a background run leaves the
    // folder it was started in.
    std::string sram_file, flash_file;
    std::array<std::string, 2> slot_sram_files; // the saves of the cartridges in slots A and B
    bool drop_cache_on_open = false;
    std::string wine_label; // "" for no .windows-label file
    bool sectors = false;   // the device as a disk image, not as its files
};

// Takes sfc-devsim's own options out of args, leaving FUSE's (the mount
// point, -f, -o and the like) in it, and builds the device on the given clock.
// Returns nothing when the volume is to be mounted; otherwise the exit status
// to end with: 0 after --help (the usage is written to out), 2 when an option
// is wrong or the device it describes cannot be made (the reason is written
// to err).
std::optional<int> read_command_line(fuse_args &args, Timebase &time, VolumeSetup &setup, std::ostream &out,
                                     std::ostream &err);

} // namespace devsim
