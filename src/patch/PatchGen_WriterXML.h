#pragma once

#include "patch/PatchGen.h"
#include "platform/RegularFile.h"

#include <memory>
#include <string>

/// Saves a patch cache as "patch.xml". Everything goes to a new file beside
/// the target, which replaces the target only once every byte is written and
/// the file is closed without error; until then, and after any failure, the
/// old file stays as it was. The new file has no name until it is complete,
/// so a process killed while saving leaves nothing behind. Only a regular
/// file is ever replaced, the name itself: nothing is saved through a
/// symbolic link, and only the file checked when the save began, as it was
/// then: a file or link put at the name meanwhile stays. The new file
/// grants no more than the old one did, and takes every right from that
/// one file checked: it keeps the old one's owner and group, ACL and
/// extended attributes where it can, and its permission bits but the set-id,
/// sticky and execute bits.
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
    // Keeps errno as error() and gives false.
    bool failed();

    class Output;
    std::unique_ptr<Output> output_;
    int error_ = 0;
    std::string leftBehind_;
    std::string leftBehindReason_;
};
