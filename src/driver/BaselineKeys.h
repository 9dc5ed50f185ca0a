#pragma once

#include <string>

/// The keys a baseline registers files under (FR_Name): a file's full name
/// with "/" separators and a leading root path written "$ROOTPATH", as the
/// UTF-8 of its text where that keeps every byte, else as its own bytes, so
/// that two names never meet at one key. The root path's text form is found
/// once, when the keys are made.
class BaselineKeys {
public:
    // Makes the keys of a run without a root path.
    BaselineKeys() = default;
    // Makes the keys under rootPath (native bytes; empty for none).
    explicit BaselineKeys(const std::string& rootPath);

    // Returns the key of the file name (internal text; nativeName its
    // bytes): the UTF-8 of its text form while that keeps every byte of the
    // name and of the root path, else the name's own bytes under the root
    // path's.
    std::string of(const std::string& name, const std::string& nativeName) const;

    // Returns the key of fullName under rootPath, over bytes: backslashes
    // turned into "/" and a leading root path (platform::asciiStartsWithNoCase;
    // no separator needed after it) replaced by "$ROOTPATH". Only A-Z fold,
    // so the UTF-8 of a text and a name's own bytes give the key the text
    // would.
    static std::string ofFullName(const std::string& fullName, const std::string& rootPath);

private:
    std::string rootPath_;
    // Whether the root path has a text form that keeps its bytes (so does
    // an empty one), and the UTF-8 of that form.
    bool rootIsText_ = true;
    std::string rootText_;
};
