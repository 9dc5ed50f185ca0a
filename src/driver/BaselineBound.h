#pragma once

#include <QSqlDatabase>
#include <QSqlError>

#include <cstdint>
#include <string>

struct sqlite3;

/// The bounds every statement run on the baseline stays within, in
/// proportion to the database's size, so that a file that leads a query
/// round in circles (a b-tree whose pages lead to the same page over and
/// over, an overflow chain that loops) ends it rather than the run.
///
/// Steps: SQLite's virtual-machine steps. A query that reads every row of a
/// legitimate table once takes under one step per byte of the database (0.5
/// at most, measured on tables of the smallest rows SQLite can store, read
/// whole with the program's own queries); the bound allows kStepsPerByte,
/// and kMinimumSteps, a few milliseconds of work, for a small file.
///
/// Pages: the pages SQLite takes, from its cache or from the files. One
/// step may take any number: reading a value round an overflow chain that
/// loops takes the same few pages from the cache again and again (the
/// SQLite here reads every overflow page through its cache). Reading a
/// table whole takes each page once; the query of each key takes a page or
/// two for each row it finds through an index, where the rows lie in
/// another order than the index's: one page for 6 bytes of the database
/// where such rows are the smallest that hold a key to sort by (12 bytes),
/// and one for 15 bytes measured (800,000 rows of one key, pages of 4 and
/// 64 KiB, the table six times SQLite's cache). The bound allows one page
/// for kBytesPerPage bytes, and kMinimumPages for a small file.
///
/// One value is at most kLongestValue bytes long (SQLite's length limit):
/// no name or ident comes near it, and a longer one fails its query
/// ("string or blob too big") rather than be copied in one step, so that
/// what one step costs between two looks at the bounds stays small.
class BaselineBound {
public:
    static constexpr std::uint64_t kStepsPerByte = 16;
    static constexpr std::uint64_t kMinimumSteps = 1000000;
    static constexpr std::uint64_t kBytesPerPage = 2;
    static constexpr std::uint64_t kMinimumPages = 10000;
    static constexpr int kLongestValue = 1 << 20;

    // What stopped a statement.
    enum class Stop { None, Steps, Pages };

    BaselineBound() = default;
    BaselineBound(const BaselineBound&) = delete;
    BaselineBound& operator=(const BaselineBound&) = delete;

    // Puts the bounds on the SQLite connection of db; false when db holds
    // none that can be bounded (a driver other than SQLite's).
    bool install(const QSqlDatabase& db);
    // Sets the bounds for a database of bytes (its file and its -wal).
    void setDatabaseBytes(std::uint64_t bytes) noexcept;
    // Starts counting for a statement about to run: each run of a
    // statement, to its last row, has the whole bounds.
    void start() noexcept;
    // Returns whether a bound stopped the last statement started.
    bool passed() const noexcept { return stopped_ != Stop::None; }
    // Returns which bound stopped the last statement started.
    Stop stopped() const noexcept { return stopped_; }
    // Returns the bound, in steps.
    std::uint64_t limit() const noexcept { return steps_; }
    // Returns the bound, in pages.
    std::uint64_t pageLimit() const noexcept { return pages_; }
    // Returns the pages the last statement started has taken so far, as
    // counted at SQLite's last look at the bounds.
    std::uint64_t pagesTaken() const noexcept { return pagesUsed_; }
    // Returns why a query stopped by a bound failed, for the log.
    std::string reason() const;
    // Returns error as it is, or where a bound stopped the statement, an
    // error that says so in place of SQLite's "interrupted".
    QSqlError explain(const QSqlError& error) const;

private:
    // SQLite asks every kStepsPerCall steps whether to go on.
    static constexpr int kStepsPerCall = 1000;
    static int onProgress(void* bound);
    // Returns the pages the connection took since the last call, from
    // SQLite's counts of pages found in its cache and read.
    std::uint64_t pagesSinceLastLook() noexcept;

    sqlite3* connection_ = nullptr;
    std::uint64_t steps_ = kMinimumSteps;
    std::uint64_t pages_ = kMinimumPages;
    std::uint64_t used_ = 0;  // steps of the statement running, counted as SQLite asks
    std::uint64_t pagesUsed_ = 0;
    Stop stopped_ = Stop::None;
};
