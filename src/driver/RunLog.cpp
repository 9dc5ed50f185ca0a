/*
 * Sends the log's lines to a caller's stream or to a file opened on a descriptor, which a
 * DescriptorBuffer and an ostream write through. Every open first closes any file log. Closing
 * flushes, keeps the first error from the buffer or the descriptor's close, and reports it through
 * failed, which turns the log off.
 */
#include "driver/RunLog.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>

RunLog::RunLog(std::ostream& warnings) : warnings_(warnings) {}

RunLog::~RunLog()
{
    close();
}

void RunLog::openStream(std::ostream& out)
{
    close();
    out_ = &out;
    name_ = "-";
    mode_ = Mode::StandardOutput;
}

bool RunLog::openFile(const std::string& path)
{
    return openFile(platform::FileAt{AT_FDCWD, path}, path);
}

bool RunLog::openFile(const platform::FileAt& file, const std::string& name)
{
    close();
    // Cleared before the open is tried, so a failed open leaves the log off and pointing at
    // nothing.
    mode_ = Mode::Off;
    out_ = nullptr;
    fd_.reset(platform::openRegularFile(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
    if (!fd_.isOpen())
        return false;
    buffer_ = std::make_unique<platform::DescriptorBuffer>(fd_.get());
    file_ = std::make_unique<std::ostream>(buffer_.get());
    out_ = file_.get();
    name_ = name;
    mode_ = Mode::File;
    return true;
}

void RunLog::close()
{
    if (!file_)
        return;
    file_->flush();
    // The flush's error takes precedence over any error from closing the descriptor.
    int error = buffer_->error();
    // The stream goes before the buffer it writes through, and both go before the descriptor
    // closes.
    file_.reset();
    buffer_.reset();
    // A close that fails may have lost bytes written before (on a network
    // file system, say); one interrupted has closed the descriptor.
    if (fd_.close() != 0 && errno != EINTR && error == 0)
        error = errno;
    out_ = nullptr;
    if (mode_ == Mode::File && error != 0)
        failed(error);
    mode_ = Mode::Off;
}

void RunLog::failed(int error)
{
    mode_ = Mode::Off;
    if (failureTold_)
        return;
    failureTold_ = true;
    warnings_ << "Warning: unable to write log " << name_ << ": " << std::strerror(error) << std::endl;
}

void RunLog::write(const std::string& text)
{
    if (mode_ == Mode::Off || out_ == nullptr)
        return;
    // Cleared so that a stream which fails without setting errno is reported as EIO.
    errno = 0;
    *out_ << lineText(QDateTime::currentDateTime(), text) << std::endl;
    if (mode_ == Mode::File && !buffer_->good())
        failed(buffer_->error());
    else if (!*out_)
        failed(errno != 0 ? errno : EIO);
}

void RunLog::write(const std::string& first, const std::string& second)
{
    write(first + " " + second);
}

std::string RunLog::timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("hh:mm:ss.zzz dd/MM/yyyy")).toLocal8Bit().toStdString();
}

std::string RunLog::lineText(const QDateTime& time, const std::string& text)
{
    return timeText(time) + "\t : " + text;
}
