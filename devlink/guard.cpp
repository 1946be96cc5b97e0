#include "devlink/devlink.h"
#include "platform/platform.h"

#include <atomic>

namespace {
std::atomic<bool> claimed{false};
}

bool try_claim_device()
{
    bool expected = false;
    return claimed.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void release_device()
{
    // Another program may choose the window once the claim is let go.
    device_state.rom_window_half = -1;
    platform::backend().release_files();
    claimed.store(false, std::memory_order_release);
}

bool device_claimed()
{
    return claimed.load(std::memory_order_acquire);
}
