#include "driver/KestroveDriver.h"

#include "app/QL_AppMbrCall.h"
#include "app/QL_Banner.h"
#include "cmdline/C_CmdArgs.h"
#include "cmdline/C_OptionKinds.h"
#include "cmdline/C_Options.h"
#include "cmdline/U_EnvDirectories.h"
#include "driver/BaselineDatabase.h"
#include "driver/DriverOptions.h"
#include "driver/KestroveUsage.h"
#include "driver/SqlDriverCheck.h"
#include "driver/SupGen.h"
#include "encoding/QL_Codec.h"
#include "encoding/U_Codec.h"
#include "encoding/U_Encoding.h"
#include "messages/M_Diagnostic.h"
#include "messages/M_ErrorFile.h"
#include "messages/M_ErrorFileException.h"
#include "messages/M_InputVerro.h"
#include "messages/M_Output.h"
#include "messages/R_Exceptions.h"
#include "patch/Patch.h"
#include "patch/PatchGen.h"
#include "patch/PatchGen_ReaderXML.h"
#include "platform/BackgroundClose.h"
#include "platform/FileRemoval.h"
#include "platform/LexicalPath.h"
#include "platform/PathLookup.h"
#include "util/U_Path.h"
#include "util/U_Product.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <set>

namespace {

std::string native(const std::string& internal)
{
    return U_Encoding::toNative(internal);
}

// The output directory of the current command line, "." for an empty one.
std::string outputDirectory()
{
    const std::string dir = U_Env::outputDirectory();
    return dir.empty() ? std::string(".") : dir;
}

// Whether error, of a lookup, an open or a read of a file (0: none), tells
// of the file itself: it is not there, the run may not reach or read it, or
// it is no regular file. Any other failure (an I/O error, no descriptor or
// memory left) says nothing of the file and is the run's own.
bool tellsOfFile(int error)
{
    switch (error) {
    case 0:
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case EINVAL:  // no regular file
    case platform::kRefusedLink:
    case platform::kSwappedDirectory: return true;
    default: return false;
    }
}

// Failures that are the run's own (an I/O error, no descriptor or memory
// left) or those of a file the run will not reach (through another user's
// link, in a directory swapped during the run): a message file they keep
// from its section is one the run could not write, never one that is
// missing or unreadable.
bool keepsFromSection(int error)
{
    return !tellsOfFile(error) || error == platform::kRefusedLink ||
           error == platform::kSwappedDirectory;
}

// Logged once per registration whose rows hold a value that was left out.
const char kSkippedRowsWarning[] = "Warning : rows with values that are no 32-bit integers skipped for";

} // namespace

bool KestroveDriver::outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// The log text of a lookup key or an ident (bytes as the database holds
// them, UTF-8 text): its text in the native encoding, the log's, as the
// names beside it are, where it converts without loss; else its own bytes.
std::string KestroveDriver::keyLogText(const std::string& key)
{
    QString text;
    std::string internal;
    if (!U_Codec::fromUtf8Exactly(key, text) || !U_Codec::fromQStringExactly(text, internal))
        return key;
    return U_Encoding::toNative(internal);
}

KestroveDriver::KestroveDriver() = default;

KestroveDriver::~KestroveDriver() = default;

void KestroveDriver::silentMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

int KestroveDriver::exec(int argc, char** argv)
{
    qInstallMessageHandler(&KestroveDriver::silentMessageHandler);
    QCoreApplication application(argc, argv);
    application_ = &application;
    frame_ = new QL_AppMbrCall<KestroveDriver, C_OrphanFileHandler>(kQL_Banner, this, &KestroveDriver::run,
                                                                   &KestroveDriver::usage);
    const int code = QL_App::main(argc - 1, argv + 1, frame_);
    application_ = nullptr;
    return code;
}

void KestroveDriver::usage()
{
    std::cerr << kQL_Banner << std::endl;
    for (const char* line : kKestroveUsageLines)
        std::cerr << line << std::endl;
}

void KestroveDriver::closeLog()
{
    log_.close();
}

void KestroveDriver::openLog(const std::string& name, const C_OrphanFileHandler& handler)
{
    if (name.empty())
        return;
    if (name == "-") {
        log_.openStream(std::cout);
        return;
    }
    const std::string path =
        DriverOptions::logPath(name, native(handler.begin()->file.fullName()), native(outputDirectory()));
    if (!log_.openFile(outputDirectories_.locate(path), path))
        std::cout << "Warning: unable to open log " << path << std::endl;
}

std::string KestroveDriver::expandedValue(const std::string& what, const std::string& value)
{
    log(what + " passed in : ", native(value));
    const std::string expanded = U_Encoding::fromNative(native(value));
    log("expanded " + what + " : ", native(expanded));
    return expanded;
}

std::string KestroveDriver::resolveSuppressionFile()
{
    std::string path;
    const C_OptionFilename* option = C_Options::current_suppressionfile();
    if (option->isSet())
        path = expandedValue("sup file", option->value());
    if (path.empty()) {
        const std::string dir = outputDirectory();
        path = platform::pathIn(dir, "baseline.sup");
        log("no sup file provided - defaulting to baseline.sup");
    }
    log("using sup file : ", native(path));
    return path;
}

void KestroveDriver::resolveRootPath()
{
    const C_OptionFilename* option = C_Options::current_sourcepath();
    if (option->isSet()) {
        std::string value = expandedValue("rootpath file", option->value());
        value = U_Path::toSlashes(value);
        rootPath_ = platform::absolutePath(native(value));
        log("corrected rootpath file : ", rootPath_);
        baselineKeys_ = BaselineKeys(rootPath_);
    }
    if (!rootPath_.empty())
        log("ROOTPATH: ", rootPath_);
    else
        log("Warning: rootpath is not set");
}

void KestroveDriver::resolveDiffCommand(const std::string& supPath)
{
    const C_OptionString* option = C_Options::current_suppressiondifftool();
    if (!option->isSet()) {
        log("implicit diff option used");
        // The directory keeps its "/" separators: the diff command is a
        // program of this system.
        diffCommand_ = "tandor %BF %BR \"" + platform::absoluteDirectory(supPath) + "/\"";
    } else {
        // The word as given, in the native encoding: its names and its
        // quoting are read over bytes.
        diffCommand_ = option->value();
    }
    log("diff command : ", diffCommand_);
}

std::string KestroveDriver::loadPatchCache()
{
    // The cache holds names as text of the encoding they are in on disk: it
    // is loaded, and saved, as that.
    patchCache_ = PatchHandler(QL_Codec::codec(static_cast<U_EncodingKind>(U_Product::currentNativeKind())));
    const std::string path = native(outputDirectory()) + "/patch.xml";
    log("reading patch file : ", path);
    const platform::FileAt file = outputDirectories_.locate(path);
    const platform::Presence presence = platform::presenceAt(file);
    // No descriptor or memory left is the run's own failure, never a cache
    // that is not there.
    if (presence == platform::Presence::Unknown && (outOfDescriptors(errno) || errno == ENOMEM))
        systemFailed("unable to look at", path, errno);
    if (presence == platform::Presence::Missing) {
        log("Warning : file not found", path);
    } else if (!nocache_) {
        // The cache only spares diffs: a file that cannot be used, or any
        // failure while loading it, leaves the run with an empty cache.
        bool loaded = false;
        try {
            PatchGen_ReaderXML reader;
            PatchGen gen;
            gen.setReader(&reader);
            loaded = reader.open(file) && gen.read(&patchCache_);
            reader.close();
        } catch (const std::bad_alloc&) {
            // Memory is the run's own failure, never a damaged cache.
            throw;
        } catch (...) {
            loaded = false;
        }
        if (!loaded) {
            patchCache_ = PatchHandler(patchCache_.valueCodec());
            log("Warning : unable to open patch file");
        }
    } else {
        (void)platform::removeEntry(file);
        log("Warning : NOCACHE option specified, erasing patch file");
        if (platform::presenceAt(file) != platform::Presence::Missing)
            log("Error : Unable to erase patch file");
    }
    return path;
}

bool KestroveDriver::openDatabase(BaselineDatabase& db)
{
    log("Loading driver");
    if (!db.isValid()) {
        log("ERROR : Unable to load driver");
        driverNotLoaded();
    }
    log("Checking for database existance");
    // The default baseline lies in the output directory, reached as its
    // other files are.
    const platform::FileAt file = outputDirectories_.locate(dbFile_);
    const int lookup = file.error;
    if (outOfDescriptors(lookup))
        runOutOfDescriptors(dbFile_, lookup);
    if (lookup == platform::kRefusedLink || lookup == platform::kSwappedDirectory) {
        log("unable to open for read", dbFile_);
        log("Reason : " + platform::openFailureText(lookup));
        return false;
    }
    const platform::Presence presence = platform::presenceAt(file);
    if (presence == platform::Presence::Unknown) {
        const int error = errno;
        lookFailed(dbFile_, error);
        log("unable to open for read", dbFile_);
        log("Reason : " + platform::openFailureText(EACCES));
        return false;
    }
    if (presence == platform::Presence::Missing) {
        log("sup file does not exist", dbFile_);
        return false;
    }
    log("db file exists", std::string("obtaining hash of sup file"));
    // Taken before the first query, so that a change made while the run
    // reads makes the next run diff again.
    const BaselineStamp stamp = BaselineDatabase::stamp(file);
    if (stamp.fileDigest.empty())
        noDigest(dbFile_, stamp.error, nullptr);
    else
        log("Hash : ", stamp.fileDigest + " " + dbFile_);
    if (!stamp.walPath.empty()) {
        if (stamp.walDigest.empty())
            noDigest(stamp.walPath, stamp.error, nullptr);
        else
            log("Hash : ", stamp.walDigest + " " + stamp.walPath);
    }
    supHash_ = stamp.value();
    if (!db.open(file)) {
        if (outOfDescriptors(db.openErrno()))
            runOutOfDescriptors(dbFile_, db.openErrno());
        // A check that cannot be made fails closed, as the run's own error.
        if (db.uncheckable())
            systemFailed("unable to check what SQLite opened for", dbFile_, db.openErrno());
        // An I/O error, say, tells nothing of the baseline.
        if (!tellsOfFile(db.openErrno()))
            systemFailed("unable to open", dbFile_, db.openErrno());
        if (db.ioFailed())
            runFailed("unable to open", dbFile_, db.openFailure());
        log("unable to open for read", dbFile_);
        log("Reason : " + db.openFailure());
        return false;
    }
    return true;
}

void KestroveDriver::runOutOfDescriptors(const std::string& path, int error)
{
    systemFailed("unable to open", path, error);
}

void KestroveDriver::systemFailed(const std::string& what, const std::string& path, int error)
{
    if (error != ENOMEM)
        runFailed(what, path, platform::openFailureText(error));
    log("Error : " + what, path);
    log("Reason : " + platform::openFailureText(error));
    throw std::bad_alloc();
}

void KestroveDriver::runFailed(const std::string& what, const std::string& path, const std::string& reason)
{
    log("Error : " + what, path);
    log("Reason : " + reason);
    throw U_UserException("ERROR: " + what + " " + path + ": " + reason);
}

void KestroveDriver::driverNotLoaded()
{
    const SqlDriverProblem problem = whyNoSqlDriver();
    // Only a driver that is not there at all is a baseline that cannot be
    // opened; any other failure to load it is the run's own.
    if (problem.missing())
        return;
    log("Reason : " + problem.reason);
    if (problem.error == ENOMEM)
        throw std::bad_alloc();
    throw U_UserException("ERROR: unable to load driver " + problem.pluginPath + ": " + problem.reason);
}

void KestroveDriver::errFileFailed(const std::string& errPath, int error)
{
    sectionNotAppended(errPath, platform::openFailureText(error));
    if (error == ENOMEM)
        throw std::bad_alloc();
    throw R_WritingException();
}

void KestroveDriver::unreadableErrFile(const std::string& errPath, int error)
{
    log("Unknown failure reading error file");
    log(native(errPath));
    if (error != 0)
        log("Reason : " + platform::openFailureText(error));
}

void KestroveDriver::lookFailed(const std::string& path, int error)
{
    // A file the run may not look at is one it cannot read; any other
    // failure says nothing of the file.
    if (error != EACCES)
        systemFailed("unable to look at", path, error);
}

void KestroveDriver::sectionNotAppended(const std::string& errPath, const std::string& reason)
{
    log("Error : section not appended to", native(errPath));
    log("Reason : " + reason);
}

void KestroveDriver::logLeftBehind(const std::string& path, const std::string& reason)
{
    log("Warning : old copy left behind as", path);
    log("Reason : " + reason);
}

void KestroveDriver::refreshCacheStamp()
{
    // Entries made for another state of the baseline, or for one whose
    // digest is unknown, would replay mappings made for other rows.
    if (patchCache_.sdate().empty() || supHash_.empty() || patchCache_.sdate() != supHash_) {
        patchCache_.clear();
        if (!supHash_.empty()) {
            patchCache_.setSName(dbFile_);
            patchCache_.setSDate(supHash_);
        }
    }
}

int KestroveDriver::run(U_RefPtr<C_CmdArgs> cmdArgs, C_OrphanFileHandler* handler)
{
    cmdArgs_ = cmdArgs;
    cmdArgs->makeCurrent();
    if (cmdArgs_->options()->version()->isSet())
        return 0;
    if (cmdArgs_->options()->help()->isSet()) {
        usage();
        return 0;
    }
    if (handler->isEmpty()) {
        usage();
        return 1;
    }

    const DriverOptions options = DriverOptions::fromValues(C_Options::current_prodoption()->values());
    nocache_ = options.nocache;
    openLog(options.logName, *handler);

    std::string supPath = resolveSuppressionFile();
    resolveRootPath();
    resolveDiffCommand(native(supPath));
    const std::string patchPath = loadPatchCache();
    // Told for as long as the run lasts, also when it ends by an exception.
    struct LockWaitNotice {
        explicit LockWaitNotice(M_Output::LockWaitNotice notice) { M_Output::setLockWaitNotice(std::move(notice)); }
        ~LockWaitNotice() { M_Output::setLockWaitNotice(nullptr); }
    } notice([this](const std::string& path) { log("Warning : waiting for the lock of", path); });
    struct LeftBehindNotice {
        explicit LeftBehindNotice(M_Output::LeftBehindNotice notice)
        {
            M_Output::setLeftBehindNotice(std::move(notice));
        }
        ~LeftBehindNotice() { M_Output::setLeftBehindNotice(nullptr); }
    } leftBehind([this](const std::string& path, const std::string& reason) { logLeftBehind(path, reason); });

    // On the internal text: a byte 0x5C inside a Shift_JIS character is no
    // separator.
    supPath = U_Path::toSlashes(supPath);
    dbFile_ = native(supPath);
    log("DBFILE : ", dbFile_);
    {
        BaselineDatabase db;
        if (openDatabase(db)) {
            refreshCacheStamp();
            for (const C_InputFile& input : *handler)
                processSourceFile(input, db);
            savePatchCache(patchPath);
        }
    }
    // The message files replaced by new ones are freed by then.
    platform::waitForBackgroundCloses();
    closeLog();
    return 0;
}

void KestroveDriver::processSourceFile(const C_InputFile& input, BaselineDatabase& db)
{
    const std::string errPath = M_ErrorFile::path(input.outputDirectory, input.file.fullName());
    log("Opening : " + native(errPath));

    // A directory that cannot be had fails the message file's open with its
    // reason.
    const platform::FileAt errFile = outputDirectories_.locate(native(errPath));
    std::set<std::string> names;
    int generation = 0;
    R_ReadImage image;
    U_RefPtr<M_InputVerro> reader(new M_InputVerro());
    try {
        reader->setFileName(input.file.fullName());
        reader->open(errPath, errFile);
        log("Parsing diagnostics");
        for (auto it = reader->diagnosticsBegin(); it != reader->diagnosticsEnd(); ++it) {
            const U_Location& location = (*it)->location();
            if (location.isValid())
                names.insert(location.fileName().storedFullName());
        }
        log("Parsing complete");
        generation = reader->generation();
        image = reader->takeImage();
    } catch (const R_ReadingException& e) {
        // A read that failed says nothing of the file's bytes.
        if (reader->readErrno() != 0)
            errFileFailed(errPath, reader->readErrno());
        log("Failure reading error file");
        log(native(errPath));
        log(std::string(e.what()));
        return;
    } catch (const std::bad_alloc&) {
        // Out of memory is the run's own failure, not the file's.
        throw;
    } catch (...) {
        if (reader->readErrno() != 0)
            errFileFailed(errPath, reader->readErrno());
        if (keepsFromSection(reader->openErrno()))
            errFileFailed(errPath, reader->openErrno());
        unreadableErrFile(errPath, reader->openErrno());
        return;
    }

    const platform::Presence presence = platform::presenceAt(errFile);
    if (presence == platform::Presence::Unknown) {
        const int error = errno;
        lookFailed(native(errPath), error);
        unreadableErrFile(errPath, EACCES);
        return;
    }
    if (presence == platform::Presence::Missing) {
        log("Error: err file to be patched does not exist", native(errPath));
        log("Src File : ", native(input.file.fullName()));
        log("Output   : ", native(input.outputDirectory));
        return;
    }
    // A section of the current generation would make an empty, short or
    // older file unreadable.
    if (generation != 3) {
        log("Error: err file to be patched is not of the current format", native(errPath));
        return;
    }

    const Owner owner = ownerOf(image.state);
    // Only close() writes the section: when an exception leaves this step the
    // channel is dropped unwritten and the message file stays as it was, not
    // given a section that lacks what the failure left out.
    try {
        M_Output::openAppend(errPath, errFile, std::move(image));
    } catch (const M_BadFileOpenException&) {
        sectionNotAppended(errPath, M_Output::lastFailure());
        throw;
    }
    try {
        appendSuppressions(names, db, owner);
    } catch (...) {
        M_Output::drop();
        throw;
    }
    try {
        M_Output::close();
    } catch (const R_WritingException&) {
        sectionNotAppended(errPath, M_Output::lastFailure());
        throw;
    }
}

void KestroveDriver::appendSuppressions(const std::set<std::string>& names, BaselineDatabase& db, Owner owner)
{
    for (const std::string& name : names) {
        const NamedFile file = namedFile(name);
        const std::string key = baselineKeys_.of(file.name, file.native);
        const Registration& registered = registration(key, db);
        // Meant: every named file is mapped (diffed or replayed, its cache
        // entry kept) whether or not the baseline registers it.
        U_RefPtr<FilePatch> patch = getFilePatch(file.native, diffIdent(file, key, registered), owner);
        if (registered.primary == 0)
            continue;
        std::vector<BaselineDatabase::Suppression> rows;
        int skipped = 0;
        QSqlError error;
        if (!db.suppressions(registered.primary, rows, skipped, error)) {
            log("ERROR : unable to obtain suppressions for", keyLogText(key));
            baselineFailed(key, error);
        }
        if (skipped > 0)
            log(kSkippedRowsWarning, keyLogText(key));
        for (const BaselineDatabase::Suppression& row : rows) {
            if (row.state == 0)
                addBaselineSuppression(patch, row.line, row.column, row.message, file);
        }
    }
}

KestroveDriver::NamedFile KestroveDriver::namedFile(const std::string& name)
{
    NamedFile file;
    file.name = name;
    file.native = native(name);
    // The records and the diff's ident lookup take the name the bytes read
    // back as: another one where the product's encoding does not convert
    // this one both ways alike (a character Shift_JIS lacks, bytes that are
    // no EUC-JP).
    file.internal = U_Encoding::fromNative(file.native);
    return file;
}

const KestroveDriver::Registration& KestroveDriver::registration(const std::string& key, BaselineDatabase& db)
{
    const auto cached = registrations_.find(key);
    if (cached != registrations_.end())
        return cached->second;
    Registration& registered = registrations_[key];
    std::vector<BaselineDatabase::Registration> rows;
    int skipped = 0;
    QSqlError error;
    if (!db.registrations(key, rows, skipped, error)) {
        log("ERROR : unable to obtain file information");
        log(keyLogText(key));
        baselineFailed(key, error);
    }
    for (const BaselineDatabase::Registration& row : rows) {
        registered.ident = row.ident;
        registered.primary = row.primary;
        log("Ident : ", keyLogText(key) + " " + keyLogText(row.ident));
    }
    if (skipped > 0)
        log(kSkippedRowsWarning, keyLogText(key));
    return registered;
}

KestroveDriver::DiffIdent KestroveDriver::diffIdent(const NamedFile& file, const std::string& key,
                                                    const Registration& registered) const
{
    const std::string diffKey = file.internal == file.name ? key : baselineKeys_.of(file.internal, file.native);
    if (diffKey == key)
        return DiffIdent{key, registered.ident};
    // The diff is of the file the bytes read back as: it is told of that
    // name's registration only where the run has already asked for it.
    const auto known = registrations_.find(diffKey);
    return DiffIdent{diffKey, known == registrations_.end() ? std::nullopt : known->second.ident};
}

void KestroveDriver::baselineFailed(const std::string& key, const QSqlError& error)
{
    log(error.databaseText());
    log(error.driverText());
    throw BaselineQueryException("ERROR: the baseline could not be read for " + keyLogText(key) + ": " +
                                 error.databaseText().toLocal8Bit().toStdString());
}

void KestroveDriver::addBaselineSuppression(U_RefPtr<FilePatch> patch, std::int32_t line, std::int32_t column,
                                            std::int32_t message, const NamedFile& file)
{
    const std::int32_t newLine = patch ? patch->mapLine(line) : line;
    if (newLine == -1)
        return;
    auto made = suppressionFiles_.find(file.native);
    if (made == suppressionFiles_.end())
        made = suppressionFiles_.emplace(file.native, U_Filename::fromPath(file.internal)).first;
    const U_RefPtr<M_SuppressionRecord> record =
        SupGen::makeSuppression(made->second, newLine, column, "BLSup", 2, message);
    M_Output::sendSuppression(2, record->location(), record->reason(), record->ranges(), record->location2(),
                              U_Location());
}
