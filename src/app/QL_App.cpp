/*
 * Runs one tool inside a common frame: QL_App::main prints the banner when a version argument
 * asks, installs the fatal-signal handler, checks the descriptor directory, builds and parses the
 * command line from argv, limits memory and then calls the frame's run. Every exception that
 * escapes those steps is caught in main and turned into a message on standard error and an exit
 * code; the first matching catch clause decides which. A file-local flag, shared by the banner
 * functions, keeps the banner to one printing per process until tests reset it.
 */
#include "app/QL_App.h"

#include "app/QL_Signal.h"
#include "cmdline/C_OptionKinds.h"
#include "cmdline/C_Options.h"
#include "platform/AsciiCase.h"
#include "platform/RegularFile.h"
#include "platform/RunningChild.h"
#include "platform/Sanitizer.h"
#include "platform/Signals.h"
#include "util/U_Env.h"
#include "util/U_Exception.h"
#include "util/U_Memory.h"
#include "util/U_Path.h"
#include "util/U_Product.h"

#include <cstring>
#include <iostream>
#include <new>

namespace {

// Read and set by the printing functions and cleared only by resetBannerFlagForTests; set only
// after the text has been written and flushed.
bool bannerPrinted = false;

const char kSupportLine[] = "Please notify Marrowby support (support@marrowby.example) of this problem,";
const char kExampleLine[] = "attaching a code example that causes the problem, if possible.";

void writeSupportLines()
{
    std::cerr << kSupportLine << std::endl;
    std::cerr << kExampleLine << std::endl;
}

void printBanner(const char* text)
{
    std::cout << text;
    std::cout.flush();
    bannerPrinted = true;
}

// An address-space limit would starve a sanitizer, which reserves terabytes.
void limitMemory(const C_CmdArgs& cmdArgs)
{
    if (platform::kAddressSanitizer || C_CmdArgs::hasDebugFlag(cmdArgs, "noVirtualMemoryLimit"))
        return;
    if (C_CmdArgs::hasDebugFlag(cmdArgs, "debugVirtualMemoryLimit"))
        U_Memory::setProcessLimit(0, 98304);
    else
        U_Memory::setProcessLimit(70, 4194304);
}

} // namespace

QL_App::QL_App(const char* name) : name_(name) {}

QL_App::~QL_App() = default;

void QL_App::onConfigurationError() {}

void QL_App::printBannerOnce(const char* text)
{
    if (!bannerPrinted)
        printBanner(text);
}

void QL_App::printBannerIfVersionArgument(int argc, char** argv, const char* text)
{
    for (int i = 1; i < argc; ++i) {
        // The length guard ensures the four-byte compare covers a real prefix, so "-VERSION" or
        // "-ver" match while "-ve" does not; the flag keeps several matching arguments to one
        // banner.
        if (std::strlen(argv[i]) >= 4 && platform::asciiCompareNoCase(argv[i], "-ver", 4) == 0 && !bannerPrinted)
            printBanner(text);
    }
}

void QL_App::fatalSignalHandler(int signo)
{
    // The report is written first, then any running child group and its processes are ended, and
    // only then does the process exit with 19.
    QL_Signal::writeCaughtMessage(signo);
    platform::killRunningChildGroup();
    platform::endChildren();
    platform::endProcessNow(19);
}

void QL_App::resetBannerFlagForTests()
{
    bannerPrinted = false;
}

int QL_App::main(int argc, char** argv, U_RefPtr<QL_App> frame)
{
    // Done before any parsing, so a version argument shows the banner even when the configuration
    // later fails.
    printBannerIfVersionArgument(argc, argv, frame->name());
    int code = 0;
    try {
        // Installed first, so a fatal signal during the rest of the setup or the run is reported
        // and ends the children.
        QL_Signal::installHandler(&QL_App::fatalSignalHandler);
        // Every file is opened through it: without it each would read as
        // missing. Checked before the first (the configuration).
        const std::string unusable = platform::descriptorDirectoryProblem();
        if (!unusable.empty())
            throw U_UserException("ERROR: /proc/self/fd, through which every file is opened, cannot be used: " +
                                  unusable + " (is /proc mounted?)");
        // Without argv[0] there is no word to take the product name from.
        if (argc < 1)
            throw C_ConfigurationException("ERROR: No product name specified.\n");
        const std::string productName = U_Path::baseName(U_Path::toSlashes(argv[0]));
        // The words handed on skip argv[0], which named the product.
        U_RefPtr<C_CmdArgs> cmdArgs(new C_CmdArgs(productName.c_str(), argc - 1, argv + 1));
        if (!cmdArgs->product().isValid())
            throw C_ConfigurationException("ERROR: Invalid product name specified.\n");
        if (U_Env::binDirectory(cmdArgs->product()).empty())
            throw C_ConfigurationException("\nERROR: " + U_Product::binVariable(cmdArgs->product()) +
                                           " environment variable not found\n");
        cmdArgs->parse(*frame->orphanHandler());
        // printBannerOnce prevents a second banner when the argument scan already printed it.
        if (cmdArgs->options()->version()->value())
            printBannerOnce(frame->name());
        frame->setCmdArgs(cmdArgs);
        // Placed after parsing because the debug flags decide whether and how memory is limited,
        // and before run so the limit covers the tool's work.
        limitMemory(*cmdArgs);
        code = frame->run();
    } catch (const C_ConfigurationException& e) {
        std::cerr << e.what();
        std::cerr.flush();
        frame->onConfigurationError();
        // A code carried by the exception wins over the frame's default for configuration errors.
        code = e.hasCode() ? e.code() : frame->exitCodeConfigurationError();
    } catch (const U_AssertException&) {
        code = frame->exitCodeInternalError();
    } catch (const U_UserException& e) {
        std::cerr << e.what() << std::endl;
        code = frame->exitCodeInternalError();
    } catch (const U_Exception& e) {
        std::cerr << "An internal exception occured: " << e.what() << std::endl;
        code = frame->exitCodeInternalError();
    } catch (const std::bad_alloc& e) {
        std::cerr << "A system allocation exception (: " << e.what() << ") was detected." << std::endl;
        writeSupportLines();
        code = frame->exitCodeOutOfMemory();
    } catch (const std::exception& e) {
        std::cerr << "A system exception (" << e.what() << ") was detected." << std::endl;
        writeSupportLines();
        code = frame->exitCodeSystemException();
    } catch (...) {
        std::cerr << "An unrecognised exception was detected." << std::endl;
        writeSupportLines();
        code = frame->exitCodeSystemException();
    }
    // The frame is released before returning on every path, since every exception was caught
    // above.
    frame.release();
    return code;
}
