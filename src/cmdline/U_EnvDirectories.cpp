#include "cmdline/U_EnvDirectories.h"

#include "cmdline/C_CmdArgs.h"
#include "cmdline/C_Options.h"
#include "encoding/U_Encoding.h"
#include "encoding/U_FilePath.h"
#include "platform/FileSystem.h"
#include "util/U_Exception.h"
#include "util/U_Path.h"
#include "util/U_Product.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The variable tried after the product's TEMPFILES variable.
const std::string& fallbackTempVariable()
{
    static const std::string name = "TMP";
    return name;
}

// Whether error, of a look at a name, tells of the name: nothing there, a
// directory on the way that is none or may not be searched, a name the
// system does not resolve. Any other failure (an I/O error, no memory or
// descriptor left) tells nothing of it.
bool tellsOfName(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == ELOOP ||
           error == ENAMETOOLONG;
}

// Ends the run for a look that failed (error: why; message: what it says):
// U_UserException, or std::bad_alloc for want of memory.
[[noreturn]] void lookFailed(const std::string& message, int error)
{
    if (error == ENOMEM)
        throw std::bad_alloc();
    throw U_UserException(message);
}

// Returns false where error, of a look at path, tells of the name (there
// is no such file to read); ends the run otherwise, as lookFailed.
bool notThere(const std::string& path, int error)
{
    if (!tellsOfName(error))
        lookFailed("ERROR: unable to look at " + path + ": " + std::strerror(error), error);
    return false;
}

// TMPDIR when it is set and not empty, else "/tmp" (native bytes).
std::string systemTempDirectory()
{
    const char* value = std::getenv("TMPDIR");
    return value && *value ? std::string(value) : std::string("/tmp");
}

} // namespace

std::string U_Env::outputDirectory(const C_CmdArgs& commandLine)
{
    const std::string& option = commandLine.options()->outputpath()->value();
    if (!option.empty())
        return option;
    const U_Product& product = commandLine.product();
    if (const char* value = std::getenv(U_Product::outPathVariable(product).c_str()))
        return U_Path::toSlashes(U_Encoding::fromNative(product, value));
    return ".";
}

std::string U_Env::outputDirectory()
{
    const C_CmdArgs* current = C_CmdArgs::current();
    return current ? outputDirectory(*current) : std::string(".");
}

std::string U_Env::tempDirectory(const U_Product& product)
{
    std::string message = "Error finding temporary directory:\n";
    // Returns whether candidate (internal text), described as what, is
    // usable; one that is not is added to the message.
    const auto usable = [&](const std::string& candidate, const std::string& what) {
        const int problem = U_FilePath::tempDirProblem(candidate);
        if (problem == 0)
            return true;
        const std::string line = what + ": " + U_Encoding::toNative(candidate);
        // A look that failed says nothing of the directory: the next one is
        // not taken in its place.
        if (!tellsOfName(problem) && problem != EROFS && problem != EEXIST)
            lookFailed(message + "\tUnable to look at " + line + ": " + std::strerror(problem) + "\n", problem);
        message += "\tTried " + line + "\n";
        return false;
    };
    // True when variable is set; found is its directory when that is usable.
    auto tryVariable = [&](const std::string& variable, std::string& found) {
        const char* value = std::getenv(variable.c_str());
        if (!value)
            return false;
        const std::string candidate = U_Encoding::fromNative(product, value);
        if (usable(candidate, "directory from environment variable " + variable))
            found = candidate;
        return true;
    };

    std::string found;
    const std::string tempFiles = U_Product::tempFilesVariable(product);
    if (tryVariable(tempFiles, found)) {
        if (found.empty())
            throw U_UserException(message);
        return found;
    }
    if (tryVariable(fallbackTempVariable(), found) && !found.empty())
        return found;
    // The last resort is the system's temporary directory: "/" is no place an
    // ordinary user may write, nor one where root should leave files.
    const std::string system = U_Encoding::fromNative(product, systemTempDirectory());
    if (usable(system, "directory"))
        return system;
    throw U_UserException(message);
}

std::string U_Env::rcFile(const U_Product& product, std::vector<std::string>& skipped)
{
    // An rc file gives the run any option (a log to truncate, a diff command
    // to run): another user's, in a directory they own, would act with the
    // rights of whoever runs the program there.
    // A directory the lookup passes twice (the current one is HOME, say)
    // names its file once.
    std::vector<platform::FileIdentity> passedOver;
    // Whether path is the rc file: a readable regular file that the running
    // user or root owns. A look that fails for another reason than that
    // there is no such file to read is the run's own failure, never a file
    // passed over for the next.
    const auto take = [&skipped, &passedOver](const std::string& path) {
        platform::PathLook look;
        if (!platform::lookAtPath(path, look))
            return notThere(path, errno);
        if (!platform::isRegularFileMode(look.mode))
            return false;
        if (!platform::canAccess(path, platform::Access::Read))
            return notThere(path, errno);
        if (look.ownedByUserOrRoot)
            return true;
        if (std::find(passedOver.begin(), passedOver.end(), look.identity) != passedOver.end())
            return false;
        passedOver.push_back(look.identity);
        skipped.push_back(path);
        return false;
    };
    const std::string name = "." + U_Product::rcName(product) + "rc";
    if (const char* list = std::getenv((U_Product::name(product) + "RCPATH").c_str())) {
        const std::string found = U_Path::firstIn(list, name, take);
        if (!found.empty())
            return found;
    }
    std::string found = U_Path::join(U_Path::currentDirectory(), name);
    if (take(found))
        return found;
    if (const char* home = std::getenv("HOME")) {
        found = U_Path::join(U_Path::toSlashes(home), name);
        if (take(found))
            return found;
    }
    return std::string();
}
