#include "platform/FileUpdate.h"

#include "platform/Descriptor.h"
#include "platform/DescriptorBuffer.h"
#include "platform/RegularFile.h"
#include "platform/ReplacementFile.h"

#include <cerrno>
#include <optional>
#include <ostream>
#include <utility>

namespace platform {

/// The new file of a save: a buffered stream over its descriptor that
/// remembers any failed write, and the step that puts it in the target's
/// place.
class FileSave::State {
public:
    // old: the file replaced, when there is one and it could be opened;
    // oldState: its state when there is one.
    State(std::unique_ptr<ReplacementFile> file, Descriptor old, std::optional<struct stat> oldState)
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
        // No writer appends to a saved file under its lock: where no names
        // can be swapped, or the new file holds no lock, a last look and a
        // rename do.
        const ReplacementFile::Swap swap = oldState_ ? file_->commitOver(*oldState_, true) : file_->commitNew();
        if (swap == ReplacementFile::Swap::Failed)
            error_ = errno;
        return swap == ReplacementFile::Swap::Done;
    }

    // Returns the errno of the step of commit() that failed, or of the
    // write that failed before; 0 while none did.
    int error() const { return error_ != 0 ? error_ : buffer.error(); }

    const ReplacementFile& file() const { return *file_; }

    DescriptorBuffer buffer;
    std::ostream stream;

private:
    std::unique_ptr<ReplacementFile> file_;
    Descriptor old_;
    std::optional<struct stat> oldState_;
    int error_ = 0;
};

FileSave::FileSave() noexcept = default;

FileSave::~FileSave() = default;

FileSave::FileSave(FileSave&& other) noexcept = default;

FileSave& FileSave::operator=(FileSave&& other) noexcept = default;

FileSave FileSave::begin(const FileAt& file)
{
    FileSave save;
    auto replacement = std::make_unique<ReplacementFile>();
    if (!replacement->open(file)) {
        save.error_ = errno;
        return save;
    }
    // Only the entry itself is replaced, and only a regular file: nothing
    // is saved through a symbolic link, whatever it leads to, and a FIFO, a
    // device or a directory at the name is no file of the caller's. One
    // look, by a descriptor that every right of the new file is then taken
    // from, and the state the save replaces only where it still stands.
    struct stat st {};
    const int checked = replacement->openEntry(st);
    if (checked < 0 && errno != ENOENT) {
        save.error_ = errno;
        return save;
    }
    const Descriptor entry(checked);
    const bool exists = checked >= 0;
    if (exists && !S_ISREG(st.st_mode))
        return save;
    // Saved once a run: the leftovers of killed runs are looked for each time.
    replacement->removeStaleTemporaries(false);
    if (!replacement->create(0666)) {
        save.error_ = errno;
        return save;
    }
    // Its attributes are read through that file opened for reading; one
    // that cannot be read gives none. No descriptor or memory left to read
    // it is another thing: the new file would lose what the old one grants.
    Descriptor old(exists ? reopenRegularFile(checked, O_RDONLY) : -1);
    if (exists && !old.isOpen() && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) {
        save.error_ = errno;
        return save;
    }
    save.state_ = std::make_unique<State>(std::move(replacement), std::move(old),
                                          exists ? std::optional<struct stat>(st) : std::nullopt);
    return save;
}

std::ostream& FileSave::stream()
{
    return state_->stream;
}

std::optional<UpdateFailure> FileSave::commit()
{
    if (!state_)
        return UpdateFailure{EBADF, ""};
    const bool saved = state_->stream.good() && state_->commit();
    std::optional<UpdateFailure> failure;
    if (!saved)
        failure = UpdateFailure{state_->error(), ""};
    leftBehind_ = state_->file().leftBehind();
    leftBehindReason_ = state_->file().leftBehindReason();
    state_.reset();
    return failure;
}

} // namespace platform
