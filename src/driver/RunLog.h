#pragma once

#include "platform/Descriptor.h"
#include "platform/DescriptorBuffer.h"
#include "platform/FileAt.h"

#include <QDateTime>

#include <iostream>
#include <memory>
#include <ostream>
#include <string>

/// The run's optional log: off, on standard output, or in a file. Each line
/// is the local time, "\t : " and the text, flushed at once so that a log
/// stays complete up to the moment a run is cut short. A write, flush or
/// close that fails is told once on the warnings stream with its reason, and
/// the log is off from then on: a log cut short is never left unsaid.
class RunLog {
public:
    enum class Mode { Off = 0, StandardOutput = 1, File = 2 };

    // Makes a log that is off; its failures are told on warnings.
    explicit RunLog(std::ostream& warnings = std::cerr);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Return where lines go now; isOn() is false while they go nowhere.
    Mode mode() const { return mode_; }
    bool isOn() const { return mode_ != Mode::Off; }

    // Logs to out (standard output in the program, named "-") from now on.
    void openStream(std::ostream& out);
    // Logs to a new file at path (local 8-bit bytes), or to the regular
    // file there, truncated; never through a symbolic link as its last
    // component, and never waiting (a FIFO is refused). False, and the log
    // stays off, when it cannot be opened so.
    bool openFile(const std::string& path);
    // Logs the same to file, looked up in its directory only; name is what
    // a warning calls it.
    bool openFile(const platform::FileAt& file, const std::string& name);
    // Ends a file log, flushed and closed; a log on a stream stays as it is.
    void close();

    // Writes one line of text; nothing while the log is off.
    void write(const std::string& text);
    // Writes first, one blank and second as one line, whatever their ends.
    void write(const std::string& first, const std::string& second);

    // Returns "hh:mm:ss.zzz dd/MM/yyyy" of time, the time column of every
    // line.
    static std::string timeText(const QDateTime& time);
    // Returns a whole line without its line end.
    static std::string lineText(const QDateTime& time, const std::string& text);

private:
    // Tells "Warning: unable to write log <name>: <reason>" once and turns
    // the log off.
    void failed(int error);

    std::ostream& warnings_;
    std::string name_;
    bool failureTold_ = false;
    Mode mode_ = Mode::Off;
    std::ostream* out_ = nullptr;
    platform::Descriptor fd_;
    std::unique_ptr<platform::DescriptorBuffer> buffer_;
    std::unique_ptr<std::ostream> file_;
};
