#include "platform/Subprocess.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/ProgramSearch.h"
#include "platform/RunningChild.h"
#include "platform/Uninterrupted.h"
#include "platform/UserIdentity.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Opens a pipe whose ends close on exec; false (errno set) where pipe2
// fails.
bool openPipe(Descriptor& readEnd, Descriptor& writeEnd)
{
    int ends[2];
    if (uninterrupted([&] { return ::pipe2(ends, O_CLOEXEC); }) != 0)
        return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

/// How a child started as another user starts, in place of the process's
/// own way: as that user, with an environment made for it, in the
/// process's directory entered by path as that user (else in "/").
struct AsUser {
    explicit AsUser(const UserIdentity& user) : user(user), environment(environmentFor(user))
    {
        for (std::string& entry : environment)
            envp.push_back(&entry[0]);
        envp.push_back(nullptr);
        directory = currentDirectory();
    }

    const UserIdentity& user;
    std::vector<std::string> environment;
    std::vector<char*> envp;
    std::string directory;
    // Set where the user could not enter directory: the child starts in
    // "/".
    bool refused = false;
};

// Starts argv[0] as asUser says, on the calling thread, which it makes that
// user for good; returns posix_spawnp's answer, or the errno of what failed
// before.
int spawnAsUser(pid_t& pid, char* const* argv, const posix_spawn_file_actions_t& actions,
                const posix_spawnattr_t& attr, AsUser& asUser) noexcept
{
    // The thread's directory becomes its own, so that entering the user's
    // leaves the process's as it is; the child starts in the thread's.
    if (uninterrupted([] { return ::unshare(CLONE_FS); }) != 0 || !becomeUserOnThisThread(asUser.user))
        return errno;
    // Entered as the user, by path: the child holds no directory that the
    // user could not reach by name, not the process's through its link in
    // /proc either.
    if (asUser.directory.empty() || uninterrupted([&] { return ::chdir(asUser.directory.c_str()); }) != 0) {
        asUser.refused = true;
        if (uninterrupted([] { return ::chdir("/"); }) != 0)
            return errno;
    }
    return ::posix_spawnp(&pid, argv[0], &actions, &attr, argv, asUser.envp.data());
}

// Starts argv[0] with the actions and attributes given, as asUser says
// where it is given; returns posix_spawnp's answer. A thread of its own
// takes on the user for good and starts the child, which is that user from
// its first instruction; the rest of the program stays as it is.
int spawn(pid_t& pid, char* const* argv, const posix_spawn_file_actions_t& actions, const posix_spawnattr_t& attr,
          AsUser* asUser)
{
    if (asUser == nullptr)
        return ::posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ);
    int failed = 0;
    try {
        std::thread spawner([&] { failed = spawnAsUser(pid, argv, actions, attr, *asUser); });
        spawner.join();
    } catch (const std::system_error& e) {
        failed = e.code().value();
    }
    return failed;
}

// Starts argv with its standard input the null device, its standard output
// and error the write ends given, every signal at its default and none
// blocked; returns spawn's answer. It runs in a process group of its own;
// started as another user, it leads a session of its own, without a
// terminal, and holds no descriptor but those three.
int spawnInOwnGroup(pid_t& pid, char* const* argv, const Descriptor& out, const Descriptor& err, AsUser* asUser)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.get(), 2);
    // What the process inherited without close-on-exec is not the user's:
    // without this action the child does not start.
    const int unclosed = asUser != nullptr ? posix_spawn_file_actions_addclosefrom_np(&actions, 3) : 0;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // What this program ignores for itself is the child's to decide.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A new session makes the child its group's leader too; the C library
    // would refuse a group set on top of it.
    int group = POSIX_SPAWN_SETSID;
    if (asUser == nullptr) {
        posix_spawnattr_setpgroup(&attr, 0);
        group = POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, static_cast<short>(group | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    const int failed = unclosed != 0 ? unclosed : spawn(pid, argv, actions, attr, asUser);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

} // namespace

Subprocess::~Subprocess()
{
    out_.reset();
    err_.reset();
    if (pid_ > 0) {
        killGroup();
        reap(0);
    }
    pidFd_.reset();
    // What it started, in whatever group or session, ends with it.
    if (started_)
        endChildren();
}

bool Subprocess::start(const std::vector<std::string>& programAndArguments, const UserIdentity* runAs)
{
    if (programAndArguments.empty()) {
        errno = ENOENT;
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(programAndArguments.size() + 1);
    for (const std::string& arg : programAndArguments) {
        // An argument vector holds C strings: the program would be handed
        // the part before the NUL, another name.
        if (arg.find('\0') != std::string::npos) {
            errno = EINVAL;
            return false;
        }
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::string found;
    if (programAndArguments.front().find('/') == std::string::npos) {
        found = findExecutable(programAndArguments.front());
        if (!found.empty())
            argv.front() = const_cast<char*>(found.c_str());
    }

    Descriptor outWrite, errWrite;
    if (!openPipe(out_, outWrite) || !openPipe(err_, errWrite))
        return false;
    std::optional<AsUser> asUser;
    if (runAs != nullptr)
        asUser.emplace(*runAs);
    // Before the child starts, so that nothing it starts escapes to another
    // reaper.
    prepareForChild();
    pid_t pid = 0;
    const int failed = spawnInOwnGroup(pid, argv.data(), outWrite, errWrite, asUser ? &*asUser : nullptr);
    outWrite.reset();
    errWrite.reset();
    if (asUser && asUser->refused)
        refusedDirectory_ = asUser->directory.empty() ? "." : asUser->directory;
    if (failed != 0) {
        endChildren();
        errno = failed;
        return false;
    }
    pid_ = pid;
    started_ = true;
    setRunningChildGroup(pid_);
    pidFd_.reset(static_cast<int>(uninterrupted([this] { return ::syscall(SYS_pidfd_open, pid_, 0); })));
    for (const Descriptor* end : {&out_, &err_})
        (void)uninterrupted([end] { return ::fcntl(end->get(), F_SETFL, O_NONBLOCK); });
    return true;
}

bool Subprocess::waitFor(SubprocessOutput& output, int ms, bool untilOutput)
{
    if (waitError_ != 0 || readError_ != 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    const auto timeLeft = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };
    for (;;) {
        if (output.stopped())
            return true;
        if (reap(WNOHANG)) {
            // What it wrote before it ended; a process it left behind that
            // goes on writing gets no more than the wait.
            while ((out_.isOpen() || err_.isOpen()) && !output.stopped()) {
                if (timeLeft() <= 0)
                    return false;
                const bool more = drain(output);
                if (readError_ != 0)
                    return false;
                if (!more)
                    break;
            }
            return true;
        }
        if (untilOutput && wroteOutput_)
            return true;
        const auto left = timeLeft();
        if (left <= 0)
            return false;
        pollfd fds[3];
        nfds_t n = 0;
        for (const Descriptor* fd : {&out_, &err_, &pidFd_}) {
            if (fd->isOpen())
                fds[n++] = {fd->get(), POLLIN, 0};
        }
        // Without a descriptor for the child's end, look again soon.
        const int slice = pidFd_.isOpen() ? static_cast<int>(left) : static_cast<int>(std::min<long long>(left, 10));
        if (::poll(fds, n, slice) < 0 && errno != EINTR) {
            waitError_ = errno;
            return false;
        }
        drain(output);
        if (readError_ != 0)
            return false;
    }
}

void Subprocess::kill()
{
    killGroup();
    reap(0);
}

bool Subprocess::crashed() const
{
    return WIFSIGNALED(status_);
}

int Subprocess::exitCode() const
{
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 0;
}

// Reads what both pipes hold now, a bounded amount of it, so that a child
// that writes without end still meets its deadline; a pipe at its end is
// closed. Returns true when there may be more to read. A read that fails
// stops it (readError_ says why) and leaves the pipe open: the child is not
// told its reader went, it is killed.
bool Subprocess::drain(SubprocessOutput& output)
{
    constexpr int kReadsPerPipe = 16;
    char buffer[64 * 1024];
    bool more = false;
    for (Descriptor* fd : {&out_, &err_}) {
        for (int reads = 0; fd->isOpen() && !output.stopped();) {
            if (reads == kReadsPerPipe) {
                more = true;
                break;
            }
            const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
            if (n > 0) {
                ++reads;
                if (fd == &out_) {
                    wroteOutput_ = true;
                    output.addOutput(buffer, static_cast<std::size_t>(n));
                } else {
                    output.addError(buffer, static_cast<std::size_t>(n));
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Only the end of file ends the output; an error is no end.
            if (n < 0 && errno != EAGAIN) {
                readError_ = errno;
                return false;
            }
            if (n == 0)
                fd->reset();
            break;
        }
    }
    return more;
}

// Collects the child's status; returns true once it has ended, or once
// waiting for it failed (waitError_ then says why: the child is killed where
// that is safe and given up).
bool Subprocess::reap(int options)
{
    if (pid_ <= 0)
        return true;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status_, options);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    if (got < 0) {
        waitError_ = errno;
        status_ = 0;
        killUnseen();
    }
    pid_ = 0;
    setRunningChildGroup(0);
    return true;
}

void Subprocess::killGroup()
{
    killRunningChildGroup();
    if (pid_ > 0)
        (void)uninterrupted([this] { return ::kill(pid_, SIGKILL); });
}

// Kills a child that could not be waited for. Its number and group may
// already belong to others once it has ended unseen: they are used only
// while its descriptor says it still runs; the descriptor itself reaches it
// alone, whatever its number came to be. One more wait then collects it
// where the kernel lets it be collected.
void Subprocess::killUnseen()
{
    if (!pidFd_.isOpen())
        return;
    pollfd ended = {pidFd_.get(), POLLIN, 0};
    if (uninterrupted([&] { return ::poll(&ended, 1, 0); }) == 0)
        killRunningChildGroup();
    (void)uninterrupted([this] { return ::syscall(SYS_pidfd_send_signal, pidFd_.get(), SIGKILL, nullptr, 0); });
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace platform
