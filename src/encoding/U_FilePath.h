#pragma once

#include <string>

/// Path operations on internal text with "/" separators. Only the tests
/// that touch the file system convert the path to the native encoding.
namespace U_FilePath {

// Returns true when a comes before b in plain byte order (letter case
// matters): the order of maps keyed by file names.
bool less(const std::string& a, const std::string& b);

std::string directory(const std::string& path);
std::string fileName(const std::string& path);
std::string addExtension(const std::string& name, const std::string& extension);
std::string join(const std::string& directory, const std::string& name);
// Returns true when prefix starts path, letters A-Z compared without regard
// to case.
bool isPrefixOf(const std::string& prefix, const std::string& path);
std::string toSlashes(const std::string& path);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isFile(const std::string& path);
// Returns true when path is readable and not a directory.
bool isReadableFile(const std::string& path);

// Returns the current directory with "/" separators; "" when it cannot be
// read.
std::string currentDirectory();

// Returns a fresh name "ktw<process id>-<random>.tmp" in directory for a
// temporary file; "" when none can be made there. No file is created; the copies that
// killed runs left there are removed first.
std::string temporaryName(const std::string& directory);

// Returns 0 when directory is a directory in which temporary names can be
// made (temporaryName); else why not, an errno: ENOENT or ENOTDIR where it
// is not there or is no directory, EACCES or EROFS where no file may be
// made in it, EEXIST where every fresh name tried was taken, or the errno
// of a look that failed, which tells nothing of the directory.
int tempDirProblem(const std::string& directory);

// Returns the absolute form of path: a bare name is put in the current
// directory; otherwise the existing directory part is made absolute and the
// file part joined to it. The path unchanged when its directory does not
// exist.
std::string fullPath(const std::string& path);

} // namespace U_FilePath
