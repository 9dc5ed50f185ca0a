/*
 * Compares and upper-cases byte strings, folding only A to Z through asciiToLower and
 * asciiToUpper, so results never depend on the locale.
 */
#include "platform/AsciiCase.h"

namespace platform {

int asciiCompareNoCase(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Cast to unsigned char so bytes above 127 sort after 'z'.
        const auto ca = static_cast<unsigned char>(asciiToLower(a[i]));
        const auto cb = static_cast<unsigned char>(asciiToLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Reached only when both bytes match, so a NUL here ends both texts: "ab" and "AB" with n
        // 10 return 0 at the third byte.
        if (ca == 0)
            return 0;
    }
    return 0;
}

bool asciiStartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (asciiToLower(text[i]) != asciiToLower(prefix[i]))
            return false;
    }
    return true;
}

std::string asciiUpper(std::string text)
{
    for (char& c : text)
        c = asciiToUpper(c);
    return text;
}

} // namespace platform
