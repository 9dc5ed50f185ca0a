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
// resolved); "" when it cannot be read or the file has no name any more.
std::string pathOfDescriptor(int fd);

} // namespace platform
