#include "platform/TempFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(TempFile, NamesAreFreshAndInTheDirectory)
{
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        const std::string name = platform::temporaryName(dir.path(), "ktw42");
        ASSERT_EQ(dir.path() + "/ktw42", name.substr(0, dir.path().size() + 6));
        EXPECT_NE(0, ::access(name.c_str(), F_OK));  // nothing created
        names.insert(name);
    }
    EXPECT_EQ(50u, names.size());
    EXPECT_EQ("", platform::temporaryName(dir.file("missing"), "ktw"));
    EXPECT_EQ("", platform::temporaryName(dir.write("plain", "x"), "ktw"));
    EXPECT_EQ("", platform::temporaryName("", "ktw"));
}

TEST(TempFile, CreateExclusiveRefusesExistingAndLinksAndKeepsToItsUser)
{
    TempDir dir;
    const std::string path = dir.file("copy");
    // The running user's alone, whatever the umask lets through.
    const mode_t umask = ::umask(0);
    std::FILE* file = platform::createExclusive(path, true);
    ::umask(umask);
    ASSERT_NE(nullptr, file);
    std::fputs("mine", file);
    std::fclose(file);
    struct stat made {};
    ASSERT_EQ(0, ::stat(path.c_str(), &made));
    EXPECT_EQ(0600u, made.st_mode & 07777);
    EXPECT_EQ(nullptr, platform::createExclusive(path, true));
    EXPECT_EQ("mine", dir.read("copy"));

    const std::string victim = dir.write("victim", "precious");
    const std::string link = dir.file("planted");
    ASSERT_EQ(0, ::symlink(victim.c_str(), link.c_str()));
    EXPECT_EQ(nullptr, platform::createExclusive(link, true));
    EXPECT_EQ("precious", dir.read("victim"));
}

namespace {

// A temporary name of process pid with the random part random, written out
// by hand.
std::string nameOf(const char* prefix, pid_t pid, const char* random)
{
    char name[96];
    std::snprintf(name, sizeof name, "%s%010d-%s.tmp", prefix, static_cast<int>(pid), random);
    return name;
}

} // namespace

// One form for every temporary file of the program: the prefix, the process
// id in ten digits, 64 random bits in sixteen hex digits, drawn anew for
// each name; nothing else reads as one.
TEST(TempFile, NamesTellTheirProcessAndHoldARandomPart)
{
    std::set<std::string> drawn;
    for (int i = 0; i < 64; ++i) {
        const std::string name = platform::temporaryName("ktw");
        ASSERT_EQ(3u + 10 + 1 + 16 + 4, name.size()) << name;
        EXPECT_EQ(nameOf("ktw", ::getpid(), name.substr(14, 16).c_str()), name);
        EXPECT_EQ(::getpid(), platform::processOfTemporaryName(name, "ktw")) << name;
        drawn.insert(name.substr(14, 16));
    }
    EXPECT_EQ(64u, drawn.size());
    struct Row {
        std::string name;
        pid_t pid;
    };
    const Row rows[] = {
        {nameOf("ktw", 12345, "0123456789abcdef"), 12345},
        {nameOf("ktw", 12345, "ffffffffffffffff"), 12345},
        {nameOf(".vantrel-", 12345, "0123456789abcdef"), 0},  // another prefix
        {nameOf("ktw", 12345, "0123456789ABCDEF"), 0},        // not as the program writes it
        {nameOf("ktw", 12345, "0123456789abcdeg"), 0},
        {nameOf("ktw", 12345, "0123456789abcde"), 0},
        {nameOf("ktw", 12345, "00"), 0},  // the older form of two digits
        {nameOf("ktw", 12345, "0123456789abcdef") + "x", 0},
        {"ktw12345-0123456789abcdef.tmp", 0},
        {nameOf("ktw", 0, "0123456789abcdef"), 0},
        {"ktw9999999999-0123456789abcdef.tmp", 0},  // no such process id
        {"ktw00000123a5-0123456789abcdef.tmp", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.pid, platform::processOfTemporaryName(r.name, "ktw")) << r.name;
}

// Names that another user put in a directory that others write, for every
// name the process could have drawn before, never leave it without one: the
// next name is one no one could know.
TEST(TempFile, PlantedNamesLeaveFreshOnes)
{
    TempDir dir;
    for (int n = 0; n < 100; ++n) {
        char number[3];
        std::snprintf(number, sizeof number, "%02d", n);
        dir.write(nameOf("ktw7", ::getpid(), number), "planted");
    }
    // A prefix of its own: a later directory may have this one's inode, and
    // the leftovers are looked for once per directory and prefix.
    const std::string name = platform::temporaryName(dir.path(), "ktw7");
    ASSERT_NE("", name);
    std::FILE* file = platform::createExclusive(name, true);
    ASSERT_NE(nullptr, file);
    std::fclose(file);
}

// The copies that a killed run left in a temporary directory go the first
// time a process names one there: only the program's own form, of a
// process that has ended.
TEST(TempFile, FirstNameInADirectoryRemovesTheLeftovers)
{
    TempDir dir;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(ended, ::waitpid(ended, nullptr, 0));
    const std::string left = nameOf("ktw", ended, "00000000000000a3");
    const std::string live = nameOf("ktw", ::getpid(), "00000000000000f8");
    dir.write(left, "a converted copy");
    dir.write(live, "one being written");
    dir.write("ktw123.tmp", "a user's");
    const std::string name = platform::temporaryName(dir.path(), "ktw");
    ASSERT_NE("", name);
    EXPECT_NE(0, ::access(dir.file(left).c_str(), F_OK));
    EXPECT_EQ(0, ::access(dir.file(live).c_str(), F_OK));
    EXPECT_EQ(0, ::access(dir.file("ktw123.tmp").c_str(), F_OK));
}
