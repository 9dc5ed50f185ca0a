#include "platform/UserIdentity.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 4242;
constexpr gid_t kGroup = 4242;
constexpr gid_t kOtherGroup = 4243;

// 0 when the calling thread can open path for reading, else the error.
int openError(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A file of root's in dir, of group group and mode mode.
std::string rootFile(const TempDir& dir, const std::string& name, gid_t group, mode_t mode)
{
    const std::string path = dir.write(name, "x");
    EXPECT_EQ(::chown(path.c_str(), 0, group), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// The thread opens as the identity taken, its groups included; another
// thread, and the thread itself once the scope ends, as the process does.
TEST(UserIdentityTest, FileSystemIdentityHoldsForTheThreadAndTheScope)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take another user's identity";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    struct Row {
        const char* what;
        gid_t group;
        mode_t mode;
        std::vector<gid_t> groups;
        int error;
    };
    const std::vector<Row> rows = {
        {"root's alone", 0, 0600, {}, EACCES},
        {"readable by all", 0, 0644, {}, 0},
        {"readable by a group the identity has", kOtherGroup, 0640, {kOtherGroup}, 0},
        {"readable by a group the identity lacks", kOtherGroup, 0640, {}, EACCES},
        {"readable by the identity's own group", kGroup, 0640, {}, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = rootFile(dir, "f" + std::to_string(n++), row.group, row.mode);
        platform::UserIdentity user;
        user.uid = kUser;
        user.gid = kGroup;
        user.groups = row.groups;
        // A thread started while the scope holds would inherit the
        // identity: the other thread runs from before.
        std::promise<void> taken;
        std::future<int> otherThread =
            std::async(std::launch::async, [&path, ready = taken.get_future()]() mutable {
                ready.wait();
                return openError(path);
            });
        {
            const platform::ScopedFileSystemIdentity as(user);
            EXPECT_TRUE(as.isTaken()) << as.error();
            EXPECT_EQ(openError(path), row.error);
            taken.set_value();
            EXPECT_EQ(otherThread.get(), 0) << "another thread took the identity too";
        }
        EXPECT_EQ(openError(path), 0) << "the thread's own identity did not come back";
    }
    // Root's right to read any file comes back with root's identity.
    const std::string others = dir.write("others", "x");
    ASSERT_EQ(::chown(others.c_str(), kUser + 1, kUser + 1), 0);
    ASSERT_EQ(::chmod(others.c_str(), 0600), 0);
    {
        platform::UserIdentity user;
        user.uid = kUser;
        user.gid = kGroup;
        const platform::ScopedFileSystemIdentity as(user);
        EXPECT_EQ(openError(others), EACCES);
    }
    EXPECT_EQ(openError(others), 0) << "root's rights did not come back";
}

// A thread that becomes the user is that user for good; the process stays
// root.
TEST(UserIdentityTest, BecomingTheUserChangesOnlyTheThread)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    platform::UserIdentity user;
    user.uid = kUser;
    user.gid = kGroup;
    user.groups = {kOtherGroup};
    bool became = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups(4);
    int count = 0;
    std::thread([&] {
        became = platform::becomeUserOnThisThread(user);
        uid = ::geteuid();
        gid = ::getegid();
        count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    }).join();
    ASSERT_TRUE(became);
    EXPECT_EQ(uid, kUser);
    EXPECT_EQ(gid, kGroup);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(groups[0], kOtherGroup);
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(::getuid(), 0u);
}

// A user the passwd database knows has its group and groups from there; one
// it does not know is the uid with the group given and no other.
TEST(UserIdentityTest, IdentityFromTheDatabases)
{
    const platform::UserIdentity root = platform::identityOf(0, 777);
    EXPECT_EQ(root.uid, 0u);
    EXPECT_EQ(root.gid, 0u);
    EXPECT_FALSE(root.groups.empty());
    if (::getpwuid(kUser) != nullptr)
        GTEST_SKIP() << "the passwd database knows uid " << kUser;
    const platform::UserIdentity unknown = platform::identityOf(kUser, 777);
    EXPECT_EQ(unknown.uid, kUser);
    EXPECT_EQ(unknown.gid, 777u);
    EXPECT_TRUE(unknown.groups.empty());
}

} // namespace
