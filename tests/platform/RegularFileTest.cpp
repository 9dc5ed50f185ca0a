#include "platform/RegularFile.h"

#include "platform/ProcessDescriptors.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Only a regular file opens, and nothing blocks: a FIFO without a writer
// would hang a blocking open, and a device or FIFO a read to the end.
TEST(RegularFile, OpensOnlyRegularFiles)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("caf\xe9.c", "text");
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, ::symlink(dir.file("caf\xe9.c").c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::symlink("/dev/zero", dir.file("zero").c_str()));

    struct Row {
        std::string path;
        bool opens;
        int error;
    };
    const Row rows[] = {
        {dir.file("caf\xe9.c"), true, 0},
        {dir.file("link"), true, 0},
        {dir.file("fifo"), false, EINVAL},
        {"/dev/zero", false, EINVAL},
        {dir.file("zero"), false, EINVAL},
        {dir.path(), false, EINVAL},
        {dir.file("missing"), false, ENOENT},
        // No file has a NUL in its name: the part before it is not opened.
        {dir.file("caf\xe9.c") + std::string("\0x", 2), false, ENOENT},
    };
    for (const Row& r : rows) {
        errno = 0;
        const int fd = platform::openRegularFile(r.path);
        EXPECT_EQ(r.opens, fd >= 0) << r.path;
        if (fd >= 0) {
            char buffer[8];
            EXPECT_EQ(4, ::read(fd, buffer, sizeof buffer)) << r.path;
            ::close(fd);
        } else {
            EXPECT_EQ(r.error, errno) << r.path;
        }
        errno = 0;
        std::FILE* stream = platform::openRegularStream(r.path);
        EXPECT_EQ(r.opens, stream != nullptr) << r.path;
        if (stream) {
            char buffer[8];
            EXPECT_EQ(4u, std::fread(buffer, 1, sizeof buffer, stream)) << r.path;
            std::fclose(stream);
        } else {
            EXPECT_EQ(r.error, errno) << r.path;
        }
        std::string bytes = "stale";
        errno = 0;
        EXPECT_EQ(r.opens, platform::readRegularFile(r.path, bytes)) << r.path;
        EXPECT_EQ(r.opens ? "text" : "", bytes) << r.path;
        if (!r.opens) {
            EXPECT_EQ(r.error, errno) << r.path;
        }
    }
    ::unlink(dir.file("caf\xe9.c").c_str());  // Qt cannot name it to remove it
}

// Writers open through the same door: what exists must be a regular file
// before it is opened, emptied or created over, and the descriptor blocks
// again once open, so that a write is never cut for want of room in a pipe.
TEST(RegularFile, OpensForWritingOnlyRegularFilesAndEmptiesOnlyThem)
{
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, ::symlink("/dev/null", dir.file("null").c_str()));
    struct Row {
        const char* what;
        std::string name;
        const char* before;  // null: not written by the row
        int flags;
        int error;           // 0: opens
        std::string after;   // the file's bytes after "new" was written
    };
    const Row rows[] = {
        {"update keeps the bytes", "u", "old", O_RDWR, 0, "new"},
        {"append writes at the end", "a", "old", O_RDWR | O_APPEND, 0, "oldnew"},
        {"truncate empties", "t", "old", O_WRONLY | O_TRUNC, 0, "new"},
        {"create makes a missing file", "c", nullptr, O_RDWR | O_CREAT, 0, "new"},
        {"no create: missing stays missing", "m", nullptr, O_RDWR, ENOENT, ""},
        {"a FIFO is not opened", "fifo", nullptr, O_WRONLY | O_CREAT | O_TRUNC, EINVAL, ""},
        {"a link to a device is not opened", "null", nullptr, O_WRONLY | O_TRUNC, EINVAL, ""},
        {"a directory is not created over", ".", nullptr, O_RDWR | O_CREAT, EINVAL, ""},
        {"a name holding a NUL: nothing opened", std::string("u\0x", 3), nullptr, O_RDWR, ENOENT, ""},
        {"nor created", std::string("n\0x", 3), nullptr, O_RDWR | O_CREAT, ENOENT, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.before)
            dir.write(row.name, row.before);
        errno = 0;
        struct stat info {};
        const int fd = platform::openRegularFile(dir.file(row.name), row.flags, &info);
        if (row.error != 0) {
            EXPECT_EQ(-1, fd);
            EXPECT_EQ(row.error, errno);
            continue;
        }
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
        EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        EXPECT_EQ(3, ::write(fd, "new", 3));
        ::close(fd);
        EXPECT_EQ(row.after, dir.read(row.name));
    }
    EXPECT_NE(0, ::access(dir.file("n").c_str(), F_OK)) << "the part before a NUL was created";
    struct stat fifo {};
    ASSERT_EQ(0, ::lstat(dir.file("fifo").c_str(), &fifo));
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
}

// A read to the end stops at its limit instead of holding more: the patch
// cache's reader refuses a file beyond it rather than load gigabytes.
TEST(RegularFile, ReadToEndKeepsToItsLimit)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("ten", "0123456789");
    struct Row {
        std::size_t limit;
        bool read;
    };
    const Row rows[] = {{10, true}, {11, true}, {9, false}, {0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.limit);
        const int fd = platform::openRegularFile(dir.file("ten"));
        ASSERT_GE(fd, 0);
        std::string bytes;
        errno = 0;
        EXPECT_EQ(r.read, platform::readToEnd(fd, bytes, r.limit));
        if (r.read) {
            EXPECT_EQ("0123456789", bytes);
        } else {
            EXPECT_EQ(EFBIG, errno);
            EXPECT_LE(bytes.size(), r.limit);
        }
        ::close(fd);
    }
}

// A buffer that already holds more than the limit takes nothing more: the
// room left is never computed below zero.
TEST(RegularFile, ReadToEndNeverWrapsPastItsLimit)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("one", "x");
    const int fd = platform::openRegularFile(dir.file("one"));
    ASSERT_GE(fd, 0);
    std::string bytes = "already twelve";
    errno = 0;
    EXPECT_FALSE(platform::readToEnd(fd, bytes, 4));
    EXPECT_EQ(EFBIG, errno);
    EXPECT_EQ("already twelve", bytes);
    ::close(fd);
}

// Looked up in its directory's descriptor and nowhere else: a rename of the
// directory after it was opened changes nothing; O_NOFOLLOW refuses a link
// as the last component, whatever it leads to.
TEST(RegularFile, OpensInTheDirectoryItIsGivenAndFollowsNoLinkWhenAsked)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
    dir.write("out/a.err", "mine");
    dir.write("secret", "root's");
    ASSERT_EQ(0, ::symlink(dir.file("secret").c_str(), dir.file("out/log").c_str()));
    ASSERT_EQ(0, ::mkfifo(dir.file("out/fifo").c_str(), 0600));
    const int out = ::open(dir.file("out").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    ASSERT_EQ(0, ::rename(dir.file("out").c_str(), dir.file("moved").c_str()));
    ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
    dir.write("out/a.err", "someone else's");

    struct Row {
        const char* name;
        int flags;
        bool opens;
        int error;
    };
    const Row rows[] = {
        {"a.err", O_RDONLY, true, 0},
        {"log", O_RDONLY, true, 0},  // followed where not asked otherwise
        {"log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, false, ELOOP},
        {"fifo", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, false, EINVAL},
        {"new", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        errno = 0;
        const int fd = platform::openRegularFile(platform::FileAt{out, r.name}, r.flags);
        EXPECT_EQ(r.opens, fd >= 0);
        if (fd < 0) {
            EXPECT_EQ(r.error, errno);
            continue;
        }
        if (std::string(r.name) == "a.err") {
            std::string bytes;
            EXPECT_TRUE(platform::readToEnd(fd, bytes, 100));
            EXPECT_EQ("mine", bytes);
        }
        ::close(fd);
    }
    EXPECT_EQ("root's", dir.read("secret"));
    EXPECT_EQ("", dir.read("moved/new"));
    EXPECT_EQ(0, ::access(dir.file("moved/new").c_str(), F_OK));
    ::close(out);
}

// A name that its directory's owner keeps flipping between a regular file
// and a link to a FIFO is never opened as the FIFO: what the name leads to
// is looked at without opening it, and only a regular file is then opened,
// through what was looked at. inotify tells every open of the FIFO.
TEST(RegularFile, NeverOpensWhatANameIsFlippedTo)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    dir.write("name", "regular");
    ASSERT_EQ(0, ::symlink("fifo", dir.file("flipped").c_str()));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.file("fifo").c_str(), IN_OPEN), 0);

    std::atomic<bool> done{false};
    std::atomic<long> flips{0};
    std::thread flipper([&] {
        while (!done) {
            if (::renameat2(AT_FDCWD, dir.file("name").c_str(), AT_FDCWD, dir.file("flipped").c_str(),
                            RENAME_EXCHANGE) == 0)
                ++flips;
        }
    });
    // Enough opens that a lookup and an open by name apart would meet the
    // flip many times over.
    int regular = 0;
    for (int i = 0; i < 20000 || flips < 1000; ++i) {
        const int fd = platform::openRegularFile(dir.file("name"));
        if (fd >= 0) {
            struct stat state {};
            EXPECT_EQ(0, ::fstat(fd, &state));
            EXPECT_TRUE(S_ISREG(state.st_mode));
            ++regular;
            ::close(fd);
        } else {
            EXPECT_EQ(EINVAL, errno);
        }
    }
    done = true;
    flipper.join();
    char events[4096];
    EXPECT_EQ(-1, ::read(watch, events, sizeof events)) << "the FIFO was opened";
    EXPECT_EQ(EAGAIN, errno);
    EXPECT_GT(regular, 0);
    ::close(watch);
}

// Every byte reaches the descriptor, in as many writes as it takes; a
// descriptor that takes none is a failure with errno set.
TEST(RegularFile, WriteAllWritesEverythingOrSaysWhy)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    // A pipe takes a little at a time: every write but the last is partial.
    const std::string big(3 * 1024 * 1024 + 17, 'v');
    const std::string head(70 * 1024 + 3, 'h');
    const std::string tail = "the section";
    const auto throughAPipe = [](const std::function<bool(int fd)>& write, const std::string& expected) {
        int ends[2];
        if (::pipe(ends) != 0)
            return false;
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::close(ends[1]);
            std::string got;
            const bool read = platform::readToEnd(ends[0], got, got.max_size());
            ::_exit(read && got == expected ? 0 : 1);
        }
        ::close(ends[0]);
        const bool written = write(ends[1]);
        ::close(ends[1]);
        int status = 0;
        return ::waitpid(reader, &status, 0) == reader && written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(throughAPipe([&](int fd) { return platform::writeAll(fd, big.data(), big.size()); }, big));
    EXPECT_TRUE(throughAPipe([&](int fd) { return platform::writeAll(fd, {head, "", big, tail}); }, head + big + tail));
    EXPECT_TRUE(throughAPipe([&](int fd) { return platform::writeAll(fd, {}); }, ""));

    const int readOnly = platform::openRegularFile(dir.write("ro", "x"));
    ASSERT_GE(readOnly, 0);
    errno = 0;
    EXPECT_FALSE(platform::writeAll(readOnly, "y", 1));
    EXPECT_EQ(EBADF, errno);
    errno = 0;
    EXPECT_FALSE(platform::writeAll(readOnly, {tail}));
    EXPECT_EQ(EBADF, errno);
    ::close(readOnly);
}

// A read gives what there is, up to its size, then 0 at the end; a
// descriptor that cannot be read is -1 with errno set.
TEST(RegularFile, ReadSomeGivesWhatThereIsThenTheEnd)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("ten", "0123456789");
    const int fd = platform::openRegularFile(dir.file("ten"));
    ASSERT_GE(fd, 0);
    struct Row {
        std::size_t size;
        ssize_t count;
        const char* bytes;
    };
    const Row rows[] = {{4, 4, "0123"}, {0, 0, ""}, {10, 6, "456789"}, {10, 0, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        char buffer[16] = {};
        EXPECT_EQ(r.count, platform::readSome(fd, buffer, r.size));
        EXPECT_EQ(r.bytes, std::string(buffer, r.count > 0 ? static_cast<std::size_t>(r.count) : 0));
    }
    ::close(fd);
    char byte;
    errno = 0;
    EXPECT_EQ(-1, platform::readSome(fd, &byte, 1));
    EXPECT_EQ(EBADF, errno);
}

namespace {

std::atomic<int> signalsTaken{0};

void countSignal(int)
{
    ++signalsTaken;
}

// Whether the thread tid is inside read(2), as the kernel shows it.
bool insideRead(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return in >> number && number == SYS_read;
}

} // namespace

// A signal that cuts a waiting read off does not end it: the read goes on
// and gives the bytes that come after.
TEST(RegularFile, ReadSomeGoesOnAfterASignal)
{
    if (!std::ifstream("/proc/self/task/" + std::to_string(::gettid()) + "/syscall"))
        GTEST_SKIP() << "the kernel does not show a thread's system call";
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    struct sigaction taken {}, before{};
    taken.sa_handler = countSignal;  // no SA_RESTART: the read is cut off
    ASSERT_EQ(0, ::sigaction(SIGUSR1, &taken, &before));
    std::atomic<pid_t> readerTid{0};
    ssize_t count = -2;
    int error = 0;
    char byte = 0;
    std::thread reader([&] {
        readerTid = ::gettid();
        count = platform::readSome(ends[0], &byte, 1);
        error = errno;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((readerTid == 0 || !insideRead(readerTid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(readerTid != 0 && insideRead(readerTid)) << "the read never waited";
    const int seen = signalsTaken;
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    while (signalsTaken == seen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(signalsTaken, seen);
    ASSERT_EQ(1, ::write(ends[1], "x", 1));
    reader.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(1, count) << std::strerror(error);
    EXPECT_EQ('x', byte);
}

// The part of a file's state kept is every field that tells a change:
// which file, its size, its modification and change times; not its access
// time, which a read alone moves.
TEST(RegularFile, FileStateKeepsWhatTellsAChange)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("f", "bytes");
    struct stat real {};
    ASSERT_EQ(0, ::stat(dir.file("f").c_str(), &real));
    struct Row {
        const char* field;
        std::function<void(struct stat&)> change;
        bool same;
    };
    const Row rows[] = {
        {"nothing", [](struct stat&) {}, true},
        {"device", [](struct stat& s) { ++s.st_dev; }, false},
        {"inode", [](struct stat& s) { ++s.st_ino; }, false},
        {"size", [](struct stat& s) { ++s.st_size; }, false},
        {"modified s", [](struct stat& s) { ++s.st_mtim.tv_sec; }, false},
        {"modified ns", [](struct stat& s) { s.st_mtim.tv_nsec ^= 1; }, false},
        {"changed s", [](struct stat& s) { ++s.st_ctim.tv_sec; }, false},
        {"changed ns", [](struct stat& s) { s.st_ctim.tv_nsec ^= 1; }, false},
        {"accessed", [](struct stat& s) { ++s.st_atim.tv_sec; }, true},
        {"mode", [](struct stat& s) { s.st_mode ^= 1; }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        struct stat other = real;
        r.change(other);
        EXPECT_EQ(r.same, platform::sameFileState(platform::fileStateOf(real), platform::fileStateOf(other)));
        EXPECT_EQ(r.same, platform::sameFileState(real, other));
    }
}

// Whatever an open meets on its way, it leaves no descriptor of its own
// open: every failure closes what the lookup held, and a success hands on
// exactly the descriptor (or stream) it returns.
TEST(RegularFile, LeavesNoDescriptorBehind)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.write("file", "text");
    ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, ::symlink("loop", dir.file("loop").c_str()));
    ASSERT_EQ(0, ::symlink("none", dir.file("dangling").c_str()));
    ASSERT_EQ(0, ::symlink("file", dir.file("link").c_str()));

    // Each row closes what it was handed and says whether it was handed one.
    const auto fd = [](int got) {
        if (got < 0)
            return false;
        ::close(got);
        return true;
    };
    const auto stream = [](std::FILE* got) {
        if (!got)
            return false;
        std::fclose(got);
        return true;
    };
    const auto whole = [](const std::string& path) {
        std::string bytes;
        return platform::readRegularFile(path, bytes);
    };
    struct Row {
        const char* what;
        std::function<bool()> open;
        bool opens;
    };
    const std::vector<Row> rows = {
        {"regular file", [&] { return fd(platform::openRegularFile(dir.file("file"))); }, true},
        {"through a link", [&] { return fd(platform::openRegularFile(dir.file("link"))); }, true},
        {"missing", [&] { return fd(platform::openRegularFile(dir.file("none"))); }, false},
        {"below a file", [&] { return fd(platform::openRegularFile(dir.file("file/x"))); }, false},
        {"a file named as a directory", [&] { return fd(platform::openRegularFile(dir.file("file/"))); }, false},
        {"link loop", [&] { return fd(platform::openRegularFile(dir.file("loop"))); }, false},
        {"dangling link", [&] { return fd(platform::openRegularFile(dir.file("dangling"))); }, false},
        {"directory", [&] { return fd(platform::openRegularFile(dir.file("sub"))); }, false},
        {"FIFO", [&] { return fd(platform::openRegularFile(dir.file("fifo"))); }, false},
        {"FIFO for writing, emptied",
         [&] { return fd(platform::openRegularFile(dir.file("fifo"), O_WRONLY | O_TRUNC)); }, false},
        {"link refused by O_NOFOLLOW",
         [&] { return fd(platform::openRegularFile(dir.file("link"), O_RDONLY | O_NOFOLLOW)); }, false},
        {"made new", [&] { return fd(platform::openRegularFile(dir.file("sub/new"), O_WRONLY | O_CREAT)); }, true},
        {"made in a missing directory",
         [&] { return fd(platform::openRegularFile(dir.file("gone/new"), O_WRONLY | O_CREAT)); }, false},
        {"stream of a file", [&] { return stream(platform::openRegularStream(dir.file("file"))); }, true},
        {"stream of a FIFO", [&] { return stream(platform::openRegularStream(dir.file("fifo"))); }, false},
        {"read whole", [&] { return whole(dir.file("file")); }, true},
        {"read whole, missing", [&] { return whole(dir.file("none")); }, false},
        {"read whole, a FIFO", [&] { return whole(dir.file("fifo")); }, false},
    };
    // The descriptor directory, once used, stays open for the run's later
    // opens: it is opened before anything is counted.
    ASSERT_TRUE(fd(platform::openRegularFile(dir.file("file"))));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<int> before, after;
        ASSERT_TRUE(platform::openDescriptors(before));
        EXPECT_EQ(row.opens, row.open());
        ASSERT_TRUE(platform::openDescriptors(after));
        EXPECT_EQ(before, after);
    }
}
