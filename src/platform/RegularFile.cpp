#include "platform/RegularFile.h"

#include "platform/Descriptor.h"
#include "platform/LexicalPath.h"
#include "platform/PathLookup.h"
#include "platform/Uninterrupted.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Tries a few times to open a name that another process keeps creating
// and removing while it is opened with O_CREAT.
constexpr int kCreateAttempts = 8;

// A new regular file at file's name, made exclusively: never a file that
// exists, nor through a link. The directories on the way are looked up as
// openPathAt does. None held (errno set) when it cannot be made.
Descriptor createNew(const FileAt& file, int flags)
{
    const std::string entry = entryPart(file.name);
    if (entry.empty()) {
        errno = EISDIR;
        return Descriptor();
    }
    // The directory opened on the way, if any, closes once the file is made.
    Descriptor opened;
    if (entry != file.name) {
        opened.reset(openPathAt(FileAt{file.dir, directoryPart(file.name)}, true));
        if (!opened.isOpen())
            return Descriptor();
    }
    const int dir = opened.isOpen() ? opened.get() : file.dir;
    const int how =
        (flags & (O_ACCMODE | O_APPEND)) | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Made again after a signal: a file the first try made is then one
    // that exists, which the caller looks at afresh.
    return Descriptor(uninterrupted([&] { return ::openat(dir, entry.c_str(), how, 0666); }));
}

// Whether file's last component is a symbolic link.
bool isLink(const FileAt& file)
{
    struct stat state;
    return uninterrupted([&] { return ::fstatat(file.dir, file.name.c_str(), &state, AT_SYMLINK_NOFOLLOW); }) == 0 &&
           S_ISLNK(state.st_mode);
}

// A descriptor held for as long as the process lives: never destroyed, so
// that no close is made at exit, where the process's end closes it anyway.
union LastingDescriptor {
    constexpr LastingDescriptor() : held() {}
    ~LastingDescriptor() {}
    Descriptor held;
};

// This process's descriptor directory, kept open: a child made by fork
// has a directory of its own, which it opens anew.
LastingDescriptor descriptorDirectory;

void forgetDescriptorDirectory() noexcept
{
    descriptorDirectory.held.reset();
}

// The file that path (an O_PATH descriptor) is open on, opened with flags
// through the process's descriptor directory.
Descriptor reopen(int path, int flags)
{
    static const bool forgottenInChildren = ::pthread_atfork(nullptr, nullptr, &forgetDescriptorDirectory) == 0;
    Descriptor& directory = descriptorDirectory.held;
    if (!directory.isOpen() || !forgottenInChildren) {
        forgetDescriptorDirectory();
        directory.reset(uninterrupted([] { return ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (!directory.isOpen())
            return Descriptor();
    }
    const std::string entry = std::to_string(path);
    Descriptor fd(uninterrupted([&] { return ::openat(directory.get(), entry.c_str(), flags); }));
    if (!forgottenInChildren)
        forgetDescriptorDirectory();
    return fd;
}

} // namespace

std::string descriptorDirectoryProblem()
{
    Descriptor fd(uninterrupted([] { return ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.isOpen())
        return std::strerror(errno);
    struct statfs system;
    const bool looked = uninterrupted([&] { return ::fstatfs(fd.get(), &system); }) == 0;
    fd.reset();
    if (!looked)
        return std::strerror(errno);
    // Anything else mounted there (an empty tmpfs, say) would open other
    // files, or none.
    return system.f_type == PROC_SUPER_MAGIC ? std::string() : "not the proc file system";
}

namespace {

// Makes the regular file open at fd what the caller asked for: emptied
// (O_TRUNC), blocking again and its state in info. looked, when given, is
// its state from the lookup just before, which stands for it unless it is
// emptied. Returns fd's descriptor, now the caller's, or -1 (errno set, fd
// closed) when that fails.
int finishOpen(Descriptor fd, int flags, struct stat* info, const struct stat* looked = nullptr)
{
    struct stat state;
    if (looked && !(flags & O_TRUNC)) {
        state = *looked;
    } else {
        if (uninterrupted([&] { return ::fstat(fd.get(), &state); }) != 0)
            return -1;
        if (!S_ISREG(state.st_mode)) {
            errno = EINVAL;
            return -1;
        }
    }
    if ((flags & O_TRUNC) && state.st_size != 0) {
        if (uninterrupted([&] { return ::ftruncate(fd.get(), 0); }) != 0)
            return -1;
        state.st_size = 0;
    }
    // The open did not wait (for a lease to be broken, say); writes to the
    // file may. A regular file's reads take no notice of O_NONBLOCK: a
    // reader is left as it is.
    if ((flags & O_ACCMODE) != O_RDONLY &&
        uninterrupted([&] { return ::fcntl(fd.get(), F_SETFL, flags & O_APPEND); }) != 0)
        return -1;
    if (info)
        *info = state;
    return fd.release();
}

} // namespace

int openRegularFile(const std::string& path)
{
    return openRegularFile(path, O_RDONLY);
}

int openRegularFile(const std::string& path, int flags, struct stat* info)
{
    return openRegularFile(FileAt{AT_FDCWD, path}, flags, info);
}

int openRegularFile(const FileAt& file, int flags, struct stat* info)
{
    // What the name leads to is looked at through a descriptor that opens
    // nothing (a tape would rewind, a terminal become ours, a FIFO wait),
    // and only a regular file is then opened, through that descriptor: a
    // name flipped meanwhile to anything else is never opened.
    if (!file.reachable())
        return -1;
    // The system would take the name only up to the NUL: another file.
    if (file.name.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    const bool followLast = !(flags & O_NOFOLLOW);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        Descriptor path(openPathAt(file, followLast));
        if (!path.isOpen()) {
            if (errno != ENOENT || !(flags & O_CREAT))
                return -1;
            Descriptor made = createNew(file, flags);
            if (made.isOpen())
                return finishOpen(std::move(made), flags & ~O_TRUNC, info);
            if (errno != EEXIST)
                return -1;
            // A link that leads nowhere is not created through; anything
            // else was made meanwhile by someone else and is looked at
            // afresh.
            if (isLink(file)) {
                errno = ENOENT;
                return -1;
            }
            continue;
        }
        struct stat state;
        if (uninterrupted([&] { return ::fstat(path.get(), &state); }) != 0)
            return -1;
        if (!S_ISREG(state.st_mode)) {
            errno = S_ISLNK(state.st_mode) ? ELOOP : EINVAL;
            return -1;
        }
        Descriptor fd = reopen(path.get(), (flags & (O_ACCMODE | O_APPEND)) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // The lookup's descriptor closes before the file is looked at.
        path.reset();
        if (!fd.isOpen())
            return -1;
        return finishOpen(std::move(fd), flags, info, &state);
    }
    // Only a name that someone keeps making and taking away again ends here.
    errno = EAGAIN;
    return -1;
}

int reopenRegularFile(int fd, int flags, struct stat* info)
{
    Descriptor open = reopen(fd, (flags & (O_ACCMODE | O_APPEND)) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return open.isOpen() ? finishOpen(std::move(open), flags & (O_ACCMODE | O_APPEND), info) : -1;
}

std::FILE* openRegularStream(const std::string& path)
{
    return openRegularStream(path, nullptr);
}

std::FILE* openRegularStream(const std::string& path, struct stat* info)
{
    Descriptor fd(openRegularFile(path, O_RDONLY, info));
    if (!fd.isOpen())
        return nullptr;
    std::FILE* stream = ::fdopen(fd.get(), "rb");
    // The stream's from now on: its fclose closes it.
    if (stream)
        fd.release();
    return stream;
}

int streamDescriptor(std::FILE* stream) noexcept
{
    return ::fileno(stream);
}

ssize_t readSome(int fd, void* buffer, std::size_t size) noexcept
{
    return uninterrupted([&] { return ::read(fd, buffer, size); });
}

bool readToEnd(int fd, std::string& bytes, std::size_t limit)
{
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = readSome(fd, chunk, sizeof chunk);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        if (bytes.size() > limit || static_cast<std::size_t>(n) > limit - bytes.size()) {
            errno = EFBIG;
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

bool sameFileState(const struct stat& a, const struct stat& b) noexcept
{
    return sameFileState(fileStateOf(a), fileStateOf(b));
}

FileState fileStateOf(const struct stat& info) noexcept
{
    return FileState{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool sameFileState(const FileState& a, const FileState& b) noexcept
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

bool readAt(int fd, off_t offset, std::size_t size, std::string& bytes)
{
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, &bytes[got], size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EINVAL;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t readOnceAt(int fd, void* buffer, std::size_t size, off_t offset) noexcept
{
    return uninterrupted([&] { return ::pread(fd, buffer, size, offset); });
}

bool writeAll(int fd, const char* data, std::size_t size, off_t offset) noexcept
{
    while (size != 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

bool writeAll(int fd, const std::vector<std::string_view>& pieces)
{
    std::vector<struct iovec> left;
    for (const std::string_view& piece : pieces) {
        if (!piece.empty())
            left.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, &left[first], count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        // Past the pieces written whole, into the one written in part.
        while (first < left.size() && static_cast<std::size_t>(n) >= left[first].iov_len) {
            n -= static_cast<ssize_t>(left[first].iov_len);
            ++first;
        }
        if (n > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + n;
            left[first].iov_len -= static_cast<std::size_t>(n);
        }
    }
    return true;
}

bool readRegularFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    // The close (errno kept) leaves errno telling why the read ended.
    const Descriptor fd(openRegularFile(path, O_RDONLY));
    return fd.isOpen() && readToEnd(fd.get(), bytes, bytes.max_size());
}

} // namespace platform
