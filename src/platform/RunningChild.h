#pragma once

#include <sys/types.h>

// The one child process (the diff command) that may be running, kept where a
// fatal-signal handler can reach it so that no child outlives the program,
// and what it leaves behind: while a child runs, the program is the reaper
// of its children's orphans, so every process a child started, in whatever
// group or session, ends up a child of the program's and can be ended.
//
// Only what descends from those children is ever signalled or waited for:
// a child the process had before its first one (a job that a shell started
// before it ran the program in its place) is left alone, as is one the
// program may not signal. The kernel keeps no ancestry once an orphan has
// moved to its reaper, so the rule is by start time: what started since the
// current child's start and was no child of the process's before its first.
// One case stays out of reach: a process that a child the process had
// before starts, and leaves orphaned, while a diff runs, looks like one of
// the diff's and is ended with them.
namespace platform {

// Records group as the process group of the running child; 0 forgets it.
void setRunningChildGroup(pid_t group) noexcept;

// Sends SIGKILL to the recorded process group, if any. Async-signal-safe:
// it reads one word and makes one system call (again where a signal cut it
// off).
void killRunningChildGroup() noexcept;

// Readies the process for a child about to start: the first time, notes
// the children it already has (never to be touched); then makes it the
// reaper of its descendants' orphans (PR_SET_CHILD_SUBREAPER) and notes the
// time, from which on what starts is the new child's. Returns false (errno
// set) where the kernel refuses the reaper; the child may start all the
// same, and what it leaves in other sessions then escapes.
bool prepareForChild() noexcept;

// Kills (SIGKILL) and reaps every child of this process that started since
// the last prepareForChild and was not one of the children noted at the
// first, then those that their ends left to it, until none is left; a child
// that cannot be signalled is never waited for. The process then stops
// being the reaper (unless it was one from its start). Call it only where no
// process the current child started may live on. Children are listed
// through /proc/self/task/<tid>/children; where the kernel offers no such
// list, or a child's start cannot be read, nothing is done to it.
// Async-signal-safe: it allocates nothing and makes only system calls.
void endChildren() noexcept;

} // namespace platform
