#pragma once

#include <string>
#include <vector>

/// The values that stand in for the "%B" placeholders of the diff command for
/// one file, as bytes in the native encoding. Names keep their "/"
/// separators: the command is a program of this system and opens them as
/// they are.
struct DiffPlaceholderValues {
    std::string fullName;           // %BF
    std::string fileName;           // %Bf: the last component
    std::string directory;          // %BD: every component but the last
    std::string rootedName;         // %BR: the root path replaced by "%ROOTPATH%"
    std::string rootedDirectory;    // %Br
    std::string relativeName;       // %BB: %BR without its first component
    std::string relativeDirectory;  // %Bb: %Br without its first component
    std::string ident;              // %BT: the file's ident in the baseline, or empty
};

/// Building the diff command of one file from the command template, all of
/// it over bytes: a file name reaches the command exactly as it is, whatever
/// the locale makes of it. The placeholder values, the argument list the
/// process is started with, and the text form the log shows.
namespace DiffCommand {

// Returns the eight values for the file fullName ("/" separators only: "|"
// and "\" are name bytes here), under rootPath (may be empty), with ident.
DiffPlaceholderValues values(const std::string& fullName, const std::string& rootPath, const std::string& ident);

// Returns text with every placeholder replaced by its value, in one
// left-to-right pass: an inserted value is never scanned again. With quoted,
// each value is put between double quotes (the text form the log shows).
std::string substitute(const std::string& text, const DiffPlaceholderValues& values, bool quoted);

// Returns the words of a command line under QProcess::splitCommand's rules,
// over bytes: ASCII white space (blank, tab, LF, VT, FF, CR) outside double
// quotes separates words, a double quote opens or closes a quoted stretch,
// three consecutive double quotes stand for one literal quote, and empty
// words are dropped (so "" gives no word). Every other byte is a word byte.
std::vector<std::string> splitCommand(const std::string& command);

// Returns the program and its arguments: the template split once into words
// (splitCommand), then each word substituted unquoted. A value with blanks,
// quotes or "%B" stays inside its one argument, and an empty value gives an
// empty argument. Empty when the template has no word.
std::vector<std::string> arguments(const std::string& commandTemplate, const DiffPlaceholderValues& values);

} // namespace DiffCommand
