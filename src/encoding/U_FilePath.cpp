/*
 * Path helpers over internal text. Pure string operations forward to U_Path unchanged. Each test
 * that touches the file system first converts the path to the native encoding through native().
 * Names coming back from the platform are converted to internal text and given "/" separators.
 * fullPath combines these steps to build an absolute path, and U_Filename::fromPath pairs that
 * absolute path with the slashed name.
 */
#include "encoding/U_FilePath.h"

#include "encoding/U_Encoding.h"
#include "platform/FileSystem.h"
#include "platform/LexicalPath.h"
#include "platform/TempFile.h"
#include "util/U_Filename.h"
#include "util/U_Path.h"

#include <cerrno>

namespace U_FilePath {

namespace {

std::string native(const std::string& path)
{
    return U_Encoding::toNative(path);
}

} // namespace

bool less(const std::string& a, const std::string& b)
{
    return a < b;  // std::string compares bytes as unsigned
}

std::string directory(const std::string& path)
{
    return U_Path::directory(path);
}

std::string fileName(const std::string& path)
{
    return U_Path::fileName(path);
}

std::string addExtension(const std::string& name, const std::string& extension)
{
    return U_Path::addExtension(name, extension);
}

std::string join(const std::string& directory, const std::string& name)
{
    return U_Path::join(directory, name);
}

bool isPrefixOf(const std::string& prefix, const std::string& path)
{
    return U_Path::startsWithIgnoreCase(prefix, path);
}

std::string toSlashes(const std::string& path)
{
    return U_Path::toSlashes(path);
}

bool exists(const std::string& path)
{
    return U_Path::exists(native(path));
}

bool isDirectory(const std::string& path)
{
    return U_Path::isDirectory(native(path));
}

bool isFile(const std::string& path)
{
    return U_Path::isFile(native(path));
}

bool isReadableFile(const std::string& path)
{
    const std::string n = native(path);
    // A readable directory gives false.
    return U_Path::isReadable(n) && !U_Path::isDirectory(n);
}

std::string currentDirectory()
{
    return U_Path::toSlashes(U_Encoding::fromNative(platform::currentDirectory()));
}

std::string temporaryName(const std::string& directory)
{
    // The platform's names carry the process id after the prefix.
    const std::string name = platform::temporaryName(native(directory), "ktw");
    // An empty result stays empty so that callers can test for "" as failure; it is not passed
    // through the conversion.
    return name.empty() ? name : U_Encoding::fromNative(name);
}

int tempDirProblem(const std::string& directory)
{
    // errno is read right after the failed call, before another call can change it. A usable
    // directory gives 0 whatever errno holds.
    return platform::temporaryName(native(directory), "ktw").empty() ? errno : 0;
}

std::string fullPath(const std::string& path)
{
    const bool pathIsDirectory = isDirectory(path);
    // A bare name is joined to the current directory without checking that it exists: "a.c" in
    // /home/x gives /home/x/a.c.
    if (!U_Path::hasDirectory(path) && !pathIsDirectory)
        return join(currentDirectory(), path);

    // A directory is made absolute as a whole. A file path is split instead, so "src/a.c" gives
    // the directory "src" and the file "a.c".
    const std::string dirPart = pathIsDirectory ? path : directory(path);
    const std::string filePart = pathIsDirectory ? std::string() : fileName(path);
    // A missing directory, or a platform call that returns "", leaves absolute empty, and the path
    // is returned unchanged.
    const std::string absolute = exists(dirPart) ? platform::fullPath(native(dirPart)) : std::string();
    if (absolute.empty())
        return path;
    // A file has one name of any length: nothing to expand.
    const std::string result = U_Path::toSlashes(U_Encoding::fromNative(absolute));
    // A directory path has no file part, so the absolute directory is the result.
    return filePart.empty() ? result : join(result, filePart);
}

} // namespace U_FilePath

U_Filename U_Filename::fromPath(const std::string& path)
{
    const std::string name = U_FilePath::toSlashes(path);
    // Both parts come from the slashed name: its absolute form and the name as given.
    return U_Filename(U_FilePath::fullPath(name), name);
}
