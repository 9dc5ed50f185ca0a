#pragma once

#include "platform/FileAt.h"

#include <string>

// Removing a name from its directory. The file itself goes when its last
// name and its last open descriptor are gone.
namespace platform {

// Removes the entry that file names (never a directory). Returns false,
// errno set, when it could not be removed.
bool removeEntry(const FileAt& file) noexcept;

// Removes the name path (never a directory). Returns false, errno set,
// when it could not be removed.
bool removeFile(const std::string& path) noexcept;

} // namespace platform
