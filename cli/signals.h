// The signals that would end sfc-cli in the middle of a job: Ctrl-C (SIGINT),
// kill's default (SIGTERM) and a closed terminal (SIGHUP). Once handled, they
// stay so until the program ends: one that comes after the job has ended
// changes nothing, and the exit status still says what happened to the file.
// One that was ignored when sfc-cli started (nohup, trap '') stays ignored.
#pragma once

#include <atomic>

// From now on each of them sets the job's cancel request (nothing once it is
// null again), as Cancel does: the job ends after the piece it is moving, and
// says so.
void cancel_on_signals(std::atomic<bool> *cancel_request);
// The signal that came since, 0 when none did.
int caught_signal();

// From now on each of them is refused with this line on standard error: what
// runs must not be cut off half way.
void refuse_signals(const char *why);
