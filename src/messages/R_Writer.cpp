/*
 * Collects a message file's bytes in memory and hands them to a platform::FileUpdate at close: one
 * write for a new file, or an append under the file's lock. Before an append lands, the check set
 * in the constructor decides whether the locked file may take it. It tests the header's format id,
 * or that the file still begins with the bytes a reader read and that only whole sections follow
 * them. Close drops the pending bytes and the image whether it succeeds or not.
 */
#include "messages/R_Writer.h"

#include "messages/R_Exceptions.h"
#include "platform/PathLookup.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The format id of the 8 header bytes file begins with; false without them.
template <class File>
bool headerFormatIdOf(const File& file, std::uint32_t& formatId)
{
    unsigned char header[8];
    // Reads the 8 bytes at offset 0 in one call. A file shorter than 8 bytes gives false, and only
    // the first four bytes form the id.
    if (file.readOnce(header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return false;
    formatId = R_intOf(header);
    return true;
}

// Why the file under the lock takes no section: EINVAL and why.
platform::AppendVerdict refused(const std::string& why)
{
    platform::AppendVerdict verdict;
    verdict.refused = platform::UpdateFailure{EINVAL, why};
    return verdict;
}

} // namespace

R_Writer::R_Writer(std::string path) : R_Writer(platform::FileAt{AT_FDCWD, std::move(path)}) {}

R_Writer::R_Writer(platform::FileAt file) : file_(std::move(file)), tables_(new R_WriterTables)
{
    // The environment is read once, here; setLockWait overrides the value later.
    rules_.lockWait = platform::lockWaitFrom(std::getenv("VANTREL_LOCK_WAIT_MS"));
    // The check captures this, so it uses whatever image and format test are set when close runs.
    rules_.check = [this](const platform::LockedFile& locked) { return checkWhatTheyFollow(locked); };
}

R_Writer::~R_Writer() = default;

bool R_Writer::adopt(platform::FileUpdate update, Mode mode)
{
    if (!update.isOpen()) {
        lastErrno_ = update.openError();
        return false;
    }
    update_ = std::move(update);
    mode_ = mode;
    // Bytes written before the open are dropped, so pending() holds only this open's bytes.
    pending_.clear();
    return true;
}

bool R_Writer::openNew()
{
    // An open writer refuses a second open and keeps its pending bytes and mode.
    if (update_.isOpen())
        return false;
    return adopt(platform::FileUpdate::open(file_, platform::FileUpdate::Open::Emptied), Mode::New);
}

bool R_Writer::openAppend()
{
    if (update_.isOpen())
        return false;
    return adopt(platform::FileUpdate::open(file_, platform::FileUpdate::Open::OrCreate), Mode::Append);
}

bool R_Writer::openAppendExisting()
{
    if (update_.isOpen())
        return false;
    return adopt(platform::FileUpdate::open(file_, platform::FileUpdate::Open::Existing), Mode::Append);
}

bool R_Writer::openAppendTo(const platform::Descriptor& read)
{
    if (update_.isOpen())
        return false;
    return adopt(platform::FileUpdate::reopen(file_, read), Mode::Append);
}

void R_Writer::requireImage(R_ReadImage image, bool (*follows)(const char*, std::size_t))
{
    image_ = std::move(image);
    follows_ = follows;
}

bool R_Writer::headerFormatId(std::uint32_t& formatId) const
{
    return update_.isOpen() && headerFormatIdOf(update_, formatId);
}

bool R_Writer::close()
{
    if (!update_.isOpen())
        return false;
    failure_.clear();
    const std::optional<platform::UpdateFailure> failed =
        mode_ == Mode::New ? update_.write(pending_) : update_.append(pending_, rules_);
    if (failed) {
        failure_ = failed->why;
        lastErrno_ = failed->error;
    }
    mode_ = Mode::Closed;
    pending_.clear();
    // The image and the reread copy are dropped, so a later append needs requireImage again;
    // acceptsFormat_ stays set.
    image_.reset();
    reread_ = std::string();
    return !failed;
}

platform::AppendVerdict R_Writer::checkWhatTheyFollow(const platform::LockedFile& file)
{
    platform::AppendVerdict verdict;
    // Without an image only the format is checked, and only when requireFormat set a test.
    if (!image_) {
        std::uint32_t formatId = 0;
        if (acceptsFormat_ && !(headerFormatIdOf(file, formatId) && acceptsFormat_(formatId)))
            return refused("it is no longer a message file of the current format");
        return verdict;
    }
    const std::string& read = image_->bytes;
    // The state matches the one taken before a stable read, so the bytes read stand for the file
    // without reading it again.
    if (image_->stable && platform::sameFileState(image_->state, file.state())) {
        verdict.bytes = &read;
        return verdict;
    }
    // Another file behind the name, bytes added or changed: the bytes read
    // must still lead, and only whole sections of other runs follow them.
    if (static_cast<std::uint64_t>(file.state().st_size) < read.size())
        return refused("it is shorter than when it was read");
    if (!file.readAll(reread_)) {
        const int error = errno;
        verdict.refused = platform::UpdateFailure{error, "it could not be read again: " + platform::openFailureText(error)};
        return verdict;
    }
    if (reread_.compare(0, read.size(), read) != 0)
        return refused("its bytes are no longer those it was read with");
    // If 200 bytes were read and the file now holds 260, the first 200 must match and follows_
    // must accept the 60 after them. Without follows_, any added bytes are refused.
    if (reread_.size() > read.size() &&
        !(follows_ && follows_(reread_.data() + read.size(), reread_.size() - read.size())))
        return refused("bytes that are no whole sections follow those it was read with");
    // Points into the member reread_, which lives until close clears it.
    verdict.bytes = &reread_;
    return verdict;
}

void R_Writer::writeRaw(const void* bytes, std::int32_t size)
{
    // A negative size throws before anything is added.
    if (size < 0)
        throw R_WritingException();
    pending_.append(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

void R_Writer::writeByte(std::uint8_t value)
{
    pending_.push_back(static_cast<char>(value));
}

void R_Writer::writeInt(std::uint32_t value)
{
    // Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01, which R_intOf reads
    // back as the same value.
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    pending_.append(bytes, 4);
}

void R_Writer::writeCString(const char* text)
{
    const std::size_t length = std::strlen(text);
    // The length is checked before the count is written, so an oversized text leaves no partial
    // record in the pending bytes.
    if (length > INT32_MAX)
        throw R_WritingException();
    writeInt(static_cast<std::uint32_t>(length));
    writeRaw(text, static_cast<std::int32_t>(length));
}

void R_Writer::writeString(const std::string& text)
{
    // A longer text cannot be counted in the record's length.
    if (text.size() > INT32_MAX)
        throw R_WritingException();
    writeInt(static_cast<std::uint32_t>(text.size()));
    writeRaw(text.data(), static_cast<std::int32_t>(text.size()));
}
