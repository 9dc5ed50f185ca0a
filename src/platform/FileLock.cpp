/*
 * Takes and drops flock locks, each call repeated while a signal interrupts it.
 */
#include "platform/FileLock.h"

#include "platform/Uninterrupted.h"

#include <sys/file.h>

namespace platform {

bool tryLockExclusive(int fd) noexcept
{
    return uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

void unlockFile(int fd) noexcept
{
    (void)uninterrupted([&] { return ::flock(fd, LOCK_UN); });
}

} // namespace platform
