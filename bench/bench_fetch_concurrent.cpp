// Tills fetching 100,000 bills at once: k = 1, 2, 4, 8 connections to the real server, each
// fetching the same bills into a dataset again and again for a while; the fetches per second
// of all of them, and how many cores the server used meanwhile (its user and system time
// over the wall time). With PG* set (bench/PgSide.h), the same on PostgreSQL: each connection
// fetches the rows and decodes every cell into a value of its column's kind, as the dataset does.
//
//   bench_fetch_concurrent                      seconds per k: QZORIN_BENCH_SECONDS (6)
//   QZORIN_BENCH_FETCH_DB=<file>                the bench database (made when missing)
//   --packet-only                               our side stops at the packet, as it arrives
//   --whole                                     the tills take a result whole, not in parts
// First one till alone fetches 10^5 and 10^4 bills beside raw SQLite and PostgreSQL.
//
// Our server runs in a session of its own (setsid): under sched_autogroup every PostgreSQL
// backend gets a CPU group of its own, and so does our server, apart from the bench's tills.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"

#include "BenchRaw.h"
#include "PgSide.h"
#include "ServerProcess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Bills = 150000;
constexpr int Fetched = 100000;

QString billTime(int i)
{
    // One bill a minute from 2024-01-01, so that a range of times is a range of bills.
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString fetchText(int bills = Fetched)
{
    return QStringLiteral("select * from M_Consume where Date_Time>='%1' and Date_Time<'%2' and del_zt=0")
        .arg(billTime(Bills / 4), billTime(Bills / 4 + bills));
}

bool run(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        sqlite3_free(err);
        return false;
    }
    return true;
}

// A new database made by the server (its schema), then filled with bills directly.
bool generate(const QString &path)
{
    {
        ServerProcess maker;
        maker.setDatabaseFile(path);
        if (!maker.start()) {
            std::fprintf(stderr, "server did not start: %s\n", qPrintable(maker.log()));
            return false;
        }
        maker.stop();
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(Bills) + ") "
        "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, Integral, U_Name, C_Name, Consume_BZ) "
        "SELECT printf('XF%010d', i), strftime('%Y-%m-%d %H:%M:%S', '2024-01-01', '+' || i || ' minutes'), "
        "printf('M%07d', i % 5000), 10 + i % 500, 10 + i % 500, i % 50, 'admin', '总店', '会员消费' FROM n";
    const bool ok = run(db, "BEGIN") && run(db, fill.c_str()) && run(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// The server's user and system time so far, in seconds.
double cpuSeconds(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

QString rss(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return QString::fromLatin1(line.mid(6).simplified());
    }
    return QStringLiteral("?");
}

struct Round
{
    double fetchesPerSecond = 0;
    double serverCores = 0;
    bool ok = true;
};

// k threads, each with its own connection, fetching until the time is up.
template <typename Connect, typename Fetch>
Round race(int k, double seconds, Connect connect, Fetch fetch, qint64 serverPid)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, failed{false};
    std::atomic<long> fetches{0};
    const auto until = [seconds](std::chrono::steady_clock::time_point start) {
        return start + std::chrono::milliseconds(qint64(seconds * 1000));
    };
    std::chrono::steady_clock::time_point start;
    std::vector<std::thread> tills;
    for (int t = 0; t < k; ++t) {
        tills.emplace_back([&] {
            auto conn = connect();
            ++ready;
            while (!go)
                std::this_thread::yield();
            if (!conn) {
                failed = true;
                return;
            }
            while (std::chrono::steady_clock::now() < until(start)) {
                if (!fetch(*conn)) {
                    failed = true;
                    return;
                }
                ++fetches;
            }
        });
    }
    while (ready < k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double cpuBefore = serverPid > 0 ? cpuSeconds(serverPid) : 0;
    start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread &t : tills)
        t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Round r;
    r.ok = !failed;
    r.fetchesPerSecond = double(fetches) / wall;
    r.serverCores = serverPid > 0 ? (cpuSeconds(serverPid) - cpuBefore) / wall : 0;
    return r;
}

// Whether the tills take a large result in parts (as the till does), or whole (--whole).
bool g_inParts = true;

std::unique_ptr<Rpc::Client> till(quint16 port)
{
    auto c = std::make_unique<Rpc::Client>();
    try {
        c->open(QStringLiteral("127.0.0.1"), port, QStringLiteral("bench"), ServerProcess::password());
        c->setCallTimeout(0);
        if (g_inParts)
            c->setPartedMethods({QStringLiteral("GetSearchData")});   // as the till's own connection
        QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("bench"), 0, QString()};
        // 5: signed on, with the notice that admin has no password yet.
        if (const qint64 r = c->call(QStringLiteral("czydl"), p).toInteger(-1); r != 0 && r != 5) {
            std::fprintf(stderr, "cannot sign on: %s\n", qPrintable(RpcValue::toText(p[0])));
            return nullptr;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot connect: %s\n", e.what());
        return nullptr;
    }
    return c;
}

// GetSearchData into a dataset, as the till's Select_SQL does; with `packetOnly` the packet
// as it arrives (what the server delivers, without the till's own decoding).
bool tillFetch(Rpc::Client &c, const QString &sql, bool packetOnly, int bills = Fetched)
{
    try {
        QCborArray p{QString(), sql, QCborValue()};
        if (c.call(QStringLiteral("GetSearchData"), p).toInteger(-1) != 0) {
            std::fprintf(stderr, "fetch refused: %s\n", qPrintable(RpcValue::toText(p[0])));
            return false;
        }
        const QByteArray packet = RpcValue::toPacket(p[2]);
        if (packetOnly)
            return packet.size() > bills;
        TClientDataSet cds;
        cds.SetData(packet);
        return cds.RecordCount() == bills;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fetch failed: %s\n", e.what());
        return false;
    }
}

#ifdef QZORIN_BENCH_PG
// The rows into values, as the dataset holds them: whole numbers and money as numbers, texts
// as their bytes where they lie (the dataset points into its packet the same way).
struct PgCells
{
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string_view> texts;
    std::vector<bool> nulls;
};

struct PgConn
{
    PGconn *c = nullptr;
    ~PgConn() { PQfinish(c); }
};

bool pgPrepare(std::string *why)
{
    PGconn *c = PgSide::connect(why);
    if (!c)
        return false;
    PGresult *r = PQexec(c, "select count(*) from bench_fetch_bills where c_gd = 0");
    const bool there = PQresultStatus(r) == PGRES_TUPLES_OK && std::stoi(PQgetvalue(r, 0, 0)) == Bills;
    PQclear(r);
    bool ok = true;
    if (!there) {
        // The bills table as the server's (M_Consume): the same 23 columns, money as numeric.
        const std::string fill =
            "drop table if exists bench_fetch_bills;"
            "create table bench_fetch_bills (consume_id varchar(50) primary key, date_time varchar(19), m_id varchar(50), "
            "c_m_id varchar(50) default '', consume_money numeric(19,4) default 0, consume_degree int default 0, "
            "r_integral int default 0, r_money numeric(19,4) default 0, cash numeric(19,4) default 0, "
            "reserve numeric(19,4) default 0, credit_card numeric(19,4) default 0, integral int default 0, "
            "fk_djq numeric(19,4) default 0, fk_zfb numeric(19,4) default 0, fk_wx numeric(19,4) default 0, "
            "fk_qt numeric(19,4) default 0, debt numeric(19,4) default 0, erasemoney numeric(19,4) default 0, "
            "consume_bz varchar(200) default '', u_name varchar(50) default '', c_name varchar(200) default '', "
            "c_gd int default 0, del_zt int default 0);"
            "insert into bench_fetch_bills (consume_id, date_time, m_id, consume_money, cash, integral, u_name, c_name, consume_bz) "
            "select 'XF' || lpad(i::text, 10, '0'), to_char(timestamp '2024-01-01' + i * interval '1 minute', "
            "'YYYY-MM-DD HH24:MI:SS'), 'M' || lpad((i % 5000)::text, 7, '0'), 10 + i % 500, 10 + i % 500, i % 50, "
            "'admin', '总店', '会员消费' from generate_series(1, " + std::to_string(Bills) + ") i;"
            "create index on bench_fetch_bills (date_time); analyze bench_fetch_bills;";
        ok = PgSide::ok(PQexec(c, fill.c_str()));
    }
    PQfinish(c);
    return ok;
}

bool pgFetch(PgConn &c, const std::string &sql, int bills = Fetched)
{
    PgCells cells;   // new for every fetch, as the till's dataset is
    PGresult *r = PQexec(c.c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        return PgSide::ok(r);
    const int rows = PQntuples(r), cols = PQnfields(r);
    enum class Kind { Int, Real, Text };
    std::vector<Kind> kinds(size_t(cols), Kind::Text);
    size_t intCols = 0, realCols = 0;
    for (int j = 0; j < cols; ++j) {
        switch (PQftype(r, j)) {
        case 20: case 21: case 23: kinds[size_t(j)] = Kind::Int; ++intCols; break;      // int8, int2, int4
        case 700: case 701: case 1700: kinds[size_t(j)] = Kind::Real; ++realCols; break; // float4, float8, numeric
        default: break;
        }
    }
    cells.ints.reserve(size_t(rows) * intCols);
    cells.reals.reserve(size_t(rows) * realCols);
    cells.texts.reserve(size_t(rows) * (size_t(cols) - intCols - realCols));
    cells.nulls.reserve(size_t(rows) * size_t(cols));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const bool null = PQgetisnull(r, i, j);
            cells.nulls.push_back(null);
            if (null)
                continue;
            const char *v = PQgetvalue(r, i, j);
            switch (kinds[size_t(j)]) {
            case Kind::Int: cells.ints.push_back(std::strtoll(v, nullptr, 10)); break;
            case Kind::Real: cells.reals.push_back(std::strtod(v, nullptr)); break;
            case Kind::Text: cells.texts.emplace_back(v, size_t(PQgetlength(r, i, j))); break;
            }
        }
    benchmark::DoNotOptimize(cells.ints.data());
    benchmark::DoNotOptimize(cells.reals.data());
    benchmark::DoNotOptimize(cells.texts.data());
    PQclear(r);
    return rows == bills;
}
#endif

// The median of a few runs of f after one to warm up, in milliseconds; -1 when one failed.
template <typename F>
double medianMs(F f)
{
    if (!f())
        return -1;
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!f())
            return -1;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// One till alone fetching 10^5 and 10^4 bills into a dataset, beside raw SQLite stepping the
// same rows in-process (every column read, with the running server's memory settings) and
// PostgreSQL decoding them.
void oneTill(ServerProcess &server, const QString &path, bool packetOnly, bool pg)
{
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        sqlite3_close(raw);
        return;
    }
    const bool sameMemory = BenchRaw::useRunningServerMemory(raw, server);
    std::unique_ptr<Rpc::Client> c = till(server.port());
    if (!c) {
        sqlite3_close(raw);
        return;
    }
    std::printf("one till alone, %s, the result %s; median of 7 fetches (ms)\n", packetOnly ? "as a packet" : "into a dataset",
                g_inParts ? "in parts" : "whole");
    std::printf("%-8s %10s %10s %10s %10s %10s  %s\n", "bills", "raw", "PG", "ours", "ours/raw", "ours/PG",
                "goal <= 1.2x raw SQLite, <= 0.7x PostgreSQL");
    for (const int bills : {100000, 10000}) {
        const QByteArray text = fetchText(bills).toUtf8();
        const double rawMs = medianMs([&] {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw, text.constData(), int(text.size()), &st, nullptr);
            const qint64 rows = BenchRaw::stepAll(st);
            sqlite3_finalize(st);
            return rows == bills;
        });
        const double oursMs = medianMs([&] { return tillFetch(*c, fetchText(bills), packetOnly, bills); });
        double pgMs = -1;
#ifdef QZORIN_BENCH_PG
        if (pg) {
            PgConn conn;
            std::string why;
            conn.c = PgSide::connect(&why);
            const std::string pgSql = "select * from bench_fetch_bills where date_time >= '" + billTime(Bills / 4).toStdString()
                                      + "' and date_time < '" + billTime(Bills / 4 + bills).toStdString() + "' and del_zt = 0";
            if (conn.c)
                pgMs = medianMs([&] { return pgFetch(conn, pgSql, bills); });
        }
#else
        Q_UNUSED(pg);
#endif
        const bool rawOk = oursMs > 0 && rawMs > 0 && oursMs <= 1.2 * rawMs;
        const bool pgOk = oursMs > 0 && pgMs > 0 && oursMs <= 0.7 * pgMs;
        std::printf("%-8d %10.1f %10s %10.1f %10.2f %10s  %s\n", bills, rawMs,
                    pgMs > 0 ? QByteArray::number(pgMs, 'f', 1).constData() : "-", oursMs, oursMs / rawMs,
                    pgMs > 0 ? QByteArray::number(oursMs / pgMs, 'f', 2).constData() : "-",
                    pgMs > 0 ? (rawOk && pgOk ? "holds" : rawOk ? "NOT MET (PostgreSQL)" : "NOT MET")
                             : (rawOk ? "raw holds; PostgreSQL not run" : "NOT MET (raw)"));
    }
    if (!sameMemory)
        std::printf("(the raw side has SQLite's default memory: the server's log did not give its own)\n");
    sqlite3_close(raw);
}

} // namespace

int main(int argc, char **argv)
{
    // The bench's tills share this one process, as real ones do not: left to its defaults the
    // allocator hands each result's memory back and maps it again on the next fetch, and the
    // threads queue for the process's one address-space lock meanwhile, which costs either
    // side more than its work. Both sides fetch with these settings (the server keeps its own).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    const double seconds = qEnvironmentVariableIsSet("QZORIN_BENCH_SECONDS") ? qEnvironmentVariable("QZORIN_BENCH_SECONDS").toDouble() : 6;
    QString path = qEnvironmentVariable("QZORIN_BENCH_FETCH_DB");
    if (path.isEmpty()) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
        QDir().mkpath(dir);
        path = QDir(dir).absoluteFilePath(QStringLiteral("fetch_concurrent.db"));
    }
    if (!QFile::exists(path) && !generate(path))
        return 1;

    ServerProcess server;
    server.setDatabaseFile(path);
    server.setOwnSession(true);
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.log()));
        return 1;
    }
    const bool packetOnly = app.arguments().contains(QStringLiteral("--packet-only"));
    const QString sql = fetchText();
    const quint16 port = server.port();
    std::string pgWhy = "built without libpq";
    bool pg = false;
#ifdef QZORIN_BENCH_PG
    pg = pgPrepare(&pgWhy);
    const std::string pgSql = "select * from bench_fetch_bills where date_time >= '" + billTime(Bills / 4).toStdString()
                              + "' and date_time < '" + billTime(Bills / 4 + Fetched).toStdString() + "' and del_zt = 0";
#endif
    g_inParts = !app.arguments().contains(QStringLiteral("--whole"));
    oneTill(server, path, packetOnly, pg);
    const bool ownSession = getsid(pid_t(server.pid())) == pid_t(server.pid());
    std::printf("k tills at once, each fetching %d bills (all columns) %s, %.0f s per row; %d cores here\n", Fetched,
                packetOnly ? "as a packet" : "into a dataset", seconds, int(std::thread::hardware_concurrency()));
    std::printf("our server: %s; each PostgreSQL backend: a session of its own (PostgreSQL starts each so)\n",
                ownSession ? "a session of its own (setsid)" : "the bench's session (setsid failed)");
    std::printf("%-3s %14s %12s %14s %16s\n", "k", "ours fetch/s", "server cores", "PG fetch/s", "ours / PG");
    bool allOk = true;
    double ours8 = 0, pg8 = 0;
    for (int k : {1, 2, 4, 8}) {
        const Round ours = race(
            k, seconds, [&] { return till(port); }, [&](Rpc::Client &c) { return tillFetch(c, sql, packetOnly); }, server.pid());
        Round theirs;
#ifdef QZORIN_BENCH_PG
        if (pg)
            theirs = race(
                k, seconds,
                [&]() -> std::unique_ptr<PgConn> {
                    std::string why;
                    auto c = std::make_unique<PgConn>();
                    c->c = PgSide::connect(&why);
                    return c->c ? std::move(c) : nullptr;
                },
                [&](PgConn &c) { return pgFetch(c, pgSql); }, 0);
#endif
        allOk = allOk && ours.ok && theirs.ok;
        if (k == 8) {
            ours8 = ours.fetchesPerSecond;
            pg8 = theirs.fetchesPerSecond;
        }
        if (pg)
            std::printf("%-3d %14.2f %12.2f %14.2f %16.2f\n", k, ours.fetchesPerSecond, ours.serverCores,
                        theirs.fetchesPerSecond, ours.fetchesPerSecond / theirs.fetchesPerSecond);
        else
            std::printf("%-3d %14.2f %12.2f %14s %16s\n", k, ours.fetchesPerSecond, ours.serverCores, "-", "-");
    }
    std::printf("server RSS after the rounds: %s\n", qPrintable(rss(server.pid())));
    if (!pg)
        std::printf("PostgreSQL side: %s\n", pgWhy.c_str());
    else
        std::printf("goal: ours >= 1.0x PostgreSQL at k=8: %s (%.2fx)\n", ours8 >= pg8 ? "holds" : "NOT MET", ours8 / pg8);
    if (pg)
        std::printf("note: PostgreSQL's side decodes every cell into a number or a text, %s\n",
                    packetOnly ? "ours stops at the packet (not alike: drop --packet-only to compare)"
                               : "as ours decodes the packet into a dataset");
    return allOk ? 0 : 1;
}
