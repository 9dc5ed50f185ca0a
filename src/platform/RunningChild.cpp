#include "platform/RunningChild.h"

#include "platform/Descriptor.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t runningGroup = 0;
volatile std::sig_atomic_t subreaper = 0;

// The layout getdents64 fills; glibc declares no such type.
struct LinuxDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Appends text to buffer at used, within size (the caller's buffer is large
// enough for every path built here).
void append(char* buffer, std::size_t size, std::size_t& used, const char* text) noexcept
{
    while (*text != '\0' && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = '\0';
}

// Kills and reaps each child listed in the children file of thread tid (its
// name under /proc/self/task); the number of children found.
int endChildrenOf(const char* tid) noexcept
{
    char path[64];
    std::size_t used = 0;
    append(path, sizeof path, used, "/proc/self/task/");
    append(path, sizeof path, used, tid);
    append(path, sizeof path, used, "/children");
    const Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return 0;
    int found = 0;
    long pid = 0;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A number is ended by a blank or by the end of the list; it may
        // straddle two reads.
        for (ssize_t i = 0; i <= n; ++i) {
            const bool digit = i < n && buffer[i] >= '0' && buffer[i] <= '9';
            if (digit) {
                pid = pid * 10 + (buffer[i] - '0');
                continue;
            }
            if (i == n && n > 0)
                break;
            if (pid > 0) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                pid_t got;
                do {
                    got = ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
                } while (got < 0 && errno == EINTR);
                // Only a child reaped counts: one that cannot be waited
                // for must not keep the passes going.
                if (got > 0)
                    ++found;
            }
            pid = 0;
        }
        if (n <= 0)
            break;
    }
    return found;
}

// One pass over the threads of this process, each child ended; the number
// of children found.
int endChildrenOnce() noexcept
{
    const Descriptor dir(::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return 0;
    int found = 0;
    alignas(LinuxDirent64) char buffer[1024];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            if (entry->name[0] >= '0' && entry->name[0] <= '9')
                found += endChildrenOf(entry->name);
            at += entry->length;
        }
    }
    return found;
}

} // namespace

void setRunningChildGroup(pid_t group) noexcept
{
    runningGroup = static_cast<std::sig_atomic_t>(group);
}

void killRunningChildGroup() noexcept
{
    const pid_t group = static_cast<pid_t>(runningGroup);
    if (group > 0)
        ::kill(-group, SIGKILL);
}

bool becomeSubreaper() noexcept
{
    if (subreaper)
        return true;
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        return false;
    subreaper = 1;
    return true;
}

void endChildren() noexcept
{
    // Most commands leave nothing behind: where the process has no child at
    // all, living or ended, one call says so and there is nothing to list.
    siginfo_t info;
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
        return;
    // Each child ended hands its own children to this process: the passes
    // go on until one finds none.
    while (endChildrenOnce() > 0) {
    }
}

} // namespace platform
