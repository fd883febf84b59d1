// Every statement of the server's own that the tests of this program make their servers
// prepare is planned; a plan that reads a whole bills', lines', top-ups',
// points', members' or goods' table fails the program, unless the statement is one that reads
// the whole table by nature (listed below with the reason).

#include "ServerProcess.h"
#include "ShapedShop.h"

#include "server/methods/Password.h"
#include "server/store/PlanCheck.h"
#include "server/store/Store.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

struct WholeTable
{
    const char *statement;   // a regular expression the statement's text matches
    const char *why;
};

const WholeTable kWholeTable[] = {
    {R"(^INSERT INTO (Member|Goods)_search \(.*\) SELECT .* FROM (Member|Goods)$)", "fills a search index when it is made"},
    {R"(^INSERT INTO \w+_upgrade \(.*\) SELECT .* FROM \w+$)", "an upgrade rebuilds a table with all its rows"},
    {R"(^DELETE FROM \w+$)", "a new database, made again, keeps no row"},
    {R"(^UPDATE Member SET M_Integral = 0, M_Consume = 0$)", "the maintenance clears every member's points and spending"},
    {R"(^SELECT count\(\*\) FROM Member WHERE M_id <> '88888888'$)", "the demo data asks whether the shop has members at all"},
    {R"(^SELECT 1 FROM (M_Consume|M_Money) WHERE C_Name = \? LIMIT 1$)",
     "deleting a branch, seldom done, asks whether a bill or a top-up names it (no index by branch burdens every bill)"},
    {R"(^SELECT .* FROM Member WHERE M_id = '' OR Use_ID = '' LIMIT \d+$)", "the cashier's empty search: the members without an inner number"},
};

QString exemption(const QString &sql)
{
    for (const WholeTable &w : kWholeTable) {
        if (QRegularExpression(QString::fromUtf8(w.statement), QRegularExpression::CaseInsensitiveOption).match(sql).hasMatch())
            return QString::fromUtf8(w.why);
    }
    return QString();
}

// Turns the check on for the servers this program starts, and reads what they recorded at the end.
class PlanRecord : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("plans.txt"));
        qputenv("QZORIN_PLAN_CHECK", m_file.toLocal8Bit());
        qputenv("QZORIN_PLAN_SHAPE", ShapedShop::file().toLocal8Bit());
    }
    void TearDown() override
    {
        QFile f(m_file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return;   // nothing scanned
        QStringList seen;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QString l = QString::fromUtf8(line);
            if (l.isEmpty() || seen.contains(l))
                continue;
            seen << l;
            const QString sql = l.section(u'\t', 1);
            if (exemption(sql).isEmpty())
                ADD_FAILURE() << "reads all of " << l.section(u'\t', 0, 0).toStdString() << ": " << sql.toStdString();
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
};

[[maybe_unused]] ::testing::Environment *const g_record = ::testing::AddGlobalTestEnvironment(new PlanRecord);

TEST(MethodPlans, KnowsAScanFromASearch)
{
    QTemporaryDir dir;
    Store store(dir.filePath(QStringLiteral("plans.db")));
    store.ensureSchema(Password::hash(QStringLiteral("x"), 1));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.filePath(QStringLiteral("plans.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    struct Case
    {
        const char *sql;
        QStringList scanned;
    };
    const Case cases[] = {
        {"SELECT * FROM M_Consume WHERE Consume_BZ = ?", {QStringLiteral("M_Consume")}},
        {"SELECT * FROM M_Consume WHERE M_id = ?", {}},
        {"SELECT * FROM StockChange ORDER BY Date_Time", {QStringLiteral("StockChange")}},   // in order, still all of it
        {"UPDATE StockChange SET M_id = ? WHERE M_id = ?", {}},
        {"SELECT M_id, (SELECT sum(M_Money) FROM M_Money m WHERE m.Money_Bz = Member.M_Bz) FROM Member WHERE M_id = ?",
         {QStringLiteral("M_Money")}},   // under an alias
        {"SELECT * FROM Users", {}},     // a table that stays small
        {"SELECT nonsense FROM", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(PlanCheck::scannedTables(db, QString::fromUtf8(c.sql)), c.scanned);
    }
    sqlite3_close(db);
}

// The plans hold with the statistics a file gathers, for the store keeps them itself: a file
// that never had any has them once a store that searched it closes.
TEST(MethodPlans, AStoreGathersTheStatisticsItsSearchesLacked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.db"));
    {
        Store store(path);
        store.ensureSchema(Password::hash(QStringLiteral("x"), 1));
        store.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                  "INSERT INTO Member (M_id, M_Tel) SELECT printf('%05d', i), printf('139%08d', i) FROM n"));
        EXPECT_EQ(store.rows(QStringLiteral("SELECT M_id FROM Member WHERE M_Tel = ?"), {QStringLiteral("13900000007")}).size(), 1);
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_stat1 WHERE idx = 'idx_Member_M_Tel'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The server records: a new database fills its search indexes from their (empty) tables.
TEST(MethodPlans, TheServerRecordsWhatItReadsWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("own.txt"));
    const QByteArray before = qgetenv("QZORIN_PLAN_CHECK");
    qputenv("QZORIN_PLAN_CHECK", file.toLocal8Bit());
    ServerProcess server(QStringLiteral("secret"));
    const bool started = server.start();
    qputenv("QZORIN_PLAN_CHECK", before);
    ASSERT_TRUE(started) << server.log().toStdString();
    server.stop();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString recorded = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("Member\tINSERT INTO Member_search"))) << recorded.toStdString();
    for (const QString &line : recorded.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_FALSE(exemption(line.section(u'\t', 1)).isEmpty()) << line.toStdString();
}

} // namespace
