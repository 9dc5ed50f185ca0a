/*
 * Path helpers that treat "/" as the separator and hand the system work (access tests, file modes,
 * current and module directory, full and long names, segment splitting) to the platform layer.
 * Every path coming from the platform goes through toSlashes before it is returned. join, fileName
 * and directory build on one another, and firstIn drives the searches: searchPath and
 * readableFileIn both filter candidates through isReadableFile.
 */
#include "util/U_Path.h"

#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/LexicalPath.h"
#include "platform/ModuleFileName.h"

#include <algorithm>

namespace U_Path {

namespace {

// False when the mode cannot be read, so isFile and isDirectory are both false for a path that
// does not exist; isType only sees a mode that fileMode filled.
bool hasFileType(const std::string& path, bool (*isType)(unsigned) noexcept)
{
    unsigned mode = 0;
    return platform::fileMode(path, mode) && isType(mode);
}

bool isDrive(const std::string& path)
{
    // A bare drive such as "C:"; directory appends "/" to it so that it is handled as that drive's
    // root.
    return path.size() == 2 && path[1] == ':';
}

// Whether path is a readable regular file that accept takes.
bool isReadableFile(const std::string& path, const std::function<bool(const std::string& path)>& accept)
{
    // accept runs last, so it only ever sees readable regular files.
    return isReadable(path) && isFile(path) && accept(path);
}

} // namespace

bool exists(const std::string& path)
{
    return platform::canAccess(path, platform::Access::Exists);
}

bool isReadable(const std::string& path)
{
    return platform::canAccess(path, platform::Access::Read);
}

bool isFile(const std::string& path)
{
    return hasFileType(path, platform::isRegularFileMode);
}

bool isDirectory(const std::string& path)
{
    return hasFileType(path, platform::isDirectoryMode);
}

std::string currentDirectory()
{
    return toSlashes(platform::currentDirectory());
}

std::string moduleFileName()
{
    return toSlashes(platform::moduleFileName());
}

std::string moduleDirectory()
{
    const std::string module = moduleFileName();
    return module.empty() ? std::string() : directory(module);
}

std::string toSlashes(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool hasDirectory(const std::string& path)
{
    return path.find('/') != std::string::npos;
}

std::string join(const std::string& dir, const std::string& name)
{
    if (name.empty())
        return dir;
    // "." and "./" are dropped so that a search in the current directory gives "x" rather than
    // "./x".
    if (dir.empty() || dir == "." || dir == "./")
        return name;
    return platform::pathIn(dir, name);
}

std::string addExtension(const std::string& name, const std::string& ext)
{
    if (ext.empty())
        return name;
    // ("lib", "dll"), ("lib", ".dll") and ("lib.", "dll") all give lib.dll, with no doubled dot.
    if (ext[0] == '.' || (!name.empty() && name.back() == '.'))
        return name + ext;
    return name + "." + ext;
}

std::string fileName(const std::string& path)
{
    std::string p = path;
    // Only one trailing "/" goes, and never from "/" itself: "a/b/" becomes "a/b" and gives "b".
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return platform::lastSegment(p);
}

std::string stripExtension(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last "/" belongs to a directory: "dir.x/file" comes back unchanged, while
    // "a/b.c" gives "a/b".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string baseName(const std::string& path)
{
    return stripExtension(fileName(path));
}

bool isRoot(const std::string& path)
{
    return path == "/" || (path.size() == 3 && path[1] == ':');
}

std::string directory(const std::string& path)
{
    std::string r = path;
    if (isDrive(path))
        r += "/";
    // The erase index comes from path, which is r's length here because r grows only for a drive,
    // and a drive ends in ":", not "/". Example: "a/b/" becomes "a/b".
    if (!path.empty() && path.back() == '/' && !isRoot(r))
        r.erase(path.size() - 1, 1);
    if (r.rfind('/') == 2 && r[1] == ':')
        return r.substr(0, 3);
    return platform::directoryPart(r);
}

bool startsWithIgnoreCase(const std::string& prefix, const std::string& path)
{
    // The platform helper takes the text first and the prefix second.
    return platform::asciiStartsWithNoCase(path, prefix);
}

std::string fullLongPath(const std::string& path)
{
    std::string result = path;
    // A file takes its directory's full path plus its own name, so only the directory must exist.
    // An empty platform answer keeps the path as it was.
    if (isDirectory(path)) {
        const std::string full = exists(path) ? platform::fullPath(path) : std::string();
        if (!full.empty())
            result = toSlashes(full);
    } else {
        const std::string dir = directory(path);
        const std::string full = exists(dir) ? platform::fullPath(dir) : std::string();
        if (!full.empty())
            result = join(toSlashes(full), fileName(path));
    }
    const std::string longName = platform::longPathName(result);
    if (!longName.empty())
        result = toSlashes(longName);
    return result;
}

std::string searchPath(const std::string& list, const std::string& name)
{
    return searchPath(list, name, [](const std::string&) { return true; });
}

std::string firstIn(const std::string& list, const std::string& name,
                    const std::function<bool(const std::string& path)>& take)
{
    // Trace for "x;;y": start 0 gives "x", start 2 gives "" (join returns the name alone), start 3
    // gives "y", start 5 ends. After a final ";" start equals the size, so no empty dir is added.
    std::string::size_type start = 0;
    while (start < list.size()) {
        auto end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string path = join(list.substr(start, end - start), name);
        if (take(path))
            return path;
        start = end + 1;
    }
    return std::string();
}

std::string searchPath(const std::string& list, const std::string& name,
                       const std::function<bool(const std::string& path)>& accept)
{
    return firstIn(list, name, [&accept](const std::string& path) { return isReadableFile(path, accept); });
}

std::string readableFileIn(const std::string& dir, const std::string& name,
                           const std::function<bool(const std::string& path)>& accept)
{
    const std::string path = join(dir, name);
    return isReadableFile(path, accept) ? path : std::string();
}

std::string libraryFileName(const std::string& base)
{
    // Example: base "core" gives "core4.dll".
    return addExtension(base + "4", "dll");
}

} // namespace U_Path
