// A large result of the till's SQL on the real server, taken in parts: the packet put
// together is byte for byte the one a till that takes it whole gets, when a column's kind
// turns out other than its first rows said, and when a column mixes texts and numbers; the
// result-size limit holds for it as for a whole one.

#include "RawTill.h"
#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int Rows = 20000;

class FetchParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile ini(QDir(server.folder()).filePath(QStringLiteral("server.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("sql_result_mb=2\n");
        ini.close();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(server.databaseFile().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        const QByteArray fill = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                               "INSERT INTO Tel_Record (Date_Time, M_id, M_Name, Tel_HM) "
                                               "SELECT '2026-12-17 10:00:00', printf('%05d', i), '会员' || i, '1390000' || i FROM n")
                                    .arg(Rows)
                                    .toUtf8();
        EXPECT_EQ(sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        parted = std::make_unique<RawTill>(server, QStringLiteral("till-1"));
        whole = std::make_unique<RawTill>(server, QStringLiteral("till-2"));
        parted->takeInParts();
        ASSERT_EQ(parted->signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
        ASSERT_EQ(whole->signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    }
    QByteArray packet(RawTill &till, const QString &sql, QString *reason = nullptr)
    {
        QCborArray p{QString(), sql, QCborValue()};
        const int r = int(till.call(QStringLiteral("GetSearchData"), p).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r == 0 ? RpcValue::toPacket(p[2]) : QByteArray();
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<RawTill> parted, whole;
};

TEST_F(FetchParts, APartedResultIsTheWholeOne)
{
    struct Case
    {
        const char *sql;
        FieldType lastType;     // of the last column, as the rows make it
        const char *lastCell;   // of the last row
    };
    const Case cases[] = {
        {"select * from Tel_Record order by id", FieldType::String, "1390000" "20000"},
        // numbers that show a fraction only at the end
        {"select M_id, case when id = 20000 then 1.5 else id end as x from Tel_Record order by id", FieldType::Float, "1.5"},
        // texts and numbers in one column: sent as texts throughout
        {"select M_id, case when id = 20000 then 'end' else id end as x from Tel_Record order by id", FieldType::String, "end"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sql);
        const QString sql = QString::fromUtf8(k.sql);
        const QByteArray got = packet(*parted, sql);
        const QByteArray expected = packet(*whole, sql);
        ASSERT_GT(expected.size(), 128 * 1024) << "the rows pass more than one part";
        EXPECT_TRUE(got == expected);
        TClientDataSet rows;
        rows.SetData(got);
        EXPECT_EQ(rows.RecordCount(), Rows);
        EXPECT_EQ(rows.FieldDefAt(rows.FieldCount() - 1).type, k.lastType);
        rows.Last();
        EXPECT_EQ(rows.Fields(rows.FieldCount() - 1).AsString(), QString::fromUtf8(k.lastCell));
    }

    // Past the result limit it is refused alike, and the connection serves on.
    const QString big = QStringLiteral("select a.*, b.M_Name from Tel_Record a, Tel_Record b where b.id <= 10");
    for (RawTill *till : {parted.get(), whole.get()}) {
        QString reason;
        EXPECT_TRUE(packet(*till, big, &reason).isEmpty());
        EXPECT_TRUE(reason.contains(QStringLiteral("2 MB"))) << reason.toStdString();
        EXPECT_EQ(packet(*till, QStringLiteral("select count(*) from Tel_Record")).isEmpty(), false);
    }
}

} // namespace
