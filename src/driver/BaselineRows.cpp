#include "driver/BaselineDatabase.h"

#include "driver/BaselineSql.h"
#include "encoding/U_Codec.h"
#include "platform/AsciiCase.h"

#include <QSqlError>
#include <QVariant>

#include <cstdint>
#include <string>

// Reading the rows: lookup keys as the database holds them, registrations
// and suppressions by key, each value taken only where it is exactly a
// 32-bit integer.

using namespace baseline_sql;

namespace {

// text when it is the decimal form SQLite writes for an integer: an
// optional minus sign and digits without a leading zero.
bool integerText(const QString& text, qlonglong& number)
{
    const std::string bytes = text.toStdString();
    // Eleven characters hold every 32-bit integer; a longer text is none.
    if (bytes.empty() || bytes.size() > 11)
        return false;
    qlonglong value = 0;
    for (std::size_t i = bytes[0] == '-' ? 1 : 0; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        value = value * 10 + (bytes[i] - '0');
    }
    number = bytes[0] == '-' ? -value : value;
    return std::to_string(number) == bytes;
}

// The value as a 32-bit int when it is exactly one: an INTEGER in range, or
// a text that is the decimal form of one; NULL reads as 0, the value an int
// read of an empty column gives. REAL, BLOB and any other text are none:
// reading them as a number would invent a value.
bool exactInt32(const QVariant& value, int& out)
{
    if (value.isNull()) {
        out = 0;
        return true;
    }
    qlonglong number = 0;
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        number = value.toLongLong();
        break;
    case QMetaType::QString:
        if (!integerText(value.toString(), number))
            return false;
        break;
    default:
        return false;
    }
    if (number < INT32_MIN || number > INT32_MAX)
        return false;
    out = static_cast<int>(number);
    return true;
}

} // namespace

std::string BaselineDatabase::utf8Of(const QByteArray& text) const
{
    if (encoding_ == Encoding::Utf8)
        return text.toStdString();
    QString decoded;
    decoded.reserve(text.size() / 2);
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const auto first = static_cast<unsigned char>(text[i]);
        const auto second = static_cast<unsigned char>(text[i + 1]);
        decoded += QChar(encoding_ == Encoding::Utf16le ? (second << 8 | first) : (first << 8 | second));
    }
    return decoded.toUtf8().toStdString();
}

bool BaselineDatabase::databaseText(const std::string& key, std::string& bytes) const
{
    if (encoding_ == Encoding::Utf8) {
        bytes = key;
        return true;
    }
    // Text in a UTF-16 database is made of characters: bytes that are no
    // UTF-8 stand for none, and SQLite's own conversion would merge them.
    QString text;
    if (!U_Codec::fromUtf8Exactly(key, text))
        return false;
    bytes.clear();
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes += encoding_ == Encoding::Utf16le ? std::string{low, high} : std::string{high, low};
    }
    return true;
}

namespace {

// Adds the registration of one row to rows, or counts it in skipped when
// its FR_Primary is no 32-bit integer.
template <typename Group, typename Decode>
void addRegistration(const QVariant& ident, const QVariant& primary, Group& group, Decode utf8Of)
{
    int number = 0;
    if (!exactInt32(primary, number)) {
        ++group.skipped;
        return;
    }
    group.rows.push_back({utf8Of(ident.toByteArray()), number});
}

// Adds the suppression of a row whose four values start at column first to
// group, or counts it in skipped when one of them is no 32-bit integer.
template <typename Group>
void addSuppression(const QSqlQuery& query, int first, Group& group)
{
    BaselineDatabase::Suppression row;
    if (exactInt32(query.value(first), row.state) && exactInt32(query.value(first + 1), row.line) &&
        exactInt32(query.value(first + 2), row.column) && exactInt32(query.value(first + 3), row.message))
        group.rows.push_back(row);
    else
        ++group.skipped;
}

} // namespace

bool BaselineDatabase::loadRegistrations(QSqlError& error)
{
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!run(query, QLatin1String(kAllRegistrationsQuery))) {
        error = bound_.explain(query.lastError());
        return false;
    }
    const auto decode = [this](const QByteArray& text) { return utf8Of(text); };
    while (query.next()) {
        // UPPER of NULL is NULL, which equals no key.
        if (query.value(0).toString() == QLatin1String("null"))
            continue;
        const QByteArray name = query.value(1).toByteArray();
        addRegistration(query.value(2), query.value(3), registrationsByName_[name.toStdString()], decode);
    }
    error = bound_.explain(query.lastError());
    return !error.isValid();
}

bool BaselineDatabase::queryRegistrations(QSqlQuery& query, const QVariant& value, Group<Registration>& group)
{
    query.bindValue(0, value);
    if (!run(query))
        return false;
    const auto decode = [this](const QByteArray& text) { return utf8Of(text); };
    while (query.next())
        addRegistration(query.value(0), query.value(1), group, decode);
    // A read that stopped on an error keeps its error for the caller.
    if (query.lastError().isValid())
        return false;
    query.finish();
    return true;
}

bool BaselineDatabase::registrations(const std::string& key, std::vector<Registration>& rows, int& skipped,
                                     QSqlError& error)
{
    rows.clear();
    skipped = 0;
    const std::string upper = platform::asciiUpper(key);
    std::string text;
    if (!databaseText(upper, text))
        return true;
    if (registrationReading_ == Reading::Whole && !registrationsLoaded_) {
        registrationsLoaded_ = true;
        if (!loadRegistrations(error)) {
            registrationsByName_.clear();
            registrationsLoaded_ = false;
            return false;
        }
    }
    if (registrationReading_ == Reading::Whole) {
        const auto found = registrationsByName_.find(text);
        if (found != registrationsByName_.end()) {
            rows = found->second.rows;
            skipped = found->second.skipped;
        }
        return true;
    }
    Group<Registration> group;
    // A key that is its text's UTF-8 is bound as that text, untranscoded.
    QString upperText;
    const bool bindText = U_Codec::fromUtf8Exactly(upper, upperText);
    QSqlQuery& query = bindText ? registrationQuery_ : registrationRawQuery_;
    const QVariant value = bindText ? QVariant(upperText) : QVariant(QByteArray::fromStdString(upper));
    if (!queryRegistrations(query, value, group)) {
        error = bound_.explain(query.lastError());
        query.finish();
        return false;
    }
    rows = std::move(group.rows);
    skipped = group.skipped;
    return true;
}

BaselineDatabase::Load BaselineDatabase::loadSuppressions(QSqlError& error)
{
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!run(query, QLatin1String(kAllSuppressionsQuery))) {
        error = bound_.explain(query.lastError());
        return Load::Failed;
    }
    while (query.next()) {
        // An integer equals the bound number exactly when its value does,
        // whatever the column's affinity; NULL equals nothing; any other
        // type needs SQLite's own comparison, so the query of each
        // registration answers instead.
        const QString type = query.value(0).toString();
        if (type == QLatin1String("null"))
            continue;
        if (type != QLatin1String("integer"))
            return Load::PerKey;
        const qlonglong primary = query.value(1).toLongLong();
        if (primary < INT32_MIN || primary > INT32_MAX)
            continue;
        addSuppression(query, 2, suppressionsByPrimary_[static_cast<int>(primary)]);
    }
    error = bound_.explain(query.lastError());
    return error.isValid() ? Load::Failed : Load::Done;
}

bool BaselineDatabase::suppressions(int primary, std::vector<Suppression>& rows, int& skipped, QSqlError& error)
{
    rows.clear();
    skipped = 0;
    if (suppressionReading_ == Reading::Whole && !suppressionsLoaded_) {
        suppressionsLoaded_ = true;
        const Load load = loadSuppressions(error);
        if (load != Load::Done)
            suppressionsByPrimary_.clear();
        if (load == Load::PerKey)
            suppressionReading_ = Reading::PerKey;
        if (load == Load::Failed) {
            suppressionsLoaded_ = false;
            return false;
        }
    }
    auto known = suppressionsByPrimary_.find(primary);
    if (known == suppressionsByPrimary_.end()) {
        Group<Suppression> group;
        if (suppressionReading_ == Reading::PerKey) {
            suppressionQuery_.bindValue(0, primary, QSql::In);
            bool complete = run(suppressionQuery_);
            while (complete && suppressionQuery_.next())
                addSuppression(suppressionQuery_, 0, group);
            error = bound_.explain(suppressionQuery_.lastError());
            complete = !error.isValid();
            suppressionQuery_.finish();
            if (!complete)
                return false;
        }
        known = suppressionsByPrimary_.emplace(primary, std::move(group)).first;
    }
    rows = known->second.rows;
    if (reportedPrimaries_.insert(primary).second)
        skipped = known->second.skipped;
    return true;
}
