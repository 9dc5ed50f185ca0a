#pragma once

#include <cerrno>

#include <unistd.h>

namespace platform {

// Closes fd, when it is open, and gives -1 with errno error: the failure
// that came before, which the close must not hide.
inline int closeFailed(int fd, int error) noexcept
{
    if (fd >= 0)
        ::close(fd);
    errno = error;
    return -1;
}

/// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }

private:
    int fd_;
};

} // namespace platform
