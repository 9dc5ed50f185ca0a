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
    start();
    sqlite3_progress_handler(connection, kStepsPerCall, &BaselineBound::onProgress, this);
    return true;
}

void BaselineBound::setDatabaseBytes(std::uint64_t bytes) noexcept
{
    const std::uint64_t most = UINT64_MAX / kStepsPerByte;
    steps_ = std::max(kMinimumSteps, std::min(bytes, most) * kStepsPerByte);
}

void BaselineBound::start() noexcept
{
    used_ = 0;
    passed_ = false;
}

int BaselineBound::onProgress(void* bound)
{
    BaselineBound& self = *static_cast<BaselineBound*>(bound);
    self.used_ += kStepsPerCall;
    if (self.used_ <= self.steps_)
        return 0;
    // SQLite ends the statement with SQLITE_INTERRUPT.
    self.passed_ = true;
    return 1;
}

std::string BaselineBound::reason() const
{
    return "the query passed its bound of " + std::to_string(limit()) + " steps";
}

QSqlError BaselineBound::explain(const QSqlError& error) const
{
    if (!passed_)
        return error;
    return QSqlError(error.driverText(), QString::fromStdString(reason()), error.type(), error.nativeErrorCode());
}
