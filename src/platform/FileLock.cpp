#include "platform/FileLock.h"

#include <sys/file.h>

namespace platform {

bool tryLockExclusive(int fd) noexcept
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void unlockFile(int fd) noexcept
{
    (void)::flock(fd, LOCK_UN);
}

} // namespace platform
