#include "platform/FileStatus.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// A descriptor and its name describe one file; a link is seen as itself or
// as its target as asked; a failure leaves info untouched with errno set.
TEST(FileStatus, DescriptorAndNameAgree)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.file("f");
    const std::string link = dir.file("l");
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(3, ::write(fd, "abc", 3));
    ASSERT_EQ(0, ::symlink("f", link.c_str()));

    struct stat byFd {}, byName {}, ofLink {};
    EXPECT_TRUE(platform::statusOf(fd, byFd));
    EXPECT_EQ(3, byFd.st_size);
    EXPECT_TRUE(platform::statusAt(platform::FileAt(AT_FDCWD, link), byName));
    EXPECT_EQ(byFd.st_ino, byName.st_ino);
    EXPECT_TRUE(platform::statusAt(platform::FileAt(AT_FDCWD, link), ofLink, false));
    EXPECT_TRUE(S_ISLNK(ofLink.st_mode));

    struct stat untouched {};
    untouched.st_size = 77;
    errno = 0;
    EXPECT_FALSE(platform::statusAt(platform::FileAt(AT_FDCWD, dir.file("none")), untouched));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(77, untouched.st_size);
    ::close(fd);
    EXPECT_FALSE(platform::statusOf(fd, untouched));
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(77, untouched.st_size);
}
