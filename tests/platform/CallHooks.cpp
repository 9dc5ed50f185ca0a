#include "CallHooks.h"

#include <cerrno>
#include <utility>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace callhooks {

namespace {

Hook& hook()
{
    static Hook set;
    return set;
}

// Runs the hook, if any, for call on fd; 0 or the errno to fail with. The
// hook is away while it runs, so that its own calls are made as usual.
int run(const char* call, int fd)
{
    if (!hook())
        return 0;
    const Hook kept = std::move(hook());
    const int error = kept(call, fd);
    hook() = kept;
    return error;
}

// The next definition of name after this program's (the C library's).
template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

Scoped::Scoped(Hook set)
{
    hook() = std::move(set);
}

Scoped::~Scoped()
{
    hook() = nullptr;
}

std::string pathOf(int fd)
{
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

} // namespace callhooks

extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned int flags)
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const Rename real = callhooks::next<Rename>("renameat2");
    if (const int error = callhooks::run("renameat2", -1)) {
        errno = error;
        return -1;
    }
    return real(oldDir, oldPath, newDir, newPath, flags);
}

extern "C" int unlinkat(int dir, const char* path, int flags)
{
    using Unlink = int (*)(int, const char*, int);
    static const Unlink real = callhooks::next<Unlink>("unlinkat");
    if (const int error = callhooks::run("unlinkat", -1)) {
        errno = error;
        return -1;
    }
    return real(dir, path, flags);
}

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const Flock real = callhooks::next<Flock>("flock");
    if (const int error = callhooks::run("flock", fd)) {
        errno = error;
        return -1;
    }
    return real(fd, operation);
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync real = callhooks::next<Fsync>("fsync");
    if (const int error = callhooks::run("fsync", fd)) {
        errno = error;
        return -1;
    }
    return real(fd);
}

extern "C" ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, std::size_t, off_t);
    static const Pread real = callhooks::next<Pread>("pread");
    if (const int error = callhooks::run("pread", fd)) {
        errno = error;
        return -1;
    }
    return real(fd, buffer, size, offset);
}

// The same call under its other name (the two are one on 64-bit systems).
extern "C" ssize_t pread64(int fd, void* buffer, std::size_t size, off_t offset)
{
    return pread(fd, buffer, size, offset);
}

extern "C" int close(int fd)
{
    using Close = int (*)(int);
    static const Close real = callhooks::next<Close>("close");
    const int result = real(fd);
    if (const int error = callhooks::run("close", fd)) {
        errno = error;
        return -1;
    }
    return result;
}
