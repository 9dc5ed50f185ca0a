/*
 * Thin wrappers over ftruncate, fallocate and sysconf; the first two are repeated when a signal
 * interrupts them.
 */
#include "platform/FileSpace.h"

#include "platform/Uninterrupted.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool resizeFile(int fd, off_t size) noexcept
{
    return uninterrupted([&] { return ::ftruncate(fd, size); }) == 0;
}

bool reserveSpace(int fd, off_t offset, off_t length) noexcept
{
    // FALLOC_FL_KEEP_SIZE allocates the blocks without moving the file's end.
    return uninterrupted([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length); }) == 0;
}

long pageSize() noexcept
{
    return ::sysconf(_SC_PAGESIZE);
}

} // namespace platform
