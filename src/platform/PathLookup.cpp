#include "platform/PathLookup.h"

#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/Uninterrupted.h"

#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

// The lookup of path from dir by the kernel alone, refused (ELOOP) at the
// first symbolic link: one system call for a path without links, which
// most are. None held, errno ENOSYS, where the kernel has no such lookup.
Descriptor openWithoutLinks(int dir, const std::string& path, bool followLast)
{
    static bool available = true;
    if (!available) {
        errno = ENOSYS;
        return Descriptor();
    }
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    Descriptor fd(static_cast<int>(
        uninterrupted([&] { return ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how); })));
    if (!fd.isOpen() && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
        available = false;
        errno = ENOSYS;
    }
    return fd;
}

// The text of the link fd (an O_PATH descriptor of it, whose state is
// link) into target; false (errno set) when it cannot be read whole.
bool linkText(int fd, const struct stat& link, std::string& target)
{
    // A link's text never changes: st_size is its length, unless the file
    // system does not keep it (then read what there is).
    std::vector<char> buffer(link.st_size > 0 ? static_cast<std::size_t>(link.st_size) + 1 : 4096);
    for (;;) {
        const ssize_t n = uninterrupted([&] { return ::readlinkat(fd, "", buffer.data(), buffer.size()); });
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (buffer.size() >= 1024 * 1024) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// path looked up from the directory start (which stays the caller's), one
// component at a time, each link checked and followed through its text
// from the directory it stands in. linksLeft counts down over the whole
// lookup, links within links included. None held (errno set) on failure.
Descriptor walk(int start, const std::string& path, bool followLast, int& linksLeft)
{
    if (path.empty()) {
        errno = ENOENT;
        return Descriptor();
    }
    const bool absolute = path[0] == '/';
    Descriptor current(uninterrupted(
        [&] { return ::openat(absolute ? AT_FDCWD : start, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!current.isOpen())
        return current;
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty() || component == ".")
            continue;
        const bool last = path.find_first_not_of('/', end) == std::string::npos;
        // On each failure below, next and then current close, errno kept.
        Descriptor next(
            uninterrupted([&] { return ::openat(current.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        if (!next.isOpen())
            return Descriptor();
        struct stat state;
        if (uninterrupted([&] { return ::fstat(next.get(), &state); }) != 0)
            return Descriptor();
        // A name that ends in "/" names a directory: a link there is
        // followed even as the last component.
        const bool follow = !last || followLast || end < path.size();
        const bool link = S_ISLNK(state.st_mode) && follow;
        struct stat reached {};
        if (link) {
            std::string text;
            Descriptor target;
            if (--linksLeft < 0) {
                errno = ELOOP;
            } else if (linkText(next.get(), state, text)) {
                target = walk(current.get(), text, true, linksLeft);
                if (target.isOpen() && uninterrupted([&] { return ::fstat(target.get(), &reached); }) != 0)
                    target.reset();
                if (target.isOpen() && !mayFollowLink(state, reached)) {
                    target.reset();
                    errno = kRefusedLink;
                }
            }
            next.reset();
            if (!target.isOpen())
                return Descriptor();
            next = std::move(target);
        }
        // Whatever a name followed by "/" reaches must be a directory, as
        // for the kernel: "file/" is no name of a file.
        if (end < path.size() && !S_ISDIR(link ? reached.st_mode : state.st_mode)) {
            errno = ENOTDIR;
            return Descriptor();
        }
        current = std::move(next);
    }
    return current;
}

} // namespace

bool mayFollowLink(const struct stat& link, const struct stat& target) noexcept
{
    return ownedByUserOrRoot(link) || link.st_uid == target.st_uid;
}

int openPathAt(const FileAt& file, bool followLast)
{
    if (!file.reachable())
        return -1;
    if (file.name.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    Descriptor fd = openWithoutLinks(file.dir, file.name, followLast);
    if (fd.isOpen() || (errno != ELOOP && errno != ENOSYS))
        return fd.release();
    int linksLeft = kMaxLinks;
    return walk(file.dir, file.name, followLast, linksLeft).release();
}

std::string openFailureText(int error)
{
    switch (error) {
    case kRefusedLink:
        return "a symbolic link leads to it that its owner may not follow there";
    case kSwappedDirectory:
        return "its directory is no longer the one first opened";
    default:
        return std::strerror(error);
    }
}

} // namespace platform
