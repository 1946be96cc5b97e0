// The signals that would end sfc-cli in the middle of a job: Ctrl-C (SIGINT),
// kill's default (SIGTERM) and a closed terminal (SIGHUP).
#pragma once

#include <atomic>

// While one lives, each of them asks the job to stop as Cancel does: the job
// ends after the piece it is moving, and says so.
class CancelOnSignals {
public:
    explicit CancelOnSignals(std::atomic<bool> &cancel_request);
    ~CancelOnSignals();
    CancelOnSignals(const CancelOnSignals &) = delete;
    CancelOnSignals &operator=(const CancelOnSignals &) = delete;

    // The signal that came, 0 when none did.
    int caught() const;
};

// While one lives, each of them is refused with a line on standard error:
// what runs must not be cut off half way.
class RefuseSignals {
public:
    explicit RefuseSignals(const char *why);
    ~RefuseSignals();
    RefuseSignals(const RefuseSignals &) = delete;
    RefuseSignals &operator=(const RefuseSignals &) = delete;
};
