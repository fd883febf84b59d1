// The cashier's calls through the whole session (till gateway -> TCP -> server -> SQLite)
// next to the same query run in-process on raw SQLite on the same file.
// The database (1,000,000 members, 2,000,000 bills, 6,000,000 bill lines) is made once
// in build/bench-data/ (or $QZORIN_BENCH_DB).
//
//   bench_gateway --side-by-side [rounds]   the same work on raw SQLite, PostgreSQL (through
//                                           the PG* variables; skipped when none is set) and
//                                           our session, as one table with the ratios; its
//                                           last row is the sale of bench_sale (8 tills)
// (the tables are copied into PostgreSQL once; QZORIN_BENCH_SCALE=10 for a quick look).

#include "BenchRaw.h"
#include "CashierWork.h"
#include "cashier/logic/MemberLookup.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/session/pdm.h"
#include "platform/dataset/Packet.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "SaleWork.h"
#include "ServerProcess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <thread>

#include <unistd.h>

namespace {

// QZORIN_BENCH_SCALE=N divides the sizes (a quick look on a small database).
const int Scale = std::max(1, qEnvironmentVariableIntValue("QZORIN_BENCH_SCALE"));
const int Members = 1000000 / Scale;
const int Bills = 2000000 / Scale;
constexpr int LinesPerBill = 3;
const char *const Names[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};

QString memberId(int i) { return QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')); }
QString billTime(int i)
{
    // two bills a minute from 2020-01-01 on: 100,000 bills span a known range
    const QDateTime t = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 30);
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void generate(const QString &path)
{
    std::fprintf(stderr, "making the benchmark database %s (once; a few minutes)...\n", qPrintable(path));
    QElapsedTimer t;
    t.start();
    {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // one bulk load: no journal, then back to WAL as the server keeps it
    BenchRaw::exec(db, "PRAGMA journal_mode=OFF");
    BenchRaw::exec(db, "PRAGMA synchronous=OFF");
    BenchRaw::exec(db, "PRAGMA cache_size=-1000000");
    BenchRaw::exec(db, "BEGIN");
    sqlite3_stmt *m = nullptr, *b = nullptr, *l = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Member (M_id, M_Name, M_Tel, Add_Data, C_R_Name, M_Money, M_Integral, M_Address) "
                           "VALUES (?,?,?,?,?,?,?,?)", -1, &m, nullptr);
    for (int i = 1; i <= Members; ++i) {
        const QByteArray id = memberId(i).toUtf8();
        const QByteArray name = (QString::fromUtf8(Names[i % 10]) + QStringLiteral("会员%1").arg(i)).toUtf8();
        const QByteArray tel = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(m, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 3, tel.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 4, "2020-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(m, 5, "金卡", -1, SQLITE_STATIC);
        sqlite3_bind_double(m, 6, (i % 10000) / 100.0);
        sqlite3_bind_int(m, 7, i % 5000);
        sqlite3_bind_text(m, 8, "幸福路88号", -1, SQLITE_STATIC);
        sqlite3_step(m);
        sqlite3_reset(m);
    }
    sqlite3_prepare_v2(db, "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, Integral, U_Name, C_Name) "
                           "VALUES (?,?,?,?,?,?,?,?)", -1, &b, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Member_Price, Amount_OUT, Consume_id, M_id, U_Name) "
                           "VALUES (2,'商品销售',?,?,?,?,1,?,?,'admin')", -1, &l, nullptr);
    for (int i = 1; i <= Bills; ++i) {
        const QByteArray id = QStringLiteral("XF%1").arg(i, 10, 10, QLatin1Char('0')).toUtf8();
        const QByteArray when = billTime(i).toUtf8();
        const QByteArray member = memberId(1 + int((qint64(i) * 7919) % Members)).toUtf8();
        const double money = 10 + (i % 500);
        sqlite3_bind_text(b, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(b, 2, when.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(b, 3, member.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(b, 4, money);
        sqlite3_bind_double(b, 5, money);
        sqlite3_bind_int(b, 6, int(money));
        sqlite3_bind_text(b, 7, "admin", -1, SQLITE_STATIC);
        sqlite3_bind_text(b, 8, "总店", -1, SQLITE_STATIC);
        sqlite3_step(b);
        sqlite3_reset(b);
        for (int k = 0; k < LinesPerBill; ++k) {
            const QByteArray g = QStringLiteral("G%1").arg((i + k) % 2000, 5, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(l, 1, when.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(l, 2, g.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(l, 3, money / 3);
            sqlite3_bind_double(l, 4, money / 3);
            sqlite3_bind_text(l, 5, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(l, 6, member.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(l);
            sqlite3_reset(l);
        }
    }
    sqlite3_finalize(m);
    sqlite3_finalize(b);
    sqlite3_finalize(l);
    BenchRaw::exec(db, "COMMIT");
    // No ANALYZE: the server never runs it, and with statistics the planner judges the
    // mostly-empty Use_ID index useless and scans the members for the cashier's lookup.
    BenchRaw::exec(db, "PRAGMA journal_mode=WAL");
    sqlite3_close(db);
    std::fprintf(stderr, "made in %.0f s\n", t.elapsed() / 1000.0);
}

// --- the queries ---
// The texts the cashier page sends (the member query as the start-up loads it): a card
// number, and a name-or-phone search (fuzzy search with those two fields ticked).
QString exactLookup()
{
    return MemberSearchSQL(ReadState(SQL_Member), memberId(Members / 2), {false, false, false, QString()});
}
QString likeSearch()
{
    return MemberSearchSQL(ReadState(SQL_Member), QStringLiteral("77777"), {true, false, false, QStringLiteral("01010000")});
}
QString bulkFetch()
{
    return QStringLiteral("select * from M_Consume where Date_Time>='%1' and Date_Time<'%2' and del_zt=0")
        .arg(billTime(Bills / 4), billTime(Bills / 4 + 100000 / Scale));
}

// The server's share alone: the store runs the till's text and builds the packet in-process.
std::unique_ptr<Store> g_store;
void storeQuery(benchmark::State &state, const QString &sql)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_store->clientQuery(sql));
}

void echo(benchmark::State &state)
{
    for (auto _ : state) {
        QMutexLocker lock(&SessionLock());
        benchmark::DoNotOptimize(_Server->EchoString(QString()));
    }
}

QByteArray g_packet;
void packetEncode(benchmark::State &state)
{
    TClientDataSet cds;
    cds.SetData(g_packet);
    for (auto _ : state)
        benchmark::DoNotOptimize(cds.Data());
}
void packetDecode(benchmark::State &state)
{
    for (auto _ : state) {
        TClientDataSet cds;
        cds.SetData(g_packet);
        benchmark::DoNotOptimize(cds.RecordCount());
    }
}

// A typed method's commit alone (BEGIN IMMEDIATE, one row changed, COMMIT) on a small file of
// its own: as the store makes it (NORMAL set once, the commit's log synced before the till
// hears of it), and on a plain connection of the engine with FULL (synced in the commit) and
// NORMAL (no sync: WAL may lose the last commits on a power cut).
std::unique_ptr<Store> g_commitStore;
QString g_commitFile;
void storeCommit(benchmark::State &state)
{
    for (auto _ : state) {
        Store::Transaction t(*g_commitStore);
        g_commitStore->exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral + 1 WHERE M_id = '88888888'"));
        t.commit();
    }
}
void engineCommit(benchmark::State &state, const char *synchronous)
{
    sqlite3 *db = nullptr;
    sqlite3_open(g_commitFile.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, (std::string("PRAGMA synchronous=") + synchronous).c_str(), nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Member SET M_Integral = M_Integral + 1 WHERE M_id = '88888888'; COMMIT",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_close(db);
}

// The same kind of write from the till through the session (the store's commit, as above):
// the birthday pass's mark, a column the till's SQL may write.
void sessionWrite(benchmark::State &state)
{
    const QString sql = QStringLiteral("update Member set SrSMS_ZT = '2024' where M_id = '%1'").arg(memberId(1));
    for (auto _ : state) {
        if (!Exec_SQL(sql)) {
            state.SkipWithError("Exec_SQL failed");
            return;
        }
    }
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}


// --- side by side: raw SQLite in-process, PostgreSQL over libpq on loopback, our session ---
// One database, the same texts, the three paths interleaved round by round, so that the
// machine's load falls on all three alike. Raw SQLite prepares each new text (a lookup of
// another card is another text) and reads every column of every row; PostgreSQL reads every
// value of the result; our path fills the till's dataset through the session.

using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

QString lookupCard(int i) { return memberId(1 + int((qint64(i) * 104729) % Members)); }
QString lookupOf(int i)
{
    return MemberSearchSQL(ReadState(SQL_Member), lookupCard(i), {false, false, false, QString()});
}

qint64 rawRun(const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    sqlite3_prepare_v2(BenchRaw::db, u.constData(), int(u.size()), &st, nullptr);
    qint64 rows = 0;
    const int n = sqlite3_column_count(st);
    // Every cell into a value of its kind, as each path does.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
            case SQLITE_NULL: break;
            default:
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                benchmark::DoNotOptimize(sqlite3_column_bytes(st, c));
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// The statement into the till's dataset, then every cell read as a value of its field.
qint64 sessionRun(const QString &sql)
{
    TClientDataSet cds;
    if (!Select_SQL(sql, cds))
        return -1;
    const int n = cds.FieldCount();
    std::vector<bool> text(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const FieldType t = cds.FieldDefAt(c).type;
        text[size_t(c)] = t == FieldType::String || t == FieldType::Memo || t == FieldType::Blob;
    }
    for (int r = 0; r < cds.RecordCount(); ++r)
        for (int c = 0; c < n; ++c) {
            if (text[size_t(c)])
                benchmark::DoNotOptimize(cds.BytesAt(r, c));
            else
                benchmark::DoNotOptimize(cds.NumberAt(r, c));
        }
    return cds.RecordCount();
}

#ifdef QZORIN_BENCH_PG
PGconn *g_pg = nullptr;

qint64 pgRun(const QString &sql) { return PgSide::readAll(g_pg, sql.toUtf8()); }

// The table's rows copied from the SQLite file (once: kept while the counts agree).
bool pgCopyTable(const char *table, const char *indexes) { return PgSide::copyTable(g_pg, BenchRaw::db, table, indexes); }

// Connected through the PG* variables of the environment; nullptr (with the reason on the
// line) when none is configured or it does not answer.
bool pgConnect()
{
    g_pg = PgSide::connectOrSaySkipped();
    if (!g_pg)
        return false;
    if (!pgCopyTable("member", "alter table member add primary key (m_id); create index on member (use_id); "
                               "create index on member (m_name); create index on member (m_tel)")
        || !pgCopyTable("m_consume", "create index on m_consume (date_time); create index on m_consume (m_id)")) {
        std::printf("PostgreSQL: skipped (the tables could not be copied)\n");
        PQfinish(g_pg);
        g_pg = nullptr;
        return false;
    }
    return true;
}
#endif

// The loopback floor, p50 and p99 in microseconds: to an echo in a process of its own, as
// the server is.
std::pair<double, double> loopbackRoundTrip(int trips, BenchRaw::Loopback::Echo echo = BenchRaw::Loopback::Echo::Process)
{
    BenchRaw::Loopback loop(echo);
    const std::vector<double> us = loop.trips(trips);
    return {percentile(us, 0.5), percentile(us, 0.99)};
}

struct Work
{
    const char *name;
    const char *unit;   // "us" or "ms"
    int perRound;       // calls per path and round
    std::function<QString(int)> text;    // the statement of call i (raw SQLite, PostgreSQL)
    std::function<qint64(int)> ours;     // our path's call i; by default the statement into a dataset
    std::vector<double> samples[3];      // raw, pg, ours
};

// One call of a work on a path; the rows it read, -1 on failure.
qint64 runOn(Work &w, int path, int i)
{
    const bool empty = w.text(0).isEmpty();
    if (path == 0)
        return rawRun(empty ? QStringLiteral("select 1") : w.text(i));
    if (path == 1) {
#ifdef QZORIN_BENCH_PG
        return pgRun(empty ? QStringLiteral("select 1") : w.text(i));
#else
        return -1;
#endif
    }
    if (empty) {
        QMutexLocker lock(&SessionLock());
        benchmark::DoNotOptimize(_Server->EchoString(QString()));
        return 0;
    }
    return w.ours ? w.ours(i) : sessionRun(w.text(i));
}

void timeOn(Work &w, int path, int i, std::vector<double> &into)
{
    const auto t0 = Clock::now();
    const qint64 rows = runOn(w, path, i);
    const double us = microseconds(t0);
    if (rows < 0)
        std::fprintf(stderr, "%s failed on path %d\n", w.name, path);
    into.push_back(std::strcmp(w.unit, "ms") == 0 ? us / 1000 : us);
}

// The median of rates with the spread of the rounds: "153 (140-170)".
std::string rateCell(const std::vector<double> &v)
{
    if (v.empty())
        return "–";
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return BenchRaw::num(percentile(v, 0.5)) + " (" + BenchRaw::num(*lo) + "-" + BenchRaw::num(*hi) + ")";
}

void sideBySide(qint64 serverPid, int rounds)
{
    bool pg = false;
#ifdef QZORIN_BENCH_PG
    pg = pgConnect();
#else
    std::printf("PostgreSQL: skipped (built without libpq)\n");
#endif
    std::vector<Work> works;
    works.push_back({"member lookup by card (ours: the cashier's whole lookup)", "us", 200,
                     [](int i) { return lookupOf(i); }, [](int i) { return cashierLookup(lookupCard(i)); }, {}});
    // No search row: PostgreSQL would scan without the trigram index it is given in
    // bench_search, which compares the till's searches with pg_trgm.
    static const QByteArray fetchName = QStringLiteral("%1 bills into a dataset, every cell read").arg(100000 / Scale).toUtf8();
    works.push_back({fetchName.constData(), "ms", 1, [](int) { return bulkFetch(); }, {}, {}});
    works.push_back({"empty call (PostgreSQL: select 1)", "us", 200, [](int) { return QString(); }, {}, {}});
    // The sale: a small shop of its own on a second server, a raw SQLite file and PostgreSQL
    // tables of their own; each path runs for a while in every round.
    ServerProcess saleServer;
    QTemporaryDir saleDir;
    const QString saleRaw = saleDir.filePath(QStringLiteral("sale.db"));
    // Its raw side reads with the memory that server gave itself, as its log says.
    BenchRaw::ServerMemory saleMemory;
    const bool sale = saleServer.start() && BenchRaw::runningServerMemory(saleServer, &saleMemory);
    if (sale) {
        Store s(saleServer.databaseFile());
        SaleWork::seed(s);
        Store r(saleRaw);
        r.ensureSchema(Password::hash(QString(), 1));
        SaleWork::seed(r);
    } else {
        std::fprintf(stderr, "the sale's server did not start: %s\n", qPrintable(saleServer.log()));
    }
    bool salePg = false;
    QByteArray pgDurability = "–";
#ifdef QZORIN_BENCH_PG
    if (pg) {
        salePg = SaleWork::pgSeed(g_pg);
        pgDurability = "fsync=" + PgSide::setting(g_pg, "fsync") + ", synchronous_commit=" + PgSide::setting(g_pg, "synchronous_commit");
    }
#endif
    // Long enough that a round's rate is steady on a loaded machine; the spread of the rounds
    // shows how steady.
    const double saleSeconds = qEnvironmentVariableIsSet("QZORIN_BENCH_SALE_SECONDS")
        ? std::max(1, qEnvironmentVariableIntValue("QZORIN_BENCH_SALE_SECONDS")) : 6.0;
    std::vector<double> saleRates[3];   // raw, pg, ours
    auto usable = [&](const Work &w, int path) { return !(path == 1 && !pg) && !(path == 0 && w.text(0).isEmpty()); };
    // The floor the empty call is judged against: a bare round trip taken beside each of its
    // calls, so that the same moments of load fall on both.
    BenchRaw::Loopback emptyLoop(BenchRaw::Loopback::Echo::Process);
    std::vector<double> emptyLoopUs;
    int seq = 0;
    for (int round = 0; round < rounds; ++round) {
        if (sale) {
            saleRates[0].push_back(SaleWork::rawRate(saleRaw, saleSeconds, saleMemory));
#ifdef QZORIN_BENCH_PG
            if (salePg)
                saleRates[1].push_back(SaleWork::pgRate(saleSeconds));
#endif
            saleRates[2].push_back(SaleWork::sessionRate(saleServer.port(), ServerProcess::password(), saleSeconds));
        }
        // Key by key: each call goes to every path in turn (the first path taking turns too),
        // so that a moment of load falls on all of them alike.
        for (Work &w : works) {
            for (int k = 0; k < w.perRound; ++k) {
                for (int p = 0; p < 3; ++p) {
                    const int path = (p + k) % 3;
                    if (usable(w, path))
                        timeOn(w, path, seq + k, w.samples[path]);
                }
                if (&w == &works[2])
                    if (const double trip = emptyLoop.trip(); trip >= 0)
                        emptyLoopUs.push_back(trip);
            }
            seq += w.perRound;
        }
    }
    // The lookup with each path run alone, one after the other: the floor each can reach.
    Work &lookup = works[0];
    std::vector<double> alone[3];
    for (int path = 0; path < 3; ++path)
        if (usable(lookup, path))
            for (int k = 0; k < 1000; ++k)
                timeOn(lookup, path, seq + k, alone[path]);
    const auto [loopP50, loopP99] = loopbackRoundTrip(2000);
    const double threadLoopP50 = loopbackRoundTrip(2000, BenchRaw::Loopback::Echo::Thread).first;

    auto cell = [](const std::vector<double> &v, bool tail) -> std::string {
        if (v.empty())
            return "–";
        return tail ? BenchRaw::num(percentile(v, 0.5)) + " (" + BenchRaw::num(percentile(v, 0.99)) + ")"
                    : BenchRaw::num(percentile(v, 0.5), 1);
    };
    auto ratio = [](const std::vector<double> &a, const std::vector<double> &b, bool tail) -> std::string {
        if (a.empty() || b.empty())
            return "–";
        const std::string p50 = BenchRaw::num(percentile(a, 0.5) / percentile(b, 0.5), 2);
        return tail ? p50 + " (" + BenchRaw::num(percentile(a, 0.99) / percentile(b, 0.99), 2) + ")" : p50;
    };
    auto p50 = [](const std::vector<double> &v) { return percentile(v, 0.5); };
    auto p99 = [](const std::vector<double> &v) { return percentile(v, 0.99); };
    auto cells = [&](const std::vector<double> (&v)[3], bool tail) {
        return std::vector<std::string>{cell(v[0], tail), cell(v[1], tail), cell(v[2], tail), ratio(v[2], v[0], tail), ratio(v[2], v[1], tail)};
    };
    BenchRaw::GoalTable table(
        QStringLiteral("side by side, %1 members, %2 bills; %3 rounds, calls interleaved key by key; medians, lookups p50 (p99) in µs")
            .arg(Members).arg(Bills).arg(rounds).toStdString(),
        {"raw SQLite", "PostgreSQL 15", "ours", "ours / SQLite", "ours / PG"});
    const Work &fetch = works[1], &empty = works[2];
    {
        const bool p50ok = p50(lookup.samples[2]) <= p50(lookup.samples[0]) + loopP50 + 20;
        const std::string goal = "p50 <= raw + loopback " + BenchRaw::num(loopP50) + " + 20 µs; p99 <= 0.5x PostgreSQL's";
        if (pg)
            table.add(lookup.name, cells(lookup.samples, true), goal, p50ok && p99(lookup.samples[2]) <= 0.5 * p99(lookup.samples[1]));
        else
            table.addUnjudged(lookup.name, cells(lookup.samples, true), goal, p50ok ? "p50 yes; p99 needs PostgreSQL" : "NO (p50)");
    }
    table.add("the same, each path run alone, p50 (p99)", cells(alone, true),
              "p50 within 20 µs of raw alone + loopback " + BenchRaw::num(loopP50),
              p50(alone[2]) <= p50(alone[0]) + loopP50 + 20);
    {
        const bool rawOk = p50(fetch.samples[2]) <= 1.2 * p50(fetch.samples[0]);
        if (pg)
            table.add(fetch.name + std::string(", ms"), cells(fetch.samples, false), "<= 1.2x raw SQLite; <= 0.7x PostgreSQL",
                      rawOk && p50(fetch.samples[2]) <= 0.7 * p50(fetch.samples[1]));
        else
            table.addUnjudged(fetch.name + std::string(", ms"), cells(fetch.samples, false), "<= 1.2x raw SQLite; <= 0.7x PostgreSQL",
                              rawOk ? "raw yes; PG not run" : "NO (raw)");
    }
    table.addUnjudged("8 tills fetching 100k bills at once, fetches/s", {}, ">= 1.0x PostgreSQL at k=8", "see bench_fetch_concurrent");
    {
        auto rr = [](const std::vector<double> &a, const std::vector<double> &b) {
            return a.empty() || b.empty() ? std::string("–") : BenchRaw::num(percentile(a, 0.5) / percentile(b, 0.5), 2);
        };
        const std::vector<std::string> c{rateCell(saleRates[0]), rateCell(saleRates[1]), rateCell(saleRates[2]),
                                         rr(saleRates[2], saleRates[0]), rr(saleRates[2], saleRates[1])};
        const std::string name = "bill save (SaveConsume, " + std::to_string(SaleWork::LinesPerBill) + " lines), "
            + std::to_string(SaleWork::tills()) + " tills (SQLite: 1 connection), bills/s, median (spread of the rounds)";
        if (salePg && !saleRates[1].empty() && !saleRates[2].empty())
            table.add(name, c, ">= 1.5x PostgreSQL", p50(saleRates[2]) >= 1.5 * p50(saleRates[1]));
        else
            table.addUnjudged(name, c, ">= 1.5x PostgreSQL", "PG not run");
    }
    table.addUnjudged("the till's searches", {}, "<= 0.5x pg_trgm", "see bench_search");
    {
        const std::string goal = "p50 <= 2x a bare loopback round trip beside it (p50 " + BenchRaw::num(p50(emptyLoopUs)) + " µs)";
        if (emptyLoopUs.empty() || empty.samples[2].empty())
            table.addUnjudged(empty.name, cells(empty.samples, true), goal, "no loopback connection");
        else
            table.add(empty.name, cells(empty.samples, true), goal, p50(empty.samples[2]) <= 2 * p50(emptyLoopUs));
    }
    table.print();
    BenchRaw::printRawMemory();
    std::printf("loopback TCP round trip here, to an echo process: p50 %.0f µs, p99 %.0f µs (to an echo thread of the bench: p50 %.0f µs); "
                "durability of the sale: ours, each commit's log synced before its answer; raw SQLite synchronous=FULL (WAL); PostgreSQL %s\n",
                loopP50, loopP99, threadLoopP50, pgDurability.constData());
    std::printf("the bench's server runs in the bench's own session (no setsid): under load the kernel's autogroups "
                "favour PostgreSQL's backends\n");
    // The resident set counts the pages of the mapped database file too: the system's file
    // cache, shared and given back under pressure. The server's own memory is the rest.
    const qint64 hwm = BenchRaw::statusKb("VmHWM:", serverPid), own = BenchRaw::statusKb("RssAnon:", serverPid);
    std::printf("server memory now %lld MB of its own (%lld MB of the mapped file besides; peak resident %lld MB)\n",
                own / 1024, BenchRaw::statusKb("RssFile:", serverPid) / 1024, hwm / 1024);
#ifdef QZORIN_BENCH_PG
    if (g_pg)
        PQfinish(g_pg);
#endif
    saleServer.stop();
}
} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    // Large packets are the common case: keep freed buffers instead of handing every one back
    // to the kernel and faulting fresh pages in on the next query.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest glibc takes
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_DB", Scale == 1 ? QStringLiteral("bench.db") : QStringLiteral("bench-%1.db").arg(Scale), generate);

    // the real server on the same file
    ServerProcess server;
    if (!BenchRaw::startSession(server, path))
        return 1;
    // The raw side reads with the memory the running server gave itself for this file and
    // this machine, as its log states it.
    if (!BenchRaw::useRunningServerMemory(BenchRaw::db, server)) {
        std::fprintf(stderr, "the server's log does not say its memory settings\n");
        return 1;
    }
    if (!Load_Xtcs()) {
        std::fprintf(stderr, "cannot load the system parameters\n");
        return 1;
    }
    {
        TClientDataSet cds;
        Select_SQL(bulkFetch(), cds);
        g_packet = cds.Data();
    }
    // --side-by-side [rounds]: the table of the three paths alone.
    if (argc > 1 && qstrcmp(argv[1], "--side-by-side") == 0) {
        sideBySide(server.pid(), argc > 2 ? std::max(1, atoi(argv[2])) : 5);
        server.stop();
        return 0;
    }

    benchmark::RegisterBenchmark("a_exact_lookup/raw", BenchRaw::query, exactLookup())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("a_exact_lookup/session", BenchRaw::sessionQuery, exactLookup())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("b_like_search/raw", BenchRaw::query, likeSearch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b_like_search/session", BenchRaw::sessionQuery, likeSearch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c_fetch_100000/raw", BenchRaw::query, bulkFetch())->Unit(benchmark::kMillisecond);
    g_store = std::make_unique<Store>(path);
    benchmark::RegisterBenchmark("c_fetch_100000/store", storeQuery, bulkFetch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c_fetch_100000/session", BenchRaw::sessionQuery, bulkFetch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("d_echo/session", echo)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("e_packet_100000/encode", packetEncode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("e_packet_100000/decode", packetDecode)->Unit(benchmark::kMillisecond);

    const QString commitFile = QFileInfo(path).absoluteDir().absoluteFilePath(QStringLiteral("commit.db"));
    removeDatabase(commitFile);
    g_commitStore = std::make_unique<Store>(commitFile);
    g_commitStore->ensureSchema(Password::hash(QString()));
    g_commitFile = commitFile;
    benchmark::RegisterBenchmark("f_commit/normal", engineCommit, "NORMAL")->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("f_commit/full", engineCommit, "FULL")->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("f_commit/store", storeCommit)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("f_commit/session", sessionWrite)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    BenchRaw::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto t = [&](const char *n) { return reporter.time(n); };
    std::printf("\nsession next to raw SQLite (same file, same query):\n");
    for (const char *q : {"a_exact_lookup", "b_like_search", "c_fetch_100000"}) {
        const double raw = t((std::string(q) + "/raw").c_str()), ses = t((std::string(q) + "/session").c_str());
        std::printf("  %-16s raw %10.1f  session %10.1f  ratio %5.2fx  (+%.1f)\n", q, raw, ses, raw > 0 ? ses / raw : 0, ses - raw);
    }
    {
        const double echoUs = t("d_echo/session"), loopUs = loopbackRoundTrip(2000).first;
        const double threadUs = loopbackRoundTrip(2000, BenchRaw::Loopback::Echo::Thread).first;
        std::printf("  d_echo           %.1f us a round trip; a bare loopback round trip to an echo process %.1f us "
                    "(to a thread %.1f us); goal <= 2x: %s (%.2fx)\n",
                    echoUs, loopUs, threadUs,
                    echoUs <= 0 || loopUs <= 0 ? "not measured" : echoUs <= 2 * loopUs ? "holds" : "does not hold",
                    loopUs > 0 ? echoUs / loopUs : 0);
    }
    std::printf("  e_packet         encode %.1f ms, decode %.1f ms (vs c session %.1f ms)\n",
                t("e_packet_100000/encode"), t("e_packet_100000/decode"), t("c_fetch_100000/session"));
    const double normal = t("f_commit/normal"), full = t("f_commit/full"), store = t("f_commit/store");
    std::printf("  f_commit         the store's commit (NORMAL, its log synced before it returns) %.1f us "
                "(+%.1f us, %.2fx NORMAL without a sync); the engine's FULL %.1f us, NORMAL %.1f us; "
                "a till's write through the session %.1f us\n",
                store, store - normal, normal > 0 ? store / normal : 0, full, normal, t("f_commit/session"));
    benchmark::Shutdown();
    g_commitStore.reset();
    removeDatabase(commitFile);
    server.stop();
    return 0;
}
