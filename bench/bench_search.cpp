// The till's searches by part of a text (LIKE '%text%') at a chain's scale: 1,000,000
// members and 100,000 goods. Each window's own text runs on raw SQLite in process (a scan:
// SQLite has no index for it), on PostgreSQL without and with pg_trgm (the same rows, the
// same text with ILIKE, which matches as SQLite's LIKE does), and through our till session
// (the server's trigram indexes), interleaved search by search in every round, the paths' order
// turning from round to round; each path reads every cell of the result.
//
//   bench_search [rounds]      (QZORIN_BENCH_SCALE=10 for a database a tenth of the size)
//
// The database is made once in build/bench-data/ (or $QZORIN_BENCH_SEARCH_DB); PostgreSQL
// through the PG* variables (skipped when none is set), its tables made once.

#include "BenchRaw.h"
#include "PgSide.h"
#include "ServerProcess.h"
#include "cashier/logic/SaleLines.h"
#include "core/logic/session/Gateway.h"
#include "goods/logic/GoodsList.h"
#include "members/logic/MemberList.h"
#include "members/logic/MemberSearch.h"
#include "server/methods/Password.h"
#include "server/store/Dialect.h"
#include "server/store/Store.h"
#include "sms/logic/BulkSms.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int Scale = std::max(1, qEnvironmentVariableIntValue("QZORIN_BENCH_SCALE"));
const int Members = 1000000 / Scale;
const int Goods = 100000 / Scale;
const char *const Surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};

// One member's or goods' searched texts, the same on every side.
QStringList memberRow(int i)
{
    return {QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')),
            QString::fromUtf8(Surnames[i % 10]) + QStringLiteral("会员%1").arg(i),
            QStringLiteral("HY%1").arg(i),
            QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
            QDate(2020, 1, 1).addDays(i % 2000).toString(QStringLiteral("yyyy-MM-dd")),
            QString::number(i % 50 == 0 ? 1 : 0)};
}
const char *const MemberColumns = "M_id, M_Name, M_Shorthand, M_Tel, Add_Data, M_State";
QStringList goodsRow(int i)
{
    return {QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("商品%1号").arg(i), QStringLiteral("SP%1").arg(i),
            QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')), QStringLiteral("1")};
}
const char *const GoodsColumns = "G_id, G_Name, G_Shorthand, G_TM, G_State";

void fill(sqlite3 *db, const char *table, const char *columns, int count, const std::function<QStringList(int)> &row)
{
    const int n = int(QString::fromLatin1(columns).count(u',')) + 1;
    QStringList marks(n, QStringLiteral("?"));
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(table), QLatin1String(columns), marks.join(u',')).toUtf8().constData(),
                       -1, &st, nullptr);
    for (int i = 1; i <= count; ++i) {
        const QStringList values = row(i);
        for (int c = 0; c < n; ++c) {
            const QByteArray v = values[c].toUtf8();
            sqlite3_bind_text(st, c + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// The server's own file: its schema, its search indexes filled by their triggers as the rows go in.
void generate(const QString &path)
{
    std::fprintf(stderr, "making the search database %s (once)...\n", qPrintable(path));
    QElapsedTimer took;
    took.start();
    Store(path).ensureSchema(Password::hash(QString(), 1));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // one load without a journal; the server keeps the file in WAL
    BenchRaw::exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000; BEGIN");
    fill(db, "Member", MemberColumns, Members, memberRow);
    fill(db, "Goods", GoodsColumns, Goods, goodsRow);
    BenchRaw::exec(db, "COMMIT; PRAGMA journal_mode=WAL");
    sqlite3_close(db);
    std::fprintf(stderr, "made in %.0f s\n", took.elapsed() / 1000.0);
}

struct Search
{
    const char *window;
    QString text;        // as the window sends it
    bool goal = true;    // false: a measure beside the searches, held to no goal
};

std::vector<Search> searches()
{
    const QString picker = QStringLiteral("select M_id,M_Name,M_Tel from Member");
    return {
        {"member list: name part", HyglSearchSQL(HyglBaseSQL(), QStringLiteral("会员%1").arg(Members / 7), false)},
        {"member list: phone part", HyglSearchSQL(HyglBaseSQL(), QStringLiteral("%1").arg(Members / 3 + 11), false)},
        {"member picker", PickerSearchSQL(picker, QStringLiteral("%1").arg(Members / 5 + 7))},
        {"SMS centre", SmsMemberSearchSQL(QStringLiteral("会员%1").arg(Members / 9))},
        {"goods list", GoodsListQuery(QStringLiteral("商品%1").arg(Goods / 7), QString(), false)},
        {"cashier's goods picker", GoodsSearchQuery(QStringLiteral("%1").arg(Goods / 3))},
        // what a call costs on each path without a search: the floor under every row above
        {"floor: select 1", QStringLiteral("select 1"), false},
    };
}

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The till's text as SQLite takes it without the server (the dialect only: no index).
qint64 rawRun(const QString &text, const SchemaInfo &schema)
{
    const QByteArray u = Dialect::rewrite(text, schema).sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(BenchRaw::db, u.constData(), int(u.size()), &st, nullptr);
    const qint64 rows = BenchRaw::stepAll(st);
    sqlite3_finalize(st);
    return rows;
}

qint64 sessionRun(const QString &text)
{
    TClientDataSet cds;
    return Select_SQL(text, cds) ? cds.RecordCount() : -1;
}

#ifdef QZORIN_BENCH_PG
PGconn *g_pg = nullptr;

QString pgText(const QString &text)
{
    // SQLite's LIKE ignores the case of ASCII letters, as PostgreSQL's ILIKE does.
    QString t = text;
    return t.replace(QStringLiteral(" like "), QStringLiteral(" ilike "), Qt::CaseInsensitive);
}

// The bench's own switch between PostgreSQL's two paths, set before the clock starts: a till
// on PostgreSQL would send no such round trip with its search.
void pgUseTrigramIndex(bool on)
{
    PgSide::ok(PQexec(g_pg, on ? "set enable_bitmapscan = on" : "set enable_bitmapscan = off"));
}

qint64 pgRun(const QString &text) { return PgSide::readAll(g_pg, pgText(text).toUtf8()); }

qint64 pgCount(const char *table)
{
    PGresult *r = PQexec(g_pg, QStringLiteral("select count(*) from %1").arg(QLatin1String(table)).toUtf8().constData());
    const qint64 n = PQresultStatus(r) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : -1;
    PQclear(r);
    return n;
}

// The table with every column of the server's (texts as text, the rest as numbers), its
// searched columns filled from the same rows as the SQLite file, and pg_trgm's index on each.
bool pgTable(const char *table, const char *columns, int count, const std::function<QStringList(int)> &row, const QStringList &searched)
{
    if (pgCount(table) == count)
        return true;
    std::fprintf(stderr, "making %s in PostgreSQL (once)...\n", table);
    QStringList defs;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(BenchRaw::db, QStringLiteral("select name, upper(type) from pragma_table_info('%1')").arg(QLatin1String(table)).toUtf8().constData(),
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        const bool text = type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT"));
        if (!type.contains(QLatin1String("BLOB")))
            defs << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + (text ? QStringLiteral(" text") : QStringLiteral(" numeric"));
    }
    sqlite3_finalize(st);
    if (!PgSide::ok(PQexec(g_pg, QStringLiteral("create extension if not exists pg_trgm; drop table if exists %1; create table %1 (%2)")
                                     .arg(QLatin1String(table), defs.join(u','))
                                     .toUtf8()
                                     .constData())))
        return false;
    PQclear(PQexec(g_pg, QStringLiteral("copy %1 (%2) from stdin").arg(QLatin1String(table), QLatin1String(columns)).toUtf8().constData()));
    QByteArray lines;
    for (int i = 1; i <= count; ++i) {
        lines += row(i).join(u'\t').toUtf8() + '\n';
        if (lines.size() > (1 << 20) || i == count) {
            PQputCopyData(g_pg, lines.constData(), int(lines.size()));
            lines.clear();
        }
    }
    PQputCopyEnd(g_pg, nullptr);
    if (!PgSide::ok(PQgetResult(g_pg)))
        return false;
    for (const QString &c : searched) {
        if (!PgSide::ok(PQexec(g_pg, QStringLiteral("create index on %1 using gin (%2 gin_trgm_ops)").arg(QLatin1String(table), c).toUtf8().constData())))
            return false;
    }
    return PgSide::ok(PQexec(g_pg, QStringLiteral("analyze %1").arg(QLatin1String(table)).toUtf8().constData()));
}

bool pgConnect()
{
    g_pg = PgSide::connectOrSaySkipped();
    if (!g_pg)
        return false;
    const bool made = pgTable("Member", MemberColumns, Members, memberRow,
                              {QStringLiteral("M_id"), QStringLiteral("M_Name"), QStringLiteral("M_Shorthand"), QStringLiteral("M_Tel"),
                               QStringLiteral("M_Credentials")})
        && pgTable("Goods", GoodsColumns, Goods, goodsRow,
                   {QStringLiteral("G_id"), QStringLiteral("G_Name"), QStringLiteral("G_Shorthand"), QStringLiteral("G_TM")});
    if (!made) {
        std::printf("PostgreSQL: skipped (the tables could not be made)\n");
        PQfinish(g_pg);
        g_pg = nullptr;
    }
    return made;
}
#else
bool pgConnect()
{
    std::printf("PostgreSQL: skipped (built without libpq)\n");
    return false;
}
#endif

enum Path { Raw, PgScan, PgTrgm, Ours, Paths };
const char *const PathNames[] = {"raw SQLite (scan)", "PostgreSQL (scan)", "PostgreSQL pg_trgm", "ours (session)"};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_SEARCH_DB", QStringLiteral("search-%1.db").arg(Members), generate);
    // The raw side with the server's own memory settings (its defaults of cache_mb and mmap_mb).
    constexpr int CacheMegabytes = 16, MapMegabytes = 256;
    BenchRaw::exec(BenchRaw::db, QStringLiteral("PRAGMA cache_size=-%1").arg(CacheMegabytes * 1024));
    BenchRaw::exec(BenchRaw::db, QStringLiteral("PRAGMA mmap_size=%1").arg(qint64(MapMegabytes) << 20));
    SchemaInfo schema;
    schema.load(BenchRaw::db);
    ServerProcess server;
    if (!BenchRaw::startSession(server, path))
        return 1;
    const bool pg = pgConnect();
    const std::vector<Search> all = searches();
    std::vector<std::vector<double>> ms(all.size() * Paths);
    std::vector<qint64> rows(all.size() * Paths, -1);
    for (int round = 0; round < rounds; ++round) {
        for (size_t s = 0; s < all.size(); ++s) {
            // Each path in turn follows each other one: none always runs just after its own
            // kind's work, with its process's caches warm, or always after another's scan.
            for (int q = 0; q < Paths; ++q) {
                const int p = (q + round) % Paths;
                if ((p == PgScan || p == PgTrgm) && !pg)
                    continue;
#ifdef QZORIN_BENCH_PG
                if (p == PgScan || p == PgTrgm)
                    pgUseTrigramIndex(p == PgTrgm);
#endif
                // Each path is woken first by an untimed "select 1" of its own: otherwise
                // pg_trgm ran just after PostgreSQL's scan, on a backend still awake, and ours
                // after the others' scans, on a server thread asleep for most of a second, which
                // costs a wake-up of some 0.35 ms on either side.
                if (p == Raw)
                    rawRun(QStringLiteral("select 1"), schema);
                else if (p == Ours)
                    sessionRun(QStringLiteral("select 1"));
#ifdef QZORIN_BENCH_PG
                else
                    pgRun(QStringLiteral("select 1"));
#endif
                const auto t0 = Clock::now();
                qint64 n = -1;
                if (p == Raw)
                    n = rawRun(all[s].text, schema);
                else if (p == Ours)
                    n = sessionRun(all[s].text);
#ifdef QZORIN_BENCH_PG
                else
                    n = pgRun(all[s].text);
#endif
                ms[s * Paths + p].push_back(milliseconds(t0));
                rows[s * Paths + p] = n;
            }
        }
    }
    std::printf("\nLIKE '%%text%%' at %d members, %d goods; median of %d rounds, ms (rows found)\n", Members, Goods, rounds);
    // Under load the kernel shares the CPU among sessions (autogroups): every PostgreSQL
    // backend leads one of its own, the bench's server shares the bench's unless started so.
    std::printf("raw SQLite with the server's settings (cache %d MB, map %d MB); the bench and its server %s\n",
                CacheMegabytes, MapMegabytes,
                getsid(0) == getpid() ? "in a session of their own (setsid)" : "in the caller's session (no setsid)");
    std::printf("%-24s", "search");
    for (const char *name : PathNames)
        std::printf(" | %-20s", name);
    std::printf(" | goal: ours <= 0.5x pg_trgm\n");
    bool allHold = true;
    for (size_t s = 0; s < all.size(); ++s) {
        std::printf("%-24s", all[s].window);
        for (int p = 0; p < Paths; ++p) {
            if (ms[s * Paths + p].empty())
                std::printf(" | %-20s", "skipped");
            else
                std::printf(" | %9.2f (%7lld)", median(ms[s * Paths + p]), static_cast<long long>(rows[s * Paths + p]));
        }
        if (pg && all[s].goal) {
            const double ratio = median(ms[s * Paths + Ours]) / median(ms[s * Paths + PgTrgm]);
            const bool holds = ratio <= 0.5;
            allHold = allHold && holds;
            std::printf(" | %.2fx %s\n", ratio, holds ? "holds" : "does not hold");
        } else {
            std::printf(" | -\n");
        }
    }
    std::printf("every search: %s\n", pg ? (allHold ? "holds" : "does not hold") : "no PostgreSQL to compare with");
#ifdef QZORIN_BENCH_PG
    if (g_pg)
        PQfinish(g_pg);
#endif
    return 0;
}
