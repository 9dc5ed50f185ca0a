#pragma once

#include <QSqlDatabase>
#include <QSqlError>

#include <cstdint>
#include <string>

/// The bound every statement run on the baseline stays within: a number of
/// SQLite's virtual-machine steps in proportion to the database's size, so
/// that a file that leads a query round in circles (a b-tree whose pages
/// lead to the same page over and over, say) ends it rather than the run.
///
/// A query that reads every row of a legitimate table once takes under one
/// step per byte of the database (0.5 at most, measured on tables of the
/// smallest rows SQLite can store, read whole with the program's own
/// queries); the bound allows kStepsPerByte, so no baseline that SQLite can
/// answer from its bytes comes near it, however large, and a file of a few
/// kilobytes is stopped after kMinimumSteps, a few milliseconds of work.
class BaselineBound {
public:
    static constexpr std::uint64_t kStepsPerByte = 16;
    static constexpr std::uint64_t kMinimumSteps = 1000000;

    BaselineBound() = default;
    BaselineBound(const BaselineBound&) = delete;
    BaselineBound& operator=(const BaselineBound&) = delete;

    // Puts the bound on the SQLite connection of db; false when db holds
    // none that can be bounded (a driver other than SQLite's).
    bool install(const QSqlDatabase& db);
    // Sets the bound for a database of bytes (its file and its -wal).
    void setDatabaseBytes(std::uint64_t bytes) noexcept;
    // Starts counting for a statement about to run: each run of a
    // statement, to its last row, has the whole bound.
    void start() noexcept;
    // Returns whether the bound stopped the last statement started.
    bool passed() const noexcept { return passed_; }
    // Returns the bound, in steps.
    std::uint64_t limit() const noexcept { return steps_; }
    // Returns why a query stopped by the bound failed, for the log.
    std::string reason() const;
    // Returns error as it is, or where the bound stopped the statement, an
    // error that says so in place of SQLite's "interrupted".
    QSqlError explain(const QSqlError& error) const;

private:
    // SQLite asks every kStepsPerCall steps whether to go on.
    static constexpr int kStepsPerCall = 1000;
    static int onProgress(void* bound);

    std::uint64_t steps_ = kMinimumSteps;
    std::uint64_t used_ = 0;  // steps of the statement running, counted as SQLite asks
    bool passed_ = false;
};
