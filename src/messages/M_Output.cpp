/*
 * Keeps the process's one message-file channel, always generation 3, with its counters, last
 * failure text and the two notice callbacks, all in a single static state. Each open closes any
 * current channel, installs a new one and lets it open its file. send and sendUnfiltered need an
 * installed channel. close takes the channel out before writing, so it is gone whether or not the
 * write succeeds.
 */
#include "messages/M_Output.h"

#include "cmdline/C_Options.h"
#include "messages/M_Diagnostic.h"
#include "messages/M_ErrorFileException.h"
#include "messages/M_OutputVerro2.h"
#include "messages/M_SuppressionIndex.h"
#include "messages/R_Exceptions.h"

#include <iostream>
#include <memory>

namespace {

// The module's state; at exit an open channel is dropped without writing.
struct OutputState {
    std::unique_ptr<M_OutputBase> channel;
    std::uint32_t diagnosticCount = 0;
    std::uint32_t unfilteredCount = 0;
    std::int32_t generation = 0;
    std::string failure;
    M_Output::LockWaitNotice lockWaitNotice;
    M_Output::LeftBehindNotice leftBehindNotice;
};

// A function-local static, built on first use and kept until exit.
OutputState& state()
{
    static OutputState s;
    return s;
}

// Closes any open channel and installs a new one of generation 3.
M_OutputVerro2& install()
{
    // If closing the old channel throws, no new channel is installed and the generation stays as
    // it was.
    M_Output::close();
    auto channel = std::make_unique<M_OutputVerro2>();
    M_OutputVerro2& installed = *channel;
    state().generation = 3;
    // Installed before the caller runs the channel's open, so a channel whose open throws stays
    // installed, closed.
    state().channel = std::move(channel);
    return installed;
}

} // namespace

namespace M_Output {

void openNew(const std::string& path)
{
    install().openNew(path);
}

void openAppend(const std::string& path)
{
    install().openAppend(path);
}

void openAppend(const std::string& path, const platform::FileAt& file, R_ReadImage image)
{
    M_OutputVerro2& channel = install();
    // Cleared first, so lastFailure() speaks only of this open; the channel's text is copied
    // before the rethrow.
    state().failure.clear();
    try {
        channel.openAppend(path, file, std::move(image));
    } catch (const M_BadFileOpenException&) {
        state().failure = channel.failure();
        throw;
    }
}

void close()
{
    // Moved out first: the channel is removed and destroyed at return even when its close throws.
    const std::unique_ptr<M_OutputBase> channel = std::move(state().channel);
    state().failure.clear();
    if (!channel)
        return;
    try {
        channel->close();
    } catch (const R_WritingException&) {
        state().failure = channel->failure();
        throw;
    }
}

const std::string& lastFailure()
{
    return state().failure;
}

void setLockWaitNotice(LockWaitNotice notice)
{
    state().lockWaitNotice = std::move(notice);
}

const LockWaitNotice& lockWaitNotice()
{
    return state().lockWaitNotice;
}

void setLeftBehindNotice(LeftBehindNotice notice)
{
    state().leftBehindNotice = std::move(notice);
}

const LeftBehindNotice& leftBehindNotice()
{
    return state().leftBehindNotice;
}

void drop()
{
    state().channel.reset();
}

void sendSuppression(std::uint32_t kind, const U_Location& location, const std::string& reason,
                     const std::vector<M_SuppressionRecord::Range>& ranges, const U_Location& location2,
                     const U_Location& location3)
{
    // With no channel the record is never built.
    if (!state().channel)
        return;
    state().channel->writeSuppression(new M_SuppressionRecord(kind, location, reason, ranges, location2, location3));
}

namespace {

// The plain int (no exception object) thrown when a diagnostic is sent
// before any open.
constexpr int kNotOpen = 17;

void requireChannel(int line)
{
    if (!state().channel) {
        std::cerr << "M_Output:" << line << ": Cannot send information before open()." << std::endl;
        // A bare int is thrown, so only catch (int) or catch (...) stops it; line is printed as
        // given.
        throw kNotOpen;
    }
}

} // namespace

void send(const U_RefPtr<M_Diagnostic>& diagnostic)
{
    requireChannel(81);
    // Read once, at the first send; later changes to the option are not seen.
    static const bool hideMacroWarnings = C_Options::current_hidemacrowarnings()->value();
    bool suppressed = diagnostic->hiddenByPragma() || isSuppressedInSource(diagnostic);
    // The macro history is looked at only for a non-null location.
    if (!suppressed && hideMacroWarnings && diagnostic->location())
        suppressed = diagnostic->location().hasMacroHist();
    state().channel->sendDiagnostic(diagnostic, suppressed);
    // Counted even when the channel's filters then drop the diagnostic.
    ++state().diagnosticCount;
}

void sendUnfiltered(const U_RefPtr<M_Diagnostic>& diagnostic)
{
    requireChannel(99);
    state().channel->writeDiagnostic(diagnostic, false);
    ++state().unfilteredCount;
}

bool isSuppressedInSource(const U_RefPtr<M_Diagnostic>& diagnostic)
{
    return M_SuppressionIndex::instance().isSuppressed(diagnostic->number(), diagnostic->location());
}

std::int32_t channelGeneration()
{
    // 0 until the first open; it stays 3 after close() and drop().
    return state().generation;
}

std::uint32_t diagnosticCount()
{
    return state().diagnosticCount;
}

std::uint32_t unfilteredCount()
{
    return state().unfilteredCount;
}

void resetCounters()
{
    state().diagnosticCount = 0;
    state().unfilteredCount = 0;
}

} // namespace M_Output
