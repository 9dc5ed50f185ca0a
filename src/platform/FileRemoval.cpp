/*
 * Unlinks a name by directory descriptor and entry, or by plain path; an unreachable FileAt fails
 * with its kept errno.
 */
#include "platform/FileRemoval.h"

#include <unistd.h>

namespace platform {

bool removeEntry(const FileAt& file) noexcept
{
    return file.reachable() && ::unlinkat(file.dir, file.name.c_str(), 0) == 0;
}

bool removeFile(const std::string& path) noexcept
{
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform
