#pragma once

#include "platform/Descriptor.h"
#include "platform/FileAt.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// A file update: new bytes for a file that other processes may read, add
// to or replace at the same time, and that they see whole or as it was,
// never half way. Two doors: bytes added at a file's end under its lock (a
// message file's section, FileUpdate) and a file saved whole over the one
// checked (patch.xml, FileSave). The rooms above write the bytes and say
// what they may follow; every lock, exchange and swap back is here.
namespace platform {

/// Why an update failed: the errno of the step that failed, and a few words
/// for a log saying which ("" where the caller words it itself).
struct UpdateFailure {
    int error = 0;
    std::string why;
};

/// The file an append is about to land on, as it is under its lock: what
/// a caller's check looks at.
class LockedFile {
public:
    LockedFile(int fd, const struct stat& state) noexcept : fd_(fd), state_(state) {}

    // Returns the file's state taken under the lock.
    const struct stat& state() const noexcept { return state_; }
    // Reads at most size bytes from offset on into buffer, in one read
    // (once more where a signal cut it off). Returns the count read, or -1
    // with errno set.
    ssize_t readOnce(void* buffer, std::size_t size, off_t offset) const noexcept;
    // Reads the file's bytes, as many as its state says, into bytes; false
    // (errno set, EINVAL where the file ends first) when they cannot all be
    // read.
    bool readAll(std::string& bytes) const;

private:
    int fd_;
    const struct stat& state_;
};

/// What a caller's check says of the file under the lock.
struct AppendVerdict {
    // Why the bytes may not follow the file; nothing when they may.
    std::optional<UpdateFailure> refused;
    // The file's bytes where the check has them (read now, or kept from a
    // read of the file in this very state), so that a replacement need not
    // read them again; null where it has not.
    const std::string* bytes = nullptr;
};

// The bound of an append's wait for a file's lock, where its caller gives
// none: a run holds a file's lock for the moment of one append, and a
// holder that keeps it this long is no such run.
inline constexpr std::chrono::milliseconds kDefaultLockWait{60 * 1000};

/// What a caller tells an append: how long it may wait, what it must find,
/// and whom it tells along the way.
struct AppendRules {
    // The longest the append waits for the lock, and tries again on the
    // files the name leads to, in all; clamped to what the clock measures.
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    // Says under the lock whether the bytes may follow the file as it is
    // there; where there is none, they may follow any file.
    std::function<AppendVerdict(const LockedFile& file)> check;
    // Called once when the wait for the lock has lasted a second, also when
    // it ends then.
    std::function<void()> onLongWait;
    // Called when a file stays in the directory under a name of its own
    // after a replacement: the old copy, which could not be removed, or a
    // file another process renamed over the name that a later one
    // displaced. Its name in the file's directory, and why in a few words.
    std::function<void(const std::string& name, const std::string& reason)> onLeftBehind;
};

// Returns the lock-wait bound a text gives: its digits as milliseconds, the
// longest the clock can measure for a larger number, one minute for
// anything else (none, empty, a sign, other characters).
std::chrono::milliseconds lockWaitFrom(const char* text);

/// A regular file open to take new bytes in one step: at its end, or, made
/// new or emptied, from its start. Nothing reaches the file before append()
/// or write(), which then close it.
///
/// An append becomes visible in one step, under an exclusive lock (flock) on
/// the file, in one of two ways with the same outcome: the file's bytes,
/// then the new ones.
/// - Replaced: where the new file can be the old one in every respect but
///   the bytes added (its name is the file itself, not a link, and its only
///   name; owner, group, mode, extended attributes and inode flags can all
///   be given to a new file) and the bytes do not fit in the file's last
///   page, a new file with the old bytes and the new ones is exchanged with
///   the name, and swapped back where the file swapped out is not the one
///   checked in the state checked (see ReplacementFile::commitOver).
/// - In place, in every other case: the bytes are written with every
///   signal held back until they are written or cut back, and only once
///   nothing but SIGKILL can stop them part way (room reserved, the
///   file-size limit checked).
///
/// Other writers that append the same way wait for the lock and then take
/// the file as it is named, so every one's bytes land whole, in some order.
/// A new file is locked from its making until it has kept the name or gone,
/// so none of them writes into one that is then removed.
class FileUpdate {
public:
    // How open() takes the file.
    enum class Open {
        Existing,  // an existing file, for bytes at its end
        OrCreate,  // the same, made where it is missing
        Emptied,   // made or emptied, for bytes from its start
    };

    // Opens the regular file file.name in the directory file.dir (nowhere
    // else) as how says. Returns an update that isOpen(), or one whose
    // openError() says why not (EINVAL for what is no regular file).
    static FileUpdate open(FileAt file, Open how);
    // Opens again the regular file read is open on, for bytes at its end:
    // the file read, whatever its name leads to now (append() then takes
    // the one named). Fails as open().
    static FileUpdate reopen(FileAt file, const Descriptor& read);

    FileUpdate() noexcept;
    // Lets go of the file without writing anything.
    ~FileUpdate();
    FileUpdate(FileUpdate&& other) noexcept;
    FileUpdate& operator=(FileUpdate&& other) noexcept;

    // Returns whether a file is open.
    bool isOpen() const noexcept { return fd_.isOpen(); }
    // Returns the errno of the open that failed; 0 when none did.
    int openError() const noexcept { return openError_; }
    // Reads at most size bytes of the open file from offset on, in one read.
    // Returns the count read, or -1 with errno set (EBADF when none is open).
    ssize_t readOnce(void* buffer, std::size_t size, off_t offset) const noexcept;

    // Adds bytes at the end of the file under its lock (see the class): the
    // file named when the lock is taken, in the state rules.check accepts;
    // a new file that cannot be made, filled or exchanged (no room, no
    // right, a directory that takes no new file) leaves them to go in place.
    // Closes the file. Returns nothing when they landed; else why (EBADF
    // when no file is open), in the words the logs give, which call the
    // bytes "the section": the file is then as it was under the lock (an
    // in-place write is cut back to that size, so bytes others added stay).
    std::optional<UpdateFailure> append(const std::string& bytes, const AppendRules& rules);
    // Writes bytes into the file opened Open::Emptied, from its start, and
    // closes it. Returns nothing when they were written and the close
    // reported nothing; else why, the file cut back to empty.
    std::optional<UpdateFailure> write(const std::string& bytes);

private:
    FileUpdate(FileAt file, int fd) noexcept;
    class Append;

    FileAt file_;
    Descriptor fd_;
    int openError_ = 0;
};

/// A file saved whole over the one at a name: the bytes go to a new file
/// beside it, which takes the name only once every byte is written and the
/// file is synced and closed without error; until then, and after any
/// failure, the old file stays as it was. The new file has no name until it
/// is complete where the file system allows, so a process killed while
/// saving leaves nothing behind.
///
/// Only a regular file is ever replaced, the name itself: nothing is saved
/// through a symbolic link, and only over the file checked when the save
/// began, in the state it had then; a file or link put at the name
/// meanwhile stays. The new file grants no more than the old one did, and
/// takes every right from that one file checked: its owner and group, ACL
/// and extended attributes where it can, and its permission bits but the
/// set-id, sticky and execute bits.
class FileSave {
public:
    // Looks at file.name in the directory file.dir once, removes the
    // temporaries that killed saves left beside it, and makes the new
    // file. Returns a save that isOpen(), or one that is not: error() is
    // then 0 where the name holds something other than a regular file (a
    // link, a FIFO, a device, a directory), else the errno of the step that
    // failed.
    static FileSave begin(const FileAt& file);

    FileSave() noexcept;
    // Removes the new file when the save was not committed.
    ~FileSave();
    FileSave(FileSave&& other) noexcept;
    FileSave& operator=(FileSave&& other) noexcept;

    // Returns whether the save is begun and not yet committed.
    bool isOpen() const noexcept { return state_ != nullptr; }
    // Returns the stream the new file's bytes go to: buffered, and failed
    // for good at the first write that fails. Only while isOpen().
    std::ostream& stream();
    // Puts the new file in the place of the file checked, or (where there
    // was none) where there is still none, and ends the save. Returns
    // nothing when it did; else why, the new file removed: the errno of the
    // step that failed (a write before too), 0 where the name no longer
    // holds what was checked, in the state checked.
    std::optional<UpdateFailure> commit();
    // Returns the errno of the step that failed the begin; 0 when none did.
    int error() const noexcept { return error_; }
    // The name, in the target's directory, of a file the commit left beside
    // the target (the old file, which could not be removed), and why; ""
    // when none.
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    const std::string& leftBehindReason() const noexcept { return leftBehindReason_; }

private:
    class State;

    std::unique_ptr<State> state_;
    int error_ = 0;
    std::string leftBehind_;
    std::string leftBehindReason_;
};

// Closes a copy of fd after writes to it, on a file system whose close may
// report what the writes could not do (a network file system that writes
// back at close; asked once per device), while fd stays open to undo them.
// Returns false, errno set, when that close reports a failure; true when it
// reports none, is not asked, or no copy can be made.
bool reportWriteFailureAtClose(int fd, dev_t device);

} // namespace platform
