#pragma once

#include <cerrno>

namespace platform {

// Returns what call returns, making it again for as long as a signal cuts
// it off (a negative answer with errno EINTR): for the calls that can be
// made again as they were, a lookup or a look at a file, never one that may
// have done part of its work.
template <typename Call>
auto uninterrupted(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

} // namespace platform
