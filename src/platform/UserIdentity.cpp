#include "platform/UserIdentity.h"

#include "platform/Uninterrupted.h"

#include <cerrno>
#include <cstdlib>

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The C library's setgroups sets the groups of every thread; the system
// call those of the calling one.
int setThreadGroups(const std::vector<gid_t>& groups) noexcept
{
    return static_cast<int>(uninterrupted([&] { return ::syscall(SYS_setgroups, groups.size(), groups.data()); }));
}

std::vector<gid_t> threadGroups()
{
    std::vector<gid_t> groups;
    for (;;) {
        const int count = uninterrupted([] { return ::getgroups(0, nullptr); });
        if (count < 0)
            return groups;
        groups.resize(static_cast<std::size_t>(count));
        const int got = uninterrupted([&] { return ::getgroups(count, groups.data()); });
        if (got >= 0) {
            groups.resize(static_cast<std::size_t>(got));
            return groups;
        }
        // The groups grew in between: ask again.
    }
}

// A field of a password entry, which a database module may leave null.
std::string textOf(const char* field)
{
    return field != nullptr ? std::string(field) : std::string();
}

// setfsuid and setfsgid answer with the value before, never with an error:
// asking with an impossible value tells the current one.
uid_t currentFsUid() noexcept
{
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

gid_t currentFsGid() noexcept
{
    return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
}

} // namespace

uid_t effectiveUserId() noexcept
{
    return ::geteuid();
}

UserIdentity identityOf(uid_t uid, gid_t gid)
{
    UserIdentity identity;
    identity.uid = uid;
    identity.gid = gid;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        const int failed = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (failed == EINTR)
            continue;
        if (failed != ERANGE || buffer.size() >= (1u << 24))
            break;
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr)
        return identity;
    identity.gid = entry.pw_gid;
    identity.known = true;
    identity.name = textOf(entry.pw_name);
    identity.home = textOf(entry.pw_dir);
    identity.shell = textOf(entry.pw_shell);
    int count = 16;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        // count now says how many there are.
        groups.resize(static_cast<std::size_t>(count));
    }
    groups.resize(static_cast<std::size_t>(count));
    identity.groups = groups;
    return identity;
}

ScopedFileSystemIdentity::ScopedFileSystemIdentity(const UserIdentity& identity)
    : ownUid_(currentFsUid()), ownGid_(currentFsGid()), ownGroups_(threadGroups())
{
    // The groups and the group first: once the file-system user is not
    // root, the thread may not change them.
    if (setThreadGroups(identity.groups) != 0) {
        error_ = errno;
        return;
    }
    ::setfsgid(identity.gid);
    ::setfsuid(identity.uid);
    if (currentFsGid() != identity.gid || currentFsUid() != identity.uid)
        error_ = EPERM;
    if (error_ != 0)
        restore();
}

ScopedFileSystemIdentity::~ScopedFileSystemIdentity()
{
    restore();
}

void ScopedFileSystemIdentity::restore() noexcept
{
    // The user first: it gives back the rights that setting the group and
    // the groups need.
    ::setfsuid(ownUid_);
    ::setfsgid(ownGid_);
    if (setThreadGroups(ownGroups_) != 0 || currentFsUid() != ownUid_ || currentFsGid() != ownGid_)
        std::abort();
}

bool becomeUserOnThisThread(const UserIdentity& identity) noexcept
{
    if (setThreadGroups(identity.groups) != 0)
        return false;
    if (uninterrupted([&] { return ::syscall(SYS_setresgid, identity.gid, identity.gid, identity.gid); }) != 0)
        return false;
    if (uninterrupted([&] { return ::syscall(SYS_setresuid, identity.uid, identity.uid, identity.uid); }) != 0)
        return false;
    return true;
}

} // namespace platform
