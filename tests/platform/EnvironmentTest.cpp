#include "platform/Environment.h"

#include "platform/UserIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Makes entries the process environment for one test, and puts the real one
// back when the test ends.
class ScopedEnviron {
public:
    explicit ScopedEnviron(std::vector<std::string> entries) : entries_(std::move(entries)), saved_(environ)
    {
        for (std::string& entry : entries_)
            pointers_.push_back(&entry[0]);
        pointers_.push_back(nullptr);
        environ = pointers_.data();
    }
    ~ScopedEnviron() { environ = saved_; }
    ScopedEnviron(const ScopedEnviron&) = delete;
    ScopedEnviron& operator=(const ScopedEnviron&) = delete;

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
    char** saved_;
};

platform::UserIdentity account(bool known, const std::string& shell)
{
    platform::UserIdentity user;
    user.uid = 4242;
    user.gid = 4242;
    user.known = known;
    if (known) {
        user.name = "her";
        user.home = "/home/her";
        user.shell = shell;
    }
    return user;
}

} // namespace

// A program started as another user gets that user's account and the run's
// search path, locale and time zone; nothing else of the run's, not even a
// name that merely begins like one of those.
TEST(Environment, WhatAnotherUsersProgramIsGiven)
{
    const std::vector<std::string> run = {
        "SECRET=root-only", "HOME=/root",  "USER=root",  "PATH=/usr/bin:/bin", "LANGUAGE=ja", "LANG=ja_JP.eucJP",
        "PATHX=1",          "LC_ALL=C",    "LCX=1",      "TZDIR=/zones",       "TZ=UTC",      "LC_CTYPE=C.UTF-8",
        "SHELL=/bin/zsh",   "LOGNAME=root"};
    const std::vector<std::string> passed = {"PATH=/usr/bin:/bin", "LANG=ja_JP.eucJP", "LC_ALL=C", "TZ=UTC",
                                             "LC_CTYPE=C.UTF-8"};
    const std::vector<std::string> herAccount = {"HOME=/home/her", "USER=her", "LOGNAME=her", "SHELL=/bin/sh"};
    struct Row {
        const char* what;
        std::vector<std::string> run;
        platform::UserIdentity user;
        std::vector<std::string> expected;
    };
    std::vector<std::string> knownUser = herAccount;
    knownUser.insert(knownUser.end(), passed.begin(), passed.end());
    std::vector<std::string> noShell(herAccount.begin(), herAccount.end() - 1);
    noShell.insert(noShell.end(), passed.begin(), passed.end());
    const std::vector<Row> rows = {
        {"a user the password database knows", run, account(true, "/bin/sh"), knownUser},
        {"a user it does not know: no account at all", run, account(false, ""), passed},
        {"an account that names no shell", run, account(true, ""), noShell},
        {"a run without search path or locale", {"SECRET=root-only", "HOME=/root"}, account(false, ""), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScopedEnviron environment(row.run);
        EXPECT_EQ(platform::environmentFor(row.user), row.expected);
    }
}
