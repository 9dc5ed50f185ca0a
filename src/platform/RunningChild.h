#pragma once

#include <sys/types.h>

// The one child process (the diff command) that may be running, kept where a
// fatal-signal handler can reach it so that no child outlives the program,
// and what it leaves behind: the program is the reaper of its children's
// orphans, so every process a child started, in whatever group or session,
// ends up a child of the program's and can be ended.
namespace platform {

// Records group as the process group of the running child; 0 forgets it.
void setRunningChildGroup(pid_t group) noexcept;

// Sends SIGKILL to the recorded process group, if any. Async-signal-safe:
// it reads one word and makes one system call.
void killRunningChildGroup() noexcept;

// Makes this process the reaper of the orphans of its descendants
// (PR_SET_CHILD_SUBREAPER), once; later calls do nothing. False (errno
// set) where the kernel refuses.
bool becomeSubreaper() noexcept;

// Kills (SIGKILL) and reaps every child of this process, then those that
// their ends left to it, until none is left. Every child of the program is
// a diff command or something one started: call it only where none of them
// may live on. Children are listed through /proc/self/task/<tid>/children;
// where the kernel offers no such list, nothing is done. Async-signal-safe:
// it allocates nothing and makes only system calls.
void endChildren() noexcept;

} // namespace platform
