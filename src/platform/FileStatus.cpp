/*
 * Wraps fstat, fstatat and the inode-flags ioctl, each repeated when a signal interrupts it.
 */
#include "platform/FileStatus.h"

#include "platform/Uninterrupted.h"

#include <cerrno>

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace platform {

bool statusOf(int fd, struct stat& info) noexcept
{
    // The result lands in a local first, so info is untouched when the call fails.
    struct stat now;
    if (uninterrupted([&] { return ::fstat(fd, &now); }) != 0)
        return false;
    info = now;
    return true;
}

bool statusAt(const FileAt& file, struct stat& info, bool followLast) noexcept
{
    struct stat now;
    // An unreachable FileAt fails before any system call; without followLast, a link's own state
    // is reported.
    if (!file.reachable() || uninterrupted([&] {
            return ::fstatat(file.dir, file.name.c_str(), &now, followLast ? 0 : AT_SYMLINK_NOFOLLOW);
        }) != 0)
        return false;
    info = now;
    return true;
}

bool inodeFlags(int fd, int& flags)
{
    flags = 0;
    if (uninterrupted([&] { return ::ioctl(fd, FS_IOC_GETFLAGS, &flags); }) == 0)
        return true;
    flags = 0;
    // These errors mean the file system keeps no flags, which counts as success with 0.
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
}

} // namespace platform
