#pragma once

#include "patch/PatchGen.h"
#include "platform/FileAt.h"
#include "platform/FileUpdate.h"

#include <string>

/// Saves a patch cache as "patch.xml", through a save of the file (see
/// platform::FileSave): the old file stays as it was until every byte is
/// written, and is replaced only where it is still the regular file checked
/// when the save began, in the state it had then.
class PatchGen_WriterXML : public PatchGen_WriterBase {
public:
    PatchGen_WriterXML();
    // Removes a file that was opened but not successfully closed.
    ~PatchGen_WriterXML() override;

    // Creates the new file beside path, after removing the temporary files
    // that replacements in its directory left when their process was killed
    // between naming and renaming. False, creating nothing, when path names
    // something other than a regular file or nothing (a symbolic link, a
    // FIFO, a device, a directory) or when the new file cannot be created.
    bool open(const char* path) override;
    // The same for file, whose directory is the one written in.
    bool open(const platform::FileAt& file);
    // Puts the new file in the place of path; false when nothing was opened,
    // when any write failed, when the file could not be synced, closed or
    // renamed, or when the name no longer holds the file checked at open,
    // in the state checked (the new file is then removed).
    bool close() override;
    // Writes handler's cache into the new file; false when the file is not
    // open or a write failed.
    bool write(PatchHandler* handler) override;
    // Returns the errno of the step that failed the last open or close (no
    // descriptor left, say); 0 where none did, as where the name holds what
    // is not saved over (no regular file, a file put there meanwhile).
    int error() const noexcept { return error_; }
    // The name, in the target's directory, of a file the last close left
    // beside the target (the old file, which could not be removed), and
    // why; "" when none.
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    const std::string& leftBehindReason() const noexcept { return leftBehindReason_; }

private:
    platform::FileSave save_;
    int error_ = 0;
    std::string leftBehind_;
    std::string leftBehindReason_;
};
