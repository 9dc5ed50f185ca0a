#include "platform/RunningChild.h"

#include "platform/Descriptor.h"
#include "platform/Uninterrupted.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// A process's start, in clock ticks since boot, as /proc/<pid>/stat gives it.
using Tick = std::uint64_t;
static_assert(std::atomic<Tick>::is_always_lock_free, "the fatal-signal handler reads ticks");
static_assert(std::atomic<std::size_t>::is_always_lock_free, "the fatal-signal handler reads the count");

constexpr Tick kNoChildYet = ~Tick(0);

/// A child the process had before its first diff: never to be touched.
struct KnownChild {
    pid_t pid;
    Tick start;
};

// A process has few children of its own when it starts (a shell's jobs);
// any beyond the table fall under unlistedUntil.
constexpr std::size_t kMaxKnownChildren = 256;
KnownChild knownChildren[kMaxKnownChildren];
std::atomic<std::size_t> knownCount{0};
// Children that could not be listed one by one: whatever started no later
// than this is left alone.
std::atomic<Tick> unlistedUntil{0};
// The start of the current child: what started before is no descendant of
// it.
std::atomic<Tick> sweepFrom{kNoChildYet};

volatile std::sig_atomic_t runningGroup = 0;
volatile std::sig_atomic_t reaperFromStart = 0;
bool prepared = false;
long ticksPerSecond = 100;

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

// Opens the file named by the three parts joined, for reading; not open
// where that fails.
Descriptor openJoined(const char* first, const char* second, const char* third) noexcept
{
    char path[64];
    std::size_t used = 0;
    append(path, sizeof path, used, first);
    append(path, sizeof path, used, second);
    append(path, sizeof path, used, third);
    return Descriptor(uninterrupted([&path] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
}

// Returns the tick of now on the clock that process starts are counted on.
Tick tickNow() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const Tick nsPerTick = 1000000000 / static_cast<Tick>(ticksPerSecond);
    return (static_cast<Tick>(now.tv_sec) * 1000000000 + static_cast<Tick>(now.tv_nsec)) / nsPerTick;
}

// Reads the start of process pid into start; false where its stat cannot be
// read or parsed. Only a child not yet reaped is asked for: its number
// cannot pass to another process meanwhile.
bool startOf(pid_t pid, Tick& start) noexcept
{
    char number[16];
    std::size_t n = sizeof number - 1;
    number[n] = '\0';
    for (long rest = pid; rest > 0 && n > 0; rest /= 10)
        number[--n] = static_cast<char>('0' + rest % 10);
    const Descriptor fd = openJoined("/proc/", number + n, "/stat");
    if (!fd.isOpen())
        return false;
    // The start is the 22nd field; the second (the name in parentheses) may
    // hold blanks and parentheses itself, so fields count from the last ")".
    char buffer[1024];
    const ssize_t got = uninterrupted([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (got <= 0)
        return false;
    const ssize_t end = got;
    ssize_t at = end;
    while (at > 0 && buffer[at - 1] != ')')
        --at;
    if (at == 0)
        return false;
    for (int field = 2; field < 22 && at < end; ++at) {
        if (buffer[at] == ' ')
            ++field;
    }
    if (at >= end || buffer[at] < '0' || buffer[at] > '9')
        return false;
    Tick value = 0;
    for (; at < end && buffer[at] >= '0' && buffer[at] <= '9'; ++at)
        value = value * 10 + static_cast<Tick>(buffer[at] - '0');
    if (at == end)
        return false;
    start = value;
    return true;
}

// Calls visit(pid) for each child listed in the children file of thread
// tid (its name under /proc/self/task); adds up what visit returns into
// total. False where the file cannot be opened.
template <typename Visit>
bool visitChildrenOf(const char* tid, Visit& visit, int& total) noexcept
{
    const Descriptor fd = openJoined("/proc/self/task/", tid, "/children");
    if (!fd.isOpen())
        return false;
    long pid = 0;
    char buffer[512];
    for (;;) {
        const ssize_t n = uninterrupted([&] { return ::read(fd.get(), buffer, sizeof buffer); });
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
            if (pid > 0)
                total += visit(static_cast<pid_t>(pid));
            pid = 0;
        }
        if (n <= 0)
            return n == 0;
    }
}

// Calls visit(pid) for each child of each thread of this process; adds up
// what visit returns into total. False where a list could not be read, so
// that some child may have been missed.
template <typename Visit>
bool visitChildren(Visit visit, int& total) noexcept
{
    const Descriptor dir(uninterrupted([] { return ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dir.isOpen())
        return false;
    bool whole = true;
    alignas(LinuxDirent64) char buffer[1024];
    for (;;) {
        const long n = uninterrupted([&] { return ::syscall(SYS_getdents64, dir.get(), buffer, sizeof buffer); });
        if (n <= 0)
            return whole && n == 0;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            if (entry->name[0] >= '0' && entry->name[0] <= '9' && !visitChildrenOf(entry->name, visit, total))
                whole = false;
            at += entry->length;
        }
    }
}

// Notes the children the process has before its first diff, which started
// no later than now. Where they cannot all be listed, whatever started up
// to now is left alone.
void noteChildrenBefore(Tick now) noexcept
{
    std::size_t count = 0;
    Tick unlisted = 0;
    int unused = 0;
    const bool whole = visitChildren(
        [&](pid_t pid) {
            Tick start = 0;
            if (!startOf(pid, start))
                unlisted = now;
            else if (count < kMaxKnownChildren)
                knownChildren[count++] = {pid, start};
            else if (start > unlisted)
                unlisted = start;
            return 0;
        },
        unused);
    knownCount = count;
    unlistedUntil = whole ? unlisted : now;
}

// Returns whether child pid descends from the current diff as far as can be
// told: it started since, and it is no child the process had before. One
// whose start cannot be read is not.
bool startedSince(pid_t pid, Tick from) noexcept
{
    Tick start = 0;
    if (!startOf(pid, start) || start < from || start <= unlistedUntil)
        return false;
    const std::size_t count = knownCount;
    for (std::size_t i = 0; i < count; ++i) {
        if (knownChildren[i].pid == pid && knownChildren[i].start == start)
            return false;
    }
    return true;
}

// Kills and reaps child pid where it started since from; returns 1 where it
// was reaped, else 0. It is signalled before it is waited for, and waited
// for only where the signal reached it: a child not yet reaped keeps its
// number, so both reach the same process; one that may not be signalled
// could live for ever.
int endIfStartedSince(pid_t pid, Tick from) noexcept
{
    if (!startedSince(pid, from) || uninterrupted([pid] { return ::kill(pid, SIGKILL); }) != 0)
        return 0;
    const pid_t got = uninterrupted([pid] { return ::waitpid(pid, nullptr, 0); });
    return got > 0 ? 1 : 0;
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
        (void)uninterrupted([group] { return ::kill(-group, SIGKILL); });
}

bool prepareForChild() noexcept
{
    if (!prepared) {
        prepared = true;
        const long ticks = ::sysconf(_SC_CLK_TCK);
        if (ticks > 0)
            ticksPerSecond = ticks;
        // A reaper the process was made before it became this program stays
        // one: that is its starter's choice.
        int was = 0;
        reaperFromStart = ::prctl(PR_GET_CHILD_SUBREAPER, &was, 0, 0, 0) == 0 && was != 0;
        noteChildrenBefore(tickNow());
    }
    // Taken before the child starts: it and all it starts start no earlier.
    sweepFrom = tickNow();
    return reaperFromStart || ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

void endChildren() noexcept
{
    const Tick from = sweepFrom;
    if (from == kNoChildYet)
        return;
    // Most commands leave nothing behind: where the process has no child at
    // all, living or ended, one call says so and there is nothing to list.
    siginfo_t info;
    if (uninterrupted([&info] { return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT); }) == 0 ||
        errno != ECHILD) {
        // Each child ended hands its own children to this process: the
        // passes go on until one reaps none. A pass that reaps none reads
        // lists that did not change under it, so it missed no child.
        int reaped;
        do {
            reaped = 0;
            visitChildren([from](pid_t pid) { return endIfStartedSince(pid, from); }, reaped);
        } while (reaped > 0);
    }
    // Orphans of processes the program did not start go to their own
    // reapers until the next child.
    if (!reaperFromStart)
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

} // namespace platform
