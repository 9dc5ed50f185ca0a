#include "patch/FileDigest.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// A digest stands for the file it was taken of only while the file is that
// one: rewritten, replaced by another or gone, it is not, whatever bytes it
// holds; untouched, it is, also when it was written just before the digest
// (as every file a test writes is: then its bytes are read again to tell).
// A look that fails for another reason than the file's absence tells
// nothing, and says so.
TEST(FileDigest, IsStillTheFileOnlyWhileItIsTheOneDigested)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> change;
        FileDigest::Recheck recheck;
        int error;
    };
    using R = FileDigest::Recheck;
    const std::string path = dir.file("d/f");
    const Row rows[] = {
        {"untouched, written just before", [](const std::string&) {}, R::Same, 0},
        {"rewritten with other bytes of the same size",
         [&dir](const std::string&) { dir.write("d/f", "other"); }, R::Changed, 0},
        {"replaced by a file of the same bytes", [&dir](const std::string& path) {
             const std::string copy = dir.write("d/copy", "bytes");
             ASSERT_EQ(0, std::rename(copy.c_str(), path.c_str()));
         }, R::Changed, 0},
        {"gone", [](const std::string& path) { ASSERT_EQ(0, ::unlink(path.c_str())); }, R::Changed, 0},
        {"its directory replaced by a file", [&dir](const std::string&) {
             ASSERT_EQ(0, std::rename(dir.file("d").c_str(), dir.file("moved").c_str()));
             dir.write("d", "");
         }, R::Changed, 0},
        {"a link that loops in its place", [](const std::string& path) {
             ASSERT_EQ(0, ::unlink(path.c_str()));
             ASSERT_EQ(0, ::symlink("f", path.c_str()));
         }, R::Unknown, ELOOP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ::unlink(dir.file("d").c_str());
        ::mkdir(dir.file("d").c_str(), 0700);
        dir.write("d/f", "bytes");
        const FileDigest::Taken taken = FileDigest::take(path);
        ASSERT_EQ(FileDigest::ofText("bytes"), taken.hash);
        row.change(path);
        errno = 0;
        EXPECT_EQ(row.recheck, FileDigest::recheck(path, taken));
        if (row.recheck == R::Unknown) {
            EXPECT_EQ(row.error, errno);
        }
    }
    EXPECT_EQ(R::Unknown, FileDigest::recheck(dir.file("d/f"), FileDigest::Taken()));
}

// A digest that cannot be taken says why.
TEST(FileDigest, TellsWhyNoDigestWasTaken)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    struct Row {
        const char* name;
        int error;
    };
    const Row rows[] = {{"none", ENOENT}, {"fifo", EINVAL}, {".", EINVAL}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileDigest::Taken taken = FileDigest::take(dir.file(row.name));
        EXPECT_TRUE(taken.hash.empty());
        EXPECT_EQ(row.error, taken.error);
    }
}
