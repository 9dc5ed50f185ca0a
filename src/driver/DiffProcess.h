#pragma once

#include "patch/PatchLines.h"
#include "platform/UserIdentity.h"

#include <QByteArray>

#include <cstddef>
#include <string>
#include <vector>

/// What became of one run of the diff command.
///
/// Its standard output answers by its change commands. Output that holds
/// text (a byte other than ASCII white space) but no change command is no
/// answer, whatever else it holds: another format (diff -u, git diff) or a
/// message alone. Output of white space alone holds no text: Output without
/// a change command, the file unchanged, whatever the exit code. Beside
/// change commands, every other line (a normal diff's "<", ">", "---" and
/// "\ No newline at end of file", a script's own chatter) is dropped.
struct DiffResult {
    enum class Status {
        Output,           // it wrote change commands, or white space alone, and ended (any exit code)
        NoOutput,         // it wrote nothing and ended with exit code 0
        NoChangeCommand,  // it wrote text but no change command and ended (any exit code)
        NoCommand,        // there was no command to start (an empty one)
        FailedToStart,    // the program could not be started
        ExitCode,         // it wrote nothing and ended with a non-zero exit code
        Crashed,          // a signal ended it, whatever it wrote
        TimedOut,         // a wait expired; it was killed
        TooLarge,         // its change commands passed kMaxChangeBytes; it was killed
        LineTooLong,      // it wrote a change command longer than kMaxLineBytes; it was killed
        WaitFailed,       // waiting for it failed (waitError); it was killed where it could be
        ReadFailed,       // a read of its output or error failed (readError); it was killed
    };
    Status status = Status::FailedToStart;
    int exitCode = 0;
    // Why it could not be started (FailedToStart): the errno of making its
    // pipes or of starting the program (EMFILE when no descriptor was left,
    // ENOENT for a program not found); ENOENT too for a command that names
    // no program, EINVAL for an argument holding a NUL byte.
    int startError = 0;
    // Why waiting for it failed (WaitFailed): the error of the wait or of
    // the poll for its output; 0 otherwise.
    int waitError = 0;
    // Why reading what it wrote failed (ReadFailed): the error of the read;
    // 0 otherwise.
    int readError = 0;
    // The change-command lines of its output, trimmed, in output order;
    // empty unless it ended with Output.
    PatchLines changeLines;
    // Its output lines, trimmed, as far as kMaxLoggedBytes holds them; kept
    // only when asked for (for the log). outputLinesLeftOut counts the lines
    // beyond.
    PatchLines outputLines;
    std::size_t outputLinesLeftOut = 0;
    // The start of its standard error, at most kMaxErrorBytes.
    QByteArray errorOutput;
    // The run's directory where the command, run as another user who could
    // not enter it, ran in "/" instead; "" otherwise.
    std::string refusedDirectory;

    // Returns whether the diff failed: any status but Output and NoOutput.
    bool failed() const { return status != Status::Output && status != Status::NoOutput; }
    // Returns the errno of the system's refusal that failed it (of its start,
    // a wait or a read); 0 where none did.
    int systemError() const
    {
        return status == Status::FailedToStart ? startError
               : status == Status::WaitFailed  ? waitError
               : status == Status::ReadFailed  ? readError
                                               : 0;
    }
};

/// Runs the diff command as a child process and keeps the change commands of
/// its output. The child reads the null device, runs in a process group of
/// its own, and is killed with everything it started when a wait expires or
/// its change commands grow too large or one too long. Output is read as it
/// comes, so neither output stream is held whole.
///
/// Whatever the command started ends with it: the program is the reaper of
/// what it leaves behind, and kills and reaps all of that once the command
/// has ended.
class DiffProcess {
public:
    static constexpr int kDefaultWaitMs = 30000;
    static constexpr int kMaxErrorBytes = 64 * 1024;
    // The longest output line held, white space included. Only the start of
    // a longer one is held (for the log); it is dropped when it is no change
    // command, and one that is fails the diff, since leaving it out would
    // change the mapping.
    static constexpr int kMaxLineBytes = 64 * 1024;
    // The change commands of a diff of two real source files come to a few
    // megabytes at the very most (a million lines changed one in two); a
    // command that prints more is killed, so that an endless one cannot take
    // all memory. Each line counts with its line end, a last line without
    // one too.
    static constexpr std::size_t kMaxChangeBytes = 16 * 1024 * 1024;
    // The most of the output the log is given.
    static constexpr std::size_t kMaxLoggedBytes = 16 * 1024 * 1024;

    // Makes a runner whose two waits, for the first output and for the end,
    // last up to waitMs each, and which keeps the output lines for the log
    // where keepOutputLines. A command that writes nothing and never ends is
    // killed after both, one that writes and then hangs after the second.
    explicit DiffProcess(int waitMs = kDefaultWaitMs, bool keepOutputLines = false);

    // Runs programAndArguments (the program first), each exactly the bytes
    // given, as the user runAs where it is given (the program's own user
    // otherwise), and returns what became of it: FailedToStart when the list
    // is empty, when one of them holds a NUL byte (no argument can carry
    // it), the program cannot be started or the user not taken on.
    DiffResult run(const std::vector<std::string>& programAndArguments,
                   const platform::UserIdentity* runAs = nullptr) const;

    // Returns whether line (already trimmed) is one of a normal diff's change
    // commands: not empty, an ASCII digit first, none of "<", ">" and "-".
    static bool isChangeCommand(const std::string& line);

    // Returns text without the ASCII white space at either end.
    static std::string trimmed(const std::string& text);

private:
    int waitMs_;
    bool keepOutputLines_;
};
