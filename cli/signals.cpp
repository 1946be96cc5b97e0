#include "cli/signals.h"

#include "common/never_freed.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>

#include <pthread.h>
#include <signal.h>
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

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

// Made before the handler is set, so that it only writes them, and never
// freed, so that a signal that comes while the program ends finds them still.
const std::string *last_words = nullptr;
// Set once the program prints its own last object: a signal then waits for its end.
std::atomic<bool> held{false};

void end(int signal)
{
    if (held)
        return;
    for (size_t i = 0; i < std::size(handled); ++i)
        if (handled[i] == signal && last_words)
            (void)!write(STDOUT_FILENO, last_words[i].data(), last_words[i].size());
    _exit(128 + signal);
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
    for (int signal : handled)
        if (!ignored_at_start(signal))
            std::signal(signal, handler);
}

} // namespace

void end_on_signals(const std::function<std::string(int signal)> &words)
{
    std::string *made = never_freed(new std::string[std::size(handled)]);
    for (size_t i = 0; i < std::size(handled); ++i)
        made[i] = words(handled[i]);
    last_words = made;
    handle(end);
}

void hold_signals()
{
    // Another thread may take the signal: the flag holds it there too.
    held = true;
    sigset_t set;
    sigemptyset(&set);
    for (int signal : handled)
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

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
