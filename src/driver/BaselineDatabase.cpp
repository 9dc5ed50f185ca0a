#include "driver/BaselineDatabase.h"

#include "driver/BaselineSql.h"
#include "driver/sqlplugin/KtwSqlitePlugin.h"
#include "patch/FileDigest.h"
#include "platform/AsciiCase.h"
#include "platform/Descriptor.h"
#include "platform/FileStatus.h"
#include "platform/PathLookup.h"
#include "platform/ProcessDescriptors.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>
#include <set>
#include <utility>
#include <vector>

using namespace baseline_sql;

namespace {

// SQLite's own message in error, or Qt's where SQLite said nothing (no
// driver, say).
QString refusalText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Returns the primary part of the SQLite result code in error (Qt keeps it
// as text); 0 where it holds none.
int primaryCode(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() & 0xFF;
}

// A writer that holds the database longer than this makes it unusable for
// the run rather than stalling it.
const char kConnectOptions[] = "QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=1000";

QByteArray hexPercent(unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray escaped("%");
    escaped += digits[c >> 4];
    escaped += digits[c & 15];
    return escaped;
}

} // namespace

std::string BaselineStamp::value() const
{
    if (fileDigest.empty() || walPath.empty())
        return fileDigest;
    if (walDigest.empty())
        return std::string();
    return FileDigest::ofText(fileDigest + walDigest);
}

BaselineStamp BaselineDatabase::stamp(const std::string& path)
{
    return stamp(platform::FileAt{AT_FDCWD, path});
}

BaselineStamp BaselineDatabase::stamp(const platform::FileAt& file)
{
    BaselineStamp stamp;
    // Only a regular file is digested: reading a FIFO would wait for ever.
    platform::Descriptor fd(platform::openRegularFile(file, O_RDONLY));
    if (!fd.isOpen()) {
        stamp.error = errno;
        return stamp;
    }
    errno = 0;
    stamp.fileDigest = FileDigest::ofOpenFile(fd.get());
    stamp.error = stamp.fileDigest.empty() ? errno : 0;
    if (stamp.fileDigest.empty())
        return stamp;
    // SQLite follows every link of the database's name before it names its
    // journal files, so a -wal lies beside the file a link leads to. Where
    // that place cannot be known, neither can the -wal's part of the stamp.
    const std::string resolved = platform::pathOfDescriptor(fd.get());
    if (resolved.empty()) {
        stamp.error = errno;
        stamp.fileDigest.clear();
        return stamp;
    }
    fd.reset();
    const std::string wal = resolved + "-wal";
    stamp.walPath = wal;
    struct stat status;
    {
        const platform::Descriptor walFd(platform::openPathAt(platform::FileAt{AT_FDCWD, wal}, true));
        // Only the system's word that there is none means no -wal; a look
        // that fails otherwise leaves the stamp untaken.
        if (!walFd.isOpen() && (errno == ENOENT || errno == ENOTDIR)) {
            stamp.walPath.clear();
            return stamp;
        }
        if (!walFd.isOpen() || !platform::statusOf(walFd.get(), status)) {
            stamp.error = errno;
            return stamp;
        }
    }
    // An empty -wal holds no rows.
    if (S_ISREG(status.st_mode) && status.st_size == 0) {
        stamp.walPath.clear();
        return stamp;
    }
    const FileDigest::Taken walDigest = FileDigest::take(wal);
    stamp.walDigest = walDigest.hash;
    stamp.error = walDigest.error;
    return stamp;
}

BaselineDatabase::BaselineDatabase() : db_(QSqlDatabase::addDatabase(QStringLiteral("KTW_QSQLITE")))
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!db_.isValid() && application && application->property(kKtwSqliteOutOfMemory).toBool()) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        throw std::bad_alloc();
    }
}

BaselineDatabase::~BaselineDatabase()
{
    for (QSqlQuery* query : {&registrationQuery_, &registrationRawQuery_, &suppressionQuery_}) {
        query->finish();
        *query = QSqlQuery();
    }
    // Ends the read transaction; nothing was written.
    bound_.start();
    if (db_.isOpen())
        (void)db_.rollback();  // closing ends it as well
    closeAll();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

QString BaselineDatabase::uri(const std::string& path)
{
    // An absolute path gets an empty authority, so that a path that begins
    // with "//" is not read as one.
    QByteArray text(path.compare(0, 1, "/") == 0 ? "file://" : "file:");
    for (const char byte : path) {
        const unsigned char c = static_cast<unsigned char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain)
            text += static_cast<char>(c);
        else
            text += hexPercent(c);
    }
    return QString::fromLatin1(text);
}

bool BaselineDatabase::open(const std::string& path)
{
    return open(platform::FileAt{AT_FDCWD, path});
}

bool BaselineDatabase::open(const platform::FileAt& file)
{
    closeAll();
    openErrno_ = 0;
    uncheckable_ = false;
    otherFile_.clear();
    sqliteRefusal_.clear();
    sqliteCode_ = 0;
    // SQLite would open a directory or a device, wait on a FIFO, and follow
    // any link; it is given the file checked here, by its own name.
    checked_.reset(platform::openRegularFile(file, O_RDONLY));
    const std::string path = checked_.isOpen() ? platform::pathOfDescriptor(checked_.get()) : std::string();
    if (path.empty()) {
        // ENOENT where the file has no name any more; a look that failed
        // keeps its own errno.
        openErrno_ = errno;
        closeAll();
        return false;
    }
    std::vector<int> before;
    if (!platform::openDescriptors(before))
        return failedCheck(errno);
    const std::uint64_t bytes = databaseBytes(path);
    // The URI keeps every byte of the path, and SQLite sees the path itself,
    // so the journal files of a WAL database lie beside it.
    db_.setDatabaseName(uri(path));
    db_.setConnectOptions(QLatin1String(kConnectOptions));
    // SQLite tells no errno; one of its calls that ran short of descriptors
    // or memory leaves it set.
    errno = 0;
    // One read transaction from the first query to the end of the run: every
    // file is answered from one state of the database. SQLite holds its read
    // lock (or its WAL snapshot) until the transaction ends, so a writer
    // waits for the run rather than change the rows between two files.
    //
    // The checks that open it share one bound.
    if (!db_.open(QString(), QStringLiteral("quenz")) || !boundQueries(bytes) || !db_.transaction() || !prepare() ||
        bound_.passed())
        return refusedBySqlite(errno);
    // By then SQLite holds the database and its journal files open, and
    // reads the -wal up to where it stood then.
    if (!openedOnlyWhatWasChecked(before, path))
        return false;
    bound_.setDatabaseBytes(databaseBytes(path));
    return true;
}

bool BaselineDatabase::refusedBySqlite(int error)
{
    if (sqliteRefusal_.isEmpty())
        refuse(db_.lastError());
    const int code = sqliteCode_;
    if (error == ENOMEM || code == SQLITE_NOMEM)
        throw std::bad_alloc();
    // SQLite's own open of a file tells only that it could not; the errno
    // its call left says why.
    if (error == EMFILE || error == ENFILE || (error == EIO && code == SQLITE_CANTOPEN))
        openErrno_ = error;
    else if (bound_.passed())
        sqliteRefusal_ = QString::fromStdString(bound_.reason());
    closeAll();
    return false;
}

void BaselineDatabase::refuse(const QSqlError& error)
{
    sqliteRefusal_ = refusalText(error);
    sqliteCode_ = primaryCode(error);
}

bool BaselineDatabase::failedQuery(const QSqlQuery& query)
{
    const int code = primaryCode(query.lastError());
    if ((code == SQLITE_IOERR || code == SQLITE_NOMEM) && !systemFailed())
        refuse(query.lastError());
    return false;
}

bool BaselineDatabase::systemFailed() const noexcept
{
    return sqliteCode_ == SQLITE_IOERR || sqliteCode_ == SQLITE_NOMEM;
}

bool BaselineDatabase::ioFailed() const noexcept
{
    return sqliteCode_ == SQLITE_IOERR;
}

bool BaselineDatabase::boundQueries(std::uint64_t bytes)
{
    if (!bound_.install(db_)) {
        sqliteRefusal_ = QStringLiteral("no bound can be put on its queries");
        return false;
    }
    bound_.setDatabaseBytes(bytes);
    return true;
}

std::uint64_t BaselineDatabase::databaseBytes(const std::string& path) const
{
    std::uint64_t bytes = 0;
    struct stat state;
    if (platform::statusOf(checked_.get(), state))
        bytes += static_cast<std::uint64_t>(state.st_size);
    // SQLite reads the -wal beside the name it was given.
    platform::Descriptor wal(platform::openPathAt(platform::FileAt{AT_FDCWD, path + "-wal"}, true));
    if (wal.isOpen() && platform::statusOf(wal.get(), state) && S_ISREG(state.st_mode))
        bytes += static_cast<std::uint64_t>(state.st_size);
    return bytes;
}

bool BaselineDatabase::run(QSqlQuery& query)
{
    bound_.start();
    return query.exec();
}

bool BaselineDatabase::run(QSqlQuery& query, const QString& sql)
{
    bound_.start();
    return query.exec(sql);
}

bool BaselineDatabase::failedCheck(int error)
{
    openErrno_ = error;
    uncheckable_ = true;
    closeAll();
    return false;
}

std::string BaselineDatabase::openFailure() const
{
    if (openErrno_ != 0)
        return platform::openFailureText(openErrno_);
    if (!otherFile_.empty())
        return "SQLite opened another file than the one checked: " + otherFile_;
    return sqliteRefusal_.toLocal8Bit().toStdString();
}

bool BaselineDatabase::openedOnlyWhatWasChecked(const std::vector<int>& before, const std::string& path)
{
    std::set<std::pair<dev_t, ino_t>> allowed;
    struct stat state;
    if (!platform::statusOf(checked_.get(), state))
        return failedCheck(errno);
    allowed.insert({state.st_dev, state.st_ino});
    bool refusedJournal = false;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        platform::Descriptor journal(platform::openPathAt(platform::FileAt{AT_FDCWD, path + suffix}, true));
        if (!journal.isOpen() && errno == platform::kRefusedLink)
            refusedJournal = true;
        else if (!journal.isOpen() && errno != ENOENT && errno != ENOTDIR)
            return failedCheck(errno);
        if (!journal.isOpen())
            continue;
        const bool looked = platform::statusOf(journal.get(), state);
        // The close keeps errno: a failed look stays told.
        journal.reset();
        if (!looked)
            return failedCheck(errno);
        allowed.insert({state.st_dev, state.st_ino});
    }
    std::vector<int> now;
    if (!platform::openDescriptors(now))
        return failedCheck(errno);
    for (const int fd : now) {
        if (std::binary_search(before.begin(), before.end(), fd) || fd == checked_.get())
            continue;
        if (!platform::statusOf(fd, state))
            return failedCheck(errno);
        if (!S_ISREG(state.st_mode) || allowed.count({state.st_dev, state.st_ino}) != 0)
            continue;
        // A journal file behind a link the rule refuses, or a file SQLite
        // opened by another name than the one checked (flipped meanwhile).
        if (refusedJournal) {
            openErrno_ = platform::kRefusedLink;
        } else {
            otherFile_ = platform::pathOfDescriptor(fd);
            if (otherFile_.empty())
                otherFile_ = "a file without a name";
        }
        closeAll();
        return false;
    }
    return true;
}

void BaselineDatabase::closeAll()
{
    for (QSqlQuery* query : {&registrationQuery_, &registrationRawQuery_, &suppressionQuery_})
        *query = QSqlQuery();
    if (db_.isOpen())
        db_.close();
    checked_.reset();
}

bool BaselineDatabase::prepare()
{
    // A file that is no database fails here already; an empty file is an
    // empty database and fails at the queries.
    QSqlQuery pragma(db_);
    if (!pragma.exec(QStringLiteral("PRAGMA encoding;")) || !pragma.next()) {
        refuse(pragma.lastError());
        return false;
    }
    const QString encoding = pragma.value(0).toString();
    pragma.finish();
    encoding_ = encoding == QLatin1String("UTF-16le")   ? Encoding::Utf16le
                : encoding == QLatin1String("UTF-16be") ? Encoding::Utf16be
                                                        : Encoding::Utf8;
    if (!ordinaryTables())
        return false;

    // Preparing reads the schema: a missing table or column, or a writer's
    // lock past the busy wait, fails here.
    const std::pair<QSqlQuery*, const char*> queries[] = {{&registrationQuery_, kRegistrationQuery},
                                                          {&registrationRawQuery_, kRegistrationRawQuery},
                                                          {&suppressionQuery_, kSuppressionQuery}};
    for (const auto& [query, sql] : queries) {
        *query = QSqlQuery(db_);
        // Rows are read once, in order: a query that could go back would
        // keep every row in memory.
        query->setForwardOnly(true);
        if (!query->prepare(QLatin1String(sql))) {
            refuse(query->lastError());
            return false;
        }
    }

    const QString registrations = QStringLiteral("RF_FileReg");
    const QString suppressions = QStringLiteral("DT_Suppression");
    registrationReading_ = scansTableOnly(registrations, QLatin1String(kRegistrationQuery), 1) &&
                                   scansTableOnly(registrations, QLatin1String(kAllRegistrationsQuery), 0)
                               ? Reading::Whole
                               : Reading::PerKey;
    suppressionReading_ = scansTableOnly(suppressions, QLatin1String(kSuppressionQuery), 1) &&
                                  scansTableOnly(suppressions, QLatin1String(kAllSuppressionsQuery), 0)
                              ? Reading::Whole
                              : Reading::PerKey;
    // A check that SQLite could not make for a failure of the system's
    // tells nothing of the tables.
    return !systemFailed();
}

bool BaselineDatabase::ordinaryTables()
{
    return ordinaryTable(kRegistrationTableName, {std::begin(kRegistrationColumns), std::end(kRegistrationColumns)}) &&
           ordinaryTable(kSuppressionTableName, {std::begin(kSuppressionColumns), std::end(kSuppressionColumns)});
}

bool BaselineDatabase::ordinaryTable(const char* table, const std::vector<const char*>& columns)
{
    // The queries name the table without a schema: on a connection that
    // attached nothing and made nothing temporary, that is main's.
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE;"));
    query.addBindValue(QString::fromLatin1(table));
    if (!query.exec()) {
        refuse(query.lastError());
        return false;
    }
    if (!query.next()) {
        if (!query.lastError().isValid())
            return true;
        refuse(query.lastError());
        return false;
    }
    const QString type = query.value(0).toString();
    query.finish();
    if (type != QLatin1String("table")) {
        const QString kind = type == QLatin1String("view")      ? type
                             : type == QLatin1String("virtual") ? QStringLiteral("virtual table")
                                                                : type + QStringLiteral(" table");
        sqliteRefusal_ = QStringLiteral("%1 is a %2, not an ordinary table").arg(QLatin1String(table), kind);
        return false;
    }
    // A generated column that is not stored (hidden 2) is computed as it
    // is read, by an expression the file's author wrote; a stored one (3)
    // is read as any other.
    query.prepare(QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?, 'main');"));
    query.addBindValue(QString::fromLatin1(table));
    if (!query.exec()) {
        refuse(query.lastError());
        return false;
    }
    while (query.next()) {
        const std::string name = platform::asciiUpper(query.value(0).toString().toStdString());
        const bool read = std::any_of(columns.begin(), columns.end(),
                                      [&](const char* column) { return platform::asciiUpper(column) == name; });
        if (read && query.value(1).toInt() == 2) {
            sqliteRefusal_ = QStringLiteral("%1 of %2 is computed as it is read, a generated column")
                                 .arg(query.value(0).toString(), QLatin1String(table));
            return false;
        }
    }
    if (query.lastError().isValid()) {
        refuse(query.lastError());
        return false;
    }
    return true;
}

bool BaselineDatabase::scansTableOnly(const QString& table, const QString& sql, int parameters)
{
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    // The table's own b-tree; a view or a virtual table has none.
    query.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE;"));
    query.addBindValue(table);
    if (!query.exec() || !query.next())
        return failedQuery(query);
    const int rootPage = query.value(0).toInt();
    query.finish();
    if (rootPage <= 0)
        return false;
    // With the samples of sqlite_stat4, a library built to use them plans by
    // the bound value: one key may scan while another uses an index.
    if (parameters > 0) {
        query.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat4') AND "
                                     "EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                     "COLLATE NOCASE);"));
        query.addBindValue(table);
        if (!query.exec() || !query.next())
            return failedQuery(query);
        if (query.value(0).toInt() != 0)
            return false;
        query.finish();
    }

    // The program SQLite runs: one cursor on the table's b-tree, walked
    // forward from its first row (Rewind, Next), and only opcodes that read
    // columns, compute and compare. Any other cursor (an index, a sorter, a
    // temporary table) or any seek or backward step means another order.
    static const std::set<QString> allowed = {
        "Init",   "Transaction", "Goto", "Halt",     "OpenRead", "Rewind",    "Next",    "Column",
        "Cast",   "Function",    "PureFunc", "Eq",   "Ne",       "ResultRow", "Variable", "RealAffinity",
        "Copy",   "SCopy",       "Integer",  "String8", "Null",  "Once",      "Affinity",
    };
    if (!query.prepare(QStringLiteral("EXPLAIN ") + sql))
        return failedQuery(query);
    for (int i = 0; i < parameters; ++i)
        query.addBindValue(QVariant());
    if (!query.exec())
        return failedQuery(query);
    struct Op {
        QString name;
        int p1, p2, p3;
    };
    std::vector<Op> program;
    while (query.next())
        program.push_back({query.value(1).toString(), query.value(2).toInt(), query.value(3).toInt(),
                           query.value(4).toInt()});
    if (query.lastError().isValid())
        return failedQuery(query);
    query.finish();
    int cursor = -1;
    for (const Op& op : program) {
        if (allowed.count(op.name) == 0)
            return false;
        if (op.name == QLatin1String("OpenRead")) {
            if (cursor != -1 || op.p2 != rootPage || op.p3 != 0)
                return false;
            cursor = op.p1;
        }
    }
    if (cursor == -1)
        return false;
    for (const Op& op : program) {
        const bool onCursor =
            op.name == QLatin1String("Rewind") || op.name == QLatin1String("Next") || op.name == QLatin1String("Column");
        if (onCursor && op.p1 != cursor)
            return false;
    }
    return true;
}
