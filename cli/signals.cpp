#include "cli/signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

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

void handle(void (*handler)(int))
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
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
