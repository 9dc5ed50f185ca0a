/*
 * Turns a via or list value into a file pushed onto the parser's stream buffer, and raises an
 * option exception carrying the native path when the file cannot be taken.
 */
#include "cmdline/C_OptionVia.h"

#include "cmdline/C_CmdArgStreamBuffer.h"
#include "cmdline/C_OptionExceptions.h"
#include "encoding/U_Encoding.h"
#include "encoding/U_FilePath.h"

C_OptionVia::C_OptionVia(std::string keyword) : C_OptionStringList(std::move(keyword)) {}

std::string C_OptionVia::toString() const
{
    return std::string();
}

bool C_OptionVia::parse(std::istream& words, const bool&)
{
    const std::string fileName = readValue(name(), words);
    return openFile(*this, fileName.c_str(), words);
}

bool C_OptionVia::openFile(C_OptionVia& option, const char* text, std::istream& words)
{
    const std::string path = U_FilePath::toSlashes(U_Encoding::fromNative(text));
    // The name is appended before any check, so it stays in the list even when one of the throws
    // below follows.
    option.append(text);
    const std::string nativePath = U_Encoding::toNative(path);
    auto* buffer = dynamic_cast<C_CmdArgStreamBuffer*>(words.rdbuf());
    // The read limit is checked before the file checks, so once it is reached even a missing file
    // reports C_ViaLimitException.
    if (buffer && !buffer->mayReadAnotherFile())
        throw C_ViaLimitException(nativePath, C_CmdArgStreamBuffer::kMaxOptionFilesRead);
    // A stream without a C_CmdArgStreamBuffer cannot take a file, so the call then always ends in
    // C_InvalidViaException, even for a readable file.
    if (buffer && U_FilePath::isFile(path) && U_FilePath::isReadableFile(path) && buffer->pushFile(nativePath))
        return true;
    throw C_InvalidViaException(nativePath);
}
