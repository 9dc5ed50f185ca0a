#pragma once

#include <functional>
#include <string>

/// Path helpers on 8-bit texts with "/" as the separator. They never convert
/// encodings and never throw: a failed system call gives false, "" or the
/// path unchanged, as each function says.
namespace U_Path {

// Returns true when path exists.
bool exists(const std::string& path);
// Returns true when path can be read.
bool isReadable(const std::string& path);
// Returns true when path is a regular file.
bool isFile(const std::string& path);
// Returns true when path is a directory.
bool isDirectory(const std::string& path);
// Returns the current directory with "/" separators; "" when it cannot be
// had.
std::string currentDirectory();
// Returns the running program's path with "/" separators; "" when it cannot
// be had.
std::string moduleFileName();
// Returns directory(moduleFileName()); "" when that is empty.
std::string moduleDirectory();

// Returns a copy of path with every backslash turned into "/".
std::string toSlashes(const std::string& path);
// Returns true when path contains "/".
bool hasDirectory(const std::string& path);
// Returns dir + "/" + name, without doubling a "/" at the end of dir; name
// alone when dir is "", "." or "./"; dir alone when name is "".
std::string join(const std::string& dir, const std::string& name);
// Returns name + "." + ext; without the "." when ext begins with one or name
// ends with one; name unchanged when ext is "".
std::string addExtension(const std::string& name, const std::string& ext);
// Returns the last component of path; a single trailing "/" is passed over
// first (a/b/ gives b; "/" gives "").
std::string fileName(const std::string& path);
// Returns path without the text from the last "." of its last component on.
std::string stripExtension(const std::string& path);
// Returns stripExtension(fileName(path)).
std::string baseName(const std::string& path);
// Returns true for "/" and for a drive with its "/" (any three characters
// with ":" second).
bool isRoot(const std::string& path);
// Returns the directory part of path: "." when there is none, "/" for names
// in the root, a drive's "/" kept (C:/c.txt and C: give C:/); a trailing "/"
// of path is passed over first.
std::string directory(const std::string& path);
// Returns true when prefix is not longer than path and begins it, A to Z
// compared without regard to case (platform::asciiStartsWithNoCase).
bool startsWithIgnoreCase(const std::string& prefix, const std::string& path);
// Returns the absolute form of path, "/" separators. A file need not exist as
// long as its directory does; otherwise path comes back unchanged.
std::string fullLongPath(const std::string& path);
// Returns the first join(dir, name) that take takes, for the dirs of the
// ";"-separated list in order (an empty dir stands for the current
// directory; a final ";" adds none); "" when it takes none.
std::string firstIn(const std::string& list, const std::string& name,
                    const std::function<bool(const std::string& path)>& take);
// Returns the first join(dir, name) that is a readable regular file, for the
// dirs of the list as firstIn takes them; "" when none is.
std::string searchPath(const std::string& list, const std::string& name);
// Returns the same for the first that accept takes too; accept sees each
// readable regular file in turn until it takes one.
std::string searchPath(const std::string& list, const std::string& name,
                       const std::function<bool(const std::string& path)>& accept);
// Returns join(dir, name) when it is a readable regular file that accept
// takes, else "": one step of searchPath.
std::string readableFileIn(const std::string& dir, const std::string& name,
                           const std::function<bool(const std::string& path)>& accept);
// Returns the file name of the Qt library base: base + "4.dll".
std::string libraryFileName(const std::string& base);

} // namespace U_Path
