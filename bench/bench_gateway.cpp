// The cashier's calls through the whole session (till gateway -> TCP -> server -> SQLite)
// next to the same query run in-process on raw SQLite on the same file.
// The database (1,000,000 members, 2,000,000 bills, 6,000,000 bill lines) is made once
// in build/bench-data/ (or $QZORIN_BENCH_DB).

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
#include "ServerProcess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <malloc.h>
#include <map>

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

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::exit(1);
    }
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
    exec(db, "PRAGMA journal_mode=OFF");
    exec(db, "PRAGMA synchronous=OFF");
    exec(db, "PRAGMA cache_size=-1000000");
    exec(db, "BEGIN");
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
    exec(db, "COMMIT");
    // No ANALYZE: the server never runs it, and with statistics the planner judges the
    // mostly-empty Use_ID index useless and scans the members for the cashier's lookup.
    exec(db, "PRAGMA journal_mode=WAL");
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

sqlite3 *g_raw = nullptr;

// Raw SQLite: prepared once, every row stepped and every column read, as a server must.
void rawQuery(benchmark::State &state, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(g_raw, sql.toUtf8().constData(), -1, &st, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            }
            ++rows;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void gatewayQuery(benchmark::State &state, const QString &sql)
{
    qint64 rows = 0;
    for (auto _ : state) {
        TClientDataSet cds;
        if (!Select_SQL(sql, cds)) {
            state.SkipWithError("Select_SQL failed");
            return;
        }
        rows += cds.RecordCount();
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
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
// its own, with the synchronous setting the store keeps (FULL: the commit is on the disk when
// the till hears of it) and with NORMAL (WAL may lose the last commits on a power cut).
std::unique_ptr<Store> g_commitStore;
void storeCommit(benchmark::State &state, const char *synchronous)
{
    g_commitStore->exec(QStringLiteral("PRAGMA synchronous=") + QLatin1String(synchronous));
    for (auto _ : state) {
        Store::Transaction t(*g_commitStore);
        g_commitStore->exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral + 1 WHERE M_id = '88888888'"));
        t.commit();
    }
}

// The same kind of write from the till through the session (the server commits with FULL).
void sessionWrite(benchmark::State &state)
{
    const QString sql = QStringLiteral("update Member set M_Integral = M_Integral + 1 where M_id = '%1'").arg(memberId(1));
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

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> us;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            us[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Large packets are the common case: keep freed buffers instead of handing every one back
    // to the kernel and faulting fresh pages in on the next query.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest glibc takes
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QString path = qEnvironmentVariable("QZORIN_BENCH_DB");
    if (path.isEmpty()) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
        QDir().mkpath(dir);
        path = QDir(dir).absoluteFilePath(Scale == 1 ? QStringLiteral("bench.db") : QStringLiteral("bench-%1.db").arg(Scale));
    }
    if (!QFile::exists(path))
        generate(path);
    sqlite3_open_v2(path.toUtf8().constData(), &g_raw, SQLITE_OPEN_READONLY, nullptr);

    // the real server on the same file
    ServerProcess server;
    server.setDatabaseFile(path);
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.log()));
        return 1;
    }
    const quint16 port = server.port();
    CreateDM();
    GetGUID();
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
    if (!Load_Server(QStringLiteral("127.0.0.1"), QString::number(port))) {
        std::fprintf(stderr, "cannot open the session\n");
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

    benchmark::RegisterBenchmark("a_exact_lookup/raw", rawQuery, exactLookup())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("a_exact_lookup/session", gatewayQuery, exactLookup())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("b_like_search/raw", rawQuery, likeSearch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("b_like_search/session", gatewayQuery, likeSearch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c_fetch_100000/raw", rawQuery, bulkFetch())->Unit(benchmark::kMillisecond);
    g_store = std::make_unique<Store>(path);
    benchmark::RegisterBenchmark("c_fetch_100000/store", storeQuery, bulkFetch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("c_fetch_100000/session", gatewayQuery, bulkFetch())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("d_echo/session", echo)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("e_packet_100000/encode", packetEncode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("e_packet_100000/decode", packetDecode)->Unit(benchmark::kMillisecond);

    const QString commitFile = QFileInfo(path).absoluteDir().absoluteFilePath(QStringLiteral("commit.db"));
    removeDatabase(commitFile);
    g_commitStore = std::make_unique<Store>(commitFile);
    g_commitStore->ensureSchema(Password::hash(QString()));
    benchmark::RegisterBenchmark("f_commit/normal", storeCommit, "NORMAL")->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("f_commit/full", storeCommit, "FULL")->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("f_commit/session", sessionWrite)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto t = [&](const char *n) { return reporter.us.count(n) ? reporter.us[n] : 0.0; };
    std::printf("\nsession next to raw SQLite (same file, same query):\n");
    for (const char *q : {"a_exact_lookup", "b_like_search", "c_fetch_100000"}) {
        const double raw = t((std::string(q) + "/raw").c_str()), ses = t((std::string(q) + "/session").c_str());
        std::printf("  %-16s raw %10.1f  session %10.1f  ratio %5.2fx  (+%.1f)\n", q, raw, ses, raw > 0 ? ses / raw : 0, ses - raw);
    }
    std::printf("  d_echo           %.1f us a round trip\n", t("d_echo/session"));
    std::printf("  e_packet         encode %.1f ms, decode %.1f ms (vs c session %.1f ms)\n",
                t("e_packet_100000/encode"), t("e_packet_100000/decode"), t("c_fetch_100000/session"));
    const double normal = t("f_commit/normal"), full = t("f_commit/full");
    std::printf("  f_commit         synchronous NORMAL %.1f us, FULL %.1f us a commit (+%.1f us, %.2fx); "
                "a till's write through the session (FULL) %.1f us\n",
                normal, full, full - normal, normal > 0 ? full / normal : 0, t("f_commit/session"));
    benchmark::Shutdown();
    g_commitStore.reset();
    removeDatabase(commitFile);
    server.stop();
    return 0;
}
