/*
 * Finds a program by name across the directories of PATH, or confstr's default path when PATH is
 * unset. Each non-empty entry is cleaned and joined with the name, and a relative entry is then
 * joined with the current directory. The first candidate that is an executable regular file is
 * returned, cleaned again.
 */
#include "platform/ProgramSearch.h"

#include "platform/FileSystem.h"
#include "platform/LexicalPath.h"
#include "platform/Uninterrupted.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string searchPath()
{
    if (const char* path = std::getenv("PATH"))
        return path;
    // With no buffer, confstr returns the size needed, NUL included; 0 means there is no default
    // path.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0)
        return std::string();
    std::vector<char> buffer(size);
    ::confstr(_CS_PATH, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

bool isExecutableFile(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link to an executable regular file counts too.
    return uninterrupted([&] { return ::stat(path.c_str(), &info); }) == 0 && S_ISREG(info.st_mode) &&
           uninterrupted([&] { return ::access(path.c_str(), X_OK); }) == 0;
}

} // namespace

std::string findExecutable(const std::string& name)
{
    std::string cwd;
    for (const std::string& entry : splitBytes(searchPath(), ':')) {
        if (entry.empty())
            continue;
        std::string candidate = pathIn(cleanPath(entry), name);
        if (candidate[0] != '/') {
            // The current directory is asked for only once, at the first relative entry.
            if (cwd.empty())
                cwd = currentDirectory();
            candidate = pathIn(cwd, candidate);
        }
        if (isExecutableFile(candidate))
            return cleanPath(candidate);
    }
    return std::string();
}

} // namespace platform
