#pragma once

#include <string>
#include <vector>

// The process environment, and the one a process started as another user is
// given in its place.
namespace platform {

struct UserIdentity;

// Sets name to value in the process environment; false when it failed.
bool setEnvironment(const std::string& name, const std::string& value);

// Returns the environment ("NAME=value" entries) for a program started as
// user: HOME, USER, LOGNAME and SHELL from its account (none of them where
// the password database knows no account, none with an empty value), then
// the process's own PATH, LANG, LC_* and TZ, in the order the process has
// them. Nothing else of the process's passes: what it holds (a token, a
// path, a setting) is not the user's to read.
std::vector<std::string> environmentFor(const UserIdentity& user);

} // namespace platform
