#pragma once

#include <time.h>

// The time of day, as the file system stamps a file's times.
namespace platform {

// Returns the wall-clock time of now (CLOCK_REALTIME), in the terms of a
// file's modification and change times.
inline timespec wallClockNow() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace platform
