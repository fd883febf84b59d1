// The statistics windows' queries on a large shop through the whole session (till gateway ->
// TCP -> server -> SQLite) next to the same SQL (as the server's dialect rewrites it) stepped
// on raw SQLite on the same file: a month of bills into the consumption summary, a month of
// goods lines into the goods-sales summary, the goods lines of a month and the member ranking
// of a year. Prints each time, the ratio and the query plan.
// The database (1,000,000 members, 2,000,000 bills, 6,000,000 lines, 2,000 goods) is made once
// in build/bench-data/ (or $QZORIN_BENCH_REPORTS_DB); QZORIN_BENCH_SCALE=N divides the sizes.

#include "BenchRaw.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/session/pdm.h"
#include "platform/dataset/ClientDataSet.h"
#include "reports/logic/ConsumeReport.h"
#include "reports/logic/GoodsSalesReport.h"
#include "server/methods/Password.h"
#include "server/store/Dialect.h"
#include "server/store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include "ServerProcess.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

const int Scale = std::max(1, qEnvironmentVariableIntValue("QZORIN_BENCH_SCALE"));
const int Members = 1000000 / Scale;
const int Bills = 2000000 / Scale;

// Two bills a minute from 2020-01-01 on, three lines each; one bill in twenty a return, one in
// fifty hung, one in a hundred deleted, two branches.
void generate(const QString &path)
{
    std::fprintf(stderr, "making the reports database %s (once; a few minutes)...\n", qPrintable(path));
    QElapsedTimer t;
    t.start();
    {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    for (const char *p : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-1000000"})
        BenchRaw::exec(db, QLatin1String(p));
    BenchRaw::exec(db, QStringLiteral("BEGIN"));
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Member (M_id, M_Name, M_Shorthand, Add_Data, C_R_Name, C_Name, M_Money) "
        "SELECT substr('000000' || i, -7), substr('张王李赵刘陈杨黄周吴', i % 10 + 1, 1) || '会员' || i, 'HY' || i, '2020-01-01', "
        "'金卡', CASE WHEN i % 2 THEN '总店' ELSE '分店一' END, (i % 10000) / 100.0 FROM n").arg(Members));
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
        "INSERT INTO Goods (G_id, G_Name, G_Shorthand, G_Sort, S_Price, Cost_Price) "
        "SELECT 'G' || substr('0000' || i, -5), '商品' || i, 'SP' || i, CASE WHEN i % 3 THEN '日化' ELSE '食品' END, 10 + i % 90, 5 + i % 40 FROM n"));
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, Debt, del_zt, U_Name, C_Name, R_Integral) "
        "SELECT 'XF' || substr('000000000' || i, -10), datetime('2020-01-01', '+' || (i * 30) || ' seconds'), substr('000000' || (1 + (i * 7919) % %2), -7), "
        "CASE WHEN i % 20 = 0 THEN -(10 + i % 50) ELSE 10 + i % 500 END, 10 + i % 500, "
        "CASE WHEN i % 50 = 1 THEN 10 + i % 500 ELSE 0 END, CASE WHEN i % 100 = 7 THEN 1 ELSE 0 END, 'admin', "
        "CASE WHEN i % 2 THEN '总店' ELSE '分店一' END, i % 30 FROM n").arg(Bills).arg(Members));
    BenchRaw::exec(db, QStringLiteral(
        "INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Member_Price, Amount_OUT, Amount_IN, Profit, Consume_id, "
        "M_id, U_Name, C_Name) "
        "SELECT CASE WHEN b.Consume_Money < 0 THEN 3 ELSE 2 END, '', b.Date_Time, 'G' || substr('0000' || ((b.rowid + k) % 2000), -5), 20, 18, "
        "CASE WHEN b.Consume_Money < 0 THEN 0 ELSE 1 END, CASE WHEN b.Consume_Money < 0 THEN 1 ELSE 0 END, 9, b.Consume_id, "
        "b.M_id, 'admin', b.C_Name FROM M_Consume b, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)"));
    BenchRaw::exec(db, QStringLiteral("COMMIT"));
    BenchRaw::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    sqlite3_close(db);
    std::fprintf(stderr, "made in %.0f s\n", t.elapsed() / 1000.0);
}

// Best of `rounds`, in ms.
double best(int rounds, const std::function<qint64()> &run, qint64 *rows)
{
    double ms = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        *rows = run();
        ms = std::min(ms, t.nsecsElapsed() / 1e6);
    }
    return ms;
}

// Every row stepped and every column read, as the server must.
qint64 raw(const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(BenchRaw::db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(BenchRaw::db));
        std::exit(1);
    }
    const qint64 rows = BenchRaw::stepAll(st);
    sqlite3_finalize(st);
    return rows;
}

QStringList plan(const QString &sql)
{
    QStringList steps;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(BenchRaw::db, (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8().constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return steps;
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QString path = qEnvironmentVariable("QZORIN_BENCH_REPORTS_DB");
    if (path.isEmpty()) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
        QDir().mkpath(dir);
        path = QDir(dir).absoluteFilePath(Scale == 1 ? QStringLiteral("reports.db") : QStringLiteral("reports-%1.db").arg(Scale));
    }
    if (!QFile::exists(path))
        generate(path);
    Store store(path);   // brings the file's indexes up to date
    sqlite3_open_v2(path.toUtf8().constData(), &BenchRaw::db, SQLITE_OPEN_READONLY, nullptr);
    Dialect::registerFunctions(BenchRaw::db);

    ServerProcess server;
    if (!BenchRaw::startSession(server, path))
        return 1;
    // The server's own memory settings as it sized them for this file, so that both read it alike.
    if (!BenchRaw::useRunningServerMemory(BenchRaw::db, server)) {
        std::fprintf(stderr, "the server's log does not say its memory settings\n");
        return 1;
    }

    // A month and a year of the bills' span (two bills a minute from 2020-01-01).
    const QDate monthFrom(2020, 3, 1), monthTo(2020, 3, 31), yearFrom(2020, 2, 1), yearTo(2021, 1, 31);
    const QDate spanEnd = QDate(2020, 1, 1).addDays(Bills / 2880);
    const QDate mTo = std::min(monthTo, spanEnd), yTo = std::min(yearTo, spanEnd);
    const std::pair<const char *, QString> queries[] = {
        {"consumption summary, a month", ConsumeBillsSQL(monthFrom, mTo, QString())},
        {"goods-sales summary, a month", GoodsSalesSummarySQL({monthFrom, mTo, QString(), QString(), QString()})},
        {"goods lines, a month", GoodsLinesSQL({monthFrom, mTo, QString(), QString(), QString()})},
        {"member ranking, a year", RankingSQL(yearFrom, yTo, QString(), QString())},
    };
    std::printf("%-32s %10s %12s %12s %7s\n", "query", "rows", "raw ms", "session ms", "ratio");
    for (const auto &[name, text] : queries) {
        const Dialect::Result r = Dialect::rewrite(text, store.schema());
        if (!r.ok()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(r.error));
            return 1;
        }
        qint64 rawRows = 0, sessionRows = 0;
        const double rawMs = best(rounds, [&] { return raw(r.sql); }, &rawRows);
        const double sessionMs = best(rounds, [&] {
            TClientDataSet cds;
            return Select_SQL(text, cds) ? qint64(cds.RecordCount()) : qint64(-1);
        }, &sessionRows);
        std::printf("%-32s %10lld %12.1f %12.1f %6.2fx%s\n", name, static_cast<long long>(sessionRows), rawMs, sessionMs,
                    sessionMs / rawMs, sessionRows == rawRows ? "" : "  (row counts differ!)");
        for (const QString &step : plan(r.sql))
            std::printf("    plan: %s\n", qPrintable(step));
    }
    BenchRaw::printRawMemory();
    server.stop();
    sqlite3_close(BenchRaw::db);
    return 0;
}
