#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

void makeDirectory(const TempDir& dir, const std::string& name, mode_t mode = 0700)
{
    ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0700), 0) << name;
    dir.write(name + "/file", "x");
    ASSERT_EQ(::chmod(dir.file(name).c_str(), mode), 0) << name;
}

// Whatever a test leaves in its directory goes with it when the test ends,
// names that are no valid UTF-8 too (SQLite's -wal and -shm beside such a
// baseline); a link to what lies outside goes, and what it leads to stays.
TEST(TempDir, LeavesNothingBehind)
{
    TempDir outside;
    ASSERT_TRUE(outside.isValid());
    outside.write("kept", "x");
    struct Row {
        const char* what;
        std::function<void(const TempDir&)> leave;
    };
    const Row rows[] = {
        {"nothing", [](const TempDir&) {}},
        {"a file", [](const TempDir& dir) { dir.write("a.c", "x"); }},
        {"names that are not UTF-8",
         [](const TempDir& dir) {
             dir.write("caf\xE9 ?#%&=:.sup-wal", "");
             dir.write("caf\xE9 ?#%&=:.sup-shm", std::string(32768, '\0'));
             dir.write("patch\xFF.xml", "x");
         }},
        {"a directory of such names",
         [](const TempDir& dir) {
             makeDirectory(dir, "d\xFE");
             dir.write("d\xFE/\xFF\xFE", "x");
         }},
        {"a deep tree",
         [](const TempDir& dir) {
             std::string name = "t";
             for (int depth = 0; depth < 20; ++depth, name += "/t")
                 makeDirectory(dir, name);
         }},
        {"directories without rights, and the test's own made read-only",
         [](const TempDir& dir) {
             makeDirectory(dir, "none", 0);
             makeDirectory(dir, "read-only", 0500);
             ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
         }},
        {"links to a directory and a file outside",
         [&outside](const TempDir& dir) {
             ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("to-dir").c_str()), 0);
             ASSERT_EQ(::symlink(outside.file("kept").c_str(), dir.file("to-file").c_str()), 0);
         }},
        {"a FIFO", [](const TempDir& dir) { ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0); }},
    };
    for (const Row& row : rows) {
        std::string path;
        {
            TempDir dir;
            ASSERT_TRUE(dir.isValid()) << row.what;
            path = dir.path();
            row.leave(dir);
        }
        EXPECT_FALSE(exists(path)) << row.what << ": " << path << " is left";
    }
    EXPECT_EQ(outside.read("kept"), "x");
}

// runInChild(body): body run in a child process that then ends by exit(),
// as the child of a death test does; its exit status.
int runInChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        std::exit(0);
    }
    int status = -1;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return status;
}

// A process that ends by exit() while a directory of its own lives (the
// child of a death test, which runs the test's body again) removes it; one
// forked while the parent's lives leaves that one to the parent.
TEST(TempDir, ProcessEndingByExitRemovesItsOwn)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const int status = runInChild([&pipe] {
        TempDir own;
        own.write("caf\xE9.sup-wal", "");
        const std::string path = own.path() + "\n";
        if (::write(pipe[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
            std::exit(1);
        std::exit(0);
    });
    ::close(pipe[1]);
    std::string path;
    char c;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        path += c;
    ::close(pipe[0]);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(exists(path)) << path << " is left";

    TempDir parents;
    ASSERT_TRUE(parents.isValid());
    parents.write("a.c", "x");
    ASSERT_EQ(runInChild([] {}), 0);
    EXPECT_EQ(parents.read("a.c"), "x");
}

// The directory is made, for its owner alone, under $TMPDIR where that is an
// absolute path, and under /tmp otherwise.
TEST(TempDir, MadeUnderTmpdir)
{
    TempDir base;
    ASSERT_TRUE(base.isValid());
    const struct {
        std::optional<std::string> tmpdir;
        std::string under;
    } rows[] = {
        {std::nullopt, "/tmp"},
        {base.path(), base.path()},
        {base.path() + "//", base.path()},
        {"relative", "/tmp"},
        {"", "/tmp"},
    };
    for (const auto& row : rows) {
        ScopedEnv tmpdir("TMPDIR", row.tmpdir);
        TempDir dir;
        ASSERT_TRUE(dir.isValid()) << row.tmpdir.value_or("(unset)");
        EXPECT_EQ(dir.path().substr(0, dir.path().rfind('/')), row.under) << row.tmpdir.value_or("(unset)");
        struct stat status;
        ASSERT_EQ(::stat(dir.path().c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
}

} // namespace
