#pragma once

#include <cerrno>

#include <unistd.h>

namespace platform {

/// Owns a descriptor: closes it when it goes, hands it on when moved. A close
/// it makes leaves errno as it was, so that it never hides the failure that
/// came before; where the close's own outcome counts, close() answers for it.
class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Returns the descriptor held, or -1.
    int get() const noexcept { return fd_; }
    // Returns whether a descriptor is held.
    bool isOpen() const noexcept { return fd_ >= 0; }
    // Returns the descriptor held (or -1), which the caller now owns.
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held and returns close(2)'s answer: 0, or -1
    // with errno set (EINTR too, after which the descriptor is gone all the
    // same); 0 when none is held. Holds none afterwards. For where the
    // close's own outcome counts, as after writing.
    int close() noexcept
    {
        const int fd = release();
        return fd >= 0 ? ::close(fd) : 0;
    }
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

} // namespace platform
