// The start-up device check.
#pragma once

// Connects to the device once and tells whether it runs a firmware of the
// supported board older than 304. No device, another board or the bootloader:
// false.
bool firmware_warning_due();
