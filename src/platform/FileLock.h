#pragma once

// A file's lock (flock): advisory, held by one open of the file and shared
// by its copies, let go of at their last close. Writers that take it before
// they change the file change it one at a time.
namespace platform {

// Takes the exclusive lock of the file fd has open without waiting. Returns
// false, errno set (EWOULDBLOCK while another open of the file holds a lock
// on it), when it cannot be taken now.
bool tryLockExclusive(int fd) noexcept;

// Lets go of the lock held through fd; nothing when none is held.
void unlockFile(int fd) noexcept;

} // namespace platform
