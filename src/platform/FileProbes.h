#pragma once

#include <cstdint>

#include <linux/fs.h>
#include <sys/types.h>

// Answers what a writer asks of a file and its file system before it
// writes: what could stop a write part way, and what could report a failed
// write late.
namespace platform {

// Returns whether a file may grow to size bytes under the process's file-size
// limit (RLIMIT_FSIZE), which the program never changes: asked once.
bool withinSizeLimit(std::uint64_t size);

// Returns whether a close of a file on the file system fd lies on (device)
// may report what its writes could not do, as a network file system that
// writes back at close does; a disk file system's close never does. Asked
// once per device.
bool closeMayReportWriteFailure(int fd, dev_t device);
// Closes a copy of fd where its close may report what fd's writes could not
// do (closeMayReportWriteFailure of device), while fd stays open to undo
// them. Returns false, errno set, when that close reports a failure; true
// when it reports none, is not asked, or no copy can be made.
bool closeCopyOf(int fd, dev_t device);

// Fills flags with fd's inode flags (those chattr sets), 0 where the file
// system keeps none; false (errno set) when they cannot be asked for.
bool inodeFlags(int fd, int& flags);
// Returns whether fd's inode flags include one of flags.
bool hasInodeFlag(int fd, int flags);
// The inode flags a writer asks for: the file takes only appends, or no
// change at all.
constexpr int kAppendOnlyFlag = FS_APPEND_FL;
constexpr int kImmutableFlag = FS_IMMUTABLE_FL;

} // namespace platform
