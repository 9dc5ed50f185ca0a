// A file update: bytes added at a file's end under its lock (in place or
// by a new file exchanged with the name), and a file saved whole over the
// one checked. What another process does meanwhile (a lock held, a file
// renamed over the name, bytes added without a lock) is made to happen
// exactly between two steps, by the hooks of CallHooks.h.

#include "CallHooks.h"

#include "platform/FileUpdate.h"

#include "support/DeadPid.h"
#include "support/DirectoryEntries.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::AppendRules;
using platform::AppendVerdict;
using platform::FileSave;
using platform::FileUpdate;
using platform::UpdateFailure;
using std::chrono::milliseconds;

namespace {

std::size_t pageSize()
{
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

struct stat statOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info;
}

platform::FileAt named(const std::string& path)
{
    return platform::FileAt{AT_FDCWD, path};
}

// Appends bytes to the existing file at path under rules; why it failed,
// or nothing when the bytes landed.
std::optional<UpdateFailure> appendTo(const std::string& path, const std::string& bytes,
                                      const AppendRules& rules = AppendRules())
{
    FileUpdate update = FileUpdate::open(named(path), FileUpdate::Open::Existing);
    if (!update.isOpen())
        return UpdateFailure{update.openError(), "not opened"};
    return update.append(bytes, rules);
}

std::string whyOf(const std::optional<UpdateFailure>& failure)
{
    return failure ? failure->why : "";
}

// Runs body in a child process and returns its exit code (-1 when a signal
// ended it); body returns the code.
int inChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeText(int fd, const std::string& text)
{
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The names in dir but one, with their bytes: what an update left beside
// its file.
std::vector<std::string> othersIn(const TempDir& dir, const std::string& but)
{
    std::vector<std::string> others;
    for (const std::string& name : directoryEntries(dir.path())) {
        if (name != but)
            others.push_back(dir.read(name));
    }
    return others;
}

} // namespace

// VANTREL_LOCK_WAIT_MS: any number the clock can measure is the bound, a
// larger one the longest the clock measures; anything else the minute.
TEST(FileUpdate, TheLockWaitBoundIsReadFromAText)
{
    const milliseconds longest = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::duration::max());
    const milliseconds minute{60 * 1000};
    struct Row {
        const char* value;
        milliseconds bound;
    };
    const Row rows[] = {
        {"0", milliseconds(0)},
        {"1300", milliseconds(1300)},
        {"9223372036853", milliseconds(9223372036853)},
        {"9223372036854775807", longest},
        {"99999999999999999999999", longest},
        {nullptr, minute},
        {"", minute},
        {"-5", minute},
        {"+5", minute},
        {" 5", minute},
        {"5s", minute},
        {"abc", minute},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        EXPECT_EQ(row.bound.count(), platform::lockWaitFrom(row.value).count());
    }
}

namespace {

// A file of a row's size made different from a plain file of the running
// user in one respect, and bytes appended to it.
struct PlacementRow {
    const char* what;
    bool needsRoot;
    const char* feature;  // what the file system must offer for prepare; nullptr: nothing
    std::size_t (*size)(std::size_t page);   // of the file before the append
    std::size_t (*added)(std::size_t page);  // the bytes appended
    const char* name;                        // appended to, in the test's directory
    // Puts the old bytes at name and makes it what the row says.
    bool (*prepare)(const TempDir& dir, const std::string& old);
    bool replaced;  // the name holds a new file afterwards
    bool asOther;   // the append runs as user 65534 where the test runs as root
    // Checks what else the row promises, and undoes what keeps the
    // directory from being removed.
    void (*after)(const TempDir& dir);
};

void PrintTo(const PlacementRow& row, std::ostream* out)
{
    *out << row.what;
}

std::size_t lastPageFull(std::size_t page)
{
    return page - 2;
}

std::size_t fewBytes(std::size_t)
{
    return 20;
}

bool plain(const TempDir& dir, const std::string& old)
{
    return !dir.write("a.err", old).empty();
}

bool secondName(const TempDir& dir, const std::string& old)
{
    return plain(dir, old) && ::link(dir.file("a.err").c_str(), dir.file("second").c_str()) == 0;
}

void oneFileOfTwoNames(const TempDir& dir)
{
    EXPECT_EQ(statOf(dir.file("a.err")).st_ino, statOf(dir.file("second")).st_ino);
    EXPECT_EQ(dir.read("a.err"), dir.read("second"));
}

int flagsOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool got = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return got ? flags : -1;
}

bool setFlags(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
}

const PlacementRow kPlacementRows[] = {
    // One write inside a page lands whole even under SIGKILL: in place.
    {"fits in the last page", false, nullptr, [](std::size_t) -> std::size_t { return 8; }, fewBytes, "a.err",
     plain, false, false, [](const TempDir&) {}},
    {"ends exactly at the page's end", false, nullptr, [](std::size_t p) { return p - 20; }, fewBytes, "a.err",
     plain, false, false, [](const TempDir&) {}},
    {"one byte into the next page", false, nullptr, [](std::size_t p) { return p - 19; }, fewBytes, "a.err", plain,
     true, false, [](const TempDir&) {}},
    {"begins a new page", false, nullptr, [](std::size_t p) { return p; }, fewBytes, "a.err", plain, false, false,
     [](const TempDir&) {}},
    {"spans two pages", false, nullptr, [](std::size_t p) { return 2 * p - 1; }, fewBytes, "a.err", plain, true,
     false, [](const TempDir&) {}},
    // Spanning pages, by a new file only where it can be the old one.
    {"its mode kept", false, nullptr, lastPageFull, fewBytes, "a.err",
     [](const TempDir& d, const std::string& old) { return plain(d, old) && ::chmod(d.file("a.err").c_str(), 0640) == 0; },
     true, false, [](const TempDir& d) { EXPECT_EQ(0640u, statOf(d.file("a.err")).st_mode & 07777); }},
    {"its mode, owner and group kept", true, nullptr, lastPageFull, fewBytes, "a.err",
     [](const TempDir& d, const std::string& old) {
         const std::string p = d.file("a.err");
         return plain(d, old) && ::chmod(p.c_str(), 0640) == 0 && ::chown(p.c_str(), 1234, 5678) == 0;
     },
     true, false,
     [](const TempDir& d) {
         const struct stat info = statOf(d.file("a.err"));
         EXPECT_EQ(0640u, info.st_mode & 07777);
         EXPECT_EQ(1234u, info.st_uid);
         EXPECT_EQ(5678u, info.st_gid);
     }},
    {"an extended attribute kept", false, "user extended attributes", lastPageFull, fewBytes, "a.err",
     [](const TempDir& d, const std::string& old) {
         return plain(d, old) && ::setxattr(d.file("a.err").c_str(), "user.k", "v", 1, 0) == 0;
     },
     true, false,
     [](const TempDir& d) {
         char value[8] = {};
         EXPECT_EQ(1, ::getxattr(d.file("a.err").c_str(), "user.k", value, sizeof value));
         EXPECT_STREQ("v", value);
     }},
    {"a second name: in place", false, nullptr, lastPageFull, fewBytes, "a.err", secondName, false, false,
     oneFileOfTwoNames},
    {"a second name, bytes of several pages", false, nullptr, lastPageFull, [](std::size_t p) { return 3 * p; },
     "a.err", secondName, false, false, oneFileOfTwoNames},
    {"another user's file, which a new file cannot be given to", true, nullptr, lastPageFull, fewBytes, "a.err",
     [](const TempDir& d, const std::string& old) {
         const std::string p = d.file("a.err");
         return plain(d, old) && ::chown(p.c_str(), 1234, 1234) == 0 && ::chmod(p.c_str(), 0666) == 0 &&
                ::chmod(d.path().c_str(), 0777) == 0;
     },
     false, true, [](const TempDir& d) { EXPECT_EQ(1234u, statOf(d.file("a.err")).st_uid); }},
    {"a symbolic link: what it leads to gains the bytes, the link stays", false, nullptr, lastPageFull, fewBytes,
     "a.err",
     [](const TempDir& d, const std::string& old) {
         return ::mkdir(d.file("store").c_str(), 0755) == 0 && !d.write("store/real", old).empty() &&
                ::symlink("store/real", d.file("a.err").c_str()) == 0;
     },
     false, false,
     [](const TempDir& d) {
         char link[64] = {};
         EXPECT_EQ(10, ::readlink(d.file("a.err").c_str(), link, sizeof link - 1));
         EXPECT_STREQ("store/real", link);
         EXPECT_EQ((std::vector<std::string>{"a.err", "store"}), directoryEntries(d.path()));
         EXPECT_EQ((std::vector<std::string>{"real"}), directoryEntries(d.file("store")));
     }},
    // As root, who may make files anywhere, the append runs as another user.
    {"a directory that takes no new file", false, nullptr, lastPageFull, fewBytes, "ro/a.err",
     [](const TempDir& d, const std::string& old) {
         const std::string p = d.file("ro/a.err");
         return ::chmod(d.path().c_str(), 0755) == 0 && ::mkdir(d.file("ro").c_str(), 0755) == 0 &&
                !d.write("ro/a.err", old).empty() && (::geteuid() != 0 || ::chown(p.c_str(), 65534, 65534) == 0) &&
                ::chmod(d.file("ro").c_str(), 0555) == 0;
     },
     false, true,
     [](const TempDir& d) {
         EXPECT_EQ((std::vector<std::string>{"a.err"}), directoryEntries(d.file("ro")));
         ::chmod(d.file("ro").c_str(), 0755);
     }},
    {"an append-only file (chattr +a)", true, "inode flags", lastPageFull, fewBytes, "a.err",
     [](const TempDir& d, const std::string& old) {
         const int flags = plain(d, old) ? flagsOf(d.file("a.err")) : -1;
         return flags >= 0 && setFlags(d.file("a.err"), flags | FS_APPEND_FL);
     },
     false, false,
     [](const TempDir& d) {
         const int flags = flagsOf(d.file("a.err"));
         EXPECT_TRUE(flags >= 0 && (flags & FS_APPEND_FL) != 0);
         setFlags(d.file("a.err"), flags & ~FS_APPEND_FL);
     }},
};

class FileUpdatePlacement : public ::testing::TestWithParam<PlacementRow> {};

} // namespace

// An append lands in place where it fits in the file's last page or where
// a new file could not be the old one in every respect (a second name, a
// link, another user's file, an append-only file, a directory that takes no
// new file), else in a new file exchanged with the name. The bytes are the
// old ones and the new ones either way, and every name of the file sees
// them. A row that needs what the machine lacks (root, extended attributes,
// inode flags) is skipped, saying which.
TEST_P(FileUpdatePlacement, AppendLandsInPlaceOrByANewFile)
{
    const PlacementRow& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << row.what << ": needs root";
    TempDir dir;
    const std::size_t page = pageSize();
    const std::string old(row.size(page), 'o');
    const std::string added(row.added(page), 'n');
    errno = 0;
    if (!row.prepare(dir, old)) {
        const std::string why = std::strerror(errno);
        if (row.feature == nullptr)
            FAIL() << row.what << " cannot be set up: " << why;
        GTEST_SKIP() << row.what << ": the file system takes no " << row.feature << " (" << why << ")";
    }
    const std::string path = dir.file(row.name);
    const ino_t inode = statOf(path).st_ino;
    const int code = inChild([&] {
        if (row.asOther && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        return appendTo(path, added) ? 1 : 0;
    });
    EXPECT_EQ(0, code) << "1: the append failed, 3: not set up";
    EXPECT_TRUE(old + added == dir.read(row.name));
    EXPECT_EQ(row.replaced, statOf(path).st_ino != inode);
    row.after(dir);
}

INSTANTIATE_TEST_SUITE_P(Row, FileUpdatePlacement, ::testing::ValuesIn(kPlacementRows));

// What could stop an in-place write part way (the file-size limit) is
// settled before its first byte: the file stays as it was under the lock,
// whichever way was tried first, and nothing is left beside it.
TEST(FileUpdate, AnAppendPastTheFileSizeLimitLeavesTheFileAsItWas)
{
    struct Row {
        const char* what;
        std::size_t (*size)(std::size_t page);
        const char* directory;  // of the file; its mode
        mode_t mode;
        bool asOther;  // as user 65534 where the test runs as root, who may make files anywhere
    };
    const Row rows[] = {
        {"in place", [](std::size_t) -> std::size_t { return 100; }, "rw", 0755, false},
        {"spanning pages: the new file refused too", lastPageFull, "rw", 0755, false},
        {"a directory that takes no new file", lastPageFull, "ro", 0555, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
        ASSERT_EQ(0, ::mkdir(dir.file(row.directory).c_str(), 0755));
        const std::string name = std::string(row.directory) + "/a.err";
        const std::string old(row.size(pageSize()), 'o');
        const std::string path = dir.write(name, old);
        const bool asOther = row.asOther && ::geteuid() == 0;
        if (asOther) {
            ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
        }
        ASSERT_EQ(0, ::chmod(dir.file(row.directory).c_str(), row.mode));
        const int code = inChild([&] {
            if (asOther && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return 3;
            // The file may grow by 10 bytes only; a write past it fails with
            // EFBIG instead of killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{old.size() + 10, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            const std::optional<UpdateFailure> failure = appendTo(path, std::string(20, 'n'));
            if (!failure)
                return 1;
            return failure->error == EFBIG && failure->why == "the section would pass the file-size limit" ? 0 : 2;
        });
        EXPECT_EQ(0, code) << "1: appended, 2: another failure, 3: not set up";
        EXPECT_TRUE(old == dir.read(name));
        EXPECT_EQ((std::vector<std::string>{"a.err"}), directoryEntries(dir.file(row.directory)));
        ::chmod(dir.file(row.directory).c_str(), 0755);
    }
}

// A copy is closed only on a file system whose close may report a failed
// write; its failure is told with its errno, and the descriptor itself stays
// open so that the writes can still be undone. No copy, nothing to tell.
TEST(FileUpdate, ACloseAfterTheWritesReportsWhatTheyCouldNotDo)
{
    struct Row {
        const char* name;
        const char* path;  // null: a descriptor that cannot be copied
        int failure;       // what a close reports
        int closes;        // 1 where the copy's close is asked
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
        int closes = 0;
        bool result = false;
        int error = 0;
        {
            const callhooks::Scoped hook([&](const std::string& call, int) {
                if (call != "close")
                    return 0;
                ++closes;
                return row.failure;
            });
            errno = 0;
            result = platform::reportWriteFailureAtClose(fd, info.st_dev);
            error = errno;
        }
        EXPECT_EQ(row.result, result);
        if (!row.result) {
            EXPECT_EQ(row.failure, error);
        }
        EXPECT_EQ(row.closes, closes);
        if (fd >= 0) {
            EXPECT_NE(-1, ::fcntl(fd, F_GETFD)) << "still open";
            ::close(fd);
        }
    }
}

// The wait for the lock is bounded, and so are the tries on the files the
// name leads to, all under one bound: a holder that lets go is waited for
// (under the longest bound the clock measures too), one that keeps it is
// told of after a second and given up on at the bound, and a file renamed
// over the name meanwhile is the one the bytes land on.
TEST(FileUpdate, TheLockIsWaitedForWithinOneBound)
{
    enum class Meanwhile { HolderLetsGoWhenTold, HolderKeepsIt, RenamedAtEachRead, RenamedWhileWaitedFor };
    struct Row {
        const char* what;
        milliseconds bound;
        Meanwhile meanwhile;
        std::string why;  // "": the bytes landed
        int told;         // long waits told; -1: not asked
    };
    const Row rows[] = {
        {"a holder that lets go, under the longest bound", milliseconds::max(), Meanwhile::HolderLetsGoWhenTold, "",
         1},
        {"a holder past a bound of a second: told as the wait ends", milliseconds(1000), Meanwhile::HolderKeepsIt,
         "another process held its lock for more than 1 s", 1},
        {"a fresh file renamed in at each read", milliseconds(300), Meanwhile::RenamedAtEachRead,
         "its name led to another file at each try for more than 300 ms", -1},
        {"a file renamed in while the lock was waited for", milliseconds(60 * 1000), Meanwhile::RenamedWhileWaitedFor,
         "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string old = "old";
        const std::string path = dir.write("a.err", old);
        // Several pages: a new file, made after the file's bytes are read.
        const std::string added(3 * pageSize(), 'n');
        int holder = -1;
        if (row.meanwhile == Meanwhile::HolderLetsGoWhenTold || row.meanwhile == Meanwhile::HolderKeepsIt) {
            // A shared lock of another open, as a reader of the file holds it.
            holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(0, ::flock(holder, LOCK_SH));
        }
        // The holder that lets go does so once told, or after a minute, so
        // that a notice that never comes fails the row and ends the wait.
        std::mutex mutex;
        std::condition_variable toldOf;
        int told = 0;
        std::thread letsGo;
        if (row.meanwhile == Meanwhile::HolderLetsGoWhenTold) {
            letsGo = std::thread([&] {
                std::unique_lock<std::mutex> hold(mutex);
                toldOf.wait_for(hold, std::chrono::seconds(60), [&] { return told > 0; });
                ::close(holder);
            });
        }
        long renames = 0;
        AppendRules rules;
        rules.lockWait = row.bound;
        rules.onLongWait = [&] {
            const std::lock_guard<std::mutex> hold(mutex);
            ++told;
            toldOf.notify_all();
        };
        // A check that reads the file each time, as one of a file read
        // earlier in another state does.
        std::string read;
        rules.check = [&](const platform::LockedFile& file) {
            AppendVerdict verdict;
            if (file.readAll(read))
                verdict.bytes = &read;
            return verdict;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto renameIn = [&](const std::string& call, int) {
            const bool rename = (row.meanwhile == Meanwhile::RenamedAtEachRead && call == "pread") ||
                                (row.meanwhile == Meanwhile::RenamedWhileWaitedFor && call == "flock" && renames == 0);
            if (!rename || std::chrono::steady_clock::now() > deadline)
                return 0;
            const std::string fresh = dir.write("fresh", "fresh");
            if (std::rename(fresh.c_str(), path.c_str()) == 0)
                ++renames;
            // As the holder of the lock that put the file there.
            return row.meanwhile == Meanwhile::RenamedWhileWaitedFor ? EWOULDBLOCK : 0;
        };
        std::optional<UpdateFailure> failure;
        {
            // Only where no holder closes on a thread of its own.
            std::optional<callhooks::Scoped> hook;
            if (holder < 0)
                hook.emplace(renameIn);
            failure = appendTo(path, added, rules);
        }
        if (letsGo.joinable())
            letsGo.join();
        if (row.meanwhile == Meanwhile::HolderKeepsIt)
            ::close(holder);
        EXPECT_EQ(row.why, whyOf(failure));
        if (failure) {
            EXPECT_EQ(ETIMEDOUT, failure->error);
        }
        if (row.told >= 0) {
            EXPECT_EQ(row.told, told);
        }
        const std::string before = renames > 0 ? "fresh" : old;
        EXPECT_TRUE((row.why.empty() ? before + added : before) == dir.read("a.err"));
        if (row.meanwhile == Meanwhile::RenamedAtEachRead) {
            EXPECT_GT(renames, 1);
        }
        EXPECT_EQ((std::vector<std::string>{"a.err"}), directoryEntries(dir.path()));
    }
}

// The bytes land only on a file the caller's check accepts under the lock,
// and a refusal travels with the check's own words and errno. A file the
// check already has the bytes of is not read again for a new file, and the
// file read must still be in the state checked when its new file is ready:
// a writer that takes no lock and adds bytes meanwhile keeps them, and the
// append fails.
TEST(FileUpdate, AnAppendLandsOnlyOnWhatTheCheckAccepts)
{
    enum class Check { None, Accepts, Refuses, KnowsTheBytes, ReadsTheBytes };
    struct Row {
        const char* what;
        bool spans;  // the bytes pass the file's last page: a new file
        Check check;
        bool addedMeanwhile;  // by a writer that takes no lock, while the new file is synced
        std::string why;      // "": the bytes landed
        int error;
        int reads;  // of the file's bytes, by the check or for the new file
    };
    const Row rows[] = {
        {"no check, in place", false, Check::None, false, "", 0, 0},
        {"accepted, by a new file: its bytes read for it", true, Check::Accepts, false, "", 0, 1},
        {"refused, in place: its words and errno", false, Check::Refuses, false, "not one of ours", EPROTO, 0},
        {"refused, before a new file is made", true, Check::Refuses, false, "not one of ours", EPROTO, 0},
        {"the check knows the bytes: not read", true, Check::KnowsTheBytes, false, "", 0, 0},
        {"the check read the bytes: not read again", true, Check::ReadsTheBytes, false, "", 0, 1},
        {"bytes added without the lock while the new file was made", true, Check::Accepts, true,
         "it changed while its new file was written", EINVAL, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string old = "old";
        const std::string path = dir.write("a.err", old);
        const ino_t inode = statOf(path).st_ino;
        const std::string added(row.spans ? pageSize() : 20, 'n');
        AppendRules rules;
        std::string read;
        if (row.check != Check::None) {
            rules.check = [&](const platform::LockedFile& file) {
                AppendVerdict verdict;
                EXPECT_EQ(inode, file.state().st_ino);
                if (row.check == Check::Refuses)
                    verdict.refused = UpdateFailure{EPROTO, "not one of ours"};
                else if (row.check == Check::KnowsTheBytes)
                    verdict.bytes = &old;
                else if (row.check == Check::ReadsTheBytes && file.readAll(read))
                    verdict.bytes = &read;
                return verdict;
            };
        }
        int reads = 0;
        std::optional<UpdateFailure> failure;
        {
            const callhooks::Scoped hook([&](const std::string& call, int) {
                reads += call == "pread";
                if (call == "fsync" && row.addedMeanwhile)
                    std::ofstream(path, std::ios::app) << " more";
                return 0;
            });
            failure = appendTo(path, added, rules);
        }
        EXPECT_EQ(row.why, whyOf(failure));
        if (failure) {
            EXPECT_EQ(row.error, failure->error);
        }
        EXPECT_EQ(row.reads, reads);
        const std::string now = row.addedMeanwhile ? old + " more" : old;
        EXPECT_TRUE((row.why.empty() ? now + added : now) == dir.read("a.err"));
        EXPECT_EQ(row.why.empty() && row.spans, statOf(path).st_ino != inode) << "replaced";
        EXPECT_EQ((std::vector<std::string>{"a.err"}), directoryEntries(dir.path()));
    }
}

namespace {

// Another process's writer that appends as the README asks of one: the
// file's lock, then, holding it, a check that the name still leads to the
// file locked, else the same again on the file named now. It never waits:
// append() is false while another open holds the lock, and is asked again.
class LockingWriter {
public:
    LockingWriter(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}
    ~LockingWriter() { drop(); }
    LockingWriter(const LockingWriter&) = delete;
    LockingWriter& operator=(const LockingWriter&) = delete;

    bool append()
    {
        for (;;) {
            if (fd_ < 0)
                fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
                return false;
            struct stat locked {};
            struct stat named {};
            if (::fstat(fd_, &locked) == 0 && ::stat(path_.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
                locked.st_ino == named.st_ino) {
                const bool written = writeText(fd_, text_);
                drop();
                return written;
            }
            drop();
        }
    }
    // Whether it has a file open whose lock it waits for.
    bool waiting() const { return fd_ >= 0; }

private:
    void drop()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    std::string text_;
    int fd_ = -1;
};

// What another process does at a renameat2 of an update (the exchange, the
// swap back, a rename of a new file), in order, and whether the old copy
// can be removed.
enum Before { Nothing, RenameFirst, Append, RenameSecond, AppendLocked, FailUnlink };

// The hook that makes events happen in dir at the renameat2 calls, one each
// in turn, with locking as the writer of AppendLocked.
callhooks::Hook eventsAt(const TempDir& dir, const std::vector<Before>& events, LockingWriter& locking,
                         std::size_t& renames)
{
    return [&dir, &events, &locking, &renames](const std::string& call, int) {
        if (call == "unlinkat")
            return std::find(events.begin(), events.end(), FailUnlink) != events.end() ? EIO : 0;
        if (call != "renameat2")
            return 0;
        const Before event = renames < events.size() ? events[renames] : Nothing;
        ++renames;
        const std::string target = dir.file("target");
        if (event == RenameFirst || event == RenameSecond) {
            const std::string fresh = dir.write("fresh", event == RenameFirst ? "first fresh" : "second fresh");
            EXPECT_EQ(0, std::rename(fresh.c_str(), target.c_str()));
        } else if (event == Append) {
            std::ofstream(target, std::ios::app) << " appended";
        } else if (event == AppendLocked) {
            EXPECT_FALSE(locking.append()) << "the new file at the name is not locked";
        }
        return 0;
    };
}

} // namespace

// A new file takes the name only from the file that was checked, still in
// the state checked: a file renamed in at the name meanwhile (an
// analyser's fresh result) keeps it, bytes appended meanwhile by a writer
// that takes no lock stay, and of two fresh results the later one ends at
// the name. Nothing but the new file is ever removed: a file that only the
// swap back displaced stays, under the temporary name, and is told of; so
// is an old copy that cannot be removed. The append then takes the file
// that ended at the name, so its bytes follow whatever came meanwhile; a
// writer that takes the lock and finds the new file at the name before the
// swap back waits for it, and its bytes land on the file that ends there.
TEST(FileUpdate, AnAppendTakesTheFileThatEndsAtTheName)
{
    struct Row {
        const char* what;
        std::vector<Before> events;
        std::string before;                   // what the bytes follow at the name
        std::string after;                    // what follows them
        std::vector<std::string> leftBehind;  // the other files' bytes
        std::string reason;                   // why one is left behind, told
    };
    const Row rows[] = {
        {"the file checked", {Nothing}, "old", "", {}, ""},
        {"another file renamed in before the exchange", {RenameFirst}, "first fresh", "", {}, ""},
        {"bytes appended before the exchange", {Append}, "old appended", "", {}, ""},
        {"a second file renamed in before the swap back", {RenameFirst, RenameSecond}, "second fresh", "",
         {"first fresh"}, "another file was renamed over its name meanwhile"},
        {"an append, then a file renamed in before the swap back", {Append, RenameSecond}, "second fresh", "",
         {"old appended"}, "another file was renamed over its name meanwhile"},
        {"the old copy cannot be removed", {FailUnlink}, "old", "", {"old"}, "Input/output error"},
        {"an append, then another's under the lock before the swap back", {Append, AppendLocked}, "old appended",
         " locked", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string target = dir.write("target", "old");
        const std::string added(pageSize(), 'n');
        LockingWriter locking(target, " locked");
        std::vector<std::pair<std::string, std::string>> told;
        AppendRules rules;
        rules.onLeftBehind = [&](const std::string& name, const std::string& reason) {
            told.emplace_back(dir.read(name), reason);
        };
        std::size_t renames = 0;
        std::optional<UpdateFailure> failure;
        {
            const callhooks::Scoped hook(eventsAt(dir, row.events, locking, renames));
            failure = appendTo(target, added, rules);
        }
        EXPECT_EQ("", whyOf(failure));
        if (locking.waiting()) {
            EXPECT_TRUE(locking.append()) << "the lock is still held after the append";
        }
        EXPECT_TRUE(row.before + added + row.after == dir.read("target"));
        EXPECT_EQ(row.leftBehind, othersIn(dir, "target"));
        std::vector<std::pair<std::string, std::string>> expected;
        if (!row.leftBehind.empty())
            expected.emplace_back(row.leftBehind.front(), row.reason);
        EXPECT_EQ(expected, told);
    }
}

// A save too puts its new file only over the file checked, in the state
// checked, or where there was none, where there is still none: whatever
// else is at the name by then stays, and the save fails without an errno.
TEST(FileUpdate, ASaveGoesOnlyOverTheFileChecked)
{
    struct Row {
        const char* what;
        bool oldFile;  // a file at the name when the save begins
        std::vector<Before> events;
        bool saved;
        std::string atName;
        std::vector<std::string> leftBehind;  // the other files' bytes
        std::string reason;                   // why one is left behind
    };
    const Row rows[] = {
        {"the file checked", true, {Nothing}, true, "new", {}, ""},
        {"another file renamed in before the exchange", true, {RenameFirst}, false, "first fresh", {}, ""},
        {"bytes appended before the exchange", true, {Append}, false, "old appended", {}, ""},
        {"a second file renamed in before the swap back", true, {RenameFirst, RenameSecond}, false, "second fresh",
         {"first fresh"}, "another file was renamed over its name meanwhile"},
        {"an append, then a file renamed in before the swap back", true, {Append, RenameSecond}, false,
         "second fresh", {"old appended"}, "another file was renamed over its name meanwhile"},
        {"the old copy cannot be removed", true, {FailUnlink}, true, "new", {"old"}, "Input/output error"},
        {"a new file where there was none", false, {Nothing}, true, "new", {}, ""},
        {"a file put where there was none", false, {RenameFirst}, false, "first fresh", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        if (row.oldFile)
            dir.write("target", "old");
        LockingWriter unused(dir.file("target"), "");
        std::size_t renames = 0;
        FileSave save = FileSave::begin(named(dir.file("target")));
        ASSERT_TRUE(save.isOpen());
        save.stream() << "new";
        std::optional<UpdateFailure> failure;
        {
            const callhooks::Scoped hook(eventsAt(dir, row.events, unused, renames));
            failure = save.commit();
        }
        EXPECT_EQ(row.saved, !failure);
        if (failure) {
            EXPECT_EQ(0, failure->error);
        }
        EXPECT_FALSE(save.isOpen());
        EXPECT_EQ(row.atName, dir.read("target"));
        EXPECT_EQ(row.leftBehind, othersIn(dir, "target"));
        EXPECT_EQ(row.reason, save.leftBehindReason());
        if (!row.leftBehind.empty())
            EXPECT_EQ(row.leftBehind.front(), dir.read(save.leftBehind()));
        else
            EXPECT_EQ("", save.leftBehind());
    }
}

// The new file holds its lock from its making. One that holds none (a file
// system that keeps no lock) is never exchanged with the name, since a swap
// back would take away what others wrote to it there; nor is any new file
// where the file system swaps no names. A save then renames its new file
// over the name after a last look (or, for a new name, links it); an
// append writes in place.
TEST(FileUpdate, WithoutAnExchangeOrItsLockNoNewFileIsSwappedIn)
{
    enum class Door { Append, Save, SaveNew };
    struct Row {
        const char* what;
        Door door;
        int lockError;  // of the new file's lock; 0: taken
        int swapError;  // of every renameat2; 0: made
        bool replaced;
        int renames;  // renameat2 calls
    };
    const Row rows[] = {
        {"append, locked", Door::Append, 0, 0, true, 1},
        {"append, no lock: in place", Door::Append, ENOLCK, 0, false, 0},
        {"append, no names swapped: in place", Door::Append, 0, EINVAL, false, 1},
        {"save, locked", Door::Save, 0, 0, true, 1},
        {"save, no lock: renamed after a look", Door::Save, ENOLCK, 0, true, 0},
        {"save, no names swapped: renamed after a look", Door::Save, 0, EINVAL, true, 1},
        {"save of a new name, no names swapped: linked", Door::SaveNew, 0, EINVAL, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string target = dir.file("target");
        const std::string old = "old";
        if (row.door != Door::SaveNew)
            dir.write("target", old);
        // As /proc shows the file's descriptors.
        char real[PATH_MAX];
        ASSERT_NE(nullptr, ::realpath(dir.path().c_str(), real));
        const std::string shown = std::string(real) + "/target";
        const ino_t inode = row.door != Door::SaveNew ? statOf(target).st_ino : 0;
        const std::string added(pageSize(), 'n');
        int renames = 0;
        bool done = false;
        {
            const callhooks::Scoped hook([&](const std::string& call, int fd) {
                if (call == "renameat2") {
                    ++renames;
                    return row.swapError;
                }
                // The new file's lock, not that of the file it replaces.
                return call == "flock" && callhooks::pathOf(fd) != shown ? row.lockError : 0;
            });
            if (row.door == Door::Append) {
                done = !appendTo(target, added);
            } else {
                FileSave save = FileSave::begin(named(target));
                save.stream() << added;
                done = save.isOpen() && !save.commit();
            }
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(row.renames, renames);
        EXPECT_TRUE((row.door == Door::Append ? old + added : added) == dir.read("target"));
        if (row.door != Door::SaveNew) {
            EXPECT_EQ(row.replaced, statOf(target).st_ino != inode);
        }
        EXPECT_EQ((std::vector<std::string>{"target"}), directoryEntries(dir.path()));
    }
}

// An append by a new file removes what killed runs left beside the file
// under the program's temporary names, once per directory and run: nothing
// of a live process, of another form, or of another program.
TEST(FileUpdate, AnAppendRemovesTemporariesOfKilledRunsOncePerDirectory)
{
    TempDir dir;
    const pid_t dead = deadPid();
    ASSERT_GT(dead, 0);
    const auto ours = [](pid_t pid, int attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".vantrel-%010d-%016x.tmp", static_cast<int>(pid), attempt);
        return std::string(name);
    };
    ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
    const std::string old(lastPageFull(pageSize()), 'o');
    const std::string path = dir.write("out/a.err", old);
    const std::string deadText = std::to_string(dead);
    for (const std::string& name : {ours(dead, 0), ours(dead, 12), ours(::getpid(), 0),
                                    "a.err." + deadText + ".0.tmp", std::string("build.err.20240611.2.tmp")})
        dir.write("out/" + name, "left");

    EXPECT_FALSE(appendTo(path, std::string(20, 'n')));
    std::vector<std::string> kept = {"a.err", ours(::getpid(), 0), "a.err." + deadText + ".0.tmp",
                                     "build.err.20240611.2.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, directoryEntries(dir.file("out")));

    // Looked for once per directory and run: a later leftover stays.
    dir.write("out/" + ours(dead, 1), "left");
    const ino_t inode = statOf(path).st_ino;
    EXPECT_FALSE(appendTo(path, std::string(pageSize(), 'n')));
    EXPECT_NE(inode, statOf(path).st_ino) << "replaced";
    EXPECT_EQ(5u, directoryEntries(dir.file("out")).size());
    EXPECT_TRUE(old + std::string(20, 'n') + std::string(pageSize(), 'n') == dir.read("out/a.err"));
}
