#include "platform/ReplacementFile.h"

#include "platform/Descriptor.h"
#include "platform/FileStatus.h"
#include "platform/LexicalPath.h"
#include "platform/TempFile.h"
#include "platform/Uninterrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether now is the file checked, with the bytes it had then as far as its
// size and modification time tell: a rename changes its ctime, which is
// therefore not compared.
bool stillAsChecked(const struct stat& now, const struct stat& checked)
{
    return sameFile(now, checked) && now.st_size == checked.st_size && now.st_mtim.tv_sec == checked.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == checked.st_mtim.tv_nsec;
}

// An unnamed file can be given a name only through /proc (or with a
// capability most processes lack); without it a named file is the way.
bool canNameUnnamedFiles()
{
    static const bool can = uninterrupted([] { return ::access("/proc/self/fd", X_OK); }) == 0;
    return can;
}

// The names of fd's extended attributes; false (errno set) when they
// cannot be listed. A file system that keeps none gives none.
bool attributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    for (;;) {
        const ssize_t size = uninterrupted([fd] { return ::flistxattr(fd, nullptr, 0); });
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = uninterrupted([&] { return ::flistxattr(fd, list.data(), list.size()); });
        if (got >= 0) {
            for (const char* p = list.data(); p < list.data() + got; p += names.back().size() + 1)
                names.emplace_back(p);
            return true;
        }
        if (errno != ERANGE)  // it grew meanwhile: ask again
            return false;
    }
}

// The value of fd's attribute name; false (errno set) when it cannot be read.
bool attributeValue(int fd, const std::string& name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t size = uninterrupted([&] { return ::fgetxattr(fd, name.c_str(), nullptr, 0); });
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = uninterrupted([&] { return ::fgetxattr(fd, name.c_str(), value.data(), value.size()); });
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// A file capability gives a program run from the file rights of its own.
constexpr char kCapability[] = "security.capability";

// How copyAttributes treats what it cannot copy.
enum class Copy { Every, AsMuchAsMay };

// Gives to the attributes of from, values and all, and takes from it those
// from lacks (a default ACL of the directory, for one). Copy::Every: false
// (errno set) at the first that cannot be copied or taken away.
// Copy::AsMuchAsMay: each that can be, never a file capability; false only
// when the names cannot be listed.
bool copyAttributes(int from, int to, Copy how)
{
    const bool every = how == Copy::Every;
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!attributeNames(to, present) || (from >= 0 && !attributeNames(from, wanted)))
        return false;
    if (!every)
        wanted.erase(std::remove(wanted.begin(), wanted.end(), kCapability), wanted.end());
    for (const std::string& name : present) {
        // A removal made again finds the attribute gone (ENODATA).
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            uninterrupted([&] { return ::fremovexattr(to, name.c_str()); }) != 0 && errno != ENODATA && every)
            return false;
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        const auto set = [&] { return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0); };
        if ((!attributeValue(from, name, value) || uninterrupted(set) != 0) && every)
            return false;
    }
    return true;
}

// Gives to the inode flags of from that a user may set.
bool copyInodeFlags(int from, int to)
{
    int wanted = 0;
    int present = 0;
    if (!inodeFlags(from, wanted) || !inodeFlags(to, present))
        return false;
    wanted &= FS_FL_USER_MODIFIABLE;
    // No rename goes over an append-only or immutable file, and a new one
    // with such a flag takes no name.
    if (wanted & (FS_APPEND_FL | FS_IMMUTABLE_FL)) {
        errno = EPERM;
        return false;
    }
    if ((present & FS_FL_USER_MODIFIABLE) == wanted)
        return true;
    int flags = (present & ~FS_FL_USER_MODIFIABLE) | wanted;
    if (uninterrupted([&] { return ::ioctl(to, FS_IOC_SETFLAGS, &flags); }) != 0 || !inodeFlags(to, present))
        return false;
    if ((present & FS_FL_USER_MODIFIABLE) != wanted) {
        errno = EPERM;
        return false;
    }
    return true;
}

} // namespace

const char kReplacementPrefix[] = ".vantrel-";

ReplacementFile::ReplacementFile() = default;

ReplacementFile::~ReplacementFile()
{
    discard();
    closeDirectory();
}

void ReplacementFile::closeDirectory() noexcept
{
    ownDir_.reset();
    dir_ = -1;
}

bool ReplacementFile::open(const std::string& path)
{
    return open(FileAt{AT_FDCWD, path});
}

bool ReplacementFile::open(const FileAt& file)
{
    discard();
    closeDirectory();
    entryName_ = entryPart(file.name);
    if (entryName_.empty() || (file.dir != AT_FDCWD && entryName_ != file.name)) {
        errno = EINVAL;
        return false;
    }
    if (file.dir != AT_FDCWD) {
        dir_ = file.dir;
        if (dir_ < 0)
            errno = file.error != 0 ? file.error : EBADF;
        return dir_ >= 0;
    }
    // O_PATH: the directory is only looked up in, so it need not be
    // readable.
    const std::string directory = directoryPart(file.name);
    ownDir_.reset(uninterrupted([&] { return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    dir_ = ownDir_.get();
    return dir_ >= 0;
}

void ReplacementFile::removeStaleTemporaries(bool oncePerDirectory) const
{
    // Known by its identity: a run may replace thousands of files in one
    // output directory, and after the first pass every later leftover would
    // be a live process's.
    static std::set<std::pair<dev_t, ino_t>> done;
    struct stat info;
    if (dir_ < 0 || uninterrupted([&] { return ::fstat(dir_, &info); }) != 0)
        return;
    if (!oncePerDirectory || done.insert({info.st_dev, info.st_ino}).second)
        platform::removeStaleTemporaries(dir_, kReplacementPrefix);
}

bool ReplacementFile::entry(struct stat& info) const
{
    if (dir_ < 0) {
        errno = EBADF;
        return false;
    }
    return uninterrupted([&] { return ::fstatat(dir_, entryName_.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) == 0;
}

int ReplacementFile::openEntry(struct stat& info) const
{
    if (dir_ < 0) {
        errno = EBADF;
        return -1;
    }
    Descriptor fd(uninterrupted([&] { return ::openat(dir_, entryName_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
    if (fd.isOpen() && uninterrupted([&] { return ::fstat(fd.get(), &info); }) != 0)
        return -1;
    return fd.release();
}

bool ReplacementFile::create(mode_t mode)
{
    discard();
    if (dir_ < 0) {
        errno = EBADF;
        return false;
    }
    if (canNameUnnamedFiles()) {
        fd_.reset(uninterrupted([&] { return ::openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
        if (fd_.isOpen())
            return lockNewFile();
        // Only a file system without unnamed files sends to a named one: no
        // room or no right would refuse that as well.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    // A name of our own, never a file someone else made. It exists from the
    // open on, so the signals are held back from before it.
    held_.emplace();
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        std::string temp = temporaryName(kReplacementPrefix);
        // Made again after a signal: a file the first try made takes the
        // name, and another is drawn (a later run removes that one).
        fd_.reset(uninterrupted(
            [&] { return ::openat(dir_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); }));
        if (fd_.isOpen()) {
            temp_ = std::move(temp);
            return lockNewFile();
        }
        if (errno != EEXIST)
            break;
    }
    const int failure = errno;
    held_.reset();
    errno = failure;
    return false;
}

bool ReplacementFile::lockNewFile()
{
    // At once: an unnamed file no one else can open, and a temporary name
    // has only just been made. Another process that took the lock first
    // (through that name) only leaves the file without one.
    lockError_ = uninterrupted([this] { return ::flock(fd_.get(), LOCK_EX | LOCK_NB); }) == 0 ? 0 : errno;
    if (lockError_ != 0)
        return true;
    // The lock lives as long as an open of the file: fd_ is closed before
    // the rename, so that a failed close stops it.
    lock_.reset(uninterrupted([this] { return ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0); }));
    if (lock_.isOpen())
        return true;
    discard();
    return false;
}

bool ReplacementFile::takeOwnerFrom(const struct stat& info) const
{
    if (!fd_.isOpen()) {
        errno = EBADF;
        return false;
    }
    struct stat made;
    if (uninterrupted([&] { return ::fstat(fd_.get(), &made); }) != 0)
        return false;
    return (made.st_uid == info.st_uid && made.st_gid == info.st_gid) ||
           uninterrupted([&] { return ::fchown(fd_.get(), info.st_uid, info.st_gid); }) == 0;
}

bool ReplacementFile::takeEverythingFrom(int original, const struct stat& info) const
{
    // The owner first: a change of owner clears the set-id bits and file
    // capabilities, which the attributes and the mode then bring back.
    if (!takeOwnerFrom(info))
        return false;
    struct stat made;
    if (!copyAttributes(original, fd_.get(), Copy::Every) ||
        uninterrupted([&] { return ::fchmod(fd_.get(), info.st_mode & 07777); }) != 0 ||
        !copyInodeFlags(original, fd_.get()))
        return false;
    // A mode bit the process may not set (set-group-id outside its groups)
    // is dropped without a word.
    if (uninterrupted([&] { return ::fstat(fd_.get(), &made); }) != 0)
        return false;
    if (made.st_uid != info.st_uid || made.st_gid != info.st_gid || (made.st_mode & 07777) != (info.st_mode & 07777)) {
        errno = EPERM;
        return false;
    }
    return true;
}

void ReplacementFile::takeRightsFrom(int original, const struct stat& info) const
{
    if (!fd_.isOpen())
        return;
    // Whatever cannot be given leaves the new file's own: it is saved all
    // the same, and owned by the running user grants no one else anything.
    if (!takeOwnerFrom(info))
        (void)uninterrupted([&] { return ::fchown(fd_.get(), static_cast<uid_t>(-1), info.st_gid); });
    (void)copyAttributes(original, fd_.get(), Copy::AsMuchAsMay);
    // After the attributes: an ACL copied with the old file's execute
    // rights loses them through its mask.
    (void)uninterrupted([&] { return ::fchmod(fd_.get(), info.st_mode & 0666); });
}

bool ReplacementFile::name()
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        std::string temp = temporaryName(kReplacementPrefix);
        // Made again after a signal: a name the first try made is taken
        // then, and another is drawn (a later run removes that one).
        const auto viaProc = [&] { return ::linkat(AT_FDCWD, self.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW); };
        // Without /proc, the way that needs a capability most processes lack.
        const auto viaDescriptor = [&] { return ::linkat(fd_.get(), "", dir_, temp.c_str(), AT_EMPTY_PATH); };
        const int failure = uninterrupted(viaProc) == 0 ? 0 : errno;
        if (failure == 0 || (failure != EEXIST && uninterrupted(viaDescriptor) == 0)) {
            temp_ = std::move(temp);
            return true;
        }
        // Where the second way fails too, the first one's failure tells why.
        if (failure != EEXIST) {
            errno = failure;
            return false;
        }
    }
    return false;
}

bool ReplacementFile::sync() const
{
    if (!fd_.isOpen()) {
        errno = EBADF;
        return false;
    }
    return uninterrupted([this] { return ::fsync(fd_.get()); }) == 0 || errno == EINVAL;
}

bool ReplacementFile::commit(bool sync)
{
    if (!fd_.isOpen()) {
        errno = EBADF;
        return false;
    }
    // Only SIGKILL can end the process between the naming and the rename.
    std::optional<BlockedSignals> held;
    if (!held_)
        held.emplace();
    bool done = !sync || this->sync();
    done = done && (!temp_.empty() || name());
    if (done) {
        const int closed = fd_.close();
        done = closed == 0 && ::renameat(dir_, temp_.c_str(), dir_, entryName_.c_str()) == 0;
    }
    if (done)
        settle();
    else
        discard();
    return done;
}

bool ReplacementFile::readyToRename(std::optional<BlockedSignals>& held, struct stat& mine)
{
    leftBehind_.clear();
    if (!fd_.isOpen()) {
        errno = EBADF;
        return false;
    }
    // Only SIGKILL can end the process between the naming and the rename.
    if (!held_)
        held.emplace();
    const bool named = !temp_.empty() || name();
    if (named && uninterrupted([&] { return ::fstat(fd_.get(), &mine); }) == 0) {
        const int closed = fd_.close();
        if (closed == 0)
            return true;
    }
    discard();
    return false;
}

ReplacementFile::Swap ReplacementFile::commitOver(const struct stat& replaced, bool renameWhereNoSwap)
{
    const Swap swap = swapIn(replaced, renameWhereNoSwap);
    // Whoever waits for the new file's lock takes it only now, and finds
    // the name leading to the file that ended there.
    lock_.reset();
    return swap;
}

ReplacementFile::Swap ReplacementFile::swapIn(const struct stat& replaced, bool renameWhereNoSwap)
{
    std::optional<BlockedSignals> held;
    struct stat mine;
    if (!readyToRename(held, mine))
        return Swap::Failed;
    if (!lock_.isOpen()) {
        if (renameWhereNoSwap)
            return renameAfterCheck(replaced);
        discard();
        errno = lockError_;
        return Swap::Failed;
    }
    if (::renameat2(dir_, temp_.c_str(), dir_, entryName_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == EINVAL && renameWhereNoSwap)
            return renameAfterCheck(replaced);
        discard();
        return Swap::Failed;
    }
    // temp_ names what the entry was until now; bytes a writer added to it
    // since the check would go with it.
    struct stat out;
    if (uninterrupted([&] { return ::fstatat(dir_, temp_.c_str(), &out, AT_SYMLINK_NOFOLLOW); }) == 0 &&
        stillAsChecked(out, replaced)) {
        removeOldCopy();
        return Swap::Done;
    }
    return swapBack(mine, out);
}

void ReplacementFile::removeOldCopy()
{
    if (::unlinkat(dir_, temp_.c_str(), 0) != 0) {
        leaveBehind(std::strerror(errno));
        return;
    }
    settle();
}

ReplacementFile::Swap ReplacementFile::swapBack(const struct stat& mine, const struct stat& out)
{
    // Each swap puts one file at the entry and expects the one it put there
    // before at the temporary name; another file found there instead was
    // renamed over the entry in between, is newer than any of ours, and
    // takes the entry in the next swap. A few rounds at most: a process
    // that renames without end keeps the last file found.
    constexpr int kRounds = 4;
    struct stat expected = mine;
    struct stat put = out;
    for (int round = 0;; ++round) {
        if (::renameat2(dir_, temp_.c_str(), dir_, entryName_.c_str(), RENAME_EXCHANGE) != 0) {
            const int error = errno;
            leaveBehind(std::strerror(error));
            errno = error;
            return Swap::Failed;
        }
        struct stat found;
        if (uninterrupted([&] { return ::fstatat(dir_, temp_.c_str(), &found, AT_SYMLINK_NOFOLLOW); }) != 0) {
            leaveBehind(std::strerror(errno));
            return Swap::NotThatFile;
        }
        if (sameFile(found, mine)) {
            discard();
            return Swap::NotThatFile;
        }
        if (sameFile(found, expected) || round + 1 == kRounds) {
            leaveBehind("another file was renamed over its name meanwhile");
            return Swap::NotThatFile;
        }
        expected = put;
        put = found;
    }
}

ReplacementFile::Swap ReplacementFile::renameAfterCheck(const struct stat& replaced)
{
    struct stat now;
    if (uninterrupted([&] { return ::fstatat(dir_, entryName_.c_str(), &now, AT_SYMLINK_NOFOLLOW); }) != 0 ||
        !stillAsChecked(now, replaced)) {
        discard();
        return Swap::NotThatFile;
    }
    if (::renameat(dir_, temp_.c_str(), dir_, entryName_.c_str()) != 0) {
        discard();
        return Swap::Failed;
    }
    settle();
    return Swap::Done;
}

ReplacementFile::Swap ReplacementFile::commitNew()
{
    std::optional<BlockedSignals> held;
    struct stat mine;
    if (!readyToRename(held, mine))
        return Swap::Failed;
    if (::renameat2(dir_, temp_.c_str(), dir_, entryName_.c_str(), RENAME_NOREPLACE) == 0) {
        settle();
        return Swap::Done;
    }
    // A file system without that rename: a second name made only where
    // none is, then the temporary one taken away.
    bool done = false;
    if (errno == EINVAL)
        done = ::linkat(dir_, temp_.c_str(), dir_, entryName_.c_str(), 0) == 0;
    const bool taken = !done && errno == EEXIST;
    discard();
    return done ? Swap::Done : taken ? Swap::NotThatFile : Swap::Failed;
}

void ReplacementFile::leaveBehind(const std::string& reason)
{
    leftBehind_ = temp_;
    leftBehindReason_ = reason;
    settle();
}

void ReplacementFile::settle() noexcept
{
    temp_.clear();
    held_.reset();
    lock_.reset();
}

void ReplacementFile::discard() noexcept
{
    const int error = errno;
    fd_.reset();
    // The name is ours; should it be gone already, nothing is left. Its
    // lock goes after it: a writer waiting for it then finds no file of
    // ours at the name.
    if (!temp_.empty())
        (void)::unlinkat(dir_, temp_.c_str(), 0);
    settle();
    errno = error;
}

} // namespace platform
