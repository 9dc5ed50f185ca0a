#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Acting as another user: a run of root's over a file another user owns
// reads and diffs what it names as that user would.
namespace platform {

/// Who a user is to the file system: user, group and supplementary groups;
/// and, for a process started as that user, the account the password
/// database gives it (known false, and the texts empty, where it knows
/// none).
struct UserIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    bool known = false;
    std::string name;
    std::string home;
    std::string shell;
};

// Returns the user the process acts as to the file system and to other
// processes: its effective user id.
uid_t effectiveUserId() noexcept;

// Returns the identity of user uid from the passwd and group databases:
// its group, the groups it belongs to and its account; where the databases
// do not know it, uid with gid (the group of a file of its own), no
// supplementary group and no account.
UserIdentity identityOf(uid_t uid, gid_t gid);

/// Gives the calling thread, and only it, identity's file-system user,
/// group and groups for as long as it lives; the thread's own come back
/// when it ends, on every path out. Other threads keep theirs: the groups
/// are set by the system call itself, not by the C library, which would set
/// them for every thread. A thread started meanwhile inherits the identity
/// for good: start none in the scope.
class ScopedFileSystemIdentity {
public:
    explicit ScopedFileSystemIdentity(const UserIdentity& identity);
    // Restores the thread's own identity; ends the program (abort) where it
    // cannot, since every later file would be opened as the wrong user.
    ~ScopedFileSystemIdentity();
    ScopedFileSystemIdentity(const ScopedFileSystemIdentity&) = delete;
    ScopedFileSystemIdentity& operator=(const ScopedFileSystemIdentity&) = delete;

    // Returns false (error() says why) where the identity could not be
    // taken: the thread then has its own, and nothing may be opened for the
    // other user.
    bool isTaken() const { return error_ == 0; }
    // Returns the errno of the failure to take the identity, or 0.
    int error() const { return error_; }

private:
    // Gives the thread its own identity back; aborts where it cannot.
    void restore() noexcept;

    uid_t ownUid_;
    gid_t ownGid_;
    std::vector<gid_t> ownGroups_;
    int error_ = 0;
};

// Makes the calling thread identity's user for good (real, effective and
// saved user and group, and the groups), by the system calls themselves, so
// that the rest of the process stays as it is; a child the thread starts
// then is that user. False (errno set) where one of them fails; the thread
// must then start nothing.
bool becomeUserOnThisThread(const UserIdentity& identity) noexcept;

} // namespace platform
