#pragma once

#include <string>
#include <vector>

// What /proc tells of this process's open descriptors: a library that opens
// files by name (SQLite) can be checked afterwards for what it opened.
namespace platform {

// Fills fds with the descriptors open in this process, in ascending order;
// false (errno set) when /proc cannot list them all: a check of what is open
// cannot be made then, which is never an empty list.
bool openDescriptors(std::vector<int>& fds);

// Returns the path the kernel knows fd by now (its current name, links
// resolved); "" with errno set when it cannot be had: ENOENT where the file
// has no name any more (or the name leads to another file now), the errno
// of the look that failed otherwise.
std::string pathOfDescriptor(int fd);

} // namespace platform
