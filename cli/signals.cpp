#include "cli/signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <map>

#include <unistd.h>

namespace {

std::atomic<std::atomic<bool> *> cancel_request{nullptr};
volatile std::sig_atomic_t caught = 0;
const char *refusal = nullptr;

void cancel(int signal)
{
    caught = signal;
    if (std::atomic<bool> *request = cancel_request.load())
        *request = true;
}

void refuse(int)
{
    if (refusal)
        (void)!write(STDERR_FILENO, refusal, std::strlen(refusal));
}

// Whether the signal was ignored when the program started: under nohup, or
// a shell's trap '' that runs it. Such a signal was never meant to reach a
// job, and stays ignored.
bool ignored_at_start(int signal)
{
    static const auto ignored = [] {
        std::map<int, bool> at_start;
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now;
            at_start[s] = sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
        }
        return at_start;
    }();
    return ignored.at(signal);
}

void handle(void (*handler)(int))
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (!ignored_at_start(signal))
            std::signal(signal, handler);
}

} // namespace

void cancel_on_signals(std::atomic<bool> *request)
{
    cancel_request = request;
    handle(cancel);
}

int caught_signal()
{
    return caught;
}

void refuse_signals(const char *why)
{
    refusal = why;
    handle(refuse);
}
