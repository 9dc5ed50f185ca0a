/*
 * Writes a patch cache through a platform::FileSave, in the order open, write, close. Each open
 * drops any earlier save before it begins a new one.
 */
#include "patch/PatchGen_WriterXML.h"

#include "patch/PatchHandler.h"

#include <optional>
#include <ostream>
#include <string>

PatchGen_WriterXML::PatchGen_WriterXML() = default;

PatchGen_WriterXML::~PatchGen_WriterXML() = default;

bool PatchGen_WriterXML::open(const char* path)
{
    // This reset comes before the path check, so a rejected path never leaves an earlier save
    // open.
    save_ = platform::FileSave();
    if (!path || !*path)
        return false;
    return open(platform::FileAt{AT_FDCWD, path});
}

bool PatchGen_WriterXML::open(const platform::FileAt& file)
{
    // The save before is let go of first, the new one begun after.
    save_ = platform::FileSave();
    save_ = platform::FileSave::begin(file);
    error_ = save_.error();
    return save_.isOpen();
}

bool PatchGen_WriterXML::write(PatchHandler* handler)
{
    if (!save_.isOpen() || !handler || !save_.stream().good())
        return false;
    std::ostream& stream = save_.stream();
    handler->writeXML(stream);
    // The flush brings buffered write errors into good() now, instead of at commit.
    stream.flush();
    return stream.good();
}

bool PatchGen_WriterXML::close()
{
    if (!save_.isOpen())
        return false;
    const std::optional<platform::UpdateFailure> failed = save_.commit();
    // A successful commit sets this back to 0, clearing any errno left from open.
    error_ = failed ? failed->error : 0;
    leftBehind_ = save_.leftBehind();
    leftBehindReason_ = save_.leftBehindReason();
    return !failed;
}
