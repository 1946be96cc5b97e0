// The simulated device: a cartridge reader/writer that answers command sectors
// exactly as the program expects, with its boards, modes, firmware flash and
// faults on demand. Tests put it at a drive letter with InProcessBackend; the
// sfc-devsim program mounts it as a FUSE volume; build_rom makes cartridges for it.
#pragma once

#include "devsim/boards.h"
#include "devsim/device.h"
#include "devsim/flash.h"
#include "devsim/in_process_backend.h"
#include "devsim/rom_builder.h"
