#include "app/QL_Signal.h"

#include "app/QL_SignalNames.h"
#include "platform/RegularFile.h"
#include "platform/Sanitizer.h"
#include "platform/Signals.h"

#include <cstring>

namespace {

void writeAll(int fd, const char* text) noexcept
{
    // Nothing better can be done about a report that cannot be written.
    (void)platform::writeAll(fd, text, std::strlen(text));
}

} // namespace

void QL_Signal::installHandler(Handler handler)
{
    platform::setSignalHandler(SIGPIPE, SIG_IGN);
    // A file-size limit then fails the write (EFBIG), which the message-file
    // channel undoes, instead of ending the program in the middle of an
    // append.
    platform::setSignalHandler(SIGXFSZ, SIG_IGN);
    // An ignored SIGCHLD, inherited through exec, makes the kernel reap
    // every child unasked: no wait would see how a diff ended.
    platform::setSignalHandler(SIGCHLD, SIG_DFL);
    platform::SignalSet handled;
    for (const QL_SignalName& entry : kQL_SignalNames)
        handled.add(entry.signo);
    for (const QL_SignalName& entry : kQL_SignalNames) {
        if (entry.fault && platform::kAddressSanitizer)
            continue;
        if (entry.keepIgnored && platform::isSignalIgnored(entry.signo))
            continue;
        platform::setSignalHandler(entry.signo, handler, handled);
    }
}

const char* QL_Signal::signalText(int signo) noexcept
{
    for (const QL_SignalName& entry : kQL_SignalNames) {
        if (entry.signo == signo)
            return entry.text;
    }
    return "";
}

void QL_Signal::writeCaughtMessage(int signo, int fd) noexcept
{
    writeAll(fd, "Caught signal: (");
    writeAll(fd, signalText(signo));
    writeAll(fd, "Please contact Marrowby.\n");
}
