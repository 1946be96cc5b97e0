#include "devlink/devlink.h"

#include <atomic>

namespace {
std::atomic<bool> device_claimed{false};
}

bool try_claim_device()
{
    bool expected = false;
    return device_claimed.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void release_device()
{
    device_claimed.store(false, std::memory_order_release);
}
