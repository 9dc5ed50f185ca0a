#pragma once

#include <cerrno>
#include <type_traits>

namespace platform {

// Returns what call returns, making it again for as long as a signal cuts
// it off (a negative answer, or a null pointer, with errno EINTR).
//
// For the calls that can be made again as they were: a lookup or a look at
// a file, a read, a lock, a setting that ends the same however often it is
// made (a mode, an owner, a size, a sync), and the makings whose repeat
// can only find the first one's work done (an exclusive create, a link
// under a fresh name: EEXIST, which their callers take for a name someone
// else took). Never close(2) (Linux has closed the descriptor already),
// nor a rename or a removal of a name, which may have been made before
// the signal came and would undo or misread it when made again.
template <typename Call>
auto uninterrupted(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        bool failed = false;
        if constexpr (std::is_pointer_v<std::remove_cv_t<decltype(result)>>)
            failed = result == nullptr;
        else
            failed = result < 0;
        if (!(failed && errno == EINTR))
            return result;
    }
}

} // namespace platform
