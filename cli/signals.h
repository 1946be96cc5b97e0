// The signals that would end sfc-cli in the middle of a job: Ctrl-C (SIGINT),
// kill's default (SIGTERM) and a closed terminal (SIGHUP). Once handled, they
// stay so until the program ends: one that comes after the job has ended
// changes nothing, and the exit status still says what happened to the file.
// One that was ignored when sfc-cli started (nohup, trap '') stays ignored.
#pragma once

#include <atomic>
#include <functional>
#include <string>

// From now on each of them ends the program at once, with the exit status
// 128 plus its number, having written what `last_words` gave for it (asked
// now, for each signal) on standard output: a command that is no job is cut
// off where it is, and still ends with its one JSON object.
void end_on_signals(const std::function<std::string(int signal)> &last_words);
// From now on they wait until the program ends: what it is printing last is
// printed whole, and once.
void hold_signals();

// From now on each of them sets the job's cancel request (nothing once it is
// null again), as Cancel does: the job ends after the piece it is moving, and
// says so.
void cancel_on_signals(std::atomic<bool> *cancel_request);
// The signal that came since, 0 when none did.
int caught_signal();

// From now on each of them is refused with this line on standard error: what
// runs must not be cut off half way.
void refuse_signals(const char *why);
