#include "platform/ProcessDescriptors.h"

#include "platform/FileStatus.h"
#include "platform/Uninterrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool openDescriptors(std::vector<int>& fds)
{
    fds.clear();
    DIR* list = uninterrupted([] { return ::opendir("/proc/self/fd"); });
    if (!list)
        return false;
    const int own = ::dirfd(list);
    for (;;) {
        // A read cut off by a signal moved nothing: the next one reads the
        // same entries.
        const dirent* entry = uninterrupted([&] {
            errno = 0;
            return ::readdir(list);
        });
        if (!entry)
            break;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own)
            fds.push_back(static_cast<int>(fd));
    }
    // The end of the list, or a read that failed.
    const int error = errno;
    ::closedir(list);
    errno = error;
    std::sort(fds.begin(), fds.end());
    return error == 0;
}

std::string pathOfDescriptor(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = uninterrupted([&] { return ::readlink(link.c_str(), &path[0], path.size()); });
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        if (path.size() >= 1024 * 1024) {
            errno = ENAMETOOLONG;
            return std::string();
        }
        path.resize(path.size() * 2);
    }
    // A file whose name is gone is shown as its old name and " (deleted)";
    // a name that does not begin with "/" is no file's (a pipe, a socket).
    if (path.empty() || path[0] != '/') {
        errno = ENOENT;
        return std::string();
    }
    struct stat named;
    struct stat open;
    // A look that fails tells nothing of the name: its errno stays.
    if (!statusAt(FileAt{AT_FDCWD, path}, named) || !statusOf(fd, open))
        return std::string();
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        errno = ENOENT;
        return std::string();
    }
    return path;
}

} // namespace platform
