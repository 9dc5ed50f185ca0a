#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>

namespace platform {

/// A file named relative to a directory: name is looked up in dir and
/// nowhere else. dir is an open directory's descriptor (name then one entry
/// of it), or AT_FDCWD (name then any path, as open(2) takes it). A
/// directory that its table may close meanwhile is kept open by holder for
/// as long as any copy of the FileAt lives.
///
/// A file whose directory could not be had has no dir (-1) and keeps why in
/// error: every use of it fails with that errno (ENOENT for a directory
/// that does not exist, say), never with the EBADF of a descriptor it lacks.
struct FileAt {
    FileAt() = default;
    FileAt(int directory, std::string entry, std::shared_ptr<const void> keepOpen = nullptr)
        : dir(directory), name(std::move(entry)), holder(std::move(keepOpen))
    {
    }

    // Returns the file name in a directory that could not be had, for the
    // reason why (an errno, or a lookup outcome of PathLookup.h).
    static FileAt unreachable(std::string entry, int why)
    {
        FileAt file(-1, std::move(entry));
        file.error = why;
        return file;
    }

    // Returns false, with errno set to error, for a file whose directory
    // could not be had; true otherwise.
    bool reachable() const noexcept
    {
        if (error == 0)
            return true;
        errno = error;
        return false;
    }

    int dir = AT_FDCWD;
    std::string name;
    std::shared_ptr<const void> holder;
    // Why the directory could not be had; 0 for a file that has one.
    int error = 0;
};

} // namespace platform
