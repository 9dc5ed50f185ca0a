#pragma once

#include "app/QL_App.h"
#include "cmdline/C_OrphanHandler.h"
#include "driver/BaselineKeys.h"
#include "driver/DiffProcess.h"
#include "driver/RunLog.h"
#include "patch/FileDigest.h"
#include "patch/FilePatch.h"
#include "patch/PatchHandler.h"
#include "platform/DirectoryTable.h"
#include "platform/UserIdentity.h"
#include "util/U_Filename.h"
#include "util/U_RefPtr.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

struct stat;
class QCoreApplication;
class QSqlError;
class BaselineDatabase;
class C_CmdArgs;

/// The program's work: for each input source file, the suppressions that the
/// baseline holds for the files its diagnostics name are moved to the lines
/// where those lines now stand (through the diff command, or the patch cache
/// "patch.xml") and appended to the source file's message file.
class KestroveDriver {
public:
    KestroveDriver();
    virtual ~KestroveDriver();
    KestroveDriver(const KestroveDriver&) = delete;
    KestroveDriver& operator=(const KestroveDriver&) = delete;

    // Runs the process: silences Qt's messages, makes the application object
    // and the frame, and returns the frame's exit code.
    int exec(int argc, char** argv);

    // Does the run the frame calls; returns 0 after a normal run, after
    // "version" or "help", and when the database cannot be opened; 1
    // without input files.
    // Throws what the output channel, the diff or the cache writing throws,
    // and BaselineQueryException when a query of the open database fails.
    int run(U_RefPtr<C_CmdArgs> cmdArgs, C_OrphanFileHandler* handler);
    // Writes the usage text, banner first, to standard error.
    void usage();

    // Returns the driver's own collector; nothing fills it.
    virtual C_OrphanFileHandler* orphanFileHandler() { return &ownOrphanHandler_; }

    // Ends a file log; a log on standard output stays.
    void closeLog();

    // Discards every message Qt would show.
    static void silentMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

private:
    /// A file that a diagnostic names, as the per-file road takes it: its
    /// name converted once, where it enters the road, and handed down.
    struct NamedFile {
        // The diagnostic's name (internal text): the baseline's key is made
        // of it.
        std::string name;
        // Its bytes (native encoding): what is opened, digested, diffed and
        // cached in "patch.xml".
        std::string native;
        // The internal text those bytes read back as: the name the
        // suppression records carry, and the diff's ident is looked for
        // under. It is name itself wherever the product's encoding converts
        // name both ways alike.
        std::string internal;
    };
    /// One file's registration in the baseline, asked once per run.
    struct Registration {
        // FR_Primary of its last row; 0 when it has none.
        int primary = 0;
        // FR_Ident of its last row, bytes as the database holds them; none
        // without a row.
        std::optional<std::string> ident;
    };
    /// What the diff command of a file is told of it from the baseline: the
    /// key its ident is looked for under, and that ident when registered.
    struct DiffIdent {
        std::string key;
        std::optional<std::string> ident;
    };
    // The user the files of a message file are read and diffed as: null
    // for the run's own user, else one of identities_.
    using Owner = const platform::UserIdentity*;

    // Returns whether error means the process has no descriptor left
    // (EMFILE, ENFILE): the run's own failure wherever it happens.
    static bool outOfDescriptors(int error);
    // Returns the log text of a lookup key or an ident (bytes as the database holds
    // them, UTF-8 text): its text in the log's encoding where it converts
    // without loss; else its own bytes.
    static std::string keyLogText(const std::string& key);
    // Logs one line: a text, or two parts joined by one blank. Nothing while
    // the log is off.
    void log(const char* text) { log_.write(text); }
    void log(const std::string& text) { log_.write(text); }
    void log(const QString& text) { log_.write(text.toLocal8Bit().toStdString()); }
    void log(const std::string& first, const std::string& second) { log_.write(first, second); }
    void log(const std::string& first, const char* second) { log_.write(first, second); }
    void log(const std::string& first, const QString& second)
    {
        log_.write(first, second.toLocal8Bit().toStdString());
    }

    // Opens the log that name (bytes) asks for ("-": standard output); a
    // file that cannot be opened gets a warning on standard output and no
    // log.
    void openLog(const std::string& name, const C_OrphanFileHandler& handler);
    // Returns value (internal text) through the native encoding and back,
    // logged as what was passed in and what it expanded to.
    std::string expandedValue(const std::string& what, const std::string& value);
    // Returns the baseline's path (internal text): "-sf", else baseline.sup
    // in the output directory.
    std::string resolveSuppressionFile();
    // Sets the root path from "-sop", absolute (native bytes); it stays
    // empty without it.
    void resolveRootPath();
    // Sets the diff command from "-sdt" (its bytes), else the default one
    // beside supPath (native bytes).
    void resolveDiffCommand(const std::string& supPath);
    // Loads (or, under nocache, erases) "patch.xml"; returns its path.
    // Throws as systemFailed where no descriptor or memory was left to look
    // at it.
    std::string loadPatchCache();
    // Opens db; returns false when it cannot be used for this run; throws as
    // runOutOfDescriptors when no descriptor was left to open it, and as
    // systemFailed or runFailed when the system failed its opening (an I/O
    // error of its own look or of SQLite's).
    bool openDatabase(BaselineDatabase& db);
    // Tells that no descriptor was left to open path (error EMFILE or
    // ENFILE): logs it and throws U_UserException, which ends the run with exit code 18
    // before any later message file or "patch.xml" is touched.
    [[noreturn]] void runOutOfDescriptors(const std::string& path, int error);
    // Tells that the system failed the run at path (what: the step, "unable
    // to open"; error: why): logs it and throws U_UserException, as above,
    // or std::bad_alloc (exit code 19) for ENOMEM.
    [[noreturn]] void systemFailed(const std::string& what, const std::string& path, int error);
    // Tells as systemFailed does that the system failed the run at path,
    // for reason (its words: SQLite's message, say): throws U_UserException.
    [[noreturn]] void runFailed(const std::string& what, const std::string& path, const std::string& reason);
    // Judges Qt's failure to give the SQL driver: returns where its plugin
    // is not there at all (the baseline then cannot be opened); otherwise
    // logs why and throws U_UserException, or std::bad_alloc for want of
    // memory.
    void driverNotLoaded();
    // Tells that the message file errPath (internal text) takes no section
    // for a failure of the run's own (error: why): logs it and throws
    // R_WritingException, or std::bad_alloc for ENOMEM.
    [[noreturn]] void errFileFailed(const std::string& errPath, int error);
    // Judges a look at path (its stat) that failed with error, which tells
    // nothing of whether it exists: returns for EACCES (a file the run cannot read);
    // anything else is the run's own failure (throws as systemFailed).
    void lookFailed(const std::string& path, int error);
    // Logs that the message file errPath (internal text) cannot be read,
    // and why (error, when not 0): it takes no section.
    void unreadableErrFile(const std::string& errPath, int error);
    // Logs that the message file errPath (internal text) takes no section,
    // and why.
    void sectionNotAppended(const std::string& errPath, const std::string& reason);
    // Logs that a file (path, native) stays beside the one a replacement
    // put in its place, and why.
    void logLeftBehind(const std::string& path, const std::string& reason);
    // Empties the patch cache unless it is stamped with the baseline's
    // current digest, and stamps it with that digest when it is known.
    void refreshCacheStamp();
    // Reads the input's message file and appends its section. Reading
    // failures are logged; channel failures and failed baseline queries
    // throw, the message file left as it was.
    void processSourceFile(const C_InputFile& input, BaselineDatabase& db);
    // Sends the moved suppressions of the files names (internal text) to
    // the open channel, in the order of the names, each file read and
    // diffed as owner. Throws as registration does, and
    // BaselineQueryException when a suppression query fails.
    void appendSuppressions(const std::set<std::string>& names, BaselineDatabase& db, Owner owner);
    // Returns the file that name (internal text) names: its bytes and the
    // text they read back as, each converted once.
    static NamedFile namedFile(const std::string& name);
    // Returns the registration under key, asked of db once per run (a
    // reference that stays valid for the run). Throws as baselineFailed when
    // the query fails.
    const Registration& registration(const std::string& key, BaselineDatabase& db);
    // Returns what the diff of file, registered under key as registered, is
    // told: that registration; or, where its bytes read back as another
    // name, with another key, what the run has registered under that key so
    // far, asked of no query.
    DiffIdent diffIdent(const NamedFile& file, const std::string& key, const Registration& registered) const;
    // Tells that a query for key failed: logs SQLite's texts and throws
    // BaselineQueryException, which ends the run with exit code 18 before
    // any later message file or "patch.xml" is touched.
    [[noreturn]] void baselineFailed(const std::string& key, const QSqlError& error);
    // Returns the line mapping of the file name (native bytes) read and
    // diffed as owner: made once per file and owner in a run (a mapping
    // made as one user is no answer for another), then answered from
    // memory. Null when the file has no mapping (unchanged, or its diff
    // failed). ident: what its diff is told of it.
    U_RefPtr<FilePatch> getFilePatch(const std::string& name, const DiffIdent& ident, Owner owner);
    // Returns the file's line mapping from the patch cache while its digest
    // is the cached one (a regular file's only) and its cached commands stay
    // in the 32-bit line range, else from a run of the diff command; null as
    // above, and when the diff's change commands leave that range.
    U_RefPtr<FilePatch> createFilePatch(const std::string& name, const DiffIdent& ident, Owner owner);
    // Appends the record of one baselined suppression of file at its mapped
    // line to the open message file, unless the line is gone (-1). patch
    // may be null.
    void addBaselineSuppression(U_RefPtr<FilePatch> patch, std::int32_t line, std::int32_t column,
                                std::int32_t message, const NamedFile& file);
    // Puts in mapping the mapping of name from its entry in the patch cache,
    // when the entry holds the file's digest hash (not empty) and its
    // commands stay in the 32-bit line range: then true. Else false, with the entry emptied and
    // dated hash for the diff to fill.
    bool replayCachedMapping(const std::string& name, const std::string& hash, U_RefPtr<FilePatch>& mapping);
    // Tells that no digest of name could be taken (error: why; owner: the
    // user it was taken as): logged with the reason, or, with no descriptor
    // or memory left, the run's own failure (throws as systemFailed).
    void noDigest(const std::string& name, int error, Owner owner);
    // Returns whether name is still the file digest was taken of (the
    // digest the diff's answer is cached under), looked at as owner; a look
    // that fails is told as noDigest tells it, and is no.
    bool stillTheFile(const std::string& name, const FileDigest::Taken& digest, Owner owner);
    // Runs the diff command for name as owner, its placeholders filled
    // (ident's for %BT) and logged; NoCommand for an empty command.
    DiffResult runDiff(const std::string& name, const DiffIdent& ident, Owner owner);
    // Logs how the diff of name failed.
    void logDiffFailure(const DiffResult& result, const std::string& name);
    // Logs the diff's output lines kept for the log, and how many more there
    // were.
    void logOutputLines(const DiffResult& result);
    // Writes "patch.xml" when the cache changed and nocache is off, and only
    // with the baseline's stamp; a save that fails or lacks the stamp is
    // logged and keeps the old file. No descriptor or memory left for it is
    // the run's own failure (throws as systemFailed).
    void savePatchCache(const std::string& path);
    // Returns the user the files that the message file (messageFile its
    // state) names are read and diffed as: its owner where the run is
    // root's and the owner another user; else the run's own user (null).
    Owner ownerOf(const struct stat& messageFile);
    // Takes the digest of name as owner (its error set where that user's
    // identity cannot be taken).
    static FileDigest::Taken digestAsOwner(const std::string& name, Owner owner);

    // The output directories of the run, each opened at its first use:
    // message files and "patch.xml" are reached through them only.
    platform::DirectoryTable outputDirectories_;
    QCoreApplication* application_ = nullptr;
    U_RefPtr<QL_App> frame_;
    C_OrphanFileHandler ownOrphanHandler_;
    std::map<std::string, std::string> nameReplacements_;
    U_RefPtr<C_CmdArgs> cmdArgs_;
    std::map<std::string, U_RefPtr<FilePatch>> filePatches_;
    PatchHandler patchCache_;
    // The baseline's stamp: the digest that the cache must hold to be used;
    // empty when it could not be taken.
    std::string supHash_;
    RunLog log_;
    // Bytes in the native encoding: they reach the file system and the diff
    // command as they are.
    std::string rootPath_;
    // The keys of the baseline under rootPath_.
    BaselineKeys baselineKeys_;
    std::string diffCommand_;
    // The baseline's path, native bytes with "/" separators.
    std::string dbFile_;
    // Each key's registration, by the key.
    std::map<std::string, Registration> registrations_;
    // The file name of each file's suppression records (by its native
    // bytes), made once per run: making it tests the file system.
    std::map<std::string, U_Filename> suppressionFiles_;
    bool nocache_ = false;
    // Each user's identity, looked up once: the owners acted as.
    std::map<uid_t, platform::UserIdentity> identities_;
    // The users whose diffs ran in "/" for want of the run's directory,
    // each logged once.
    std::set<uid_t> refusedDirectoryUsers_;
};
