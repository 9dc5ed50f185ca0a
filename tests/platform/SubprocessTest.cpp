#include "platform/Subprocess.h"

#include "platform/UserIdentity.h"
#include "support/ScopedCurrentDirectory.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Long enough for any child here that ends by itself, on a busy machine.
constexpr int kLongWaitMs = 60000;

// Gathers what a child writes; stops once its standard output has reached
// stopAt bytes.
struct Gathered final : platform::SubprocessOutput {
    std::string out;
    std::string err;
    std::size_t stopAt = std::string::npos;

    void addOutput(const char* data, std::size_t size) override { out.append(data, size); }
    void addError(const char* data, std::size_t size) override { err.append(data, size); }
    bool stopped() const override { return out.size() >= stopAt; }
};

std::vector<std::string> shell(const std::string& script)
{
    return {"/bin/sh", "-c", script};
}

// Whether pid names a process that has not ended (a zombie has ended).
bool isAlive(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string pidText, comm, state;
    if (!(stat >> pidText >> comm >> state))
        return false;
    return state != "Z" && state != "X";
}

// Gives this process, for its lifetime, a standard input that holds a line
// and then ends, so that a child that inherited it would read that line.
class InputWithALine {
public:
    InputWithALine()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        saved_ = ::dup(0);
        ok_ = saved_ >= 0 && ::write(fds[1], "inherited\n", 10) == 10 && ::dup2(fds[0], 0) == 0;
        ::close(fds[0]);
        ::close(fds[1]);
    }
    ~InputWithALine()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        }
    }
    bool ok() const { return ok_; }

private:
    int saved_ = -1;
    bool ok_ = false;
};

// Returns the first line of text, without its line end.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Returns the start of process pid in clock ticks since boot (the 22nd
// field of its stat), or 0 where it cannot be read.
std::uint64_t startTick(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return std::stoull(field);
}

// Returns the clock tick of now, on the clock that process starts count on.
std::uint64_t tickNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto perTick = 1000000000ULL / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return (static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec)) /
           perTick;
}

// A child of this process's that no Subprocess started ("sleep 300"),
// killed and reaped when the test ends.
class UnrelatedChild {
public:
    UnrelatedChild()
    {
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("300"), nullptr};
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    ~UnrelatedChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    UnrelatedChild(const UnrelatedChild&) = delete;
    UnrelatedChild& operator=(const UnrelatedChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

} // namespace

TEST(Subprocess, WhatAChildWritesAndHowItEnds)
{
    struct Row {
        const char* what;
        std::string script;
        std::string out;
        std::string err;
        int exitCode;
        bool crashed;
    };
    const std::string big(1000000, 'x');
    const std::vector<Row> rows = {
        {"both streams, exit 0", "printf 'one\\ntwo'; printf oops >&2", "one\ntwo", "oops", 0, false},
        {"nothing written, exit 3", "exit 3", "", "", 3, false},
        {"error only, exit 1", "echo no >&2; exit 1", "", "no\n", 1, false},
        {"ended by a signal after writing", "echo 1c1; kill -TERM $$", "1c1\n", "", 0, true},
        {"more than a pipe holds, on both streams",
         "head -c 1000000 /dev/zero | tr '\\0' x; head -c 1000000 /dev/zero | tr '\\0' x >&2", big, big, 0, false},
        {"standard input is the null device", "cat; echo read", "read\n", "", 0, false},
        {"in a process group of its own", "read -r pid comm state ppid group rest </proc/$$/stat; [ $group = $$ ]",
         "", "", 0, false},
    };
    InputWithALine input;
    ASSERT_TRUE(input.ok());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::Subprocess child;
        ASSERT_TRUE(child.start(shell(row.script), nullptr)) << std::strerror(errno);
        Gathered gathered;
        EXPECT_TRUE(child.waitForOutput(gathered, kLongWaitMs));
        EXPECT_TRUE(child.waitForEnd(gathered, kLongWaitMs));
        EXPECT_EQ(child.waitError(), 0);
        EXPECT_EQ(gathered.out, row.out);
        EXPECT_EQ(gathered.err, row.err);
        EXPECT_EQ(child.wroteOutput(), !row.out.empty());
        EXPECT_EQ(child.exitCode(), row.exitCode);
        EXPECT_EQ(child.crashed(), row.crashed);
    }
}

TEST(Subprocess, WhatCannotStartSaysWhy)
{
    struct Row {
        const char* what;
        std::vector<std::string> args;
        int error;
    };
    const std::vector<Row> rows = {
        {"no program", {}, ENOENT},
        {"a path that names nothing", {"/nonexistent/program", "a"}, ENOENT},
        {"a name found nowhere on PATH", {"no-such-program-anywhere"}, ENOENT},
        {"a directory", {"/"}, EACCES},
        {"an argument with a NUL byte", {"/bin/true", std::string("a\0b", 3)}, EINVAL},
        {"a program with a NUL byte", {std::string("/bin/true\0x", 11)}, EINVAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::Subprocess child;
        errno = 0;
        EXPECT_FALSE(child.start(row.args, nullptr));
        EXPECT_EQ(errno, row.error);
    }
}

// A child that outlasts its wait, or whose reader wants no more, is killed
// and reaped by kill(): it is gone, ended by a signal.
TEST(Subprocess, KillEndsAChildThatGoesOn)
{
    struct Row {
        const char* what;
        std::string script;
        std::size_t stopAt;  // npos: the wait runs out instead
        bool ended;          // what waitForEnd returns
    };
    const std::vector<Row> rows = {
        {"going on past its wait", "echo $$; exec sleep 300", std::string::npos, false},
        {"writing without end, its reader stopped", "echo $$; exec yes", 1000000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::Subprocess child;
        ASSERT_TRUE(child.start(shell(row.script), nullptr));
        Gathered gathered;
        gathered.stopAt = row.stopAt;
        ASSERT_TRUE(child.waitForOutput(gathered, kLongWaitMs));
        const std::string pid = firstLine(gathered.out);
        ASSERT_TRUE(isAlive(pid));
        EXPECT_EQ(child.waitForEnd(gathered, row.ended ? kLongWaitMs : 100), row.ended);
        child.kill();
        EXPECT_TRUE(child.crashed());
        EXPECT_EQ(child.waitError(), 0);
        EXPECT_FALSE(isAlive(pid)) << "the child is left running";
    }
}

// What a child started, in its group or in a session of its own, ends when
// the Subprocess goes, also after the child ended well.
TEST(Subprocess, WhatTheChildStartedEndsWithIt)
{
    for (const std::string start : {"sleep 300", "setsid sleep 300"}) {
        SCOPED_TRACE(start);
        std::string pid;
        {
            platform::Subprocess child;
            ASSERT_TRUE(child.start(shell(start + " </dev/null >/dev/null 2>&1 & echo $!"), nullptr));
            Gathered gathered;
            EXPECT_TRUE(child.waitForEnd(gathered, kLongWaitMs));
            EXPECT_EQ(child.exitCode(), 0);
            pid = firstLine(gathered.out);
            ASSERT_FALSE(pid.empty());
        }
        EXPECT_FALSE(isAlive(pid)) << "what the child started outlived it";
    }
}

// A child started as another user leads a session of its own, holds no
// descriptor but 0-2, none of the process's environment, and only a
// directory it entered itself: the process's, or "/" where the user may not
// enter that, which refusedDirectory says. One started as the process's
// own user keeps all of the process's.
TEST(Subprocess, WhatAChildOfAnotherUserHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a child as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string open = dir.file("open"), locked = dir.file("locked"), inner = locked + "/in";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 3);
    const ScopedEnv secret("SECRET", std::string("root-only"));
    platform::UserIdentity her;
    her.uid = 4242;
    her.gid = 4242;
    const std::string fd = std::to_string(inherited);
    const std::string script = "pwd -P; [ -e /proc/$$/fd/" + fd + " ] && echo 'fd open' || echo 'fd closed'; " +
                               "echo \"secret ${SECRET-unset}\"; " +
                               "read -r pid comm state ppid group session rest </proc/$$/stat; " +
                               "[ $session = $$ ] && echo 'session own' || echo 'session shared'; " +
                               "[ $group = $$ ] && echo 'group own' || echo 'group shared'";
    struct Row {
        const char* what;
        const platform::UserIdentity* runAs;
        std::string directory;
        std::string out;
        std::string refused;
    };
    const std::vector<Row> rows = {
        {"the process's own user, in a directory another may not enter", nullptr, inner,
         inner + "\nfd open\nsecret root-only\nsession shared\ngroup own\n", ""},
        {"another user, in a directory she may enter", &her, open,
         open + "\nfd closed\nsecret unset\nsession own\ngroup own\n", ""},
        {"another user, in a directory she may not enter", &her, inner,
         "/\nfd closed\nsecret unset\nsession own\ngroup own\n", inner},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScopedCurrentDirectory current(row.directory);
        ASSERT_TRUE(current.isValid());
        platform::Subprocess child;
        ASSERT_TRUE(child.start(shell(script), row.runAs)) << std::strerror(errno);
        Gathered gathered;
        EXPECT_TRUE(child.waitForEnd(gathered, kLongWaitMs));
        EXPECT_EQ(gathered.out, row.out);
        EXPECT_EQ(gathered.err, "");
        EXPECT_EQ(child.refusedDirectory(), row.refused);
        // The child's directory was entered on a thread of its own.
        char here[4096];
        EXPECT_EQ(std::string(::getcwd(here, sizeof here)), row.directory);
        // Until its program starts the child shares this process's memory,
        // which a process that took on another's identity keeps from her.
        if (row.runAs != nullptr) {
            EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
        }
    }
    ::close(inherited);
}

// What a child started ends with it, but a child of the process's that no
// Subprocess started is neither killed nor waited for.
TEST(Subprocess, WhatItDidNotStartIsLeftAlone)
{
    const UnrelatedChild unrelated;
    ASSERT_GT(unrelated.pid(), 0);
    // Only what starts after it is taken for a Subprocess child's: wait for
    // the clock to pass its start.
    const std::uint64_t started = startTick(unrelated.pid());
    ASSERT_GT(started, 0u);
    for (int i = 0; i < 5000 && tickNow() <= started; ++i)
        ::usleep(1000);
    ASSERT_GT(tickNow(), started);
    for (const std::string leaves : {"", "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!"}) {
        SCOPED_TRACE(leaves.empty() ? "a child that leaves nothing" : "a child that leaves a process behind");
        std::string left;
        {
            platform::Subprocess child;
            ASSERT_TRUE(child.start(shell(leaves.empty() ? "true" : leaves), nullptr));
            Gathered gathered;
            EXPECT_TRUE(child.waitForEnd(gathered, kLongWaitMs));
            left = firstLine(gathered.out);
        }
        EXPECT_TRUE(isAlive(std::to_string(unrelated.pid()))) << "a child no Subprocess started was ended";
        if (!left.empty()) {
            EXPECT_FALSE(isAlive(left)) << "what the child started outlived it";
        }
    }
}
