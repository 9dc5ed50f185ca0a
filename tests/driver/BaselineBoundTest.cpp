#include "driver/BaselineBound.h"
#include "driver/BaselineDatabase.h"

#include "Baselines.h"
#include "QtApplication.h"
#include "support/TempDir.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using Stop = BaselineBound::Stop;

std::uint64_t sizeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// A statement that takes many pages in few steps (a long value read again
// and again, as round an overflow chain that loops) stops at the bound of
// pages; one of many steps on no page at the bound of steps; a value
// longer than the longest allowed fails its statement before it is
// copied. Each stop says which bound it passed, in place of SQLite's words.
TEST(BaselineBound, EachBoundStopsWhatPassesIt)
{
    ensureQtApplication();
    TempDir dir;
    const std::string path = dir.file("long.sup");
    // A name of 500,000 bytes: 123 overflow pages of 4 KiB.
    makeBaseline(path, {kRegistrationTable, kSuppressionTable,
                        "INSERT INTO RF_FileReg VALUES (1, 'T', hex(zeroblob(250000)))",
                        "INSERT INTO RF_FileReg VALUES (2, 'T', hex(zeroblob(600000)))"});
    const std::string times = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) ";
    struct Row {
        const char* what;
        QString sql;
        Stop stop;
        std::string text;  // the error's database text
    };
    BaselineBound bound;
    const std::string pages = std::to_string(sizeOf(path) / BaselineBound::kBytesPerPage);
    const std::string steps = std::to_string(sizeOf(path) * BaselineBound::kStepsPerByte);
    const QString readName = "SELECT count(*) FROM c CROSS JOIN RF_FileReg WHERE FR_Primary = 1 AND FR_Name = 'x'";
    const std::vector<Row> table = {
        {"the long name read 10,000 times", QString::fromStdString(times).arg(10000) + readName, Stop::Pages,
         "the query passed its bound of " + pages + " pages"},
        {"the long name read 100 times", QString::fromStdString(times).arg(100) + readName, Stop::None, ""},
        {"an endless recursion",
         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c WHERE n < 0",
         Stop::Steps, "the query passed its bound of " + steps + " steps"},
        {"a name longer than 1 MiB", "SELECT FR_Name FROM RF_FileReg WHERE FR_Primary = 2", Stop::None,
         "string or blob too big"},
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bounded");
        db.setDatabaseName(QString::fromStdString(path));
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        ASSERT_TRUE(db.open());
        // Else SQLite copies the name once into an index of its own.
        QSqlQuery(db).exec("PRAGMA automatic_index = OFF");
        ASSERT_TRUE(bound.install(db));
        bound.setDatabaseBytes(sizeOf(path));
        for (const Row& row : table) {
            SCOPED_TRACE(row.what);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            bound.start();
            const bool ran = query.exec(row.sql) && query.next();
            EXPECT_EQ(bound.stopped(), row.stop);
            EXPECT_EQ(ran, row.text.empty());
            EXPECT_EQ(bound.explain(query.lastError()).databaseText().toStdString(), row.text);
            if (row.stop == Stop::Pages) {
                EXPECT_GT(bound.pagesTaken(), bound.pageLimit());
            }
        }
    }
    QSqlDatabase::removeDatabase("bounded");
}

// Legitimate baselines larger than SQLite's cache (2,000 KiB) are read within
// the bounds, whole and by each key, also where the rows of one key lie
// scattered through the table in another order than their index's, so that
// each row found takes a page of its own: the smallest rows that hold a key
// to sort by, on pages of 4 and 64 KiB.
TEST(BaselineBound, LargeBaselinesAreReadWithinTheBounds)
{
    ensureQtApplication();
    TempDir dir;
    const QString rows = "INSERT INTO DT_Suppression SELECT %1, NULL, abs(random()) % 100000000, NULL, NULL FROM c";
    const QString many = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300000) ";
    struct Row {
        const char* what;
        int pageSize;
        QString index;
        Reading reading;
    };
    const std::vector<Row> table = {
        {"one key's rows read whole, 4 KiB pages", 4096, "", Reading::Whole},
        {"one key's rows scattered, read by the key, 4 KiB pages", 4096,
         "CREATE INDEX k ON DT_Suppression(SP_FileReg, SP_Line)", Reading::PerKey},
        {"one key's rows scattered, read by the key, 64 KiB pages", 65536,
         "CREATE INDEX k ON DT_Suppression(SP_FileReg, SP_Line)", Reading::PerKey},
    };
    int made = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.file("large" + std::to_string(++made) + ".sup");
        std::vector<QString> statements = {QStringLiteral("PRAGMA page_size = %1").arg(row.pageSize),
                                           kRegistrationTable, kSuppressionTable,
                                           "INSERT INTO RF_FileReg VALUES (1, 'T', '/a.c')", "BEGIN",
                                           many + rows.arg(1), "COMMIT"};
        if (!row.index.isEmpty())
            statements.push_back(row.index);
        makeBaseline(path, statements);
        ASSERT_GT(sizeOf(path), 2u * 2000 * 1024);
        BaselineDatabase db;
        ASSERT_TRUE(db.open(path));
        EXPECT_EQ(db.suppressionReading(), row.reading);
        EXPECT_EQ(suppressionsOf(db, 1).size(), 300000u);
        EXPECT_EQ(registrationsOf(db, "/a.c"), (Registrations{{"T", 1}}));
    }
}

} // namespace
