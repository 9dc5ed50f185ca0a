/*
 * Turns a path into an open directory descriptor plus one entry name, and keeps a short list of
 * open directory descriptors, the most recently used first. open() makes each spelling absolute
 * once and remembers the device and inode that each absolute form first led to. It reuses an open
 * descriptor with that identity where one is still listed; otherwise it reopens the path and
 * checks that it is a directory and still the remembered one. locate() hands the shared Open to
 * the FileAt as its holder, so a descriptor dropped from the list stays open while that FileAt
 * lives.
 */
#include "platform/DirectoryTable.h"

#include "platform/Descriptor.h"
#include "platform/FileStatus.h"
#include "platform/LexicalPath.h"
#include "platform/PathLookup.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

// The identity is taken from fstat of the descriptor itself, so it describes the directory that
// was actually opened, not whatever the path names later.
struct DirectoryTable::Open {
    Open(Descriptor descriptor, const struct stat& state)
        : fd(std::move(descriptor)), device(state.st_dev), inode(state.st_ino)
    {
    }

    bool is(dev_t otherDevice, ino_t otherInode) const { return device == otherDevice && inode == otherInode; }

    const Descriptor fd;
    const dev_t device;
    const ino_t inode;
};

std::shared_ptr<const DirectoryTable::Open> DirectoryTable::open(const std::string& text)
{
    // The current directory never changes during a run: each spelling is
    // made absolute once.
    auto spelled = absoluteOf_.find(text);
    if (spelled == absoluteOf_.end())
        spelled = absoluteOf_.emplace(text, absolutePath(text)).first;
    const std::string& path = spelled->second;
    const auto found = known_.find(path);
    const auto openAs = [this](dev_t device, ino_t inode) {
        return std::find_if(open_.begin(), open_.end(),
                            [&](const std::shared_ptr<const Open>& o) { return o->is(device, inode); });
    };
    // A path seen before whose identity is still open costs no system call; splice only moves the
    // list node to the front.
    if (found != known_.end()) {
        const auto kept = openAs(found->second.device, found->second.inode);
        if (kept != open_.end()) {
            open_.splice(open_.begin(), open_, kept);
            return open_.front();
        }
    }
    Descriptor fd(openPathAt(FileAt{AT_FDCWD, path}, true));
    if (!fd.isOpen())
        return nullptr;
    struct stat state;
    // errno is read before anything else can overwrite it; a path to a regular file, for instance,
    // fails with ENOTDIR.
    const int error = !statusOf(fd.get(), state) ? errno : S_ISDIR(state.st_mode) ? 0 : ENOTDIR;
    if (error != 0) {
        errno = error;
        return nullptr;
    }
    // The known_ entry is left as it was on a mismatch, so every later call through this path
    // fails the same way.
    if (found != known_.end() && !(found->second.device == state.st_dev && found->second.inode == state.st_ino)) {
        errno = kSwappedDirectory;
        return nullptr;
    }
    known_[path] = Identity{state.st_dev, state.st_ino};
    // Two absolute forms can reach one directory (through a link, say); the listed descriptor is
    // then reused, and the one just opened closes when fd goes out of scope.
    const auto same = openAs(state.st_dev, state.st_ino);
    if (same != open_.end()) {
        open_.splice(open_.begin(), open_, same);
        return open_.front();
    }
    open_.push_front(std::make_shared<const Open>(std::move(fd), state));
    // A FileAt that still holds the one let go keeps it open until it goes.
    if (open_.size() > openAtMost_)
        open_.pop_back();
    return open_.front();
}

FileAt DirectoryTable::locate(const std::string& path)
{
    std::string name = entryPart(path);
    // An empty entry part leaves the whole path to be resolved from the current directory.
    if (name.empty())
        return FileAt{AT_FDCWD, path};
    const std::shared_ptr<const Open> dir = open(directoryPart(path));
    if (!dir)
        return FileAt::unreachable(std::move(name), errno);
    return FileAt{dir->fd.get(), std::move(name), dir};
}

Presence presenceAt(const FileAt& file)
{
    struct stat info;
    if (statusAt(file, info))
        return Presence::Exists;
    // Any other errno (EACCES, say) gives Unknown and stays set for the caller.
    return errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unknown;
}

bool existsAt(const FileAt& file)
{
    return presenceAt(file) == Presence::Exists;
}

} // namespace platform
