#pragma once

#include "messages/R_Reader.h"
#include "messages/R_WriterTables.h"
#include "platform/Descriptor.h"
#include "platform/FileAt.h"
#include "platform/FileUpdate.h"
#include "util/U_CountedPtr.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// Writes the primitives of a message file (bytes, little-endian ints,
/// counted strings) for one open of one file, with the id tables of the
/// section it writes. Nothing reaches the file before close(): the bytes are
/// kept in memory, so a failure or an exception part way leaves the file as
/// it was. At close an append is handed to the file's update (see
/// platform::FileUpdate), which lands it whole under the file's lock, with
/// the checks of what it may follow that are set here.
/// A writer that is never opened only collects its bytes (see pending()).
class R_Writer {
public:
    // Takes path, in the product's native encoding; opens no file yet.
    explicit R_Writer(std::string path);
    // Takes the file file.name of the open directory file.dir, and looks it
    // up there and nowhere else.
    explicit R_Writer(platform::FileAt file);
    // Drops the bytes not yet written and lets go of the file without
    // writing them.
    ~R_Writer();
    R_Writer(const R_Writer&) = delete;
    R_Writer& operator=(const R_Writer&) = delete;

    // Creates or truncates the file; false (errno in lastErrno()) when it
    // cannot be opened or is not a regular file.
    bool openNew();
    // Opens the file to add bytes at its end, creating it when missing;
    // false as openNew(), also when it cannot be opened for reading too.
    bool openAppend();
    // Opens an existing file to add bytes at its end; a missing file is not
    // created (false as openAppend()).
    bool openAppendExisting();
    // Opens the file read, open at read (R_ReadImage::file), to add bytes at
    // its end: the file read whatever its name leads to now (close() then
    // takes the one named). False as openAppendExisting().
    bool openAppendTo(const platform::Descriptor& read);
    // Makes close() of an append add nothing unless the file, as it is under
    // the lock, begins with a header of 8 bytes whose first int (the format
    // id) accepts takes: another program may have put something else at the
    // name since it was checked.
    void requireFormat(bool (*accepts)(std::uint32_t formatId)) noexcept { acceptsFormat_ = accepts; }
    // Makes close() of an append add its bytes only after those they were
    // made for: the file, as it is under the lock, must begin with exactly
    // image's bytes, and what follows them (another writer's) must be what
    // follows takes. A file that is still the one image was read from, of
    // the same size and times, is not read again.
    void requireImage(R_ReadImage image, bool (*follows)(const char* bytes, std::size_t size));
    // Sets the longest close() waits for the lock, and tries again on the
    // files its name leads to, in all: by default one minute, or
    // VANTREL_LOCK_WAIT_MS milliseconds from the environment (see
    // platform::lockWaitFrom).
    void setLockWait(std::chrono::milliseconds bound) noexcept { rules_.lockWait = bound; }
    // Sets what close() calls, once, when its wait for the lock has lasted a
    // second, also when it ends then.
    void onLongLockWait(std::function<void()> notice) { rules_.onLongWait = std::move(notice); }
    // Sets what close() calls when a file stays in the directory under a
    // name of its own (name, in the file's directory) after a replacement:
    // the old copy, which could not be removed, or a file another process
    // renamed over the name that a later one displaced; reason in a few
    // words.
    using LeftBehindNotice = std::function<void(const std::string& name, const std::string& reason)>;
    void onLeftBehind(LeftBehindNotice notice) { rules_.onLeftBehind = std::move(notice); }
    // Puts in formatId the format id (the first int) of the 8-byte header
    // the open file begins with; false when it holds fewer bytes or cannot
    // be read.
    bool headerFormatId(std::uint32_t& formatId) const;
    // Returns the errno of the last failed open or close; 0 when none
    // failed.
    int lastErrno() const noexcept { return lastErrno_; }
    // Returns why the last close() failed, in a few words for a log; ""
    // when it did not.
    const std::string& failure() const noexcept { return failure_; }

    // Writes the pending bytes and closes the file. After openNew(): one
    // write into the file. After an append open: the file's update lands
    // them at its end (platform::FileUpdate::append), only where the checks
    // set above accept the file as it is under the lock.
    //
    // Returns false when no file was open, or when a step failed, the close
    // of the file included: the file is then as it was under the lock (an
    // in-place write is cut back to that size, so bytes others added stay).
    // The pending bytes are dropped either way.
    bool close();

    // Each adds bytes to the pending ones; throws std::bad_alloc only, and
    // R_WritingException for a negative size.
    void writeRaw(const void* bytes, std::int32_t size);
    void writeByte(std::uint8_t value);
    // Adds value as four bytes, least significant first.
    void writeInt(std::uint32_t value);
    // Adds the bytes of text before its first NUL, as a counted string.
    void writeCString(const char* text);
    // Adds all bytes of text, NUL bytes included, as a counted string.
    void writeString(const std::string& text);

    // Returns the bytes written since the open (or since construction) that
    // have not reached the file.
    const std::string& pending() const noexcept { return pending_; }

    // Returns the ids this writer has given in its section.
    R_WriterTables& tables() noexcept { return *tables_; }

private:
    enum class Mode { Closed, New, Append };

    // Takes over update, opened as mode; false (its errno in lastErrno())
    // when it did not open.
    bool adopt(platform::FileUpdate update, Mode mode);
    // Returns whether the pending bytes may follow file, as it is under the
    // lock: the checks set by requireFormat and requireImage, in words of a
    // message file.
    platform::AppendVerdict checkWhatTheyFollow(const platform::LockedFile& file);

    platform::FileAt file_;
    platform::FileUpdate update_;
    Mode mode_ = Mode::Closed;
    int lastErrno_ = 0;
    std::string failure_;
    bool (*acceptsFormat_)(std::uint32_t) = nullptr;
    std::optional<R_ReadImage> image_;
    bool (*follows_)(const char*, std::size_t) = nullptr;
    // The file's bytes as read again under the lock.
    std::string reread_;
    platform::AppendRules rules_;
    std::string pending_;
    U_CountedPtr<R_WriterTables> tables_;
};
