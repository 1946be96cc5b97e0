// Telling a fresh reply from a stale one; internal to the device link.
//
// The device answers cmd_ram_read at offset 0 of N-DRIVER.DMP with no sequence
// number, and a reply it fails to write leaves the previous one there. So a
// reply is taken only when it differs from what the reply area is known to
// hold; when it does not, bytes known to differ (the end of the cartridge's
// header, read through the ROM window, which no reply touches) are put there
// by one exchange, and the read is asked again.
#pragma once

#include <cstdint>

// One cmd_ram_read exchange of n bytes (1 to 1024) at a bus address. Returns n
// when the reply is surely the device's answer, else the bytes it could deliver
// (0 for a stale reply, and device_state.stale_reply is set).
uint32_t fresh_ram_read(uint32_t address, uint8_t *dest, uint32_t n);
// What the reply area holds is unknown again (a new connection, another command's reply).
void forget_reply_area();
