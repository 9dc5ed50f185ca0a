#include "platform/FileUpdate.h"

#include "platform/BackgroundClose.h"
#include "platform/BlockedSignals.h"
#include "platform/FileStatus.h"
#include "platform/PathLookup.h"
#include "platform/RegularFile.h"
#include "platform/ReplacementFile.h"
#include "platform/Uninterrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long a wait lasts before it is told of.
constexpr milliseconds kLongWait{1000};
// The longest wait the clock can measure: a longer one would wrap.
constexpr milliseconds kLongestWait = std::chrono::duration_cast<milliseconds>(Clock::duration::max());

milliseconds clampedWait(milliseconds bound)
{
    return std::clamp(bound, milliseconds(0), kLongestWait);
}

// A wait's bound in words: "60 s", "1300 ms".
std::string boundText(milliseconds bound)
{
    const long long ms = bound.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the exclusive lock (flock) of the file fd has open without
// waiting; false, errno set (EWOULDBLOCK while another open holds a lock
// on it), when it cannot be taken now. Writers that take it before they
// change the file change it one at a time.
bool tryLockExclusive(int fd) noexcept
{
    return uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

// Lets go of the lock held through fd; nothing when none is held.
void unlockFile(int fd) noexcept
{
    (void)uninterrupted([&] { return ::flock(fd, LOCK_UN); });
}

// Cuts fd back to size, so nothing half-written stays; errno is kept.
void cutBack(int fd, off_t size)
{
    const int error = errno;
    // A cut-back that fails too (an append-only file) has nothing better to
    // report than the failure that called for it.
    (void)uninterrupted([&] { return ::ftruncate(fd, size); });
    errno = error;
}

// Reserves room for length bytes from offset on in fd, its size left as
// it is, so that writing them later cannot run out of room; false, errno
// set (ENOSPC or EDQUOT when there is none, EOPNOTSUPP where the file
// system reserves none), when it could not.
bool reserveSpace(int fd, off_t offset, off_t length) noexcept
{
    return uninterrupted([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length); }) == 0;
}

// Returns whether a file may grow to size bytes under the process's
// file-size limit (RLIMIT_FSIZE), which the program never changes: asked
// once.
bool withinSizeLimit(std::uint64_t size)
{
    static const rlim_t limit = [] {
        struct rlimit current;
        return ::getrlimit(RLIMIT_FSIZE, &current) == 0 ? current.rlim_cur : RLIM_INFINITY;
    }();
    return limit == RLIM_INFINITY || size <= limit;
}

// Returns whether a close of a file on the file system fd lies on (device)
// may report what its writes could not do, as a network file system that
// writes back at close does; a disk file system's close never does. Asked
// once per device.
bool closeMayReportWriteFailure(int fd, dev_t device)
{
    static std::map<dev_t, bool> known;
    const auto found = known.find(device);
    if (found != known.end())
        return found->second;
    struct statfs info;
    if (uninterrupted([&] { return ::fstatfs(fd, &info); }) != 0)
        return true;
    static const std::set<long> kDiskFileSystems = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
    };
    const bool mayFail = kDiskFileSystems.count(static_cast<long>(info.f_type)) == 0;
    known.emplace(device, mayFail);
    return mayFail;
}

// Returns whether fd's inode flags include one of flags.
bool hasInodeFlag(int fd, int flags)
{
    int present = 0;
    return inodeFlags(fd, present) && (present & flags) != 0;
}

// Why a close that reported error failed the update.
UpdateFailure closeFailure(int error)
{
    return UpdateFailure{error, "the file could not be closed: " + openFailureText(error)};
}

// Opens the existing file for adding bytes at its end.
int openForAppending(const FileAt& file)
{
    // O_APPEND: a file that only takes appends (chattr +a) takes no other
    // writer.
    return openRegularFile(file, O_RDWR | O_APPEND);
}

} // namespace

ssize_t LockedFile::readOnce(void* buffer, std::size_t size, off_t offset) const noexcept
{
    return readOnceAt(fd_, buffer, size, offset);
}

bool LockedFile::readAll(std::string& bytes) const
{
    return readAt(fd_, 0, static_cast<std::size_t>(state_.st_size), bytes);
}

milliseconds lockWaitFrom(const char* text)
{
    if (!text || *text < '0' || *text > '9')
        return kDefaultLockWait;
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(text, &end, 10);
    if (*end != '\0')
        return kDefaultLockWait;
    // A number beyond what the clock measures, or than strtoll reads, waits
    // as long as the clock can.
    return errno == ERANGE ? kLongestWait : clampedWait(milliseconds(ms));
}

bool reportWriteFailureAtClose(int fd, dev_t device)
{
    if (!closeMayReportWriteFailure(fd, device))
        return true;
    Descriptor copy(uninterrupted([&] { return ::dup(fd); }));
    return !copy.isOpen() || copy.close() == 0;
}

/// One append()'s tries, under one bound: renames that keep coming never
/// keep the run going longer than a lock held as long.
class FileUpdate::Append {
public:
    Append(FileUpdate& update, const std::string& bytes, const AppendRules& rules)
        : update_(update), bytes_(bytes), rules_(rules), bound_(clampedWait(rules.lockWait))
    {
    }

    // Lands the bytes; false (why in failure()) when they did not.
    bool run();
    // Returns whether the file open at the end was replaced by a new one.
    bool replaced() const noexcept { return replaced_; }
    const UpdateFailure& failure() const noexcept { return failure_; }

private:
    // What came of trying to replace the locked file.
    enum class Replacement { Done, InPlace, NameChanged, Failed };

    int fd() const noexcept { return update_.fd_.get(); }
    // Records why the append failed; false, with errno error. The second
    // form adds error's text to why.
    bool fail(const std::string& why, int error);
    bool failWithError(const std::string& why, int error);
    // Returns whether the tries have lasted as long as the bound; tells of
    // a long wait first.
    bool pastDeadline();
    // Takes the lock of the file the name leads to now, within the bound;
    // locked is its state under the lock.
    bool lockNamedFile(struct stat& locked);
    // Opens the file the name leads to now in place of the open one, unless
    // the tries are past their bound.
    bool nextFile();
    // Puts a new file holding base (the locked file's bytes, read now into
    // current when null) and the bytes in the place of the locked file,
    // where it can be that file in every respect. NameChanged when the name
    // no longer leads to the locked file; Failed when the file changed
    // while the new one was made.
    Replacement replace(const struct stat& locked, const std::string* base, std::string& current);
    // Writes the bytes at the end seen under the lock, every signal held
    // back; a failure cuts the file back to that end.
    bool appendInPlace(const struct stat& locked, bool spansPages);

    FileUpdate& update_;
    const std::string& bytes_;
    const AppendRules& rules_;
    const milliseconds bound_;
    const Clock::time_point start_ = Clock::now();
    bool told_ = false;  // of a long wait
    bool replaced_ = false;
    UpdateFailure failure_;
};

bool FileUpdate::Append::fail(const std::string& why, int error)
{
    failure_ = UpdateFailure{error, why};
    errno = error;
    return false;
}

bool FileUpdate::Append::failWithError(const std::string& why, int error)
{
    return fail(why + ": " + openFailureText(error), error);
}

bool FileUpdate::Append::pastDeadline()
{
    const Clock::duration waited = Clock::now() - start_;
    // Told whenever a wait has lasted, also when it ends here: a process
    // that was stopped meanwhile passes both at one look.
    if (!told_ && waited >= kLongWait) {
        told_ = true;
        if (rules_.onLongWait)
            rules_.onLongWait();
    }
    return waited >= bound_;
}

bool FileUpdate::Append::lockNamedFile(struct stat& locked)
{
    milliseconds pause{1};
    for (;;) {
        // Waited for a bounded time: anyone who may read the file can hold
        // a lock on it for ever.
        while (!tryLockExclusive(fd())) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return failWithError("the file could not be locked", errno);
            if (pastDeadline())
                return fail("another process held its lock for more than " + boundText(bound_), ETIMEDOUT);
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, milliseconds(50));
        }
        // The name may lead to another file by now: another writer renamed
        // its new one over it. That one is locked instead, as long as the
        // bound of all the tries lasts.
        struct stat named;
        if (!statusOf(fd(), locked) || !statusAt(update_.file_, named))
            return failWithError("the file could not be examined", errno);
        if (sameFile(locked, named))
            return true;
        if (!nextFile())
            return false;
    }
}

bool FileUpdate::Append::nextFile()
{
    if (pastDeadline())
        return fail("its name led to another file at each try for more than " + boundText(bound_), ETIMEDOUT);
    const int next = openForAppending(update_.file_);
    if (next < 0)
        return failWithError("the file could not be opened again", errno);
    update_.fd_.reset(next);
    return true;
}

bool FileUpdate::Append::run()
{
    for (;;) {
        struct stat locked;
        if (!lockNamedFile(locked))
            return false;
        const AppendVerdict verdict = rules_.check ? rules_.check(LockedFile(fd(), locked)) : AppendVerdict{};
        if (verdict.refused)
            return fail(verdict.refused->why, verdict.refused->error);
        if (bytes_.empty())
            return true;
        // A write that stays inside one page of the file lands whole or not
        // at all, even under SIGKILL: the kernel only stops between pages.
        // Such bytes go in place, which costs a tenth of making, filling and
        // renaming a new file and freeing the old one (most sections are a
        // few hundred bytes, and a run appends to thousands of files).
        static const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0 &&
            static_cast<std::size_t>(locked.st_size % page) + bytes_.size() <= static_cast<std::size_t>(page))
            return appendInPlace(locked, false);
        std::string current;
        switch (replace(locked, verdict.bytes, current)) {
        case Replacement::Done:
            return true;
        case Replacement::InPlace:
            return appendInPlace(locked, true);
        case Replacement::Failed:
            return false;
        case Replacement::NameChanged:
            // The lock is taken again on the file named now.
            if (!nextFile())
                return false;
            break;
        }
    }
}

FileUpdate::Append::Replacement FileUpdate::Append::replace(const struct stat& locked, const std::string* base,
                                                            std::string& current)
{
    // Another name of the file would keep the old bytes; no new file takes
    // an append-only or immutable file's place.
    if (locked.st_nlink != 1 || hasInodeFlag(fd(), FS_APPEND_FL | FS_IMMUTABLE_FL))
        return Replacement::InPlace;
    ReplacementFile replacement;
    struct stat entry;
    if (!replacement.open(update_.file_))
        return Replacement::InPlace;
    if (!replacement.entry(entry))
        return errno == ENOENT ? Replacement::NameChanged : Replacement::InPlace;
    // A symbolic link stays a link and its target the file it is: the
    // bytes go in place.
    if (S_ISLNK(entry.st_mode))
        return Replacement::InPlace;
    if (!sameFile(entry, locked))
        return Replacement::NameChanged;
    replacement.removeStaleTemporaries(true);
    if (!base) {
        if (!LockedFile(fd(), locked).readAll(current))
            return Replacement::InPlace;
        base = &current;
    }
    // The owner before the bytes, as the cheap test of whether the new file
    // can be the old one; the rest after them, since a write takes set-id
    // bits and file capabilities away.
    if (!replacement.create(0600) || !replacement.takeOwnerFrom(locked) ||
        !writeAll(replacement.fd(), {*base, bytes_}) || !replacement.takeEverythingFrom(fd(), locked) ||
        !replacement.sync())
        return Replacement::InPlace;
    // The new file holds exactly the bytes checked under the lock; the old
    // one must still be them, or a writer that takes no lock has cut or
    // changed it meanwhile.
    struct stat now;
    if (!statusOf(fd(), now) || !sameFileState(now, locked)) {
        fail("it changed while its new file was written", EINVAL);
        return Replacement::Failed;
    }
    // The swap puts the new file only where the file checked still is, in
    // the state checked: an analyser's fresh result renamed in meanwhile
    // keeps its name, and bytes a writer that takes no lock added since go
    // back with the file and are looked at again. The new file holds its
    // lock until that is settled: another run that finds it at the name
    // waits, then takes the file that ended there (lockNamedFile).
    const ReplacementFile::Swap swap = replacement.commitOver(locked);
    if (!replacement.leftBehind().empty() && rules_.onLeftBehind)
        rules_.onLeftBehind(replacement.leftBehind(), replacement.leftBehindReason());
    switch (swap) {
    case ReplacementFile::Swap::Done:
        replaced_ = true;
        return Replacement::Done;
    case ReplacementFile::Swap::NotThatFile:
        return Replacement::NameChanged;
    case ReplacementFile::Swap::Failed:
        break;
    }
    if (replacement.entry(entry) && sameFile(entry, locked))
        return Replacement::InPlace;
    failWithError("its new file could not take its place", errno);
    return Replacement::Failed;
}

bool FileUpdate::Append::appendInPlace(const struct stat& locked, bool spansPages)
{
    const std::uint64_t end = static_cast<std::uint64_t>(locked.st_size) + bytes_.size();
    // What could stop the write part way is settled before its first byte:
    // an append-only file cannot be cut back.
    if (!withinSizeLimit(end))
        return fail("the section would pass the file-size limit", EFBIG);
    if (spansPages && !reserveSpace(fd(), locked.st_size, static_cast<off_t>(bytes_.size()))) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            return failWithError("no room for the section", error);
        if (hasInodeFlag(fd(), FS_APPEND_FL))
            return failWithError("no room can be reserved for the section of an append-only file", error);
    }
    // Nothing but SIGKILL ends the program between the first byte and the
    // last or the cut-back: a signal that arrives meanwhile, handled or with
    // an action that ends the program, waits until the file is whole again.
    // Bytes within one page land whole even under SIGKILL.
    const BlockedSignals held;
    if (!writeAll(fd(), bytes_.data(), bytes_.size(), locked.st_size)) {
        const int error = errno;
        cutBack(fd(), locked.st_size);
        return failWithError("the section could not be written", error);
    }
    // A file system that writes back at close reports its failures there:
    // a close of a second descriptor asks it while this one can still cut
    // the file back.
    if (!reportWriteFailureAtClose(fd(), locked.st_dev)) {
        const int error = errno;
        cutBack(fd(), locked.st_size);
        return failWithError("the section could not be written", error);
    }
    return true;
}

FileUpdate::FileUpdate() noexcept = default;

FileUpdate::FileUpdate(FileAt file, int fd) noexcept
    : file_(std::move(file)), fd_(fd), openError_(fd < 0 ? errno : 0)
{
}

FileUpdate::~FileUpdate() = default;

FileUpdate::FileUpdate(FileUpdate&& other) noexcept = default;

FileUpdate& FileUpdate::operator=(FileUpdate&& other) noexcept = default;

FileUpdate FileUpdate::open(FileAt file, Open how)
{
    // O_APPEND for bytes at the end: see openForAppending.
    const int flags = how == Open::Emptied    ? O_WRONLY | O_CREAT | O_TRUNC
                      : how == Open::OrCreate ? O_RDWR | O_CREAT | O_APPEND
                                              : O_RDWR | O_APPEND;
    const int fd = openRegularFile(file, flags);
    return FileUpdate(std::move(file), fd);
}

FileUpdate FileUpdate::reopen(FileAt file, const Descriptor& read)
{
    const int fd = reopenRegularFile(read.get(), O_RDWR | O_APPEND);
    return FileUpdate(std::move(file), fd);
}

ssize_t FileUpdate::readOnce(void* buffer, std::size_t size, off_t offset) const noexcept
{
    if (!fd_.isOpen()) {
        errno = EBADF;
        return -1;
    }
    return readOnceAt(fd_.get(), buffer, size, offset);
}

std::optional<UpdateFailure> FileUpdate::append(const std::string& bytes, const AppendRules& rules)
{
    if (!fd_.isOpen())
        return UpdateFailure{EBADF, ""};
    Append append(*this, bytes, rules);
    std::optional<UpdateFailure> failure;
    if (!append.run())
        failure = append.failure();
    if (append.replaced()) {
        // Its name is gone: the close frees it, which may wait for its
        // pages still being written back. Others waiting for the lock need
        // not wait for that.
        unlockFile(fd_.get());
        closeInBackground(fd_.release());
    } else if (fd_.close() != 0 && !failure) {
        // A file system that writes back at close (NFS) reports there what
        // the writes could not do.
        failure = closeFailure(errno);
    }
    return failure;
}

std::optional<UpdateFailure> FileUpdate::write(const std::string& bytes)
{
    if (!fd_.isOpen())
        return UpdateFailure{EBADF, ""};
    std::optional<UpdateFailure> failure;
    if (!writeAll(fd_.get(), bytes.data(), bytes.size())) {
        const int error = errno;
        cutBack(fd_.get(), 0);
        failure = UpdateFailure{error, "the bytes could not be written: " + openFailureText(error)};
    }
    if (fd_.close() != 0 && !failure)
        failure = closeFailure(errno);
    return failure;
}

} // namespace platform
