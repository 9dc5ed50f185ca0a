#include "platform/MemoryLimit.h"

#include "platform/Descriptor.h"
#include "platform/RegularFile.h"
#include "platform/Uninterrupted.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

std::uint64_t physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t addressSpaceInUse()
{
    const Descriptor statm(uninterrupted([] { return ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC); }));
    if (!statm.isOpen())
        return 0;
    // The first field, the pages mapped, is all that is read.
    char text[64];
    const ssize_t n = readSome(statm.get(), text, sizeof text - 1);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    char* end = nullptr;
    const unsigned long long pages = std::strtoull(text, &end, 10);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (end == text || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool setAddressSpaceLimit(std::uint64_t bytes)
{
    // A limit below what the process already maps would fail its next
    // allocation at once; such a limit is not set.
    if (bytes <= addressSpaceInUse())
        return false;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    rlim_t soft = bytes >= RLIM_INFINITY ? RLIM_INFINITY : static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max)
        soft = limit.rlim_max;
    limit.rlim_cur = soft;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace platform
