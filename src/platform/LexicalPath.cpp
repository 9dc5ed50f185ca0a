/*
 * Turns path strings into split, folded, joined and directory forms by string work alone; only
 * absolutePath, absoluteDirectory and fullPath ask the file system, and only for the current
 * directory. foldPath does the segment folding that cleanPath and fullPathFrom share; they differ
 * in whether ".." above the start is kept. The *From functions take the current directory as an
 * argument, and the plain ones fetch it and pass it on.
 */
#include "platform/LexicalPath.h"

#include "platform/FileSystem.h"

namespace platform {

namespace {

bool endsWithSlash(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

// As Qt's test of a path entry: no "//", no "." or ".." segment.
bool isClean(const std::string& path)
{
    // dots counts the dots a segment starts with, and slashOk is false right after a slash, so
    // "//" fails; a segment of three or more dots clears dotOk and passes as an ordinary name.
    int dots = 0;
    bool dotOk = true;  // at the start of a segment, "." and ".." may come
    bool slashOk = true;
    for (char c : path) {
        if (c == '/') {
            if (dots == 1 || dots == 2 || !slashOk)
                return false;
            dots = 0;
            slashOk = false;
            dotOk = true;
        } else if (dotOk) {
            slashOk = true;
            if (c == '.') {
                if (++dots > 2)
                    dotOk = false;
            } else {
                dots = 0;
                dotOk = false;
            }
        }
    }
    // A path ending in "." or ".." fails, while one ending in "/" passes.
    return dots != 1 && dots != 2;
}

// cwd joined with path as Qt makes a name absolute: path itself when it
// begins with "/", cwd alone for "." or "".
std::string joinedWithCurrent(const std::string& cwd, const std::string& path)
{
    if (path.empty() || path == ".")
        return cwd;
    // An empty cwd leaves a relative path relative.
    if (path[0] == '/' || cwd.empty())
        return path;
    return pathIn(cwd, path);
}

} // namespace

std::vector<std::string> splitBytes(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    // Always yields at least one piece: "" gives {""}, and "a/" gives {"a", ""}.
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::string foldPath(const std::string& path, bool keepParentsAbove)
{
    std::vector<std::string> segments;
    for (const std::string& segment : splitBytes(path, '/')) {
        if (segment.empty() || segment == ".")
            continue;
        // ".." drops the segment before it unless that segment is itself ".."; with nothing to
        // drop, it is kept only when keepParentsAbove is set, so otherwise "../x" folds to "x".
        if (segment != "..")
            segments.push_back(segment);
        else if (!segments.empty() && segments.back() != "..")
            segments.pop_back();
        else if (keepParentsAbove)
            segments.push_back(segment);
    }
    // Only a leading slash survives the fold; for example, "a/./b/../c" folds to "a/c".
    std::string result = !path.empty() && path[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            result += '/';
        result += segments[i];
    }
    return result;
}

std::string directoryPart(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For example, "a" gives ".", "/a" gives "/" and "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastSegment(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string entryPart(const std::string& path)
{
    std::string entry = lastSegment(path);
    return entry == "." || entry == ".." ? std::string() : entry;
}

std::string besideEntry(const std::string& path, const std::string& name)
{
    const std::string::size_type slash = path.rfind('/');
    // Replaces the last segment: "d/x" with "y" gives "d/y".
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string pathIn(const std::string& dir, const std::string& name)
{
    return endsWithSlash(dir) ? dir + name : dir + "/" + name;
}

std::string cleanPath(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string result = foldPath(path, true);
    // A path that folds away entirely, like "a/..", becomes ".".
    return result.empty() ? "." : result;
}

std::string absolutePathFrom(const std::string& cwd, const std::string& path)
{
    std::string entry = path.empty() ? "." : path;
    // One trailing slash goes, but "/" stays "/"; entry is never empty here, so entry[0] is valid.
    if (entry.size() > 1 && endsWithSlash(entry))
        entry.pop_back();
    if (entry[0] == '/' && isClean(entry))
        return entry;
    return cleanPath(joinedWithCurrent(cwd, entry));
}

std::string absoluteDirectoryFrom(const std::string& cwd, const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string absolute = path;
    // An absolute path that is already clean is used as it stands.
    if (path[0] != '/' || !isClean(path)) {
        absolute = joinedWithCurrent(cwd, path);
        if (absolute != "/") {
            const bool directory = endsWithSlash(absolute);
            absolute = cleanPath(absolute);
            // The trailing slash is put back so that directoryPart returns the directory itself:
            // with cwd "/h", "d/" gives "/h/d" while "d" gives "/h".
            if (directory)
                absolute += '/';
        }
    }
    return directoryPart(absolute);
}

std::string absolutePath(const std::string& path)
{
    return absolutePathFrom(currentDirectory(), path);
}

std::string absoluteDirectory(const std::string& path)
{
    return absoluteDirectoryFrom(currentDirectory(), path);
}

std::string fullPathFrom(const std::string& base, const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string joined;
    if (path[0] == '/') {
        joined = path;
    } else {
        // A relative path needs an absolute base; otherwise the result is empty.
        if (base.empty() || base[0] != '/')
            return std::string();
        joined = pathIn(base, path);
    }

    // ".." above the root is dropped here, and a trailing slash on path is then restored.
    const std::string result = foldPath(joined, false);
    if (result != "/" && path.back() == '/')
        return result + "/";
    return result;
}

std::string fullPath(const std::string& path)
{
    // An absolute path needs no current directory.
    if (!path.empty() && path[0] == '/')
        return fullPathFrom(std::string(), path);
    return fullPathFrom(currentDirectory(), path);
}

std::string longPathName(const std::string& path)
{
    return path;
}

} // namespace platform
