// The start-up device check.
#pragma once

// Connects to the device once and tells whether it runs a firmware of the
// supported board older than 304. No device, another board, the bootloader,
// or the device held by another program: false. The device is let go again.
bool firmware_warning_due();
