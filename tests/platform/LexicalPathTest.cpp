#include "platform/LexicalPath.h"

#include "support/ScopedCurrentDirectory.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

namespace {

// Paths made of the segments where the folding rules differ, up to four of
// them, relative and absolute: "", ".", "..", "...", ".b" and a name.
std::vector<std::string> pathsToCompare()
{
    const char* segments[] = {"", ".", "..", "...", ".b", "a"};
    std::vector<std::string> paths = {""};
    std::vector<std::string> level = {""};
    for (int depth = 1; depth <= 4; ++depth) {
        std::vector<std::string> next;
        for (const std::string& head : level) {
            for (const char* segment : segments)
                next.push_back(depth == 1 ? std::string(segment) : head + "/" + segment);
        }
        for (const std::string& p : next) {
            paths.push_back(p);
            paths.push_back("/" + p);
        }
        level = next;
    }
    return paths;
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Qt's answers for valid text are the reference, from two current
// directories: a deep one and the root.
TEST(LexicalPath, SameAsQtForValidNames)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const std::string& cwd : {dir.path(), std::string("/")}) {
        ScopedCurrentDirectory cd(cwd);
        ASSERT_TRUE(cd.isValid());
        for (const std::string& path : pathsToCompare()) {
            const QString q = QString::fromStdString(path);
            EXPECT_EQ(platform::cleanPath(path), utf8(QDir::cleanPath(q))) << "[" << path << "] in " << cwd;
            EXPECT_EQ(platform::absolutePath(path), utf8(QDir(q).absolutePath())) << "[" << path << "] in " << cwd;
            EXPECT_EQ(platform::absoluteDirectory(path), utf8(QFileInfo(q).absolutePath()))
                << "[" << path << "] in " << cwd;
        }
    }
}

TEST(LexicalPath, DirectoryPart)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/a/b.c", "/a"}, {"/a.c", "/"}, {"a.c", "."}, {"", "."}, {"a/b/", "a/b"}, {"/", "/"}, {"//a", "/"},
        {"a/caf\xE9/x", "a/caf\xE9"},
    };
    for (const auto& [path, directory] : rows)
        EXPECT_EQ(platform::directoryPart(path), directory) << path;
}

// The entry a path names in its directory: what a file is opened or
// replaced as, through that directory; nothing for what names none. The
// last segment is every byte after the last "/", whatever they are.
TEST(LexicalPath, EntryPartAndLastSegment)
{
    struct Row {
        std::string path;
        std::string entry;
        std::string last;
    };
    const Row rows[] = {
        {"/a/b.c", "b.c", "b.c"},   {"a.c", "a.c", "a.c"},     {"a/caf\xE9", "caf\xE9", "caf\xE9"},
        {"a/.hidden", ".hidden", ".hidden"},                     {"", "", ""},
        {"a/", "", ""},             {"/", "", ""},             {"a/.", "", "."},
        {"a/..", "", ".."},         {".", "", "."},            {"..", "", ".."},
        {"a\\b", "a\\b", "a\\b"},   {"a//b", "b", "b"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.entry, platform::entryPart(r.path)) << r.path;
        EXPECT_EQ(r.last, platform::lastSegment(r.path)) << r.path;
    }
}

// A file a replacement leaves beside the one it replaced is named in the
// same directory, however that directory is spelt.
TEST(LexicalPath, BesideEntry)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/a/b.c.err", "/a/.t"}, {"b.c.err", ".t"}, {"/b.c.err", "/.t"}, {"a/caf\xE9/b", "a/caf\xE9/.t"},
    };
    for (const auto& [path, beside] : rows)
        EXPECT_EQ(platform::besideEntry(path, ".t"), beside) << path;
}

TEST(LexicalPath, PathIn)
{
    struct Row {
        std::string dir;
        std::string name;
        std::string path;
    };
    const Row rows[] = {
        {"a", "x", "a/x"},   {"a/", "x", "a/x"},     {"/", "x", "/x"},   {".", "x", "./x"},
        {"..", "x", "../x"}, {"a//", "x", "a//x"},   {"", "x", "/x"},    {"a\\", "x", "a\\/x"},
        {"a", "", "a/"},     {"a", "/x", "a//x"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.path, platform::pathIn(r.dir, r.name)) << "[" << r.dir << "] [" << r.name << "]";
}

TEST(LexicalPath, WorksOverBytes)
{
    struct Row {
        std::string path;
        std::string absolute;   // absolutePathFrom("/w", path)
        std::string directory;  // absoluteDirectoryFrom("/w", path)
    };
    const Row rows[] = {
        {"", "/w", ""},
        {".", "/w", "/"},
        {"src/", "/w/src", "/w/src"},
        {"/a/b//", "/a/b/", "/a/b"},  // one "/" dropped, the rest is clean
        {"/a/./b/../c", "/a/c", "/a"},
        {"/..", "/..", "/"},           // ".." stays above the root
        {"../../..", "/../..", "/.."},
        {"caf\xe9/x\xff.c", "/w/caf\xe9/x\xff.c", "/w/caf\xe9"},
        {"a\\b/..", "/w", "/"},        // a backslash is a name byte
        {"\xef\xbf\xbd/./", "/w/\xef\xbf\xbd", "/w/\xef\xbf\xbd"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.absolute, platform::absolutePathFrom("/w", r.path)) << r.path;
        EXPECT_EQ(r.directory, platform::absoluteDirectoryFrom("/w", r.path)) << r.path;
    }
    EXPECT_EQ("caf\xe9", platform::cleanPath("./caf\xe9//"));
    EXPECT_EQ("../x", platform::cleanPath("a/../../x"));
}

} // namespace

TEST(LexicalPath, FullPathFoldsAsText)
{
    struct Row {
        std::string base;
        std::string path;
        std::string full;
    };
    const Row rows[] = {
        {"/home/u", "a.c", "/home/u/a.c"},
        {"/home/u", "./a.c", "/home/u/a.c"},
        {"/home/u", "../a.c", "/home/a.c"},
        {"/home/u", "../../../a.c", "/a.c"},      // ".." stops at the root
        {"/home/u", "src//x/./../a.c", "/home/u/src/a.c"},
        {"/home/u", ".", "/home/u"},
        {"/home/u", "..", "/home"},
        {"/home/u", "sub/", "/home/u/sub/"},      // a trailing "/" stays
        {"/home/u", "/etc/./passwd", "/etc/passwd"},
        {"/home/u", "//etc//x//", "/etc/x/"},
        {"/home/u", "/", "/"},
        {"/home/u", "/..", "/"},
        {"/", "a", "/a"},
        {"/", "../", "/"},
        {"/home/u/", "a", "/home/u/a"},
        {"/home/u", "no-such-dir/x.c", "/home/u/no-such-dir/x.c"},
        {"/home/u", "", ""},                      // nothing to name
        {"", "a.c", ""},                          // no directory to start from
        {"relative", "a.c", ""},
        {"", "/abs/a.c", "/abs/a.c"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.full, platform::fullPathFrom(r.base, r.path)) << r.base << " + " << r.path;
}

TEST(LexicalPath, FullPathStartsFromTheCurrentDirectoryAndResolvesNoLinks)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedCurrentDirectory cd(dir.path());
    ASSERT_TRUE(cd.isValid());
    ASSERT_EQ(0, ::symlink("/", dir.file("up").c_str()));
    // The temporary directory may itself lie behind a link; what counts is
    // that the text given is kept, links and all.
    const std::string here = platform::fullPath(".");
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here + "/up/x", platform::fullPath("up/x"));
    EXPECT_EQ(here + "/x", platform::fullPath("up/../x"));
    EXPECT_EQ("/etc/x", platform::fullPath("/etc/x"));
}

TEST(LexicalPath, LongNameIsTheNameItself)
{
    EXPECT_EQ("/a/B~1/c", platform::longPathName("/a/B~1/c"));
    EXPECT_EQ("", platform::longPathName(""));
}
