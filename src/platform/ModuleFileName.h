#pragma once

#include <string>

// The path of the running program, as /proc/self/exe names it.
namespace platform {

// Returns the absolute path of the program's executable; "" with errno set
// when it cannot be read (ENAMETOOLONG for a path past a megabyte). A read
// that a signal cuts off is made again.
std::string moduleFileName();

} // namespace platform
