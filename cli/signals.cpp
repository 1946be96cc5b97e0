#include "cli/signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <map>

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

// Made before the handler is set, so that it only writes them.
std::map<int, std::string> last_words;

void end(int signal)
{
    const auto words = last_words.find(signal);
    if (words != last_words.end())
        (void)!write(STDOUT_FILENO, words->second.data(), words->second.size());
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
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (!ignored_at_start(signal))
            std::signal(signal, handler);
}

} // namespace

void end_on_signals(const std::function<std::string(int signal)> &words)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        last_words[signal] = words(signal);
    handle(end);
}

void hold_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, nullptr);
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
