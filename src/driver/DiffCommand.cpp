/*
 * Builds the diff command of one file: placeholder values taken from the file's path and root,
 * "%B" placeholders replaced in a single left-to-right pass, and a command template split into
 * words under quoting rules. values cuts the path at "/" with sections and, where the path starts
 * with the root, swaps the root for "%ROOTPATH%". arguments splits first and substitutes inside
 * each word, so the words are fixed before any value is inserted.
 */
#include "driver/DiffCommand.h"

#include "platform/AsciiCase.h"
#include "platform/LexicalPath.h"

#include <algorithm>

namespace {

std::string replaceRoot(const std::string& name, const std::string& rootPath, const std::string& replacement)
{
    // The root is matched as an ASCII prefix, case ignored; an empty root leaves the name as it
    // is.
    if (rootPath.empty() || !platform::asciiStartsWithNoCase(name, rootPath))
        return name;
    return replacement + name.substr(rootPath.size());
}

// Sections first to last of path split at "/", negative numbers counting
// from the end, as QString::section gives them: "" when the range holds no
// section.
std::string sections(const std::string& path, int first, int last)
{
    const std::vector<std::string> parts = platform::splitBytes(path, '/');
    const int count = static_cast<int>(parts.size());
    if (first < 0)
        first += count;
    if (last < 0)
        last += count;
    // With "a/b/c", (0, -2) gives last 1 and so "a/b", and (-1, -1) gives "c". A single component
    // "c" with (0, -2) gives last -1 and so "".
    if (first >= count || last < 0 || first > last)
        return std::string();
    std::string out;
    // A first still negative after adding count is clamped to 0. A leading "/" yields an empty
    // first part, so "/x/y" with (0, -2) gives "/x".
    for (int i = std::max(first, 0); i <= last && i < count; ++i) {
        if (i > std::max(first, 0))
            out += '/';
        out += parts[static_cast<std::size_t>(i)];
    }
    return out;
}

struct Placeholder {
    char letter;  // the one after "%B"
    std::string DiffPlaceholderValues::*value;
};

const Placeholder kPlaceholders[] = {
    {'F', &DiffPlaceholderValues::fullName},     {'f', &DiffPlaceholderValues::fileName},
    {'D', &DiffPlaceholderValues::directory},    {'R', &DiffPlaceholderValues::rootedName},
    {'r', &DiffPlaceholderValues::rootedDirectory}, {'B', &DiffPlaceholderValues::relativeName},
    {'b', &DiffPlaceholderValues::relativeDirectory}, {'T', &DiffPlaceholderValues::ident},
};

const std::string* placeholderAt(const std::string& text, std::size_t pos, const DiffPlaceholderValues& values)
{
    // A placeholder needs all three bytes, so a "%B" at the very end is copied as it is.
    if (pos + 3 > text.size() || text[pos] != '%' || text[pos + 1] != 'B')
        return nullptr;
    for (const Placeholder& p : kPlaceholders) {
        if (text[pos + 2] == p.letter)
            return &(values.*p.value);
    }
    return nullptr;
}

} // namespace

DiffPlaceholderValues DiffCommand::values(const std::string& fullName, const std::string& rootPath,
                                          const std::string& ident)
{
    DiffPlaceholderValues v;
    v.fullName = fullName;
    v.fileName = sections(fullName, -1, -1);
    v.directory = sections(fullName, 0, -2);
    v.rootedName = fullName;
    v.rootedDirectory = v.directory;
    v.relativeName = fullName;
    v.relativeDirectory = v.directory;
    // With root "/src" and "/src/a/b.c": rootedName "%ROOTPATH%/a/b.c", rootedDirectory
    // "%ROOTPATH%/a", relativeName "a/b.c", relativeDirectory "a"; the sections from 1 drop the
    // "%ROOTPATH%" component.
    if (!rootPath.empty() && platform::asciiStartsWithNoCase(fullName, rootPath)) {
        v.rootedName = replaceRoot(fullName, rootPath, "%ROOTPATH%");
        v.rootedDirectory = sections(v.rootedName, 0, -2);
        v.relativeName = sections(v.rootedName, 1, -1);
        v.relativeDirectory = sections(v.rootedName, 1, -2);
    }
    v.ident = ident;
    return v;
}

std::string DiffCommand::substitute(const std::string& text, const DiffPlaceholderValues& values, bool quoted)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const std::string* value = placeholderAt(text, pos, values)) {
            if (quoted)
                out += '"' + *value + '"';
            else
                out += *value;
            // An unknown letter such as "%Bx" matches no placeholder and is copied one byte at a
            // time.
            pos += 3;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

std::vector<std::string> DiffCommand::splitCommand(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    int quotes = 0;  // consecutive double quotes just read
    bool inQuote = false;
    for (char c : command) {
        if (c == '"') {
            // The first two quotes of a run only count; only a non-quote byte acts on them. The
            // third adds a literal quote and restarts the count.
            if (++quotes == 3) {
                quotes = 0;
                word += c;
            }
            continue;
        }
        // One quote toggles the stretch; two are an empty stretch.
        if (quotes == 1)
            inQuote = !inQuote;
        quotes = 0;
        if (!inQuote && platform::isAsciiSpace(c)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::vector<std::string> DiffCommand::arguments(const std::string& commandTemplate,
                                                const DiffPlaceholderValues& values)
{
    // Splitting before substituting keeps blanks and quotes inside a value from making new words.
    std::vector<std::string> words = splitCommand(commandTemplate);
    for (std::string& word : words)
        word = substitute(word, values, false);
    return words;
}
