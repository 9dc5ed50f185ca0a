#pragma once

// What some calls of this test program do first, while a hook is set: the
// tests make another process's rename, append or lock happen exactly
// between two steps of an update, or make a step fail, at the call they
// name. Hooked: renameat2, unlinkat, flock, fsync, pread (before the call),
// and close (after it: the descriptor is gone, as a close that reports a
// failed write leaves it).

#include <functional>
#include <string>

namespace callhooks {

// Called with the call's name and the descriptor it acts on (-1 for a
// call by name); returns 0 to let the call be made as usual, or the errno
// it then fails with, without being made (close: after being made).
using Hook = std::function<int(const std::string& call, int fd)>;

// Sets hook for as long as the object lives. The hook does not see the
// calls it makes itself.
class Scoped {
public:
    explicit Scoped(Hook hook);
    ~Scoped();
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
};

// Returns the path the descriptor fd of this process is open on, as
// /proc/self/fd shows it ("" when none).
std::string pathOf(int fd);

} // namespace callhooks
