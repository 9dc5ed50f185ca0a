#include "platform/Environment.h"

#include "platform/UserIdentity.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// Returns whether entry ("NAME=value") is one a program started as another
// user takes from the process: the command search path, the locale and the
// time zone, which say how to run and print, not what the run knows.
bool passesToAnotherUser(const char* entry)
{
    for (const char* name : {"PATH=", "LANG=", "TZ="}) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    }
    return std::strncmp(entry, "LC_", 3) == 0 && std::strchr(entry, '=') != nullptr;
}

} // namespace

bool setEnvironment(const std::string& name, const std::string& value)
{
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::vector<std::string> environmentFor(const UserIdentity& user)
{
    std::vector<std::string> entries;
    if (user.known) {
        const std::pair<const char*, const std::string*> account[] = {
            {"HOME=", &user.home}, {"USER=", &user.name}, {"LOGNAME=", &user.name}, {"SHELL=", &user.shell}};
        for (const auto& field : account) {
            if (!field.second->empty())
                entries.push_back(field.first + *field.second);
        }
    }
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (passesToAnotherUser(*entry))
            entries.emplace_back(*entry);
    }
    return entries;
}

} // namespace platform
