#pragma once

#include "platform/FileAt.h"

#include <sys/stat.h>

// What the system says of a file now: its type, size, times, owner and
// where it lives, for an open descriptor or a name, and its inode flags.
namespace platform {

// Fills info with the state of the file fd has open. Returns false, errno
// set and info untouched, when it cannot be examined. A look that a signal
// cuts off is made again.
bool statusOf(int fd, struct stat& info) noexcept;

// Fills info with the state of the file that file names, the last link
// followed where followLast is true. Returns false, errno set (the error of
// an unreachable file), when it cannot be examined; made again as statusOf.
bool statusAt(const FileAt& file, struct stat& info, bool followLast = true) noexcept;

// Fills flags with fd's inode flags (those chattr sets), 0 where the file
// system keeps none; false (errno set) when they cannot be asked for.
bool inodeFlags(int fd, int& flags);

} // namespace platform
