// A save takes every right of the new file from the one file it checked at
// its start, and replaces that file only: whatever another process puts at
// the name while the new file is written (another file, a link, bytes at
// the old file's end) stays. The other process's moves are made exactly
// between two steps of the save, by hooks on the calls that make and sync
// the new file.

#include "PatchCacheFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Called, while set, when this program makes a replacement's new file (an
// unnamed one, or one of the program's temporary names) and when it syncs
// a file: before the call itself.
struct SaveHooks {
    std::function<void()> onCreate;
    std::function<void()> onSync;
};

SaveHooks& hooks()
{
    static SaveHooks h;
    return h;
}

// Runs hook once, if set, and keeps it for the next call.
void run(std::function<void()>& hook)
{
    if (!hook)
        return;
    const std::function<void()> kept = std::move(hook);
    kept();
    hook = kept;
}

bool makesNewFile(const char* path, int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE || std::strncmp(path, ".vantrel-", 9) == 0;
}

} // namespace

extern "C" int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    va_end(args);
    using Openat = int (*)(int, const char*, int, ...);
    static const auto next = reinterpret_cast<Openat>(::dlsym(RTLD_NEXT, "openat"));
    if (makesNewFile(path, flags))
        run(hooks().onCreate);
    return next(dir, path, flags, mode);
}

// The same call under its other name (the two are one on 64-bit systems).
extern "C" int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    run(hooks().onSync);
    return next(fd);
}

namespace {

// Clears the hooks however the test ends.
struct HooksSet {
    HooksSet(std::function<void()> onCreate, std::function<void()> onSync)
    {
        hooks().onCreate = std::move(onCreate);
        hooks().onSync = std::move(onSync);
    }
    ~HooksSet() { hooks() = SaveHooks(); }
};

bool saveSomeCache(const std::string& path)
{
    PatchHandler cache;
    cache.setSName("base.sup");
    cache.setSDate("0123456789abcdef0123456789abcdef");
    cache.setDate("src/a.c", "fedcba9876543210fedcba9876543210");
    cache.addPatch("src/a.c", "3a4");
    return patchcachetest::save(cache, path);
}

std::string markOf(const std::string& path)
{
    char value[64] = {};
    const ssize_t n = ::getxattr(path.c_str(), "user.mark", value, sizeof value - 1);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

void moveTo(const TempDir& dir, const char* from, const char* to)
{
    EXPECT_EQ(0, std::rename(dir.file(from).c_str(), dir.file(to).c_str())) << from << " -> " << to;
}

} // namespace

// Another file swapped in at the name while the new file is made, and the
// file checked put back before the rename: the new file takes nothing of
// the one swapped in (here a mark in its extended attributes; an ACL
// travels the same way).
TEST(PatchCacheSaveRace, EveryRightComesFromTheFileChecked)
{
    TempDir dir;
    const std::string target = dir.write("patch.xml", "old");
    const std::string planted = dir.write("planted", "theirs");
    if (::setxattr(target.c_str(), "user.mark", "checked", 7, 0) != 0 ||
        ::setxattr(planted.c_str(), "user.mark", "planted", 7, 0) != 0)
        GTEST_SKIP() << "the file system takes no user extended attributes: " << std::strerror(errno);
    const HooksSet set(
        [&] {
            moveTo(dir, "patch.xml", "kept");
            moveTo(dir, "planted", "patch.xml");
        },
        [&] {
            moveTo(dir, "patch.xml", "planted");
            moveTo(dir, "kept", "patch.xml");
        });
    EXPECT_TRUE(saveSomeCache(target));
    EXPECT_NE(std::string::npos, dir.read("patch.xml").find("<PATCH>3a4</PATCH>"));
    EXPECT_EQ("checked", markOf(target));
}

// What is put at the name after the save looked at it stays there, and the
// save reports failure; bytes a writer added to the old file stay with it.
TEST(PatchCacheSaveRace, WhatIsPutAtTheNameMeanwhileStays)
{
    struct Row {
        const char* what;
        bool oldFile;                                 // a patch.xml before the save
        void (*meanwhile)(const TempDir& dir);        // while the new file is made
        const char* expected;                         // what is at the name after
    };
    const Row rows[] = {
        {"another file renamed over the old one", true,
         [](const TempDir& d) { moveTo(d, "theirs", "patch.xml"); }, "file: theirs"},
        {"a link put in the old one's place", true,
         [](const TempDir& d) {
             EXPECT_EQ(0, ::unlink(d.file("patch.xml").c_str()));
             EXPECT_EQ(0, ::symlink("theirs", d.file("patch.xml").c_str()));
         },
         "link"},
        {"a file put where there was none", false, [](const TempDir& d) { moveTo(d, "theirs", "patch.xml"); },
         "file: theirs"},
        {"bytes added to the old file", true,
         [](const TempDir& d) { std::ofstream(d.file("patch.xml"), std::ios::app) << " and more"; },
         "file: old and more"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        if (row.oldFile)
            dir.write("patch.xml", "old");
        dir.write("theirs", "theirs");
        bool happened = false;
        const HooksSet set(
            [&] {
                if (!happened)
                    row.meanwhile(dir);
                happened = true;
            },
            nullptr);
        EXPECT_FALSE(saveSomeCache(dir.file("patch.xml")));
        EXPECT_TRUE(happened);
        struct stat st {};
        ASSERT_EQ(0, ::lstat(dir.file("patch.xml").c_str(), &st));
        const std::string found = S_ISLNK(st.st_mode) ? "link" : "file: " + dir.read("patch.xml");
        EXPECT_EQ(row.expected, found);
    }
}
