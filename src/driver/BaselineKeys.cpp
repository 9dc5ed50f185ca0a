/*
 * Makes the keys a baseline registers files under: the constructor finds once whether the root
 * path has an exact text form, and of() picks text or native bytes before ofFullName() turns
 * separators and replaces a leading root path.
 */
#include "driver/BaselineKeys.h"

#include "encoding/U_Codec.h"
#include "encoding/U_Encoding.h"
#include "platform/AsciiCase.h"
#include "util/U_Path.h"

#include <QString>

BaselineKeys::BaselineKeys(const std::string& rootPath) : rootPath_(rootPath)
{
    // An empty root leaves rootIsText_ true, so names with a text form use it.
    if (rootPath_.empty())
        return;
    QString text;
    rootIsText_ = U_Codec::toQStringExactly(U_Encoding::fromNative(rootPath_), text);
    if (rootIsText_)
        rootText_ = text.toUtf8().toStdString();
}

std::string BaselineKeys::of(const std::string& name, const std::string& nativeName) const
{
    QString text;
    if (U_Codec::toQStringExactly(name, text)) {
        const std::string utf8 = text.toUtf8().toStdString();
        if (rootIsText_)
            return ofFullName(utf8, rootText_);
        // A root path that the text form would alter cannot begin a name
        // that it keeps whole, unless the bytes say so.
        if (!platform::asciiStartsWithNoCase(nativeName, rootPath_))
            return ofFullName(utf8, std::string());
    }
    // Reached when the name has no exact text form, or the root lacks one and the name starts with
    // the root's bytes.
    return ofFullName(nativeName, rootPath_);
}

std::string BaselineKeys::ofFullName(const std::string& fullName, const std::string& rootPath)
{
    const std::string key = U_Path::toSlashes(fullName);
    if (rootPath.empty() || !platform::asciiStartsWithNoCase(key, rootPath))
        return key;
    // Example: root "C:/src" and "c:\src\a.c" give "$ROOTPATH/a.c".
    return "$ROOTPATH" + key.substr(rootPath.size());
}
