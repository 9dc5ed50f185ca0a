#include "platform/Descriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether fd is an open descriptor of this process.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

// One owner at a time: a move hands the descriptor on, and it is closed
// once, by its last owner.
TEST(Descriptor, OneOwnerClosesOnce)
{
    const int fd = openNull();
    ASSERT_GE(fd, 0);
    {
        platform::Descriptor first(fd);
        platform::Descriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(fd, second.get());
        platform::Descriptor third;
        third = std::move(second);
        EXPECT_EQ(fd, third.get());
        EXPECT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));
}

// A close it makes keeps errno, so that the failure before it still shows;
// release() hands the descriptor to the caller, who closes it.
TEST(Descriptor, ResetKeepsErrnoAndReleaseHandsOver)
{
    const int a = openNull();
    const int b = openNull();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    platform::Descriptor held(a);
    errno = ENOSPC;
    held.reset(b);
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_FALSE(isOpen(a));
    EXPECT_EQ(b, held.release());
    EXPECT_FALSE(held.isOpen());
    EXPECT_TRUE(isOpen(b));
    ::close(b);
}

// close() answers for its close, unlike a reset: a descriptor that is no
// longer open gives EBADF; nothing held gives 0.
TEST(Descriptor, CloseAnswersForItsClose)
{
    platform::Descriptor none;
    EXPECT_EQ(0, none.close());

    const int fd = openNull();
    ASSERT_GE(fd, 0);
    platform::Descriptor held(fd);
    EXPECT_EQ(0, held.close());
    EXPECT_FALSE(held.isOpen());
    EXPECT_FALSE(isOpen(fd));

    platform::Descriptor stale(fd);
    errno = 0;
    EXPECT_EQ(-1, stale.close());
    EXPECT_EQ(EBADF, errno);
    EXPECT_FALSE(stale.isOpen());
}
