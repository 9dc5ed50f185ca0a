#include "platform/FileProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The closes of this program, counted, and the errno that each reports
// after closing its descriptor, as a file system that writes back at close
// does; 0 for none.
std::atomic<int> closes{0};
std::atomic<int> closeFailure{0};

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

// Every close of this test program comes here first.
extern "C" int close(int fd)
{
    using Close = int (*)(int);
    static const Close next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    ++closes;
    const int result = next(fd);
    if (const int error = closeFailure.load()) {
        errno = error;
        return -1;
    }
    return result;
}

// A copy is closed only on a file system whose close may report a failed
// write; its failure is told with its errno, and the descriptor itself stays
// open so that the writes can still be undone. No copy, nothing to tell.
TEST(FileProbes, CloseCopyOfTellsWhatTheCloseReports)
{
    struct Row {
        const char* name;
        const char* path;  // null: a descriptor that cannot be copied
        int failure;  // what a close reports
        int closes;   // 1 where the copy's close is asked
        bool result;
    };
    const Row rows[] = {
        {"tmpfs: its close reports nothing, not asked", "/dev/null", EIO, 0, true},
        {"proc: asked, reports nothing", "/proc/self/stat", 0, 1, true},
        {"proc: asked, reports a failure", "/proc/self/stat", EIO, 1, false},
        {"no copy can be made", nullptr, EIO, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int fd = row.path ? ::open(row.path, O_RDONLY | O_CLOEXEC) : -1;
        struct stat info {};
        if (row.path) {
            ASSERT_GE(fd, 0);
            ASSERT_EQ(0, ::fstat(fd, &info));
        } else {
            info.st_dev = static_cast<dev_t>(-1);
        }
        closes = 0;
        closeFailure = row.failure;
        errno = 0;
        const bool result = platform::closeCopyOf(fd, info.st_dev);
        const int error = errno;
        closeFailure = 0;
        EXPECT_EQ(row.result, result);
        if (!row.result) {
            EXPECT_EQ(row.failure, error);
        }
        EXPECT_EQ(row.closes, closes.load());
        if (fd >= 0) {
            EXPECT_TRUE(isOpen(fd));
            ::close(fd);
        }
    }
}
