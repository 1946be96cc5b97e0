#include "cli/signals.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> *cancel_request = nullptr;
volatile std::sig_atomic_t caught_signal = 0;
const char *refusal = nullptr;

void cancel(int signal)
{
    caught_signal = signal;
    if (cancel_request)
        *cancel_request = true;
}

void refuse(int)
{
    if (refusal)
        (void)!write(STDERR_FILENO, refusal, std::strlen(refusal));
}

void handle_all(void (*handler)(int))
{
    for (int signal : stop_signals)
        std::signal(signal, handler);
}

} // namespace

CancelOnSignals::CancelOnSignals(std::atomic<bool> &request)
{
    caught_signal = 0;
    cancel_request = &request;
    handle_all(cancel);
}

CancelOnSignals::~CancelOnSignals()
{
    handle_all(SIG_DFL);
    cancel_request = nullptr;
}

int CancelOnSignals::caught() const
{
    return caught_signal;
}

RefuseSignals::RefuseSignals(const char *why)
{
    refusal = why;
    handle_all(refuse);
}

RefuseSignals::~RefuseSignals()
{
    handle_all(SIG_DFL);
    refusal = nullptr;
}
