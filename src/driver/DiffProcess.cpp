#include "driver/DiffProcess.h"

#include "platform/AsciiCase.h"
#include "platform/Subprocess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// size bytes at data without the ASCII white space at either end.
void trim(const char*& data, std::size_t& size)
{
    while (size > 0 && platform::isAsciiSpace(data[0])) {
        ++data;
        --size;
    }
    while (size > 0 && platform::isAsciiSpace(data[size - 1]))
        --size;
}

// Returns whether the size bytes at data, trimmed, are a change command
// (DiffProcess::isChangeCommand's rule).
bool isChangeCommandLine(const char* data, std::size_t size)
{
    if (size == 0 || data[0] < '0' || data[0] > '9')
        return false;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == '<' || data[i] == '>' || data[i] == '-')
            return false;
    }
    return true;
}

// Follows a line too long to hold, piece by piece, for what decides whether
// it is a change command: its first byte that is no white space, and
// whether it holds "<", ">" or "-".
class OverlongLine {
public:
    void add(const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (!started_) {
                if (platform::isAsciiSpace(c))
                    continue;
                started_ = true;
                digitFirst_ = c >= '0' && c <= '9';
            }
            if (c == '<' || c == '>' || c == '-')
                marked_ = true;
        }
    }

    // What isChangeCommand would say of the whole line, trimmed.
    bool isChangeCommand() const { return digitFirst_ && !marked_; }

private:
    bool started_ = false;
    bool digitFirst_ = false;
    bool marked_ = false;
};

// Gathers the two output streams while the child runs.
class OutputCollector final : public platform::SubprocessOutput {
public:
    OutputCollector(DiffResult& result, bool keepOutputLines) : result_(result), keepOutputLines_(keepOutputLines) {}

    void addOutput(const char* data, std::size_t size) override
    {
        if (!sawText_)
            sawText_ = std::find_if_not(data, data + size, platform::isAsciiSpace) != data + size;
        while (size > 0 && !stopped()) {
            const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
            const std::size_t piece = nl ? static_cast<std::size_t>(nl - data) : size;
            if (nl && pending_.empty() && !overlong_ && piece <= static_cast<std::size_t>(DiffProcess::kMaxLineBytes)) {
                // A whole line is taken where it lies.
                takeLine(data, piece);
            } else {
                addToLine(data, piece);
                if (nl)
                    endLine();
            }
            const std::size_t used = piece + (nl ? 1 : 0);
            data += used;
            size -= used;
        }
    }

    void addError(const char* data, std::size_t size) override
    {
        const int room = DiffProcess::kMaxErrorBytes - result_.errorOutput.size();
        if (room > 0)
            result_.errorOutput.append(data, std::min(room, static_cast<int>(size)));
    }

    // The end of the output: a last line without a line end is a line too.
    void finish()
    {
        if (!stopped() && (!pending_.empty() || overlong_))
            endLine();
        std::string().swap(pending_);
    }

    // Why the output cannot be kept, once it cannot: the change commands
    // passed kMaxChangeBytes, or one was longer than kMaxLineBytes. Nothing
    // more is taken then.
    bool tooLarge() const { return tooLarge_; }
    bool lineTooLong() const { return lineTooLong_; }
    bool stopped() const override { return tooLarge_ || lineTooLong_; }
    // Whether the output held a byte that is no ASCII white space.
    bool sawText() const { return sawText_; }

private:
    // Adds size bytes of the line not yet ended; once it is longer than
    // kMaxLineBytes it is followed without being held.
    void addToLine(const char* data, std::size_t size)
    {
        if (overlong_) {
            overlongLine_.add(data, size);
            return;
        }
        pending_.append(data, size);
        if (pending_.size() > static_cast<std::size_t>(DiffProcess::kMaxLineBytes)) {
            startOverlong(pending_.data());
            overlongLine_.add(pending_.data(), pending_.size());
            pending_.clear();
        }
    }

    void endLine()
    {
        if (overlong_) {
            endOverlong();
            return;
        }
        takeLine(pending_.data(), pending_.size());
        pending_.clear();
    }

    // A line longer than kMaxLineBytes begins at data: its start stands for
    // it in the log.
    void startOverlong(const char* data)
    {
        overlong_ = true;
        overlongLine_ = OverlongLine();
        std::size_t size = DiffProcess::kMaxLineBytes;
        trim(data, size);
        keepForLog(data, size);
    }

    // Such a line is dropped when it is no change command; one that is
    // cannot be kept, and leaving it out would change the mapping.
    void endOverlong()
    {
        overlong_ = false;
        lineTooLong_ = overlongLine_.isChangeCommand();
    }

    void keepForLog(const char* data, std::size_t size)
    {
        if (!keepOutputLines_)
            return;
        if (result_.outputLines.text().size() + size + 1 > DiffProcess::kMaxLoggedBytes)
            ++result_.outputLinesLeftOut;
        else
            result_.outputLines.append(data, size);
    }

    void takeLine(const char* data, std::size_t size)
    {
        trim(data, size);
        keepForLog(data, size);
        if (isChangeCommandLine(data, size)) {
            result_.changeLines.append(data, size);
            tooLarge_ = result_.changeLines.text().size() > DiffProcess::kMaxChangeBytes;
        }
    }

    DiffResult& result_;
    bool keepOutputLines_;
    bool overlong_ = false;
    OverlongLine overlongLine_;
    bool tooLarge_ = false;
    bool lineTooLong_ = false;
    bool sawText_ = false;
    std::string pending_;
};

} // namespace

DiffProcess::DiffProcess(int waitMs, bool keepOutputLines) : waitMs_(waitMs), keepOutputLines_(keepOutputLines) {}

bool DiffProcess::isChangeCommand(const std::string& line)
{
    return isChangeCommandLine(line.data(), line.size());
}

std::string DiffProcess::trimmed(const std::string& text)
{
    const char* data = text.data();
    std::size_t size = text.size();
    trim(data, size);
    return std::string(data, size);
}

DiffResult DiffProcess::run(const std::vector<std::string>& programAndArguments,
                            const platform::UserIdentity* runAs) const
{
    DiffResult result;
    platform::Subprocess child;
    const bool started = child.start(programAndArguments, runAs);
    result.refusedDirectory = child.refusedDirectory();
    if (!started) {
        result.status = DiffResult::Status::FailedToStart;
        result.startError = errno;
        return result;
    }

    OutputCollector collector(result, keepOutputLines_);
    // A child that writes nothing for a whole wait gets a second wait to end,
    // as a child that has written gets one to finish its output.
    child.waitForOutput(collector, waitMs_);
    const bool ended = child.waitForEnd(collector, waitMs_);
    if (ended)
        collector.finish();
    // A wait that failed says nothing of how the child ended, and a read
    // that failed left part of the output unread: no result, whatever was
    // read.
    if (!ended || collector.stopped() || child.waitError() != 0 || child.readError() != 0) {
        child.kill();
        result.waitError = child.waitError();
        result.readError = child.readError();
        result.status = result.waitError != 0     ? DiffResult::Status::WaitFailed
                        : result.readError != 0   ? DiffResult::Status::ReadFailed
                        : collector.tooLarge()    ? DiffResult::Status::TooLarge
                        : collector.lineTooLong() ? DiffResult::Status::LineTooLong
                                                  : DiffResult::Status::TimedOut;
        result.changeLines.clear();
        return result;
    }

    result.exitCode = child.exitCode();
    if (child.crashed()) {
        result.status = DiffResult::Status::Crashed;
        result.changeLines.clear();
    } else if (collector.sawText() && result.changeLines.empty()) {
        // Another format, or a message: taken as "no change" it would be
        // cached, and every later run would replay it.
        result.status = DiffResult::Status::NoChangeCommand;
    } else if (child.wroteOutput()) {
        result.status = DiffResult::Status::Output;
    } else {
        result.status = result.exitCode == 0 ? DiffResult::Status::NoOutput : DiffResult::Status::ExitCode;
    }
    return result;
}
