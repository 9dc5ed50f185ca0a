/*
 * Opens a file for reading as internal EUC-JP text. Kinds eceNone and eceEUC open the original
 * file directly. Shift_JIS and the JIS kinds are translated byte by byte into a temporary copy,
 * UTF-8 goes through the codec into a temporary copy, and that copy is opened instead. Every path
 * goes through openOriginal, so the owner check comes before any translation. close() closes the
 * stream and removes a temporary copy, and the destructor calls it, so the copy lasts until the
 * object ends or close() is called.
 */
#include "encoding/TranslatedFile.h"

#include "encoding/Destination.h"
#include "encoding/QL_Codec.h"
#include "encoding/QL_TranslateException.h"
#include "encoding/Source.h"
#include "encoding/JapaneseTranslators.h"
#include "encoding/U_Encoding.h"
#include "encoding/U_FilePath.h"
#include "platform/FileRemoval.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "util/U_Product.h"

#include <cerrno>
#include <utility>

TranslatedFile::TranslatedFile(U_EncodingKind kind, std::string tempDirectory, Owner owner)
    : kind_(kind), owner_(owner), tempDirectory_(std::move(tempDirectory))
{
}

TranslatedFile::~TranslatedFile()
{
    close();
}

std::FILE* TranslatedFile::open(const std::string& path, bool binary)
{
    // Text and binary reads give the same bytes.
    (void)binary;
    // An invalid kind throws before anything is opened.
    if (kind_ == eceInvalid)
        throw QL_InvalidEncodingException();
    if (kind_ == eceNone || kind_ == eceEUC) {
        path_ = path;
        temporary_ = false;
        // The stream passes to file_ for close() to fclose; temporary_ stays false, so close()
        // never removes the caller's own file.
        file_ = openOriginal(path).release();
        return file_;
    }
    // Every kind reads the one descriptor whose owner was checked.
    OpenFile original = openOriginal(path);
    if (!original)
        return nullptr;
    if (kind_ == eceUTF)
        return openUtf8(std::move(original));
    return openConverted(std::move(original));
}

TranslatedFile::OpenFile TranslatedFile::openOriginal(const std::string& path) const
{
    struct stat info;
    OpenFile file(platform::openRegularStream(path, &info));
    // With Owner::UserOrRoot, a file of another owner is refused as if unreadable: the stream is
    // closed, errno becomes EACCES and the result is null.
    if (file && owner_ == Owner::UserOrRoot && !platform::ownedByUserOrRoot(info)) {
        file.reset();
        errno = EACCES;
    }
    return file;
}

std::FILE* TranslatedFile::openConverted(OpenFile original)
{
    FileSource source;
    // The source takes the released stream, so each exit below must Close it.
    source.open(original.release());
    // Any other kind is rejected only after the source holds the file, which is why it is closed
    // before the throw.
    if (kind_ != eceSJIS && kind_ != eceOldJIS && kind_ != eceNewJIS && kind_ != eceNECJIS) {
        source.Close();
        throw QL_InvalidEncodingException();
    }

    path_ = U_Encoding::toNative(U_FilePath::temporaryName(tempDirectory_));
    FileDestination copy;
    // An empty name means no temporary name could be made. The failed name goes into the exception
    // and path_ is cleared.
    if (path_.empty() || !copy.openExclusive(U_RcString(path_.c_str()))) {
        source.Close();
        const std::string failed = path_;
        path_.clear();
        throw QL_TranslateFileOpenException(failed);
    }
    temporary_ = true;
    // The three JIS kinds share one translator because they differ only in their escape sequences.
    if (kind_ == eceSJIS)
        U_Encoding::sjisToEuc(source, copy);
    else
        U_Encoding::jisToEuc(source, copy);
    copy.Close();
    source.Close();
    // A copy that could not be written whole must not pass for the file.
    if (copy.failed()) {
        // temporary_ is already true, so close() removes the partial copy.
        close();
        return nullptr;
    }
    file_ = platform::openRegularStream(path_);
    return file_;
}

std::FILE* TranslatedFile::openUtf8(OpenFile original)
{
    path_ = U_Encoding::toNative(U_FilePath::temporaryName(tempDirectory_));
    if (!QL_Codec::translateFileToFile(U_Product::current(), path_, U_Product::currentWorkingKind(),
                                       platform::streamDescriptor(original.get()), eceUTF)) {
        // temporary_ is not set on failure, so only the name is cleared and nothing is removed.
        path_.clear();
        return nullptr;
    }
    temporary_ = true;
    // The stream may be null here; close() still removes the copy.
    file_ = platform::openRegularStream(path_);
    return file_;
}

void TranslatedFile::close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (temporary_) {
        (void)platform::removeFile(path_);
        path_.clear();
        temporary_ = false;
    }
}
