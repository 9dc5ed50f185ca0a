#include "platform/FileStatus.h"

#include "platform/Uninterrupted.h"

namespace platform {

bool statusOf(int fd, struct stat& info) noexcept
{
    struct stat now;
    if (uninterrupted([&] { return ::fstat(fd, &now); }) != 0)
        return false;
    info = now;
    return true;
}

bool statusAt(const FileAt& file, struct stat& info, bool followLast) noexcept
{
    struct stat now;
    if (!file.reachable() || uninterrupted([&] {
            return ::fstatat(file.dir, file.name.c_str(), &now, followLast ? 0 : AT_SYMLINK_NOFOLLOW);
        }) != 0)
        return false;
    info = now;
    return true;
}

} // namespace platform
