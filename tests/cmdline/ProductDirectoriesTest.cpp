/*
 * Checks how U_Env picks the temporary directory, the rc file and the output directory from
 * environment variables, the current directory and the command line. Most tests loop over a table
 * of rows and declare their ScopedEnv objects inside the loop, so each row sets its own values and
 * std::nullopt leaves a variable unset. The temporary-directory tests compare both the chosen path
 * and the exact U_UserException text that lists the candidates tried. The rc-file tests share a
 * fixture that builds four directories under one TempDir and moves into one of them. The
 * output-directory test parses words as a command line, then asks once with that C_CmdArgs and
 * once after making it current.
 */
#include "cmdline/C_CmdArgs.h"
#include "cmdline/C_OrphanHandler.h"
#include "cmdline/U_EnvDirectories.h"
#include "encoding/ProductEnvironment.h"
#include "support/ScopedCurrentDirectory.h"
#include "util/U_Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns root's path for name with an owner-only directory made there; the mkdir result is
// ignored, so a name that already exists still yields its path.
std::string makeDir(const TempDir& root, const std::string& name)
{
    const std::string path = root.file(name);
    ::mkdir(path.c_str(), 0700);
    return path;
}

} // namespace

// ZXCPPTEMPFILES wins over TMP when both name existing directories, and TMP is used when
// ZXCPPTEMPFILES is absent.
TEST(TempDirectory, TakesTheFirstUsableCandidate)
{
    ProductEnvironment p;
    TempDir dirs;
    const std::string a = makeDir(dirs, "a");
    const std::string b = makeDir(dirs, "b");
    struct Row {
        const char* name;
        std::optional<std::string> tempFiles, tmp;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"TEMPFILES wins", a, b, a},
        {"TMP next", std::nullopt, b, b},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The "TMP next" row depends on std::nullopt leaving ZXCPPTEMPFILES unset for that
        // iteration.
        ScopedEnv tempFiles("ZXCPPTEMPFILES", r.tempFiles);
        ScopedEnv tmp("TMP", r.tmp);
        EXPECT_EQ(r.expected, U_Env::tempDirectory(p.product));
    }
}

// The system's temporary directory is the last candidate: TMPDIR when it is
// set and not empty, else /tmp. Never "/", which no ordinary user may write.
TEST(TempDirectory, TheSystemTemporaryDirectoryComesLast)
{
    // Two rows expect /tmp itself as the answer, so without write and search access to it the test
    // cannot hold.
    if (::access("/tmp", W_OK | X_OK) != 0)
        GTEST_SKIP() << "/tmp takes no files of this user";
    ProductEnvironment p;
    TempDir dirs;
    const std::string own = dirs.file("own");
    // Rows that expect own need it to exist; ASSERT stops the test instead of producing misleading
    // row failures.
    ASSERT_EQ(0, ::mkdir(own.c_str(), 0700));
    struct Row {
        const char* name;
        std::optional<std::string> tmp;
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    // Row one: TMP names a path never created, so the lookup falls through to TMPDIR. Row three:
    // an empty TMPDIR counts as unset and gives /tmp. Row four: a usable TMP wins even though
    // TMPDIR is also usable.
    const std::vector<Row> rows = {
        {"TMP unusable, TMPDIR set", dirs.file("missing"), own, own},
        {"no variables", std::nullopt, std::nullopt, "/tmp"},
        {"TMPDIR empty", std::nullopt, std::string(), "/tmp"},
        {"TMP wins over TMPDIR", own, std::string("/tmp"), own},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // ZXCPPTEMPFILES is checked before TMP, so it is cleared in every row to keep it from
        // deciding the answer.
        ScopedEnv tempFiles("ZXCPPTEMPFILES", std::nullopt);
        ScopedEnv tmp("TMP", r.tmp);
        ScopedEnv tmpdir("TMPDIR", r.tmpdir);
        EXPECT_EQ(r.expected, U_Env::tempDirectory(p.product));
    }
}

// Where no candidate is usable, each is named in the order tried.
TEST(TempDirectory, EveryUnusableCandidateIsNamed)
{
    ProductEnvironment p;
    TempDir dirs;
    ScopedEnv tempFiles("ZXCPPTEMPFILES", std::nullopt);
    // Neither no-tmp nor no-tmpdir is ever created, so both candidates fail.
    ScopedEnv tmp("TMP", dirs.file("no-tmp"));
    ScopedEnv tmpdir("TMPDIR", dirs.file("no-tmpdir"));
    try {
        U_Env::tempDirectory(p.product);
        // Reached only if tempDirectory returns; an exception of another type escapes the catch,
        // and gtest reports that as a failure too.
        ADD_FAILURE() << "no exception";
    } catch (const U_UserException& e) {
        // The message has one header line, then one tab-indented line per candidate in the order
        // tried. TMP's line names its variable, but TMPDIR's line shows only the path. /tmp is
        // absent because a set TMPDIR replaces it rather than adding a candidate.
        EXPECT_EQ("Error finding temporary directory:\n"
                  "\tTried directory from environment variable TMP: " + dirs.file("no-tmp") + "\n"
                  "\tTried directory: " + dirs.file("no-tmpdir") + "\n",
                  std::string(e.what()));
    }
}

// A ZXCPPTEMPFILES that names a missing path or a plain file raises an error at once, even though
// TMP holds a usable directory; only that one candidate appears in the message.
TEST(TempDirectory, UnusableTempFilesVariableFailsAtOnce)
{
    ProductEnvironment p;
    TempDir dirs;
    // A regular file rather than a directory, for the second candidate.
    const std::string file = dirs.write("plain", "x");
    for (const std::string& candidate : {dirs.file("missing"), file}) {
        SCOPED_TRACE(candidate);
        ScopedEnv tempFiles("ZXCPPTEMPFILES", candidate);
        ScopedEnv tmp("TMP", dirs.path());
        try {
            U_Env::tempDirectory(p.product);
            ADD_FAILURE() << "no exception";
        } catch (const U_UserException& e) {
            EXPECT_EQ("Error finding temporary directory:\n"
                      "\tTried directory from environment variable ZXCPPTEMPFILES: " +
                          candidate + "\n",
                      std::string(e.what()));
        }
    }
}

namespace {

// The places the rc file is looked for: two directories for RCPATH, the
// current directory and HOME, with a .zxcpprc in any of them.
class RcFileLookup : public testing::Test {
protected:
    // A directory that holds an rc file, and its owner (else whoever made it).
    struct RcIn {
        std::string dir;
        std::optional<uid_t> owner = std::nullopt;
    };

    // If the change into cwd failed, the current-directory lookups would search wherever the test
    // was started.
    void SetUp() override { ASSERT_TRUE(inCwd.isValid()); }

    static std::string rc(const std::string& dir) { return dir + "/.zxcpprc"; }

    // U_Env::rcFile with rc files in files only, ZXCPPRCPATH set to rcPath
    // and HOME to home.
    std::string lookUp(const std::vector<RcIn>& files, const std::optional<std::string>& rcPath,
                       std::vector<std::string>& skipped)
    {
        // Clears rc files left by the previous row in all four directories, so each row sees only
        // its own files; a failed std::remove on a missing file is ignored.
        for (const std::string& dir : {first, second, cwd, home})
            std::remove(rc(dir).c_str());
        for (const RcIn& file : files) {
            // root.write takes a path relative to root, so root's path and its slash are stripped.
            // Every RcIn dir must therefore lie under root.
            root.write(file.dir.substr(root.path().size() + 1) + "/.zxcpprc", "-x\n");
            // Ownership changes only when owner is given. chown to another uid needs root, which
            // is why the test using it skips otherwise; the group is set to the same id.
            if (file.owner && ::chown(rc(file.dir).c_str(), *file.owner, *file.owner) != 0)
                ADD_FAILURE() << "cannot give " << rc(file.dir) << " to " << *file.owner;
        }
        ScopedEnv rcPathVar("ZXCPPRCPATH", rcPath);
        ScopedEnv homeVar("HOME", home);
        // rcFile returns the chosen path, or "" when there is none, and appends each file it
        // passed over to skipped.
        return U_Env::rcFile(p.product, skipped);
    }

    ProductEnvironment p;
    TempDir root;
    // Members are initialised in declaration order: root before the directories made in it, and
    // cwd before inCwd, which changes into it.
    const std::string first = makeDir(root, "first");
    const std::string second = makeDir(root, "second");
    const std::string cwd = makeDir(root, "cwd");
    const std::string home = makeDir(root, "home");
    ScopedCurrentDirectory inCwd{cwd};
};

} // namespace

TEST_F(RcFileLookup, SearchesRcPathThenCurrentDirectoryThenHome)
{
    const std::string shadow = makeDir(root, "shadow");
    // Puts a directory at shadow/.zxcpprc, so shadow holds an entry with the rc name that is not a
    // file.
    makeDir(root, "shadow/.zxcpprc");  // a directory named like the rc file
    struct Row {
        const char* name;
        std::vector<RcIn> filesIn;
        std::optional<std::string> rcPath;
        std::string expected;
    };
    const std::string missing = root.file("missing");
    // Row one: RCPATH is ';'-separated and starts with a missing directory. Files exist in all
    // four places, but first wins because RCPATH is searched in its own order, not the order the
    // files were written. The last row: only shadow is in RCPATH and no file exists anywhere, so
    // the answer is "".
    const std::vector<Row> rows = {
        {"rc path in its order", {{second}, {first}, {cwd}, {home}}, missing + ";" + first + ";" + second, rc(first)},
        {"a directory of that name is passed over", {{second}}, shadow + ";" + second, rc(second)},
        {"current directory before home", {{cwd}, {home}}, shadow, rc(cwd)},
        {"home last", {{home}}, std::nullopt, rc(home)},
        {"none at all", {}, shadow, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> skipped;
        EXPECT_EQ(r.expected, lookUp(r.filesIn, r.rcPath, skipped));
        // No row here has a file of another owner, so nothing is reported as skipped.
        EXPECT_EQ(std::vector<std::string>{}, skipped);
    }
}

// An rc file that neither the running user nor root owns is passed over
// and named, and the lookup goes on as if it were not there.
TEST_F(RcFileLookup, PassesOverAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    // Any uid other than 0 would serve; the test runs as root, so 0 is the running user.
    const uid_t other = 4242;
    struct Row {
        const char* name;
        std::vector<RcIn> filesIn;
        std::optional<std::string> rcPath;
        std::string expected;
        std::vector<std::string> skipped;
    };
    // In "everywhere: none", all three foreign files are listed in search order and the result is
    // "". In "root's own", a file owned by 0 is taken with nothing skipped.
    const std::vector<Row> rows = {
        {"in RCPATH: the next directory's", {{first, other}, {second, 0}}, first + ";" + second, rc(second),
         {rc(first)}},
        {"in RCPATH: the current directory's", {{first, other}, {cwd, 0}}, first, rc(cwd), {rc(first)}},
        {"in the current directory: HOME's", {{cwd, other}, {home, 0}}, std::nullopt, rc(home), {rc(cwd)}},
        {"everywhere: none", {{first, other}, {cwd, other}, {home, other}}, first, "",
         {rc(first), rc(cwd), rc(home)}},
        {"root's own", {{first, 0}}, first, rc(first), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> skipped;
        EXPECT_EQ(r.expected, lookUp(r.filesIn, r.rcPath, skipped));
        EXPECT_EQ(r.skipped, skipped);
    }
}

TEST(OutputDirectory, OptionThenOutPathThenDot)
{
    ProductEnvironment p;
    struct Row {
        const char* name;
        std::string words;  // parsed as the command line's words
        std::optional<std::string> outPath;
        std::string expected;
    };
    // Words are separated by newlines, so "-op" and its value are two words. "-op=" with an empty
    // value falls through to ZXCPPOUTPATH, whose backslash comes back as a slash. A set but empty
    // ZXCPPOUTPATH gives "", not ".". "." is the answer only when neither source is present.
    const std::vector<Row> rows = {
        {"option wins", "-op\nopt/dir\n", "env", "opt/dir"},
        {"empty option falls through", "-op=\n", "env\\sub", "env/sub"},
        {"OUTPATH set to nothing", "", "", ""},
        {"dot last", "", std::nullopt, "."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedEnv outPath("ZXCPPOUTPATH", r.outPath);
        // No argv (0, nullptr), so only the words parsed from the stream count.
        U_RefPtr<C_CmdArgs> commandLine(new C_CmdArgs("ZXCPP", 0, nullptr));
        std::istringstream words(r.words);
        C_OrphanFileHandler handler;
        commandLine->parseStream(words, handler);
        EXPECT_EQ(r.expected, U_Env::outputDirectory(*commandLine));
        // The parameterless outputDirectory must give the same answer once this command line is
        // the current one.
        commandLine->makeCurrent();
        EXPECT_EQ(r.expected, U_Env::outputDirectory());
    }
}
