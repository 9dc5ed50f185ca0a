#pragma once

#include "driver/BaselineBound.h"
#include "platform/Descriptor.h"
#include "platform/FileAt.h"
#include "util/U_Exception.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/// A query of the baseline that failed during the run: the run ends there,
/// since no later answer could be trusted to come from the same state.
class BaselineQueryException : public U_UserException {
public:
    using U_UserException::U_UserException;
};

/// What the baseline's stamp in "patch.xml" is made of: the .sup file and,
/// where rows committed without a checkpoint wait, its -wal file. Any change
/// SQLite could read changes the stamp.
struct BaselineStamp {
    // The .sup file's MD5; empty when it cannot be read.
    std::string fileDigest;
    // The -wal file SQLite reads with it, when that holds bytes (an empty one
    // holds no rows) or cannot be looked at; else empty.
    std::string walPath;
    // Its MD5; empty when it cannot be looked at or read.
    std::string walDigest;
    // The errno of the failure that left a digest empty; else 0.
    int error = 0;

    // Returns the stamp: the .sup's digest alone without a -wal, else the
    // digest of both digests; empty when a file that makes it up cannot be
    // read.
    std::string value() const;
};

/// The baseline suppression database of one run, opened read-only through
/// the SQL driver "KTW_QSQLITE" under Qt's default connection. Every value
/// is bound, never pasted into the SQL text. The destructor finishes the
/// queries, closes the database and removes the connection, on every way
/// out of the run.
///
/// The answers are those of the query of each key with the key bound: the
/// same rows in the order SQLite gives them. A table is read whole once
/// only where that is provably the same (both queries scan the table's own
/// b-tree forward and nothing else); otherwise the query of each key runs,
/// prepared once.
///
/// Only ordinary tables are read: a view, a virtual table or a column
/// computed as it is read could make any query cost what its author likes.
/// Every statement runs within a BaselineBound.
class BaselineDatabase {
public:
    // One row of RF_FileReg for a file.
    struct Registration {
        // FR_Ident's text as UTF-8 bytes: in a UTF-8 database exactly the
        // bytes it holds. Empty for NULL.
        std::string ident;
        int primary = 0;
    };
    // One row of DT_Suppression.
    struct Suppression {
        int state = 0;
        int line = 0;
        int column = 0;
        int message = 0;
    };
    // How a table is read: whole once, or by the query of each key.
    enum class Reading { Whole, PerKey };

    // Asks Qt for the driver; isValid() tells whether it was there. Throws
    // std::bad_alloc when it was not for want of memory.
    BaselineDatabase();
    ~BaselineDatabase();
    BaselineDatabase(const BaselineDatabase&) = delete;
    BaselineDatabase& operator=(const BaselineDatabase&) = delete;

    // Returns false when Qt has no driver "KTW_QSQLITE".
    bool isValid() const { return db_.isValid(); }
    // Opens the file at path (native bytes, "/" separators) read-only, with
    // an empty user name and the password "quenz", and begins the one read
    // transaction every answer comes from, which lasts until the destructor.
    // False, with nothing left open, when it is no regular file, is no SQLite
    // database, lacks a table or column the queries name, has a table the
    // queries name that is no ordinary table (a view, a virtual table) or a
    // column they read that is computed as it is read (a generated column
    // that is not stored), passes the bound of its queries while it is
    // checked, or stays locked by a writer past a short busy wait. Throws
    // std::bad_alloc when SQLite ran short of memory.
    //
    // So it is when SQLite met an I/O error while it opened and checked the
    // file (ioFailed()), and when its own open of a file failed with one
    // (openErrno() EIO).
    //
    // A link on the way is followed as platform::openPathAt allows, and
    // SQLite is handed the file that was checked, by the name the kernel
    // knows it by: should it open a journal file through a link the rule
    // refuses (openErrno() platform::kRefusedLink), or another file all the
    // same (a name flipped meanwhile), the database is one that cannot be
    // opened.
    //
    // So it is when what SQLite opened cannot be checked (uncheckable(),
    // openErrno() why), and when SQLite ran short of descriptors
    // (openErrno() EMFILE or ENFILE).
    bool open(const std::string& path);
    // Opens the same for file, looked up in its directory only.
    bool open(const platform::FileAt& file);
    // Returns the errno of the last open() that failed before SQLite was
    // asked (the file cannot be opened, is no regular file, a link refused),
    // of the check of what SQLite opened, or EMFILE/ENFILE within SQLite, or
    // EIO where SQLite could not open a file for an I/O error; 0 when SQLite
    // refused the file or none failed.
    int openErrno() const noexcept { return openErrno_; }
    // Returns whether the last open() failed for an I/O error that SQLite
    // met while it opened and checked the database (SQLITE_IOERR, with any
    // extended code): a failure of the system's, never a baseline that
    // cannot be used. openFailure() holds SQLite's message.
    bool ioFailed() const noexcept;
    // Returns whether the last open() failed because the files SQLite opened
    // could not be checked (the process's descriptors not listed, say).
    bool uncheckable() const noexcept { return uncheckable_; }
    // Returns why the last open() failed, for the log: openErrno()'s text,
    // the file SQLite opened other than the one checked, or SQLite's message
    // where SQLite refused the file; "" when none failed.
    std::string openFailure() const;

    // Fills rows with the registrations whose UPPER(FR_Name) holds the bytes
    // of key with a-z upper-cased (key: the name's UTF-8 bytes, valid or
    // not), in the order SQLite gives them. A row whose FR_Primary is no
    // 32-bit integer is left out and counted in skipped; NULL reads as 0.
    // False, with SQLite's error in error, when the query fails: anything but
    // a row or the end of the rows, in the table read whole or by the key.
    // A query stopped by its bound fails with the bound's reason as its
    // database text.
    bool registrations(const std::string& key, std::vector<Registration>& rows, int& skipped, QSqlError& error);
    // Fills rows with the suppression rows of the registration primary, in
    // the order SQLite gives them; each is read once per run. A row with a
    // value that is no 32-bit integer is left out (NULL reads as 0); skipped
    // counts them the first time primary is asked for and is 0 afterwards.
    // False, with SQLite's error in error, when the query fails.
    bool suppressions(int primary, std::vector<Suppression>& rows, int& skipped, QSqlError& error);

    // Return how each table is read: chosen by open(); a table whose whole
    // read turns out unable to answer (a value SQLite alone can compare) is
    // asked by the query of each key from then on.
    Reading registrationReading() const { return registrationReading_; }
    Reading suppressionReading() const { return suppressionReading_; }

    // Returns the stamp of the baseline at path (native bytes, "/"
    // separators), read from its files as they are now. Links are followed
    // as platform::openPathAt allows. The stamp is empty, with the errno in
    // error, when the file cannot be read, where it lives cannot be known,
    // or a -wal beside it cannot be looked at or read (a link the rule
    // refuses too): only ENOENT or ENOTDIR means there is no -wal.
    static BaselineStamp stamp(const std::string& path);
    // Returns the same for file, looked up in its directory only.
    static BaselineStamp stamp(const platform::FileAt& file);

    // Returns the SQLite URI that names the file at path byte for byte.
    static QString uri(const std::string& path);

private:
    enum class Encoding { Utf8, Utf16le, Utf16be };

    // Rows of a group of the whole-table read, with those left out.
    template <typename Row>
    struct Group {
        std::vector<Row> rows;
        int skipped = 0;
    };

    // Checks the schema and chooses how each table is read; false when the
    // per-key queries do not prepare or a table is not one to read, or a
    // query of the checks met a failure of the system's (systemFailed()).
    bool prepare();
    // Ends an open() that SQLite refused (error: the errno its calls left):
    // keeps why, closes everything and gives false. Throws std::bad_alloc
    // when SQLite ran short of memory.
    bool refusedBySqlite(int error);
    // Keeps error (SQLite's message and result code) as why open() fails.
    void refuse(const QSqlError& error);
    // Keeps the error of query, a check that failed, where it is a failure
    // of the system's (an I/O error, no memory): the database then cannot
    // be opened, whatever the check would have answered. Gives false.
    bool failedQuery(const QSqlQuery& query);
    // Returns whether the error kept is SQLite's I/O error or its want of
    // memory.
    bool systemFailed() const noexcept;
    // Returns whether each table the queries name is an ordinary table whose
    // columns they read are stored; false, with the reason kept, when one is
    // not. A table that is missing is left to the queries, which say so.
    bool ordinaryTables();
    // Returns whether table (columns: those the queries read) is missing or
    // ordinary, its reason kept where it is not; false also when SQLite
    // cannot tell.
    bool ordinaryTable(const char* table, const std::vector<const char*>& columns);
    // Puts the bound for a database of bytes on the open connection; false,
    // with the reason kept, when the connection cannot be bounded.
    bool boundQueries(std::uint64_t bytes);
    // Returns the bytes SQLite can read of the database: its file's, and
    // those of a -wal beside path (none where it cannot be looked at).
    std::uint64_t databaseBytes(const std::string& path) const;
    // Runs query (prepared, values bound) within a fresh bound.
    bool run(QSqlQuery& query);
    // Runs sql as query within a fresh bound.
    bool run(QSqlQuery& query, const QString& sql);
    // Returns whether every file SQLite opened since the descriptors before
    // were open is the database checked_ holds or a journal file beside its
    // name path that the rule reaches; false, with the reason kept and
    // everything closed, when another file was opened or the check cannot
    // be made.
    bool openedOnlyWhatWasChecked(const std::vector<int>& before, const std::string& path);
    // The check of what SQLite opened cannot be made (error: why): keeps
    // that, closes everything, and gives false.
    bool failedCheck(int error);
    // Closes the database and what was opened for it.
    void closeAll();
    // Returns true when the query sql of table reads nothing but the table's own
    // b-tree, forward from its start, and its answer cannot depend on the
    // bound value.
    bool scansTableOnly(const QString& table, const QString& sql, int parameters);
    // Returns text (the database's bytes of a text) as UTF-8 bytes.
    std::string utf8Of(const QByteArray& text) const;
    // Puts key's bytes as the database holds text in bytes; false when a
    // UTF-16 database can hold no text with these bytes (key is no valid
    // UTF-8).
    bool databaseText(const std::string& key, std::string& bytes) const;
    // How a table read whole ended.
    enum class Load { Done, PerKey, Failed };

    // Reads every registration under the bytes of its upper-cased name;
    // false, with the query's error, when the query fails.
    bool loadRegistrations(QSqlError& error);
    // Reads every suppression under its registration number: PerKey where a
    // row needs SQLite's own comparison, Failed (with the query's error)
    // when the query fails.
    Load loadSuppressions(QSqlError& error);
    // Runs the per-key registration query with value bound and puts its rows
    // in group; false when the query fails.
    bool queryRegistrations(QSqlQuery& query, const QVariant& value, Group<Registration>& group);

    // Before the connection: SQLite calls it until the connection is gone.
    BaselineBound bound_;
    QSqlDatabase db_;
    // The database file as it was checked, open for as long as SQLite has
    // it open; none before.
    platform::Descriptor checked_;
    int openErrno_ = 0;
    bool uncheckable_ = false;
    std::string otherFile_;  // the file SQLite opened other than the one checked
    QString sqliteRefusal_;  // SQLite's message when it refused the last open()
    int sqliteCode_ = 0;     // and the primary part of its result code
    QSqlQuery registrationQuery_;     // the key bound as text
    QSqlQuery registrationRawQuery_;  // the key's bytes bound, made text
    QSqlQuery suppressionQuery_;
    Encoding encoding_ = Encoding::Utf8;
    Reading registrationReading_ = Reading::PerKey;
    Reading suppressionReading_ = Reading::PerKey;
    bool registrationsLoaded_ = false;
    bool suppressionsLoaded_ = false;
    std::unordered_map<std::string, Group<Registration>> registrationsByName_;
    // Every group once the table was read whole; else the groups asked so far.
    std::unordered_map<int, Group<Suppression>> suppressionsByPrimary_;
    std::set<int> reportedPrimaries_;
};
