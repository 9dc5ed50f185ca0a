/*
 * Reads a patch cache file into a PatchHandler. open locates a regular file and holds its
 * descriptor. read then loads the whole file, up to kMaxFileSize bytes, and parses it with a
 * PatchRecordStreamReader. Each record the parser finishes comes back through onRecord, which
 * finds the handler through target_, so read sets target_ before parsing starts. open must come
 * before read, or read finds no descriptor and reports failure.
 */
#include "patch/PatchGen_ReaderXML.h"

#include "patch/PatchHandler.h"
#include "patch/PatchRecordStreamReader.h"
#include "platform/RegularFile.h"

#include <QByteArray>

#include <new>
#include <string>

PatchGen_ReaderXML::~PatchGen_ReaderXML()
{
    closeFile();
}

bool PatchGen_ReaderXML::open(const char* path)
{
    if (!path)
        return true;
    return open(platform::FileAt{AT_FDCWD, path});
}

bool PatchGen_ReaderXML::open(const platform::FileAt& file)
{
    closeFile();
    fileName_ = file.name;
    // The earlier descriptor is already closed here, so a later read of this empty name loads
    // nothing and returns true.
    if (fileName_.empty())
        return true;
    // A FIFO would block the open and a device would be read.
    fd_.reset(platform::openRegularFile(file, O_RDONLY));
    return fd_.isOpen();
}

bool PatchGen_ReaderXML::close()
{
    closeFile();
    return true;
}

void PatchGen_ReaderXML::closeFile() noexcept
{
    fd_.reset();
}

bool PatchGen_ReaderXML::read(PatchHandler* handler)
{
    target_ = handler;
    if (fileName_.empty() || !handler)
        return true;
    bool usable = false;
    if (fd_.isOpen()) {
        try {
            std::string bytes;
            if (platform::readToEnd(fd_.get(), bytes, static_cast<std::size_t>(kMaxFileSize))) {
                PatchRecordStreamReader reader(this, &PatchGen_ReaderXML::onRecord, handler->valueCodec());
                // Handed over as it lies, without a copy of its own.
                const QByteArray text = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
                // A Damaged file still counts as read: the records completed before the damage
                // stay loaded.
                usable = reader.parse(text) != PatchRecordStreamReader::Result::Refused;
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            usable = false;
        }
    }
    // This also removes any entries that records delivered before a failure had added.
    if (!usable) {
        handler->clear();
        handler->setSName(std::string());
        handler->setSDate(std::string());
    }
    return usable;
}

void PatchGen_ReaderXML::onRecord(PatchGen_ReaderXML* owner, const PatchRecord& record)
{
    PatchHandler* target = owner->target_;
    if (!record.name.empty())
        target->addFile(record.name, record.date, record.patches);
    // Every record carries the stamp, including the nameless one sent at PATCHFILE, so each FILE
    // record sets the same values again.
    target->setSName(record.sname);
    target->setSDate(record.sdate);
}
