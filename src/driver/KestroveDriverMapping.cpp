#include "driver/KestroveDriver.h"

#include "driver/DiffCommand.h"
#include "driver/DiffProcess.h"
#include "patch/FileDigest.h"
#include "patch/Patch.h"
#include "patch/PatchGen.h"
#include "patch/PatchGen_WriterXML.h"
#include "patch/PatchReader.h"
#include "platform/FileStatus.h"
#include "platform/LexicalPath.h"
#include "platform/PathLookup.h"
#include "platform/UserIdentity.h"

#include <cerrno>
#include <cstring>

// The run's second step for each file a diagnostic names: its mapping from
// the baselined version to the working one, replayed from the patch cache
// or made by the diff command, and the cache saved at the end.

namespace {

// The mapping of the file name from its change commands, in order. The name
// never enters the text the commands are read from, so nothing in it can
// read as a command. False when a command leaves the 32-bit line range; the
// command is then in badLine.
bool readMapping(const std::string& name, const PatchLines& lines, U_RefPtr<FilePatch>& mapping, std::string& badLine)
{
    mapping = new FilePatch(name);
    return PatchReader::readChangeCommands(lines, mapping, badLine);
}

} // namespace

void KestroveDriver::savePatchCache(const std::string& path)
{
    if (!patchCache_.isModified() || nocache_)
        return;
    // Entries without the baseline's stamp would be replayed for any state
    // of it: the old file stays.
    if (supHash_.empty()) {
        log("Error : unable to write patch file", path);
        log("Reason : the baseline's stamp could not be taken");
        return;
    }
    PatchGen_WriterXML writer;
    PatchGen gen;
    gen.setWriter(&writer);
    // A save that fails keeps the old file; the run's outcome stays as it is,
    // unless the program's own means failed it.
    bool saved = writer.open(outputDirectories_.locate(path));
    if (saved) {
        saved = gen.write(&patchCache_);
        saved = writer.close() && saved;
        if (!writer.leftBehind().empty())
            logLeftBehind(platform::besideEntry(path, writer.leftBehind()), writer.leftBehindReason());
    }
    if (!saved && (outOfDescriptors(writer.error()) || writer.error() == ENOMEM))
        systemFailed("unable to write patch file", path, writer.error());
    if (!saved)
        log("Error : unable to write patch file", path);
}

U_RefPtr<FilePatch> KestroveDriver::getFilePatch(const std::string& name, const DiffIdent& ident, Owner owner)
{
    // A mapping made as one user is no answer for another, who may not
    // read the file. (No name holds a NUL.)
    const std::string key = owner ? name + '\0' + std::to_string(owner->uid) : name;
    const auto known = filePatches_.find(key);
    if (known != filePatches_.end())
        return known->second;
    U_RefPtr<FilePatch> patch = createFilePatch(name, ident, owner);
    filePatches_[key] = patch;
    return patch;
}

KestroveDriver::Owner KestroveDriver::ownerOf(const struct stat& messageFile)
{
    if (platform::effectiveUserId() != 0 || messageFile.st_uid == 0)
        return nullptr;
    const uid_t uid = messageFile.st_uid;
    auto known = identities_.find(uid);
    if (known == identities_.end())
        known = identities_.emplace(uid, platform::identityOf(uid, messageFile.st_gid)).first;
    return &known->second;
}

FileDigest::Taken KestroveDriver::digestAsOwner(const std::string& name, Owner owner)
{
    if (!owner)
        return FileDigest::take(name);
    const platform::ScopedFileSystemIdentity as(*owner);
    if (as.isTaken())
        return FileDigest::take(name);
    FileDigest::Taken none;
    none.error = as.error();
    return none;
}

U_RefPtr<FilePatch> KestroveDriver::createFilePatch(const std::string& name, const DiffIdent& ident, Owner owner)
{
    const FileDigest::Taken digest = digestAsOwner(name, owner);
    const std::string& hash = digest.hash;
    if (hash.empty())
        noDigest(name, digest.error, owner);
    U_RefPtr<FilePatch> mapping;
    if (replayCachedMapping(name, hash, mapping))
        return mapping;

    const DiffResult result = runDiff(name, ident, owner);
    if (result.status == DiffResult::Status::FailedToStart && outOfDescriptors(result.startError))
        runOutOfDescriptors(name, result.startError);
    if (result.failed()) {
        logDiffFailure(result, name);
        // Memory is the run's own, wherever it runs out: no answer of the
        // diff's.
        if (result.systemError() == ENOMEM)
            throw std::bad_alloc();
        patchCache_.removeFile(name);
        return U_RefPtr<FilePatch>();
    }
    log("stdout : ", std::string());
    if (result.status == DiffResult::Status::NoOutput) {
        // "Unchanged" holds for the file the diff saw.
        if (!hash.empty() && !stillTheFile(name, digest, owner))
            patchCache_.removeFile(name);
        return U_RefPtr<FilePatch>();
    }

    logOutputLines(result);
    std::string badLine;
    const bool inRange = readMapping(name, result.changeLines, mapping, badLine);
    // The commands are those of the file as the diff saw it: cached under
    // the digest only while that is still the file digested, not one saved
    // meanwhile. (Without a digest the entry is never replayed.)
    if (inRange && (hash.empty() || stillTheFile(name, digest, owner)))
        patchCache_.addPatches(name, result.changeLines);
    else
        patchCache_.removeFile(name);
    log("stderr : ", result.errorOutput.toStdString());
    if (!inRange) {
        log("ERROR : tandor output out of range", badLine);
        return U_RefPtr<FilePatch>();
    }
    return mapping;
}

void KestroveDriver::noDigest(const std::string& name, int error, Owner owner)
{
    if (outOfDescriptors(error) || error == ENOMEM)
        systemFailed("unable to open", name, error);
    log("Error :", "unable to generate hash for " + name);
    // Only a regular file is digested (openRegularFile's EINVAL).
    std::string reason = error == EINVAL ? std::string("not a regular file") : platform::openFailureText(error);
    if (owner && name != dbFile_)
        reason += " (as user " + std::to_string(owner->uid) + ", the owner of the message file)";
    log("Reason : " + reason);
}

bool KestroveDriver::stillTheFile(const std::string& name, const FileDigest::Taken& digest, Owner owner)
{
    FileDigest::Recheck recheck = FileDigest::Recheck::Unknown;
    int error = 0;
    {
        std::optional<platform::ScopedFileSystemIdentity> as;
        if (owner)
            as.emplace(*owner);
        if (!as || as->isTaken()) {
            recheck = FileDigest::recheck(name, digest);
            error = errno;
        } else {
            error = as->error();
        }
    }
    if (recheck == FileDigest::Recheck::Unknown)
        noDigest(name, error, owner);
    return recheck == FileDigest::Recheck::Same;
}

bool KestroveDriver::replayCachedMapping(const std::string& name, const std::string& hash,
                                         U_RefPtr<FilePatch>& mapping)
{
    if (!patchCache_.hasFile(name)) {
        patchCache_.ensureFile(name);
        patchCache_.setDate(name, hash);
        return false;
    }
    const std::string cachedDate = patchCache_.date(name);
    if (cachedDate.empty() || hash.empty() || cachedDate != hash) {
        patchCache_.resetFile(name);
        patchCache_.setDate(name, hash);
        return false;
    }
    std::string badLine;
    if (readMapping(name, patchCache_.patches(name), mapping, badLine))
        return true;
    // Our own runs never cache such a line: the entry is damaged, and the
    // diff decides afresh.
    log("Warning : cached tandor output out of range", badLine);
    patchCache_.resetFile(name);
    patchCache_.setDate(name, hash);
    return false;
}

DiffResult KestroveDriver::runDiff(const std::string& name, const DiffIdent& ident, Owner owner)
{
    log("ROOTCHECK", rootPath_ + " : " + name);
    log("INFO : Looking for ident for ", keyLogText(ident.key));
    std::string identText;
    if (ident.ident) {
        identText = keyLogText(*ident.ident);
        log("INFO : Ident found ", identText);
    } else {
        log("Warning : Ident not found ");
    }

    const DiffPlaceholderValues values = DiffCommand::values(name, rootPath_, identText);
    log("%BF", values.fullName);
    log("%Bf", values.fileName);
    log("%BD", values.directory);
    log("%BR", values.rootedName);
    log("%Br", values.rootedDirectory);
    log("%BB", values.relativeName);
    log("%Bb", values.relativeDirectory);
    log("%BT", values.ident);
    log("diff", DiffCommand::substitute(diffCommand_, values, true));

    // Only an empty command is no command; one of blanks alone, or of "",
    // has no word to start and fails to start like a missing program.
    if (diffCommand_.empty()) {
        DiffResult none;
        none.status = DiffResult::Status::NoCommand;
        return none;
    }
    const DiffProcess process(DiffProcess::kDefaultWaitMs, log_.isOn());
    DiffResult result = process.run(DiffCommand::arguments(diffCommand_, values), owner);
    // A command with relative paths fails there: the log says why, once
    // per user.
    if (!result.refusedDirectory.empty() && owner && refusedDirectoryUsers_.insert(owner->uid).second)
        log("Warning : tandor runs in / for user " + std::to_string(owner->uid) + ", who cannot enter",
            result.refusedDirectory);
    return result;
}

void KestroveDriver::logOutputLines(const DiffResult& result)
{
    for (const std::string& line : result.outputLines)
        log(" " + line);
    if (result.outputLinesLeftOut > 0)
        log("Warning : tandor output lines not logged :", std::to_string(result.outputLinesLeftOut));
}

void KestroveDriver::logDiffFailure(const DiffResult& result, const std::string& name)
{
    using Status = DiffResult::Status;
    // The lines that say how the diff failed: its exit code, its output and
    // standard error first, or its standard error after the text, or the
    // reason of the wait or read and its standard error after the text, or
    // its output and standard error after the text, or why it could not
    // start after the text, or nothing more; an empty command was no command
    // to start and says nothing.
    enum class Detail { None, ExitCodeFirst, ErrorOutputAfter, ReasonAfter, OutputAfter, StartReasonAfter };
    struct Report {
        Status status;
        const char* text;
        Detail detail;
    };
    static const Report reports[] = {
        {Status::ExitCode, "ERROR : tandor failed, baselined lines kept for", Detail::ExitCodeFirst},
        {Status::FailedToStart, "ERROR : tandor failed to start", Detail::StartReasonAfter},
        {Status::TimedOut, "ERROR : tandor timed out", Detail::None},
        {Status::TooLarge, "ERROR : tandor output too large", Detail::ErrorOutputAfter},
        {Status::LineTooLong, "ERROR : tandor output line too long", Detail::ErrorOutputAfter},
        {Status::Crashed, "ERROR : tandor ended by a signal", Detail::ErrorOutputAfter},
        {Status::WaitFailed, "ERROR : tandor wait failed", Detail::ReasonAfter},
        {Status::ReadFailed, "ERROR : tandor read failed", Detail::ReasonAfter},
        {Status::NoChangeCommand, "ERROR : tandor printed no change command", Detail::OutputAfter},
    };
    const std::string errorOutput = result.errorOutput.toStdString();
    for (const Report& report : reports) {
        if (report.status != result.status)
            continue;
        if (report.detail == Detail::ExitCodeFirst) {
            log("exitcode : ", std::to_string(result.exitCode));
            log("stdout : ", std::string());
            log("stderr : ", errorOutput);
            log(report.text, name);
        } else {
            log(report.text);
        }
        if (report.detail == Detail::ReasonAfter) {
            const int error = result.status == Status::ReadFailed ? result.readError : result.waitError;
            log("Reason : " + std::string(std::strerror(error)));
        }
        if (report.detail == Detail::OutputAfter) {
            log("stdout : ", std::string());
            logOutputLines(result);
        }
        if (report.detail == Detail::ErrorOutputAfter || report.detail == Detail::ReasonAfter ||
            report.detail == Detail::OutputAfter)
            log("stderr : ", errorOutput);
        if (report.detail == Detail::StartReasonAfter)
            log("Reason : " + platform::openFailureText(result.startError));
    }
}

