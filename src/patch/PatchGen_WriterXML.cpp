#include "patch/PatchGen_WriterXML.h"

#include "patch/PatchHandler.h"
#include "platform/Descriptor.h"
#include "platform/DescriptorBuffer.h"
#include "platform/FileStatus.h"
#include "platform/ReplacementFile.h"

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>

/// The new file: a buffered stream over its descriptor that remembers any
/// failed write, and the step that renames it over the target.
class PatchGen_WriterXML::Output {
public:
    // old: the file replaced, when there is one and it could be opened;
    // oldState: its state when there is one.
    Output(std::unique_ptr<platform::ReplacementFile> file, platform::Descriptor old,
           std::optional<struct stat> oldState)
        : buffer(file->fd()), stream(&buffer), file_(std::move(file)), old_(std::move(old)), oldState_(oldState)
    {
    }

    // Writes what is buffered, gives the file the old one's rights (once
    // its bytes are written: a write takes set-id bits away), syncs and
    // puts it in the target's place, only where the file checked still is
    // (or, without one, where there is still none); on any failure the new
    // file is removed and false returned, error() saying why where a step
    // failed.
    bool commit()
    {
        if (!buffer.flushAll()) {
            error_ = buffer.error();
            file_->discard();
            return false;
        }
        if (oldState_)
            file_->takeRightsFrom(old_.get(), *oldState_);
        if (!file_->sync()) {
            error_ = errno;
            file_->discard();
            return false;
        }
        const platform::ReplacementFile::Swap swap =
            oldState_ ? file_->commitOver(*oldState_, true) : file_->commitNew();
        if (swap == platform::ReplacementFile::Swap::Failed)
            error_ = errno;
        return swap == platform::ReplacementFile::Swap::Done;
    }

    // Returns the errno of the step of commit() that failed, or of the
    // write that failed before; 0 while none did.
    int error() const { return error_ != 0 ? error_ : buffer.error(); }

    const platform::ReplacementFile& file() const { return *file_; }

    platform::DescriptorBuffer buffer;
    std::ostream stream;

private:
    std::unique_ptr<platform::ReplacementFile> file_;
    platform::Descriptor old_;
    std::optional<struct stat> oldState_;
    int error_ = 0;
};

PatchGen_WriterXML::PatchGen_WriterXML() = default;

PatchGen_WriterXML::~PatchGen_WriterXML() = default;

bool PatchGen_WriterXML::open(const char* path)
{
    output_.reset();
    if (!path || !*path)
        return false;
    return open(platform::FileAt{AT_FDCWD, path});
}

bool PatchGen_WriterXML::open(const platform::FileAt& file)
{
    output_.reset();
    error_ = 0;
    auto replacement = std::make_unique<platform::ReplacementFile>();
    if (!replacement->open(file))
        return failed();
    // Only the entry itself is replaced, and only a regular file: nothing
    // is saved through a symbolic link, whatever it leads to, and a FIFO, a
    // device or a directory at the name is no cache of ours. One look, by
    // a descriptor that every right of the new file is then taken from,
    // and the state the save replaces only where it still stands.
    struct stat st {};
    const int checked = replacement->openEntry(st);
    if (checked < 0 && errno != ENOENT)
        return failed();
    const platform::Descriptor entry(checked);
    const bool exists = checked >= 0;
    if (exists && !S_ISREG(st.st_mode))
        return false;
    // Saved once a run: the leftovers of killed runs are looked for each time.
    replacement->removeStaleTemporaries(false);
    if (!replacement->create(0666))
        return failed();
    // Its attributes are read through that file opened for reading; one
    // that cannot be read gives none. No descriptor or memory left to read
    // it is another thing: the new file would lose what the old one grants.
    platform::Descriptor old(exists ? platform::reopenRegularFile(checked, O_RDONLY) : -1);
    if (exists && !old.isOpen() && (errno == EMFILE || errno == ENFILE || errno == ENOMEM))
        return failed();
    output_ = std::make_unique<Output>(std::move(replacement), std::move(old),
                                       exists ? std::optional<struct stat>(st) : std::nullopt);
    return true;
}

bool PatchGen_WriterXML::write(PatchHandler* handler)
{
    if (!output_ || !handler || !output_->stream.good())
        return false;
    handler->writeXML(output_->stream);
    output_->stream.flush();
    return output_->stream.good();
}

bool PatchGen_WriterXML::close()
{
    if (!output_)
        return false;
    const bool saved = output_->stream.good() && output_->commit();
    error_ = saved ? 0 : output_->error();
    leftBehind_ = output_->file().leftBehind();
    leftBehindReason_ = output_->file().leftBehindReason();
    output_.reset();
    return saved;
}

bool PatchGen_WriterXML::failed()
{
    error_ = errno;
    return false;
}
