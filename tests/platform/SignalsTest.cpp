#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child process, whose signal dispositions it may change, and
// returns the child's wait status; body's answer is its exit code.
int statusOfChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

volatile std::sig_atomic_t handled = 0;
volatile std::sig_atomic_t heldWhileHandling = 0;

void recordHeld(int)
{
    sigset_t mask;
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    handled = 1;
    heldWhileHandling = sigismember(&mask, SIGUSR2);
}

} // namespace

// A handler runs with the set given held back; an ignored signal does
// nothing and says so; the default action ends the process.
TEST(Signals, HandlerIgnoredAndDefault)
{
    struct Row {
        const char* what;
        std::function<int()> body;
        int endingSignal;  // 0: it exits with 0
    };
    const std::vector<Row> rows = {
        {"a handler, SIGUSR2 held while it runs",
         [] {
             platform::SignalSet held;
             held.add(SIGUSR2);
             platform::setSignalHandler(SIGUSR1, &recordHeld, held);
             std::raise(SIGUSR1);
             return handled && heldWhileHandling && !platform::isSignalIgnored(SIGUSR1) ? 0 : 1;
         },
         0},
        {"ignored",
         [] {
             platform::setSignalHandler(SIGUSR1, SIG_IGN);
             std::raise(SIGUSR1);
             return platform::isSignalIgnored(SIGUSR1) ? 0 : 1;
         },
         0},
        {"ignored, then the default again",
         [] {
             platform::setSignalHandler(SIGUSR1, SIG_IGN);
             platform::setSignalHandler(SIGUSR1, SIG_DFL);
             if (platform::isSignalIgnored(SIGUSR1))
                 return 1;
             std::raise(SIGUSR1);
             return 2;
         },
         SIGUSR1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int status = statusOfChild(row.body);
        if (row.endingSignal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.endingSignal) << status;
        }
    }
}

// The process ends with the status given; what a stream holds stays
// unwritten, as a signal handler needs (a stream may be half updated).
TEST(Signals, EndProcessNowFlushesNothing)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int status = statusOfChild([&fds]() -> int {
        ::close(fds[0]);
        std::FILE* stream = ::fdopen(fds[1], "w");
        std::fputs("buffered", stream);
        platform::endProcessNow(7);
    });
    ::close(fds[1]);
    char byte;
    EXPECT_EQ(::read(fds[0], &byte, 1), 0) << "the stream was flushed";
    ::close(fds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}
