/*
 * Computes MD5 hex digests of text and of regular files, and later judges whether a digested file
 * is unchanged. take opens the file as a regular file, records its state and the wall-clock time,
 * then reads it through ofOpenFile. recheck compares that state with a fresh status and reads the
 * bytes again only when the file's times are too close to the digest time to tell. A failed digest
 * leaves the hash empty and keeps its errno in Taken.
 */
#include "patch/FileDigest.h"

#include "patch/MD5.h"
#include "platform/Clock.h"
#include "platform/Descriptor.h"
#include "platform/FileStatus.h"
#include "platform/PathLookup.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::string hexOf(MD5& digest)
{
    digest.finalize();
    // The text is held in unique_ptr<char[]>, so it is released with delete[] once copied into the
    // returned string.
    const std::unique_ptr<char[]> hex(digest.hex_digest());
    return hex.get();
}

} // namespace

std::string FileDigest::ofText(const std::string& text)
{
    MD5 digest;
    digest.update(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size()));
    return hexOf(digest);
}

std::string FileDigest::ofRegularFile(const std::string& path)
{
    return take(path).hash;
}

FileDigest::Taken FileDigest::take(const std::string& path)
{
    Taken taken;
    struct stat state;
    const platform::Descriptor fd(platform::openRegularFile(platform::FileAt{AT_FDCWD, path}, O_RDONLY, &state));
    if (!fd.isOpen()) {
        taken.error = errno;
        return taken;
    }
    taken.at = platform::wallClockNow();
    // Cleared so that a read failure which sets no errno can be recognised; it is reported as EIO
    // below.
    errno = 0;
    taken.hash = ofOpenFile(fd.get());
    // Saved before fileStateOf, which may change errno, and restored afterwards so the caller sees
    // the read's errno.
    const int error = errno;
    taken.state = platform::fileStateOf(state);
    if (taken.hash.empty())
        taken.error = error != 0 ? error : EIO;
    errno = error;
    return taken;
}

FileDigest::Recheck FileDigest::recheck(const std::string& path, const Taken& taken)
{
    if (taken.hash.empty()) {
        errno = taken.error != 0 ? taken.error : EINVAL;
        return Recheck::Unknown;
    }
    struct stat now;
    {
        const platform::Descriptor fd(platform::openPathAt(platform::FileAt{AT_FDCWD, path}, true));
        if (!fd.isOpen())
            return errno == ENOENT || errno == ENOTDIR ? Recheck::Changed : Recheck::Unknown;
        if (!platform::statusOf(fd.get(), now))
            return Recheck::Unknown;
    }
    if (!platform::sameFileState(platform::fileStateOf(now), taken.state))
        return Recheck::Changed;
    // A file system may keep times in steps of up to two seconds: a change
    // in the step of the digest, or in the step before, can leave them as
    // they were. Only the bytes tell then.
    constexpr time_t kCoarsestStep = 2;
    // For example, with times at second 100 and the digest at 103, 102 < 103 gives Same without
    // reading; with the digest at 102 or earlier, the bytes are digested again.
    const time_t changed = std::max(now.st_mtim.tv_sec, now.st_ctim.tv_sec);
    if (changed + kCoarsestStep < taken.at.tv_sec)
        return Recheck::Same;
    const Taken again = take(path);
    if (again.hash.empty()) {
        if (again.error == ENOENT || again.error == ENOTDIR)
            return Recheck::Changed;
        errno = again.error;
        return Recheck::Unknown;
    }
    return again.hash == taken.hash ? Recheck::Same : Recheck::Changed;
}

std::string FileDigest::ofOpenFile(int fd)
{
    MD5 digest;
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        // Reads up to 64 KiB at a time until end of file (0). A negative result gives an empty
        // digest, with errno as readSome left it.
        const ssize_t n = platform::readSome(fd, buffer.data(), buffer.size());
        if (n > 0)
            digest.update(buffer.data(), static_cast<std::uint32_t>(n));
        else if (n == 0)
            return hexOf(digest);
        else
            return std::string();
    }
}
