#pragma once

#include "platform/BlockedSignals.h"
#include "platform/Descriptor.h"
#include "platform/RegularFile.h"

#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// The prefix of the temporary names of new files (see TempFile.h): a new
// file that SIGKILL ended its process with between naming and renaming it
// stays as ".vantrel-<pid>-<random>.tmp" until a later run removes it.
extern const char kReplacementPrefix[];

/// A new file that takes the place of one directory entry in one rename once
/// it is complete. The entry's directory is opened once, and the entry is
/// looked at, the new file made and the rename done through that one
/// descriptor: no name is resolved again on the way, and what is replaced is
/// the entry itself, never what a link there leads to.
///
/// Until the rename the entry is untouched, and the new file has no name where
/// the file system allows (O_TMPFILE), so a process killed while it writes
/// leaves nothing behind. Elsewhere, and from its naming to the rename, it has
/// a temporary name of fixed length (kReplacementPrefix), made exclusively,
/// with every signal held back, so that only SIGKILL can leave that name
/// behind.
///
/// The new file holds its own exclusive lock (flock) from its making until
/// its commit is settled: a writer that takes a file's lock before it
/// writes and finds the new file at the name before a swap back (see
/// commitOver) waits for it, then finds the name leading elsewhere; nothing
/// it writes goes into a file that is then removed.
class ReplacementFile {
public:
    ReplacementFile();
    // Removes the new file when it was not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Opens the directory of path, whose last name is the entry to replace.
    // False (errno set) when the directory cannot be opened or path names
    // no entry of one (it ends in "/", ".." or ".").
    bool open(const std::string& path);
    // Opens the entry file.name of the open directory file.dir, which stays
    // the caller's (AT_FDCWD: as open(file.name)). False (errno set) as
    // above.
    bool open(const FileAt& file);
    // Removes the stale temporaries of kReplacementPrefix in the directory;
    // when oncePerDirectory is set, only the first time this process asks
    // for that directory.
    void removeStaleTemporaries(bool oncePerDirectory) const;
    // Fills info with the entry as it is now, a symbolic link not followed;
    // false (errno set, ENOENT when there is none).
    bool entry(struct stat& info) const;
    // Returns a descriptor of the entry itself (O_PATH: a link is the link's,
    // and nothing is opened), which the caller closes, and its state in info:
    // one look at the file that everything taken from it then comes from. -1
    // (errno set, ENOENT when there is none) when it cannot be had.
    int openEntry(struct stat& info) const;

    // Creates the new file, open for reading and writing, in the directory,
    // with mode (less the umask), and takes its lock. False (errno set) when
    // no file can be made there: EACCES, EPERM or EROFS when the directory
    // takes none, ENOSPC or EDQUOT when there is no room for one, EMFILE
    // when the copy of its descriptor that holds the lock cannot be had. A
    // lock refused (ENOLCK: a file system that keeps none) leaves the file
    // without one (see commitOver).
    bool create(mode_t mode);
    // Returns the new file's descriptor; -1 before create and after commit.
    int fd() const noexcept { return fd_.get(); }
    // Gives the new file the owner and group of info; false (errno set)
    // when the process may not. Asked before the bytes are written, so that
    // a file that cannot be the old one costs no copy.
    bool takeOwnerFrom(const struct stat& info) const;
    // Makes the new file the file original is (an open descriptor whose state
    // is info) in every respect but its bytes: owner and group, permission
    // bits, every extended attribute (ACLs among them) and no other, the inode
    // flags. False (errno set) when any of them cannot be made the same, as
    // for a file the process may not give away, or one that is append-only or
    // immutable.
    //
    // Called once the bytes are written: a write clears set-id bits and file
    // capabilities.
    bool takeEverythingFrom(int original, const struct stat& info) const;
    // Gives the new file, where it may, what the old one (original, -1 when
    // it cannot be read; its state info) grants and nothing more: its owner
    // and group, else the group alone; its extended attributes and ACL but a
    // file capability; its permission bits less the set-user-id,
    // set-group-id, sticky and execute bits. Called once the bytes are
    // written.
    void takeRightsFrom(int original, const struct stat& info) const;
    // Writes the new file's bytes through to the disk (a file system that
    // cannot sync counts as synced); false (errno set) when that failed.
    bool sync() const;
    // Syncs the new file when sync is set, names it and renames it over the
    // entry, every signal held back from the naming to the rename. False
    // (errno set) when a step failed: the new file is then removed and the
    // entry untouched.
    bool commit(bool sync);
    // What came of commitOver and commitNew.
    enum class Swap { Done, NotThatFile, Failed };
    // Names the new file and swaps it with the entry in one step
    // (RENAME_EXCHANGE), then removes what was swapped out, only where that is
    // the file whose state is replaced, with the same size and modification
    // time: a file renamed over the entry after it was checked, or bytes added
    // to it since, are never replaced.
    //
    // Otherwise the two are swapped back and NotThatFile is given; and should
    // another process have renamed a file over the entry between the two
    // swaps, that file, the last renamed there, ends at the entry, and the one
    // the swap back put there keeps the temporary name (see leftBehind()):
    // nothing but the new file is removed.
    //
    // Failed (errno set; EINVAL where the file system swaps no names) when a
    // step failed. Either way but Done the new file is removed and the entry
    // is as it was, but where even the swap back failed: the entry then holds
    // the new file, and the other one keeps the temporary name.
    //
    // Where the file system swaps no names and renameWhereNoSwap is set, the
    // entry is looked at once more and the new file renamed over it only where
    // it is still that file in that state (a file renamed in between the two
    // steps is lost then). So too where the new file holds no lock: without
    // it, bytes another writer adds to it at the name would go with it at a
    // swap back. Without renameWhereNoSwap such a new file is not committed:
    // Failed, errno the lock's.
    //
    // The new file's lock is let go once the outcome is settled: after the
    // new file, swapped back, is removed.
    Swap commitOver(const struct stat& replaced, bool renameWhereNoSwap = false);
    // Names the new file and gives it the entry's name only where there is
    // still no entry: NotThatFile, the new file removed, where something
    // has been put there since. Failed (errno set) as commitOver.
    Swap commitNew();
    // Returns the name in the directory of a file a commit could not remove,
    // or had to leave under the temporary name, and why; "" when none.
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    const std::string& leftBehindReason() const noexcept { return leftBehindReason_; }
    // Removes the new file; nothing when there is none. errno is kept.
    void discard() noexcept;

private:
    // Takes the lock of the file just made, in a copy of its descriptor
    // that outlives its close; false (errno set, the file removed) when no
    // copy can be had. A lock refused leaves the file without one (why in
    // lockError_).
    bool lockNewFile();
    // Swaps the new file in as commitOver does, its lock still held.
    Swap swapIn(const struct stat& replaced, bool renameWhereNoSwap);
    // Gives the unnamed file a temporary name; false when it cannot.
    bool name();
    // Lets go of the directory, closing it when it was opened here.
    void closeDirectory() noexcept;
    // Holds the signals back (in held, unless they are already), names the
    // new file when it has no name yet and closes it; mine: its identity.
    // False (errno set, the new file removed) when a step fails.
    bool readyToRename(std::optional<BlockedSignals>& held, struct stat& mine);
    // Removes the old copy, swapped out to the temporary name; one that
    // cannot be is left behind, told.
    void removeOldCopy();
    // Puts back the file the new one was swapped in over, when that was
    // another than the file checked (out); see commitOver.
    Swap swapBack(const struct stat& mine, const struct stat& out);
    // Commits as commitOver does, on a file system that swaps no names or
    // for a new file without its lock.
    Swap renameAfterCheck(const struct stat& replaced);
    // Lets go of the temporary name, which now holds another file than the
    // new one: it stays, with why in leftBehind().
    void leaveBehind(const std::string& reason);
    // Forgets the temporary name (now another file's, or none) and lets go
    // of the signals held and of the new file's lock: the commit is settled.
    void settle() noexcept;

    int dir_ = -1;
    Descriptor ownDir_;  // dir_, when it was opened here
    std::string entryName_;
    std::string temp_;  // the new file's name; empty while it has none
    Descriptor fd_;
    // A copy of fd_ holding the new file's lock until the commit is settled;
    // closed when no lock could be taken (lockError_ then says why).
    Descriptor lock_;
    int lockError_ = 0;
    std::optional<BlockedSignals> held_;  // while a name of ours exists
    std::string leftBehind_;
    std::string leftBehindReason_;
};

} // namespace platform
