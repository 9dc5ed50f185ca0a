/*
 * Thin wrappers over sigaction and _exit that install a handler with a held mask, ask whether a
 * signal is ignored, and end the process at once.
 */
#include "platform/Signals.h"

#include <cstring>

#include <unistd.h>

namespace platform {

void setSignalHandler(int signo, SignalHandler handler, const SignalSet& held) noexcept
{
    struct sigaction action;
    // Zeroing sets sa_flags to 0 and clears any other fields the platform's struct holds.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_mask = held.get();
    ::sigaction(signo, &action, nullptr);
}

bool isSignalIgnored(int signo) noexcept
{
    struct sigaction current;
    return ::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void endProcessNow(int status) noexcept
{
    ::_exit(status);
}

} // namespace platform
