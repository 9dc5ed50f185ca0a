/*
 * Answers what a writer asks before it writes: the file-size limit, whether a close may report
 * write failures, and a file's inode flags. The first two keep their answers in function statics:
 * the limit is read once per process, the close answer once per device.
 */
#include "platform/FileProbes.h"

#include "platform/Descriptor.h"
#include "platform/Uninterrupted.h"

#include <cerrno>
#include <map>
#include <set>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

bool withinSizeLimit(std::uint64_t size)
{
    static const rlim_t limit = [] {
        struct rlimit current;
        // A getrlimit failure counts as no limit at all.
        return ::getrlimit(RLIMIT_FSIZE, &current) == 0 ? current.rlim_cur : RLIM_INFINITY;
    }();
    return limit == RLIM_INFINITY || size <= limit;
}

bool closeMayReportWriteFailure(int fd, dev_t device)
{
    static std::map<dev_t, bool> known;
    const auto found = known.find(device);
    if (found != known.end())
        return found->second;
    struct statfs info;
    // A failed fstatfs answers true without being cached, so the next call asks again.
    if (uninterrupted([&] { return ::fstatfs(fd, &info); }) != 0)
        return true;
    static const std::set<long> kDiskFileSystems = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
    };
    // Any file system type not in the set counts as one whose close may fail.
    const bool mayFail = kDiskFileSystems.count(static_cast<long>(info.f_type)) == 0;
    known.emplace(device, mayFail);
    return mayFail;
}

bool closeCopyOf(int fd, dev_t device)
{
    if (!closeMayReportWriteFailure(fd, device))
        return true;
    Descriptor copy(uninterrupted([&] { return ::dup(fd); }));
    // A copy that cannot be made counts as a close with nothing to report.
    return !copy.isOpen() || copy.close() == 0;
}

bool inodeFlags(int fd, int& flags)
{
    flags = 0;
    if (uninterrupted([&] { return ::ioctl(fd, FS_IOC_GETFLAGS, &flags); }) == 0)
        return true;
    flags = 0;
    // These errors mean the file system keeps no flags: the call succeeds with flags 0.
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
}

bool hasInodeFlag(int fd, int flags)
{
    int present = 0;
    return inodeFlags(fd, present) && (present & flags) != 0;
}

} // namespace platform
