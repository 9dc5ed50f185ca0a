#pragma once

#include <string>
#include <vector>

// Paths worked as text: their parts, and their absolute and clean forms.
// No link is resolved and nothing need exist; "/" is the only separator and
// every other byte a name byte.
//
// The forms Qt's QDir and QFileInfo give are made here over the path's
// bytes: Qt decodes a name with the locale's codec first, which turns every
// byte that is not valid there into U+FFFD and so names another file.
namespace platform {

// Returns path as QDir::cleanPath gives it: repeated "/", "." and ".."
// folded ("a/.." is ".", "/.." stays "/.." and a leading ".." of a relative
// path stays), no trailing "/" but the root's; "" for "".
std::string cleanPath(const std::string& path);

// Returns what QDir(path).absolutePath() gives with cwd as the current
// directory: "" means "."; one trailing "/" is dropped; a path that is
// absolute and clean already is kept as it is, any other is cwd joined with
// it (a relative one) and cleaned.
std::string absolutePathFrom(const std::string& cwd, const std::string& path);

// Returns what QFileInfo(path).absolutePath() gives with cwd as the current
// directory: the directory of the path's absolute form ("/" at the root, "."
// when cwd leaves it relative); "" for "".
std::string absoluteDirectoryFrom(const std::string& cwd, const std::string& path);

// Returns path with repeated "/" and "." segments dropped and each ".."
// folded away with the segment before it, over bytes; an absolute path keeps
// its "/". A ".." with nothing before it to take away stays where
// keepParentsAbove (a relative "../a", and "/..", as QDir::cleanPath keeps
// them), else goes (the root is its own parent). "" when nothing is left of a
// relative path.
std::string foldPath(const std::string& path, bool keepParentsAbove);

// Returns the directory part of path: the bytes before its last "/", "/" when
// that is its first byte, "." when it has none.
std::string directoryPart(const std::string& path);
// Returns the bytes of path after its last "/", all of path when it has
// none.
std::string lastSegment(const std::string& path);
// Returns the entry path names in its directory part: the bytes after its
// last "/"; "" when that is no entry ("", ".", "..", or path ends in "/").
std::string entryPart(const std::string& path);
// Returns the path of name in the directory of path: path with the bytes
// after its last "/" replaced by name (name alone when path has no "/").
std::string besideEntry(const std::string& path, const std::string& name);

// Returns dir + "/" + name, the "/" left out when dir ends with one.
std::string pathIn(const std::string& dir, const std::string& name);

// Returns text cut at every separator byte, empty pieces kept ("" gives one).
std::vector<std::string> splitBytes(const std::string& text, char separator);

// Return absolutePathFrom and absoluteDirectoryFrom from the process's
// current directory.
std::string absolutePath(const std::string& path);
std::string absoluteDirectory(const std::string& path);

// Returns path made absolute against base (an absolute directory) unless it
// begins with "/", with ".", ".." and repeated "/" folded; ".." at the root
// stays at the root. A trailing "/" is kept. "" when path is empty or base
// is needed and not absolute. Unlike absolutePathFrom, "/.." gives "/" and
// "sub/" keeps its "/".
std::string fullPathFrom(const std::string& base, const std::string& path);

// Returns fullPathFrom(currentDirectory(), path); "" on failure.
std::string fullPath(const std::string& path);

// Returns the long form of path: path itself; names have one form only.
std::string longPathName(const std::string& path);

} // namespace platform
