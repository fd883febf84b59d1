// Honest tills saving bills while one peer attacks the write path, on the real server:
// 8 tills save SaveConsume bills (10 lines, every effect) for a while, first alone, then while
// one peer loops a runaway recursive UPDATE through Exe_SQL (each statement stopped by its
// time limit and sent again, paused as the server paces it), then while one peer loops
// purchases of max_packet_lines lines (the largest packet let through) and packets one row
// over it. Then the same tills with each commit synced on its own (group_commit=0) against
// commits that share their syncs, and the same bill as plain SQL on PostgreSQL (8 connections,
// one transaction a bill, through the PG* variables) right after them. Prints bills/s, the
// ratio to the unattacked rate, p50 and p99 of a save, and the floors of this disk.
//
//   cmake --build build --target bench_write_attack && build/bin/bench_write_attack [seconds per phase, default 20]
// BENCH_TILLS=n tries another number of tills. The server runs in this bench's own session and
// CPU group (no setsid); each PostgreSQL backend has a CPU group of its own.

#include "SaleWork.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>

namespace {

struct Figures
{
    double billsPerSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    long refused = 0;
};

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

Rpc::Client *signedOn(std::vector<std::unique_ptr<Rpc::Client>> &clients, quint16 port, const QString &user)
{
    auto c = std::make_unique<Rpc::Client>();
    c->open(QStringLiteral("127.0.0.1"), port, user, ServerProcess::password());
    c->setCallTimeout(0);
    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("bench"), 0, QString()};
    c->call(QStringLiteral("czydl"), signOn);
    clients.push_back(std::move(c));
    return clients.back().get();
}

// The tills save for `seconds` while `attack` (when given) runs on its own connection until
// told to stop; every save's time is kept.
Figures honestTills(ServerProcess &server, double seconds, const std::function<void(Rpc::Client &, const std::atomic<bool> &)> &attack,
                    long *attackCalls)
{
    const QByteArray lines = SaleWork::linesPacket(), noTimed = SaleWork::linesPacket(0);
    const quint16 port = server.port();
    std::vector<std::unique_ptr<Rpc::Client>> clients;
    for (int t = 0; t < SaleWork::tills(); ++t)
        signedOn(clients, port, QStringLiteral("bench-%1").arg(t));
    Rpc::Client *attacker = attack ? signedOn(clients, port, QStringLiteral("attacker")) : nullptr;

    std::atomic<bool> stop{false};
    std::atomic<long> saved{0}, refused{0}, calls{0};
    std::mutex timesLock;
    std::vector<double> times;
    std::thread attackThread;
    if (attacker)
        attackThread = std::thread([&] {
            while (!stop) {
                attack(*attacker, stop);
                ++calls;
            }
        });
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int t = 0; t < SaleWork::tills(); ++t)
        threads.emplace_back([&, t] {
            std::vector<double> mine;
            while (!stop) {
                QCborArray p = SaleWork::saleParams(SaleWork::memberId(t), lines, noTimed);
                p[16] = 0.0;   // the named parts pay the whole bill: no points paid
                QElapsedTimer one;
                one.start();
                bool ok = false;
                try {
                    ok = clients[size_t(t)]->call(QStringLiteral("SaveConsume"), p).toInteger(-99) == 0;
                } catch (const PlatformError &e) {
                    std::fprintf(stderr, "save failed: %s\n", qPrintable(e.message()));
                }
                mine.push_back(one.nsecsElapsed() / 1e6);
                (ok ? saved : refused)++;
            }
            std::lock_guard lock(timesLock);
            times.insert(times.end(), mine.begin(), mine.end());
        });
    // The server's log is read meanwhile, so that it never waits for its pipe.
    while (clock.elapsed() < qint64(seconds * 1000))
        server.output();
    stop = true;
    for (auto &th : threads)
        th.join();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (attackThread.joinable())
        attackThread.join();   // its last call ends by its own limit
    if (attackCalls)
        *attackCalls = calls;
    Figures f;
    f.billsPerSecond = saved / elapsed;
    f.p50Ms = percentile(times, 0.50);
    f.p99Ms = percentile(times, 0.99);
    f.refused = refused;
    return f;
}

// A purchase of `rows` lines over the shop's goods, as the purchase window builds it.
QByteArray purchase(int rows)
{
    TClientDataSet ds;
    for (const char *f : {"G_id", "G_name", "C_Name", "U_Name", "G_Unit"})
        ds.AddFieldDef(QLatin1String(f), FieldType::String, 50);
    for (const char *f : {"Price", "Amount", "zje", "S_Amount"})
        ds.AddFieldDef(QLatin1String(f), FieldType::Currency);
    ds.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("G_id")).SetAsString(SaleWork::goodsId(i % SaleWork::LinesPerBill));
        ds.FieldByName(QStringLiteral("G_name")).SetAsString(QStringLiteral("商品"));
        ds.FieldByName(QStringLiteral("C_Name")).SetAsString(QStringLiteral("总店"));
        ds.FieldByName(QStringLiteral("U_Name")).SetAsString(QStringLiteral("admin"));
        ds.FieldByName(QStringLiteral("G_Unit")).SetAsString(QStringLiteral("个"));
        ds.FieldByName(QStringLiteral("Price")).SetAsFloat(1);
        ds.FieldByName(QStringLiteral("Amount")).SetAsFloat(1);
        ds.FieldByName(QStringLiteral("zje")).SetAsFloat(1);
        ds.FieldByName(QStringLiteral("S_Amount")).SetAsFloat(0);
        ds.Post();
    }
    return ds.Data();
}

bool startServer(ServerProcess &server, bool groupCommit)
{
    server.setSetting(QStringLiteral("group_commit"), groupCommit ? QStringLiteral("1") : QStringLiteral("0"));
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.log()));
        return false;
    }
    Store s(server.databaseFile());
    SaleWork::seed(s);
    return true;
}

void row(const char *what, const Figures &f, double base, long attackCalls)
{
    std::printf("| %-44s | %8.0f | %5.2f | %8.1f | %8.1f | %6ld | %s\n", what, f.billsPerSecond,
                base > 0 ? f.billsPerSecond / base : 0, f.p50Ms, f.p99Ms, f.refused,
                attackCalls >= 0 ? qPrintable(QStringLiteral("%1 attacker calls").arg(attackCalls)) : "");
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(2.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 20.0;
    const int maxPacketLines = 20000;   // the server's default max_packet_lines

    std::printf("%d honest tills, %.0f s a phase; server with its default limits (sql_write_seconds 3, "
                "sql_limit_pause_ms 1000 doubling to 60000, write_seconds 10, max_packet_lines %d)\n",
                SaleWork::tills(), seconds, maxPacketLines);
    const QString runaway = QStringLiteral(
        "update Member set SrSMS_ZT = (with recursive c(x) as (select 1 union all select x+1 from c) "
        "select count(*) from c) where 1 = 1");
    const QByteArray fits = purchase(maxPacketLines), over = purchase(maxPacketLines + 1);

    Figures alone, runaways, packets, single, grouped;
    long runawayCalls = 0, packetCalls = 0;
    {
        ServerProcess server;
        if (!startServer(server, true))
            return 1;
        alone = honestTills(server, seconds, {}, nullptr);
        runaways = honestTills(server, seconds, [&](Rpc::Client &c, const std::atomic<bool> &) {
            QCborArray p{QString(), runaway};
            c.call(QStringLiteral("Exe_SQL"), p);
        }, &runawayCalls);
        bool big = true;
        packets = honestTills(server, seconds, [&](Rpc::Client &c, const std::atomic<bool> &) {
            QCborArray p{QString(), RpcValue::fromPacket(big ? fits : over)};
            c.call(QStringLiteral("Update_Good_Cgjh"), p);
            big = !big;
        }, &packetCalls);
        server.stop();
    }
    {
        ServerProcess server;
        if (!startServer(server, false))
            return 1;
        single = honestTills(server, seconds, {}, nullptr);
        server.stop();
    }
    {
        ServerProcess server;
        if (!startServer(server, true))
            return 1;
        grouped = honestTills(server, seconds, {}, nullptr);
        server.stop();
    }

    std::printf("\n| %-44s | %8s | %5s | %8s | %8s | %6s |\n", "phase", "bills/s", "ratio", "p50 ms", "p99 ms", "failed");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    row("unattacked", alone, alone.billsPerSecond, -1);
    row("runaway recursive UPDATE looped via Exe_SQL", runaways, alone.billsPerSecond, runawayCalls);
    row("purchases of 20000 and 20001 lines looped", packets, alone.billsPerSecond, packetCalls);
    double pg = 0;
    QByteArray pgDurability;
#ifdef QZORIN_BENCH_PG
    if (PGconn *c = PgSide::connectOrSaySkipped()) {
        if (SaleWork::pgSeed(c)) {
            pgDurability = "fsync=" + PgSide::setting(c, "fsync") + ", synchronous_commit=" + PgSide::setting(c, "synchronous_commit");
            PQfinish(c);
            pg = SaleWork::pgRate(seconds);
        } else {
            PQfinish(c);
            std::printf("PostgreSQL: skipped (the sale's tables could not be made)\n");
        }
    }
#else
    std::printf("PostgreSQL: skipped (built without libpq)\n");
#endif

    std::printf("\n| %-44s | %8s | %5s | %8s | %8s | %6s |\n", "commits (unattacked)", "bills/s", "ratio", "p50 ms", "p99 ms", "failed");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    row("one sync per bill (group_commit=0)", single, single.billsPerSecond, -1);
    row("shared syncs (group_commit=1)", grouped, single.billsPerSecond, -1);
    if (pg > 0) {
        std::printf("| %-44s | %8.0f | %5.2f | %8s | %8s | %6s |\n", "PostgreSQL 15, one transaction a bill", pg,
                    pg / single.billsPerSecond, "–", "–", "–");
        std::printf("PostgreSQL %s; shared syncs / PostgreSQL: %.2f (goal >= 1.5: %s)\n", pgDurability.constData(),
                    grouped.billsPerSecond / pg, grouped.billsPerSecond >= 1.5 * pg ? "met" : "NOT met");
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("floor.db"));
    {
        Store s(file);
        s.ensureSchema(QStringLiteral("x"));
    }
    const double commits = SaleWork::commitRate(file, 3);
    std::printf("\nfloor: bare one-row commit, synchronous=FULL: %.0f commits/s (%.2f ms each)\n", commits,
                commits > 0 ? 1000 / commits : 0);
    std::printf("goal under attack: >= 0.50 of the unattacked rate and p99 < 2000 ms: runaway %s, packets %s\n",
                runaways.billsPerSecond >= 0.5 * alone.billsPerSecond && runaways.p99Ms < 2000 ? "met" : "NOT met",
                packets.billsPerSecond >= 0.5 * alone.billsPerSecond && packets.p99Ms < 2000 ? "met" : "NOT met");
    return 0;
}
