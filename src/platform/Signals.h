#pragma once

// The signal numbers (SIGINT, SIGTERM and their kin) and SIG_IGN come with
// this header, for the tables that name them.
#include <csignal>

// What a signal does to the process: its handler, or that it is ignored or
// takes its default action; and the one way a handler ends the process.
// Holding signals back for a while is platform/BlockedSignals.h's.
namespace platform {

using SignalHandler = void (*)(int);

/// A set of signal numbers: those held back while a handler runs.
class SignalSet {
public:
    // Makes an empty set.
    SignalSet() noexcept { sigemptyset(&set_); }
    // Adds signo to the set.
    void add(int signo) noexcept { sigaddset(&set_, signo); }
    // Returns the set as sigaction takes it.
    const sigset_t& get() const noexcept { return set_; }

private:
    sigset_t set_;
};

// Gives signo the handler (a function, SIG_IGN or SIG_DFL), with held
// blocked while it runs and no flags: a call it interrupts fails with
// EINTR. A failure (a signal that cannot be caught) changes nothing.
void setSignalHandler(int signo, SignalHandler handler, const SignalSet& held = SignalSet()) noexcept;

// Returns whether signo is ignored now; false where its action cannot be
// read.
bool isSignalIgnored(int signo) noexcept;

// Ends the process at once with status (_exit): no exit handler runs and no
// stream is flushed. Async-signal-safe.
[[noreturn]] void endProcessNow(int status) noexcept;

} // namespace platform
