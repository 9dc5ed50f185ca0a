#pragma once

#include "platform/Descriptor.h"

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

// Starting a child process, reading what it writes as it comes, waiting for
// it with a deadline, killing it and reaping it, and with it whatever it
// started (platform/RunningChild.h keeps the group where a fatal-signal
// handler finds it).
namespace platform {

struct UserIdentity;

/// Takes what a subprocess writes, as it comes, and says when no more is
/// wanted.
class SubprocessOutput {
public:
    // Takes size bytes (never 0) that the subprocess wrote to its standard
    // output.
    virtual void addOutput(const char* data, std::size_t size) = 0;
    // Takes size bytes (never 0) that it wrote to its standard error.
    virtual void addError(const char* data, std::size_t size) = 0;
    // Returns true once no more is wanted: a wait then returns at once and
    // reads nothing more.
    virtual bool stopped() const = 0;

protected:
    ~SubprocessOutput() = default;
};

/// One child process: its standard input the null device, its standard
/// output and error pipes of ours, read without blocking, in a process group
/// of its own. It is started with posix_spawn rather than QProcess: Qt 5
/// forks a copy of the whole program for every child, which costs more than
/// a diff. While it runs, the program is the reaper of the orphans of its
/// descendants, so that nothing it starts escapes to another reaper.
///
/// A child started as another user holds nothing of the program's when its
/// program starts: it leads a session of its own, without a controlling
/// terminal; it holds no descriptor but 0, 1 and 2; it starts in the
/// program's directory entered by path as that user, or in "/" where the
/// user cannot enter it; and its environment is made for the user
/// (environmentFor). Until its program starts it shares the program's
/// memory, which the kernel keeps from the user (a process that took on
/// another user's identity is no longer dumpable: neither ptrace nor /proc
/// opens it to that user).
class Subprocess {
public:
    Subprocess() = default;
    // Closes the pipes, kills the child's group and reaps the child where it
    // still runs, then kills and reaps whatever it started (endChildren).
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts programAndArguments (the program first), each exactly the
    // bytes given, as the user runAs where it is given (the program's own
    // user, with its own environment, directory and descriptors, otherwise);
    // call it once. Returns false with errno set where nothing was
    // started: ENOENT for an empty list, EINVAL for an argument holding a
    // NUL byte (no argument can carry it), else the error of making the
    // pipes, of taking on the user, of entering "/" or of starting the
    // program.
    //
    // A program named without a "/" is looked up on PATH and started under
    // its full name, which it sees as its own; one not found there is left
    // to posix_spawnp's own search. One named with a relative path is found
    // from the directory the child starts in.
    bool start(const std::vector<std::string>& programAndArguments, const UserIdentity* runAs);

    // Waits up to ms for the child to write to its standard output, reading
    // both pipes into output as it goes. Returns true once it has written
    // there, has ended (as waitForEnd) or output stopped; false when the
    // time ran out, the wait failed (waitError()) or a read of a pipe failed
    // (readError()).
    bool waitForOutput(SubprocessOutput& output, int ms) { return waitFor(output, ms, true); }

    // Waits up to ms for the child to end, reading both pipes into output as
    // it goes, and once it has ended, what is left in them (within the same
    // ms: a process it left behind that goes on writing gets no longer).
    // Returns true once it has ended and its pipes are read to their end, or
    // output stopped; false when the time ran out, the wait failed
    // (waitError()) or a read failed (readError()).
    bool waitForEnd(SubprocessOutput& output, int ms) { return waitFor(output, ms, false); }

    // Kills the child's group and the child (SIGKILL) and reaps the child.
    void kill();

    // Returns why a wait failed (the errno of waitpid or poll), where one
    // did; 0 otherwise. The child's status then says nothing.
    int waitError() const { return waitError_; }
    // Returns why a read of its standard output or error failed (the errno
    // of read), where one did; 0 otherwise. What it wrote then has not all
    // been read, nor will be: every later wait fails at once.
    int readError() const { return readError_; }
    // Returns whether the child wrote anything to its standard output.
    bool wroteOutput() const { return wroteOutput_; }
    // Returns whether a signal ended the child, once it has been reaped.
    bool crashed() const;
    // Returns the child's exit code, once it has been reaped and ended by
    // itself; 0 otherwise.
    int exitCode() const;
    // Returns the program's directory where the child, started as another
    // user who could not enter it, started in "/" instead ("." where the
    // directory has no name to enter by); "" otherwise.
    const std::string& refusedDirectory() const { return refusedDirectory_; }

private:
    bool waitFor(SubprocessOutput& output, int ms, bool untilOutput);
    bool drain(SubprocessOutput& output);
    bool reap(int options);
    void killGroup();
    void killUnseen();

    pid_t pid_ = 0;
    bool started_ = false;
    bool wroteOutput_ = false;
    int status_ = 0;
    int waitError_ = 0;
    int readError_ = 0;
    std::string refusedDirectory_;
    Descriptor out_;
    Descriptor err_;
    // Readable once the child has ended, where the kernel offers one.
    Descriptor pidFd_;
};

} // namespace platform
