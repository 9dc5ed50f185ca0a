/*
 * Tests the path helpers of U_Path and U_Filename: joining, extensions, name and directory parts,
 * a case-blind prefix test, file system queries, resolving names against the current directory,
 * and a lookup through a ";" list. Most tests are tables of rows that expectEach feeds to one
 * function, naming the failing call. Tests that touch files make a fresh TempDir and, where names
 * are relative, enter it with ScopedCurrentDirectory for the test's length.
 */
#include "util/U_Filename.h"
#include "util/U_Path.h"

#include "support/FileKinds.h"
#include "support/ScopedCurrentDirectory.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One input and the result expected for a one-argument path function.
struct TextRow {
    std::string in;
    std::string out;
};

// Two arguments and the result expected for a two-argument path function.
struct PairRow {
    std::string a;
    std::string b;
    std::string out;
};

// The pointer type chooses this overload for functions of one string such as U_Path::fileName; a
// mismatch is reported as what("in"), so the failing row shows without a trace.
void expectEach(const char* what, std::string (*f)(const std::string&), std::initializer_list<TextRow> rows)
{
    for (const TextRow& r : rows)
        EXPECT_EQ(r.out, f(r.in)) << what << "(\"" << r.in << "\")";
}

// The overload for functions of two strings, such as join and addExtension, reported as what("a",
// "b").
void expectEach(const char* what, std::string (*f)(const std::string&, const std::string&),
                std::initializer_list<PairRow> rows)
{
    for (const PairRow& r : rows)
        EXPECT_EQ(r.out, f(r.a, r.b)) << what << "(\"" << r.a << "\", \"" << r.b << "\")";
}

} // namespace

TEST(U_Path, Join)
{
    // A separator is added only where none ends the directory ("a/" and "x" give "a/x"); an empty,
    // "." or "./" directory yields the bare name, and an empty name leaves the directory as it is.
    expectEach("join", U_Path::join,
               {{"", "x", "x"}, {"./", "x", "x"}, {".", "x", "x"}, {"a/", "x", "a/x"}, {"a", "", "a"},
                {"a", "x", "a/x"}, {"./sub", "x", "./sub/x"}, {"/", "x", "/x"}, {"..", "x", "../x"},
                {"", "", ""}});
}

TEST(U_Path, AddExtension)
{
    // The dot goes in only where neither side has one, so "f." and ".c" keep both and give "f..c".
    expectEach("addExtension", U_Path::addExtension,
               {{"f", ".c", "f.c"}, {"f.", "c", "f.c"}, {"f", "", "f"}, {"f", "c", "f.c"}, {"f.", ".c", "f..c"},
                {"", "c", ".c"}, {"a.tar", "gz", "a.tar.gz"}});
    // The expected library name takes the suffix "4.dll" whatever the platform the test runs on.
    EXPECT_EQ("QtCore4.dll", U_Path::libraryFileName("QtCore"));
}

TEST(U_Path, FileNameAndExtension)
{
    // One trailing "/" is dropped ("a/b/" gives "b") but not two ("a//" gives "").
    expectEach("fileName", U_Path::fileName,
               {{"a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"}, {"a/b/", "b"}, {"/", ""}, {"", ""}, {"a//", ""},
                {"/x", "x"}, {"x/", "x"}});
    // Only the last extension of the last component goes; a dot in a directory is ignored, and a
    // name that starts with its dot loses it all (".profile" gives "").
    expectEach("stripExtension", U_Path::stripExtension,
               {{"dir.d/name", "dir.d/name"}, {"dir.d/name.tar.gz", "dir.d/name.tar"}, {".profile", ""},
                {"x.", "x"}, {"a/.b", "a/"}, {"name", "name"}, {"", ""}});
    // The last component without its last extension: "C:/tools/zxc.exe" gives "zxc".
    expectEach("baseName", U_Path::baseName,
               {{"dir.d/name.tar.gz", "name.tar"}, {"a/b/", "b"}, {"/", ""}, {"C:/tools/zxc.exe", "zxc"},
                {"zxcpp", "zxcpp"}});
}

TEST(U_Path, SlashesAndDirectoryTests)
{
    expectEach("toSlashes", U_Path::toSlashes, {{"C:\\opt\\tool\\bin", "C:/opt/tool/bin"}, {"a/b", "a/b"}, {"", ""}});
    struct Row {
        std::string path;
        bool hasDirectory;
        bool isRoot;
    };
    // Rows hold the drive forms apart: "C:/" and "C:x" count as roots, "C:" and "//" do not.
    const Row rows[] = {
        {"/", true, true},   {"C:/", true, true},   {"C:", false, false}, {"C:x", false, true},
        {"", false, false},  {"//", true, false},   {"/a", true, false},  {"a", false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.hasDirectory, U_Path::hasDirectory(r.path)) << r.path;
        EXPECT_EQ(r.isRoot, U_Path::isRoot(r.path)) << r.path;
    }
}

TEST(U_Path, Directory)
{
    // A name without a slash lies in "."; a root keeps its slash ("/c.txt" gives "/", "C:" gives
    // "C:/"); a trailing "/" is dropped before the cut, so "a/" gives ".".
    expectEach("directory", U_Path::directory,
               {{"a/b/c.txt", "a/b"}, {"c.txt", "."}, {"/c.txt", "/"}, {"C:/c.txt", "C:/"}, {"C:", "C:/"},
                {"C:/", "C:/"}, {"C:/a/b", "C:/a"}, {"a/b/", "a"}, {"/", "/"}, {"", "."}, {"a/", "."},
                {"/a/", "/"}, {"//", "/"}});
}

TEST(U_Path, StartsWithIgnoreCase)
{
    struct Row {
        std::string prefix;
        std::string path;
        bool result;
    };
    // Case is folded for ASCII letters alone: "\xC4" and "\xE4", or "[" and "{", which also differ
    // only by 0x20, do not match, nor do "/" and "\\"; the rows with embedded NULs expect every
    // byte of the string to be compared.
    const Row rows[] = {
        {"/Root", "/root/x", true}, {"/root/x", "/ROOT", false}, {"", "a", true},
        {"abc", "ABC", true},       {"\xC4", "\xE4", false},     {"[", "{", false},
        {"a/b", "a\\b", false},   {"", "", true},            {"ab", "a", false},
        {"/", "//", true},          {"a/", "A/b", true},       {std::string("a\0b", 3), std::string("A\0B/c", 5), true},
        {std::string("a\0b", 3), "a", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.result, U_Path::startsWithIgnoreCase(r.prefix, r.path)) << r.prefix << " / " << r.path;
}

TEST(U_Path, FileSystemQueries)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.write("f.c", "x");
    const std::string sub = dir.file("sub");
    ASSERT_EQ(0, ::mkdir(sub.c_str(), 0700));
    struct Row {
        std::string path;
        bool exists;
        bool readable;
        bool isFile;
        bool isDirectory;
    };
    // An empty path is missing, unreadable, and neither a file nor a directory.
    const Row rows[] = {
        {file, true, true, true, false},
        {sub, true, true, false, true},
        {dir.file("none"), false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.exists, U_Path::exists(r.path)) << r.path;
        EXPECT_EQ(r.readable, U_Path::isReadable(r.path)) << r.path;
        EXPECT_EQ(r.isFile, U_Path::isFile(r.path)) << r.path;
        EXPECT_EQ(r.isDirectory, U_Path::isDirectory(r.path)) << r.path;
    }

    // The module is expected to be the test binary itself, named test_util.
    const std::string module = U_Path::moduleFileName();
    EXPECT_EQ("test_util", U_Path::fileName(module));
    EXPECT_EQ(U_Path::directory(module), U_Path::moduleDirectory());
    EXPECT_TRUE(U_Path::isDirectory(U_Path::moduleDirectory()));
}

TEST(U_Path, FullLongPath)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("f.c", "x");
    ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0700));
    ScopedCurrentDirectory cd(dir.path());
    ASSERT_TRUE(cd.isValid());
    // Expected results are built from currentDirectory rather than dir.path(), so they match the
    // form it returns.
    const std::string here = U_Path::currentDirectory();
    ASSERT_EQ('/', here[0]);

    // Only the directory part must exist: a missing file ("new.c") resolves, a missing directory
    // ("sub/x") leaves the input as it was; "." and ".." go, backslashes become slashes, and a
    // trailing "/" stays.
    expectEach("fullLongPath", U_Path::fullLongPath,
               {{"f.c", here + "/f.c"},
                {"./f.c", here + "/f.c"},
                {"new.c", here + "/new.c"},              // need not exist
                {"sub", here + "/sub"},
                {"sub/", here + "/sub/"},
                {"sub/../f.c", here + "/f.c"},
                {"sub/x/../y.c", "sub/x/../y.c"},        // directory missing: unchanged
                {"nodir/x.c", "nodir/x.c"},
                {"sub\\x.c", here + "/sub/x.c"},
                {"", here},
                {"/", "/"},
                {here + "/sub/./g.c", here + "/sub/g.c"}});

    // The typed name and the resolved one are both kept; equality goes by the resolved name, since
    // "f.c" compares equal.
    const U_Filename name = U_Filename::fromLongPath("sub/../f.c");
    EXPECT_EQ(here + "/f.c", name.storedFullName());
    EXPECT_EQ("sub/../f.c", name.storedName());
    EXPECT_EQ(U_Filename::fromLongPath("f.c"), name);
}

TEST(U_Path, SearchPath)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* d : {"d1", "d2", "d3", "d4"})
        ASSERT_EQ(0, ::mkdir(dir.file(d).c_str(), 0700));
    dir.write("x.cfg", "here");
    dir.write("d2/x.cfg", "2");
    dir.write("d3/x.cfg", "3");
    // d4 and d5 hold an x.cfg that is no regular file, so the search must pass them over.
    ASSERT_EQ(0, ::mkdir(dir.file("d4/x.cfg").c_str(), 0700));  // a directory, not a file
    ASSERT_EQ(0, ::mkdir(dir.file("d5").c_str(), 0700));
    ASSERT_EQ("", fileKinds::makeSocket(dir.file("d5/x.cfg")));  // a socket, not a file either
    ScopedCurrentDirectory cd(dir.path());
    ASSERT_TRUE(cd.isValid());

    // The first listed directory with a regular x.cfg wins; an empty entry before or between
    // others means the current directory and yields the bare name, an empty last one does not.
    expectEach("searchPath", U_Path::searchPath,
               {{"d1;d2;d3", "x.cfg", "d2/x.cfg"},
                {"d4;d3", "x.cfg", "d3/x.cfg"},
                {"d5;d2", "x.cfg", "d2/x.cfg"},
                {"", "x.cfg", ""},
                {"d1", "x.cfg", ""},
                {"d1;", "x.cfg", ""},                     // a final ";" is no current directory
                {";d2", "x.cfg", "x.cfg"},                // a leading ";" is
                {"d1;;d2", "x.cfg", "x.cfg"},
                {";", "x.cfg", "x.cfg"},
                {"d2/;d3", "x.cfg", "d2/x.cfg"},
                {dir.path() + "/d3", "x.cfg", dir.path() + "/d3/x.cfg"},
                {"d1 ;d3", "x.cfg", "d3/x.cfg"},          // no trimming: "d1 " does not exist
                {"d1;d2", "none.cfg", ""}});

    // One directory, as the rc lookup tries the current one and HOME: an
    // empty one is the current directory, and accept has the last word.
    const auto any = [](const std::string&) { return true; };
    const auto none = [](const std::string&) { return false; };
    EXPECT_EQ("x.cfg", U_Path::readableFileIn("", "x.cfg", any));
    EXPECT_EQ("d2/x.cfg", U_Path::readableFileIn("d2/", "x.cfg", any));
    // accept can refuse a file that exists and is readable.
    EXPECT_EQ("", U_Path::readableFileIn("d2", "x.cfg", none));
    EXPECT_EQ("", U_Path::readableFileIn("d4", "x.cfg", any));   // a directory
    EXPECT_EQ("", U_Path::readableFileIn("d5", "x.cfg", any));   // a socket
    // readableFileIn takes one directory, so "d1;d2" is a single name that does not exist.
    EXPECT_EQ("", U_Path::readableFileIn("d1;d2", "x.cfg", any)); // no list here
}

namespace {

// FileKindTest supplies path and, through GetParam, the kind it is expected to be.
class U_PathFileKind : public FileKindTest {};

} // namespace

// isFile and isDirectory go by the file type as a whole, for every kind of
// file and a link to it.
TEST_P(U_PathFileKind, IsFileAndIsDirectoryTellTheFileType)
{
    EXPECT_EQ(GetParam().regular, U_Path::isFile(path));
    EXPECT_EQ(GetParam().directory, U_Path::isDirectory(path));
}

// One instance per entry of allFileKinds, each test named by fileKindName.
INSTANTIATE_TEST_SUITE_P(Kind, U_PathFileKind, testing::ValuesIn(allFileKinds()), fileKindName);
