#include "platform/TempFile.h"

#include "platform/Descriptor.h"
#include "platform/Uninterrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kPidDigits = 10;
constexpr std::size_t kRandomDigits = 16;
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;

bool digitsAt(const std::string& text, std::size_t from, std::size_t count)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool hexDigitsAt(const std::string& text, std::size_t from, std::size_t count)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Fills bits from the kernel's random source; false when it gives none.
bool randomBits(std::uint64_t& bits)
{
    unsigned char bytes[sizeof bits];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = uninterrupted([&] { return ::getrandom(bytes + got, sizeof bytes - got, 0); });
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    std::memcpy(&bits, bytes, sizeof bits);
    return true;
}

} // namespace

std::string temporaryName(const std::string& prefix)
{
    std::uint64_t bits = 0;
    if (!randomBits(bits))
        return std::string();
    // A pid_t has at most 10 digits.
    char tail[48];
    std::snprintf(tail, sizeof tail, "%010ld-%016llx%s", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(bits), kSuffix);
    return prefix + tail;
}

pid_t processOfTemporaryName(const std::string& name, const std::string& prefix)
{
    const std::size_t length = prefix.size() + kPidDigits + 1 + kRandomDigits + kSuffixLength;
    const std::size_t pidAt = prefix.size();
    const std::size_t randomAt = pidAt + kPidDigits + 1;
    if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0 || !digitsAt(name, pidAt, kPidDigits) ||
        name[randomAt - 1] != '-' || !hexDigitsAt(name, randomAt, kRandomDigits) ||
        name.compare(length - kSuffixLength, kSuffixLength, kSuffix) != 0)
        return 0;
    const long long pid = std::stoll(name.substr(pidAt, kPidDigits));
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

void removeStaleTemporaries(int dirfd, const std::string& prefix)
{
    // A descriptor of its own: the directory's may be one that reads no
    // entries (O_PATH), and reading moves a descriptor's position.
    Descriptor listFd(uninterrupted([&] { return ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!listFd.isOpen())
        return;
    DIR* list = ::fdopendir(listFd.get());
    if (!list)
        return;
    // The list's from now on: its closedir closes it.
    listFd.release();
    const uid_t me = ::geteuid();
    const auto next = [list] {
        errno = 0;
        return ::readdir(list);
    };
    while (const dirent* entry = uninterrupted(next)) {
        const pid_t pid = processOfTemporaryName(entry->d_name, prefix);
        struct stat info;
        if (pid == 0 ||
            uninterrupted([&] { return ::fstatat(dirfd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW); }) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != me)
            continue;
        if (uninterrupted([pid] { return ::kill(pid, 0); }) == 0 || errno != ESRCH)
            continue;
        // Another run may have removed it first: nothing to tell then.
        (void)::unlinkat(dirfd, entry->d_name, 0);
    }
    ::closedir(list);
}

std::string temporaryName(const std::string& directory, const std::string& prefix)
{
    if (directory.empty()) {
        errno = ENOENT;
        return std::string();
    }
    struct stat info {};
    if (uninterrupted([&] { return ::stat(directory.c_str(), &info); }) != 0)
        return std::string();
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return std::string();
    }
    if (uninterrupted([&] { return ::access(directory.c_str(), W_OK | X_OK); }) != 0)
        return std::string();

    // Directories known by their identity, whatever their spelling.
    static std::set<std::tuple<dev_t, ino_t, std::string>> cleaned;
    if (cleaned.emplace(info.st_dev, info.st_ino, prefix).second) {
        const Descriptor fd(
            uninterrupted([&] { return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (fd.isOpen())
            removeStaleTemporaries(fd.get(), prefix);
    }
    const std::string base = directory.back() == '/' ? directory : directory + "/";
    // A name someone put there is passed over for a fresh one; no one
    // can put one there for every name this process may draw.
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string name = temporaryName(prefix);
        if (name.empty())
            return name;
        const std::string candidate = base + name;
        struct stat existing {};
        if (uninterrupted([&] { return ::lstat(candidate.c_str(), &existing); }) == 0)
            continue;
        // A look that fails says nothing of whether the name is free.
        return errno == ENOENT ? candidate : std::string();
    }
    errno = EEXIST;
    return std::string();
}

std::FILE* createExclusive(const std::string& path, bool binary)
{
    // Made again after a signal: a file the first try made then exists.
    Descriptor fd(uninterrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
    if (!fd.isOpen())
        return nullptr;
    std::FILE* file = ::fdopen(fd.get(), binary ? "wb" : "w");
    // The stream's from now on: its fclose closes it.
    if (file)
        fd.release();
    return file;
}

} // namespace platform
