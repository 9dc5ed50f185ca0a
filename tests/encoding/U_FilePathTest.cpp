/*
 * Checks U_FilePath and U_Filename against a temporary directory: resolving full paths, case and
 * separator handling in names and comparisons, file-type predicates, checks on temporary
 * directories and temporary names. A parameterized test covers every kind of file from
 * allFileKinds(). Each file-system test holds a ProductEnvironment for its whole body.
 */
#include "ProductEnvironment.h"

#include "encoding/U_FilePath.h"
#include "support/FileKinds.h"
#include "support/ScopedCurrentDirectory.h"
#include "util/U_Filename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

TEST(U_FilePath, FullPath)
{
    ProductEnvironment pe;
    TempDir dir;
    ::mkdir(dir.file("sub").c_str(), 0700);
    dir.write("sub/x.c", "");
    const ScopedCurrentDirectory cwd(dir.path());
    ASSERT_TRUE(cwd.isValid());
    const std::string here = U_FilePath::currentDirectory();
    ASSERT_EQ(dir.path(), here);

    struct Row {
        std::string path;
        std::string expected;
    };
    // When a path's directory exists, the path becomes absolute and normalized, and a trailing
    // slash is kept. When the directory is missing, the path comes back unchanged.
    const Row rows[] = {
        {"x.c", here + "/x.c"},              // a bare name, existing or not
        {"sub/x.c", here + "/sub/x.c"},
        {"sub/new.c", here + "/sub/new.c"},  // the file need not exist
        {"./sub/../sub/x.c", here + "/sub/x.c"},
        {"nosuch/x.c", "nosuch/x.c"},        // no such directory: unchanged
        {"sub", here + "/sub"},              // a bare directory name
        {"sub/", here + "/sub/"},
        {here + "/sub/x.c", here + "/sub/x.c"},
        {"/", "/"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, U_FilePath::fullPath(r.path)) << r.path;
}

TEST(U_FilePath, FilenameFromPath)
{
    ProductEnvironment pe;
    TempDir dir;
    ::mkdir(dir.file("Sub").c_str(), 0700);
    const ScopedCurrentDirectory cwd(dir.path());
    // The backslash becomes a slash, the full name is prefixed with the current directory, and
    // equality ignores letter case.
    const U_Filename a = U_Filename::fromPath("Sub\\a.c");
    EXPECT_EQ("Sub/a.c", a.name());
    EXPECT_EQ(dir.path() + "/Sub/a.c", a.fullName());
    EXPECT_EQ(a, U_Filename::fromPath("Sub/A.C"));  // one file for case-different names
}

TEST(U_FilePath, TextOperations)
{
    // "B" orders before "a", as in byte order, while isPrefixOf matches "/Root" against "/root"
    // regardless of case.
    EXPECT_TRUE(U_FilePath::less("B", "a"));
    EXPECT_FALSE(U_FilePath::less("a", "B"));
    EXPECT_TRUE(U_FilePath::isPrefixOf("/Root", "/root/x.c"));
    EXPECT_EQ("a/b", U_FilePath::toSlashes("a\\b"));
}

TEST(U_FilePath, FileSystemTests)
{
    ProductEnvironment pe;
    TempDir dir;
    const std::string file = dir.write("f", "x");
    EXPECT_TRUE(U_FilePath::exists(file));
    EXPECT_TRUE(U_FilePath::isFile(file));
    EXPECT_TRUE(U_FilePath::isReadableFile(file));
    EXPECT_FALSE(U_FilePath::isDirectory(file));
    EXPECT_TRUE(U_FilePath::isDirectory(dir.path()));
    EXPECT_FALSE(U_FilePath::isReadableFile(dir.path()));
    EXPECT_FALSE(U_FilePath::exists(dir.file("none")));

    // The result is 0 or an errno value: ENOTDIR for a file, ENOENT for a missing path.
    EXPECT_EQ(0, U_FilePath::tempDirProblem(dir.path()));
    EXPECT_EQ(ENOTDIR, U_FilePath::tempDirProblem(file));
    EXPECT_EQ(ENOENT, U_FilePath::tempDirProblem(dir.file("none")));
    const std::string name = U_FilePath::temporaryName(dir.path());
    char pid[16];
    // The expected prefix is "/ktw", the pid padded to ten digits and "-", 15 characters after
    // dir.path(). For example, pid 1234 gives "/ktw0000001234-".
    std::snprintf(pid, sizeof pid, "%010d-", static_cast<int>(::getpid()));
    EXPECT_EQ(dir.path() + "/ktw" + pid, name.substr(0, dir.path().size() + 15));
    EXPECT_FALSE(U_FilePath::exists(name));
}

namespace {

// Adds ProductEnvironment to the fixture that supplies `path`.
class U_FilePathFileKind : public FileKindTest {
protected:
    ProductEnvironment pe;
};

} // namespace

// isFile and isDirectory go by the file type as a whole, for every kind of
// file and a link to it; isReadableFile takes no directory.
TEST_P(U_FilePathFileKind, IsFileAndIsDirectoryTellTheFileType)
{
    EXPECT_EQ(GetParam().regular, U_FilePath::isFile(path));
    EXPECT_EQ(GetParam().directory, U_FilePath::isDirectory(path));
    if (GetParam().directory) {
        EXPECT_FALSE(U_FilePath::isReadableFile(path));
    }
}

// Runs one instance for each file kind, named by fileKindName.
INSTANTIATE_TEST_SUITE_P(Kind, U_FilePathFileKind, testing::ValuesIn(allFileKinds()), fileKindName);
