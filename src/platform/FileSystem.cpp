/*
 * Answers path-based questions: access tests, mode and identity lookups, ownership checks and the
 * current directory, each system call repeated when a signal interrupts it. identityOf turns a
 * stat into a FileIdentity. lookAtPath fills mode, identity and ownership from a single stat, so
 * all three describe one file even if the path changes.
 */
#include "platform/FileSystem.h"

#include "platform/Uninterrupted.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

bool canAccess(const std::string& path, Access access)
{
    // Any value other than Read tests only existence, with F_OK.
    const int mode = access == Access::Read ? R_OK : F_OK;
    return uninterrupted([&] { return ::access(path.c_str(), mode); }) == 0;
}

bool fileMode(const std::string& path, unsigned& mode)
{
    struct stat info;
    if (uninterrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
        return false;
    mode = static_cast<unsigned>(info.st_mode);
    return true;
}

bool isRegularFileMode(unsigned mode) noexcept
{
    return S_ISREG(mode);
}

bool isDirectoryMode(unsigned mode) noexcept
{
    return S_ISDIR(mode);
}

bool ownedByUserOrRoot(const struct stat& info) noexcept
{
    // The owner is compared with the effective uid, so a setuid run checks against the id it runs
    // as.
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

bool ownedByUserOrRoot(const std::string& path)
{
    struct stat info;
    return uninterrupted([&] { return ::stat(path.c_str(), &info); }) == 0 && ownedByUserOrRoot(info);
}

namespace {

FileIdentity identityOf(const struct stat& info)
{
    FileIdentity identity;
    // Widening to unsigned long long keeps FileIdentity free of the platform's dev_t and ino_t
    // types.
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    return identity;
}

} // namespace

bool fileIdentity(const std::string& path, FileIdentity& identity)
{
    struct stat info;
    if (uninterrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
        return false;
    identity = identityOf(info);
    return true;
}

bool lookAtPath(const std::string& path, PathLook& look)
{
    struct stat info;
    // Only a successful stat touches look, so a failure leaves it as it was.
    if (uninterrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
        return false;
    look.mode = static_cast<unsigned>(info.st_mode);
    look.identity = identityOf(info);
    look.ownedByUserOrRoot = ownedByUserOrRoot(info);
    return true;
}

bool fileIdentity(std::FILE* file, FileIdentity& identity)
{
    struct stat info;
    // A null FILE fails before fileno is called on it.
    if (!file || uninterrupted([&] { return ::fstat(::fileno(file), &info); }) != 0)
        return false;
    identity = identityOf(info);
    return true;
}

std::string currentDirectory()
{
    // No fixed limit: the buffer grows until the path fits.
    for (std::size_t size = 256; size <= (std::size_t(1) << 24); size *= 2) {
        std::vector<char> buffer(size);
        // getcwd returns null on failure, so success is read from its pointer.
        if (uninterrupted([&] { return ::getcwd(buffer.data(), buffer.size()); }))
            return std::string(buffer.data());
        if (errno != ERANGE)
            break;
    }
    return std::string();
}

} // namespace platform
