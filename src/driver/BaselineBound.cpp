#include "driver/BaselineBound.h"

#include <QSqlDriver>
#include <QVariant>

#include <algorithm>

#include <sqlite3.h>

bool BaselineBound::install(const QSqlDatabase& db)
{
    // Qt's SQLite driver hands out its connection as a sqlite3*; the
    // library it was built against is the one this program links.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return false;
    connection_ = connection;
    sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, kLongestValue);
    start();
    sqlite3_progress_handler(connection, kStepsPerCall, &BaselineBound::onProgress, this);
    return true;
}

void BaselineBound::setDatabaseBytes(std::uint64_t bytes) noexcept
{
    const std::uint64_t most = UINT64_MAX / kStepsPerByte;
    steps_ = std::max(kMinimumSteps, std::min(bytes, most) * kStepsPerByte);
    pages_ = std::max(kMinimumPages, bytes / kBytesPerPage);
}

void BaselineBound::start() noexcept
{
    used_ = 0;
    pagesUsed_ = 0;
    stopped_ = Stop::None;
    // The pages taken before do not count.
    pagesSinceLastLook();
}

std::uint64_t BaselineBound::pagesSinceLastLook() noexcept
{
    std::uint64_t pages = 0;
    for (const int counter : {SQLITE_DBSTATUS_CACHE_HIT, SQLITE_DBSTATUS_CACHE_MISS}) {
        int count = 0;
        int highest = 0;
        // Each look starts the counts again: they never come near the
        // range of an int between two looks.
        if (connection_ && sqlite3_db_status(connection_, counter, &count, &highest, 1) == SQLITE_OK && count > 0)
            pages += static_cast<std::uint64_t>(count);
    }
    return pages;
}

int BaselineBound::onProgress(void* bound)
{
    BaselineBound& self = *static_cast<BaselineBound*>(bound);
    self.used_ += kStepsPerCall;
    self.pagesUsed_ += self.pagesSinceLastLook();
    if (self.pagesUsed_ > self.pages_)
        self.stopped_ = Stop::Pages;
    else if (self.used_ > self.steps_)
        self.stopped_ = Stop::Steps;
    // SQLite ends a statement stopped with SQLITE_INTERRUPT.
    return self.stopped_ == Stop::None ? 0 : 1;
}

std::string BaselineBound::reason() const
{
    if (stopped_ == Stop::Pages)
        return "the query passed its bound of " + std::to_string(pageLimit()) + " pages";
    return "the query passed its bound of " + std::to_string(limit()) + " steps";
}

QSqlError BaselineBound::explain(const QSqlError& error) const
{
    if (!passed())
        return error;
    return QSqlError(error.driverText(), QString::fromStdString(reason()), error.type(), error.nativeErrorCode());
}
