// The goods searches of the till and of the goods list through the whole session (till
// gateway -> TCP -> server -> SQLite) next to the same text run in-process on raw SQLite on
// the same file, with 100,000 goods. The database is made once in build/bench-data/ (or
// $QZORIN_BENCH_GOODS_DB).

#include "BenchRaw.h"
#include "cashier/logic/SaleLines.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/session/pdm.h"
#include "goods/logic/GoodsList.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include "ServerProcess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int GoodsCount = 100000;
// Kinds and Shorthands are indexed by the same k, so a good's name and shorthand always belong to
// the same kind.
const char *const Kinds[] = {"矿泉水", "可乐", "薯片", "饼干", "牛奶", "面包", "香皂", "毛巾", "电池", "纸巾"};
const char *const Shorthands[] = {"KQS", "KL", "SP", "BG", "NN", "MB", "XZ", "MJ", "DC", "ZJ"};

// Creates the schema through Store, then bulk-inserts GoodsCount rows with raw SQLite inside a
// single transaction.
void generate(const QString &path)
{
    std::fprintf(stderr, "making the goods benchmark database %s (once)...\n", qPrintable(path));
    {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Journaling is off only for the bulk load; WAL is restored after the commit.
    BenchRaw::exec(db, "PRAGMA journal_mode=OFF");
    BenchRaw::exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Goods (G_id, G_Sort, G_Name, G_Shorthand, G_Unit, G_TM, P_Price, S_Price, S_Amount, "
                           "Cost_Price, G_State) VALUES (?,?,?,?,'个',?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 1; i <= GoodsCount; ++i) {
        // Good i gets kind i % 10; kinds 0–4 go to the first category and 5–9 to the second.
        const int k = i % 10;
        // The code is zero-padded to six digits, e.g. i = 42 gives "000042".
        const QByteArray id = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = (QString::fromUtf8(Kinds[k]) + QString::number(i)).toUtf8();
        const QByteArray shorthand = (QLatin1String(Shorthands[k]) + QString::number(i)).toUtf8();
        // The barcode is "69" plus eleven digits, 13 characters in all; i = 54321 gives
        // "6900000054321", which the barcode query below looks up.
        const QByteArray barcode = QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')).toUtf8();
        const QByteArray sort = QString::fromUtf8(k < 5 ? "食品" : "日用").toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy each text, because the QByteArrays are destroyed at
        // the end of every loop pass.
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, sort.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, shorthand.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, barcode.constData(), -1, SQLITE_TRANSIENT);
        // The prices come from i; e.g. i = 100 gives purchase 1, sale 22, stock 100 and cost 1.
        sqlite3_bind_double(st, 6, 1 + (i % 50));
        sqlite3_bind_double(st, 7, 2 + (i % 80));
        sqlite3_bind_double(st, 8, i % 300);
        sqlite3_bind_double(st, 9, 1 + (i % 50));
        // Every 97th good gets state 0; all the others get 1.
        sqlite3_bind_int(st, 10, i % 97 == 0 ? 0 : 1);
        sqlite3_step(st);
        // The reset lets the one prepared statement be bound again for the next row.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    BenchRaw::exec(db, "COMMIT");
    BenchRaw::exec(db, "PRAGMA journal_mode=WAL");
    sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    QCoreApplication app(argc, argv);
    // generate is handed over as the maker of the database file at path.
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_GOODS_DB", QStringLiteral("goods.db"), generate);

    ServerProcess server;
    // Without a running session the session benchmarks cannot run, so the bench exits with 1.
    if (!BenchRaw::startSession(server, path))
        return 1;

    // A scanned barcode, a short code and a name typed at the till; the list's search by
    // name fragment within a category.
    const struct
    {
        // The name is the prefix of both registered benchmark names, "/raw" and "/session".
        const char *name;
        QString sql;
    } queries[] = {
        {"a_till_barcode", GoodsSearchQuery(QStringLiteral("6900000054321"))},
        {"b_till_shorthand", GoodsSearchQuery(QStringLiteral("KL1234"))},
        {"c_till_name", GoodsSearchQuery(QStringLiteral("可乐99"))},
        {"d_list_name", GoodsListQuery(QStringLiteral("牛奶12"), QStringLiteral("食品"), false)},
        {"e_list_code", GoodsListQuery(QStringLiteral("04321"), QStringLiteral("所有类别"), true)},
    };
    for (const auto &q : queries) {
        // Both variants run the same SQL text, so the ratio measures only the session's overhead.
        benchmark::RegisterBenchmark((std::string(q.name) + "/raw").c_str(), BenchRaw::query, q.sql)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(q.name) + "/session").c_str(), BenchRaw::sessionQuery, q.sql)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    BenchRaw::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Returns the time the reporter recorded under a benchmark's full name.
    auto t = [&](const std::string &n) { return reporter.time(n); };
    std::printf("\ngoods searches, session next to raw SQLite (same file, same text, %d goods):\n", GoodsCount);
    for (const auto &q : queries) {
        const double raw = t(std::string(q.name) + "/raw"), ses = t(std::string(q.name) + "/session");
        // A raw time of 0 prints ratio 0 instead of dividing by zero; raw 2 ms and session 5 ms
        // print 2.50x.
        std::printf("  %-18s raw %8.2f ms  session %8.2f ms  ratio %5.2fx\n", q.name, raw, ses, raw > 0 ? ses / raw : 0);
    }
    benchmark::Shutdown();
    sqlite3_close(BenchRaw::db);
    server.stop();
    return 0;
}
