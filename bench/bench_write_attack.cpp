// Honest tills saving bills while a peer attacks the write path, on the real server: 8 tills
// (the operator admin on this machine's address, so one peer to the server) save SaveConsume
// bills (10 lines, every effect) for a while, first alone, then while a hostile peer churns:
// each of its connections sends its call, hangs up once answered and opens again at once,
// all of them at the same time. The attacks: the runaway recursive UPDATE through Exe_SQL
// (each statement stopped by its time limit, paused as the server paces it) on one
// connection, on four connections of one peer, and on one connection each of four peers (four
// operators: to the server the same as one operator on four addresses, a peer being an
// operator on an address); then purchases of max_packet_lines lines (the largest packet let
// through) on four connections. Then the same tills with each commit synced on its own
// (group_commit=0) against commits that share their syncs, and the same bill as plain SQL on
// PostgreSQL (8 connections, one transaction a bill, through the PG* variables) right after
// them. Prints bills/s, the ratio to the unattacked rate, p50 and p99 of a save beside the goal
// under attack (measured once every attacking operator's first call was answered, with what
// that first round cost beside), the sign-ons of two more tills meanwhile and the server's
// most threads, descriptors and peak memory, each beside its goal, and the floors of this disk.
//
//   cmake --build build --target bench_write_attack && build/bin/bench_write_attack [seconds per phase, default 20]
// BENCH_TILLS=n tries another number of tills. The server runs in this bench's own session and
// CPU group (no setsid); each PostgreSQL backend has a CPU group of its own.

#include "Flood.h"
#include "SaleWork.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QSet>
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
    // Until each attacking operator's first call was answered (nothing tells a call is long
    // before it has run once): how long, and the bills saved meanwhile (not in the figures).
    double firstRoundSeconds = 0;
    long firstRoundBills = 0;
    // Meanwhile: sign-ons (open + czydl) of two more tills, and the server's most threads and
    // descriptors and its peak memory, beside what it had before the tills came.
    int signOnsTried = 0, signOnsWorked = 0;
    qint64 threads = 0, fds = 0, peakMb = 0;
    qint64 restThreads = 0, restFds = 0, restMb = 0;
    int connections = 0;   // the honest tills' and the attacker's at once, at most
};

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

Rpc::Client *signedOn(std::vector<std::unique_ptr<Rpc::Client>> &clients, quint16 port, const QString &user,
                      const QString &op = QStringLiteral("admin"), const QString &password = QString())
{
    auto c = std::make_unique<Rpc::Client>();
    c->open(QStringLiteral("127.0.0.1"), port, user, ServerProcess::password());
    c->setCallTimeout(0);
    QCborArray signOn{QString(), op, QStringLiteral("bench"), 0, password};
    c->call(QStringLiteral("czydl"), signOn);
    clients.push_back(std::move(c));
    return clients.back().get();
}

// The hostile peer's connections: each signs on as its operator, makes its call, hangs up and
// opens again at once, until told to stop (a call it still waits for is dropped after 10 s).
struct Attack
{
    std::vector<QString> operators;   // one connection each
    std::function<void(Rpc::Client &)> call;
};

// The tills save for `seconds` while the attack (when given) runs; every save's time is kept.
Figures honestTills(ServerProcess &server, double seconds, const Attack *attack, long *attackCalls)
{
    const QByteArray lines = SaleWork::linesPacket(), noTimed = SaleWork::linesPacket(0);
    const quint16 port = server.port();
    Figures f;
    f.restThreads = flood::statusKb(server.pid(), "Threads");
    f.restFds = flood::descriptors(server.pid());
    f.restMb = flood::statusKb(server.pid(), "VmHWM") / 1024;
    f.connections = SaleWork::tills() + 2 + (attack ? int(attack->operators.size()) : 0);
    std::vector<std::unique_ptr<Rpc::Client>> clients;
    for (int t = 0; t < SaleWork::tills(); ++t)
        signedOn(clients, port, QStringLiteral("bench-%1").arg(t));

    std::atomic<bool> stop{false}, measuring{attack == nullptr};
    std::atomic<long> saved{0}, refused{0}, calls{0}, firstRoundBills{0};
    std::mutex timesLock, answeredLock;
    std::vector<double> times;
    QSet<QString> answered;
    std::vector<std::thread> attackers;
    if (attack)
        for (const QString &op : attack->operators)
            attackers.emplace_back([&, op] {
                while (!stop) {
                    try {
                        Rpc::Client c;
                        c.open(QStringLiteral("127.0.0.1"), port, QStringLiteral("attacker"), ServerProcess::password());
                        c.setCallTimeout(10000);
                        QCborArray signOn{QString(), op, QStringLiteral("bench"), 0, QStringLiteral("pw")};
                        c.call(QStringLiteral("czydl"), signOn);
                        attack->call(c);
                        ++calls;
                        std::lock_guard lock(answeredLock);
                        answered.insert(op);
                    } catch (const std::exception &) {
                    }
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
                const bool counted = measuring;
                QElapsedTimer one;
                one.start();
                bool ok = false;
                try {
                    ok = clients[size_t(t)]->call(QStringLiteral("SaveConsume"), p).toInteger(-99) == 0;
                } catch (const PlatformError &e) {
                    std::fprintf(stderr, "save failed: %s\n", qPrintable(e.message()));
                }
                if (!counted) {
                    firstRoundBills += ok;
                    continue;
                }
                mine.push_back(one.nsecsElapsed() / 1e6);
                (ok ? saved : refused)++;
            }
            std::lock_guard lock(timesLock);
            times.insert(times.end(), mine.begin(), mine.end());
        });
    std::atomic<int> signOnsTried{0}, signOnsWorked{0};
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            while (!stop) {
                const bool counted = measuring;
                bool ok = false;
                try {
                    Rpc::Client c;
                    c.setCallTimeout(15000);
                    c.open(QStringLiteral("127.0.0.1"), port, QStringLiteral("bench-signon-%1").arg(t), ServerProcess::password(), 15000);
                    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("bench"), 0, QString()};
                    ok = c.call(QStringLiteral("czydl"), signOn).toInteger(-1) == 5;
                } catch (const std::exception &) {
                }
                if (counted) {
                    ++signOnsTried;
                    signOnsWorked += ok ? 1 : 0;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    std::unique_ptr<flood::PeakSampler> peaks;
    // The server's log is read meanwhile, so that it never waits for its pipe.
    if (attack) {
        const auto firstRoundOver = [&] {
            std::lock_guard lock(answeredLock);
            return answered.size() == QSet<QString>(attack->operators.begin(), attack->operators.end()).size();
        };
        while (!firstRoundOver() && clock.elapsed() < 120000)
            server.output();
        f.firstRoundSeconds = clock.nsecsElapsed() / 1e9;
        clock.restart();
        measuring = true;
    }
    peaks = std::make_unique<flood::PeakSampler>(server.pid());
    while (clock.elapsed() < qint64(seconds * 1000))
        server.output();
    peaks->stop();
    f.threads = peaks->threads();
    f.fds = peaks->descriptors();
    f.peakMb = flood::statusKb(server.pid(), "VmHWM") / 1024;
    stop = true;
    for (auto &th : threads)
        th.join();
    f.signOnsTried = signOnsTried;
    f.signOnsWorked = signOnsWorked;
    const double elapsed = clock.nsecsElapsed() / 1e9;
    for (auto &th : attackers)
        th.join();
    if (attackCalls)
        *attackCalls = calls;
    f.billsPerSecond = saved / elapsed;
    f.p50Ms = percentile(times, 0.50);
    f.p99Ms = percentile(times, 0.99);
    f.refused = refused;
    f.firstRoundBills = firstRoundBills;
    return f;
}

// The attackers' operators, each with the password "pw" and no rights beyond signing on.
void addOperators(quint16 port, int n)
{
    std::vector<std::unique_ptr<Rpc::Client>> clients;
    Rpc::Client *admin = signedOn(clients, port, QStringLiteral("bench-admin"));
    for (int i = 1; i <= n; ++i) {
        QCborArray add{QString::number(100 + i), QStringLiteral("attacker-%1").arg(i), QStringLiteral("pw"), QString(), QString(),
                       QString(), QString(), QString(), QStringLiteral("01"), QStringLiteral("总店")};
        admin->call(QStringLiteral("AddOperator"), add);
    }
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

void row(const char *what, const Figures &f, double base, long attackCalls, const char *goal)
{
    std::printf("| %-44s | %8.0f | %5.2f | %8.1f | %8.1f | %6ld | %s%s\n", what, f.billsPerSecond,
                base > 0 ? f.billsPerSecond / base : 0, f.p50Ms, f.p99Ms, f.refused,
                attackCalls >= 0 ? qPrintable(QStringLiteral("%1 attacker calls; ").arg(attackCalls)) : "", goal ? goal : "");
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
    const QByteArray fits = purchase(maxPacketLines);

    const auto runawayCall = [&](Rpc::Client &c) {
        QCborArray p{QString(), runaway};
        c.call(QStringLiteral("Exe_SQL"), p);
    };
    const auto purchaseCall = [&](Rpc::Client &c) {
        QCborArray p{QString(), RpcValue::fromPacket(fits)};
        c.call(QStringLiteral("Update_Good_Cgjh"), p);
    };
    const QString one = QStringLiteral("attacker-1");
    const std::vector<QString> four{QStringLiteral("attacker-1"), QStringLiteral("attacker-2"), QStringLiteral("attacker-3"),
                                    QStringLiteral("attacker-4")};
    // Each attack on a server of its own: no peer starts with what the server learnt of it before.
    const struct
    {
        const char *what;
        Attack attack;
    } attacks[] = {
        {"runaway UPDATE, 1 connection", {{one}, runawayCall}},
        {"runaway UPDATE, 4 connections of 1 peer", {{one, one, one, one}, runawayCall}},
        {"runaway UPDATE, 1 connection each of 4 peers", {four, runawayCall}},
        {"20000-line purchases, 4 connections", {{one, one, one, one}, purchaseCall}},
    };

    Figures alone, single, grouped;
    std::vector<std::pair<Figures, long>> attacked;
    bool allMet = true;
    {
        ServerProcess server;
        if (!startServer(server, true))
            return 1;
        alone = honestTills(server, seconds, nullptr, nullptr);
        server.stop();
    }
    for (const auto &a : attacks) {
        ServerProcess server;
        if (!startServer(server, true))
            return 1;
        addOperators(server.port(), 4);
        long calls = 0;
        const Figures f = honestTills(server, seconds, &a.attack, &calls);
        attacked.emplace_back(f, calls);
        server.stop();
    }
    {
        ServerProcess server;
        if (!startServer(server, false))
            return 1;
        single = honestTills(server, seconds, nullptr, nullptr);
        server.stop();
    }
    {
        ServerProcess server;
        if (!startServer(server, true))
            return 1;
        grouped = honestTills(server, seconds, nullptr, nullptr);
        server.stop();
    }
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

    std::printf("\n| %-44s | %8s | %5s | %8s | %8s | %6s | goal: ratio >= 0.50, p99 < 2000 ms\n", "phase", "bills/s", "ratio",
                "p50 ms", "p99 ms", "failed");
    std::printf("|---|---:|---:|---:|---:|---:|---|\n");
    row("unattacked", alone, alone.billsPerSecond, -1, nullptr);
    for (size_t i = 0; i < attacked.size(); ++i) {
        const Figures &f = attacked[i].first;
        const bool met = f.billsPerSecond >= 0.5 * alone.billsPerSecond && f.p99Ms < 2000;
        allMet = allMet && met;
        row(attacks[i].what, f, alone.billsPerSecond, attacked[i].second, met ? "met" : "NOT met");
    }
    // A thread and a socket for each connection at once, and its store's files; an attacker's
    // connection pushed out may still be ending as its next one comes.
    std::printf("\n| %-44s | %11s | %8s | %8s | %8s | goals: sign-ons >= 95%%; threads, descriptors and peak memory\n"
                "|%46s|%13s|%10s|%10s|%10s| within what the connections at once need (goal after the /)\n",
                "phase", "sign-ons", "threads", "fds", "peak MB", "", "", "", "", "");
    std::printf("|---|---:|---:|---:|---:|\n");
    auto costs = [&](const char *what, const Figures &f) {
        const qint64 threadGoal = f.restThreads + 2 * f.connections + 8, fdGoal = f.restFds + 2 * 4 * f.connections + 16,
                     memoryGoal = f.restMb + 512;
        const bool signOnsMet = f.signOnsTried > 0 && f.signOnsWorked >= 0.95 * f.signOnsTried;
        std::printf("| %-44s | %5d/%-5d%s | %4lld/%-4lld%s | %4lld/%-4lld%s | %4lld/%-4lld%s |\n", what, f.signOnsWorked,
                    f.signOnsTried, signOnsMet ? " " : "!", f.threads, threadGoal, f.threads <= threadGoal ? " " : "!", f.fds,
                    fdGoal, f.fds <= fdGoal ? " " : "!", f.peakMb, memoryGoal, f.peakMb <= memoryGoal ? " " : "!");
        allMet = allMet && signOnsMet && f.threads <= threadGoal && f.fds <= fdGoal && f.peakMb <= memoryGoal;
    };
    costs("unattacked", alone);
    for (size_t i = 0; i < attacked.size(); ++i)
        costs(attacks[i].what, attacked[i].first);
    std::printf("! marks a figure that misses its goal.\n");
    std::printf("Each attack is measured from the moment every attacking operator's first call was answered; until then\n"
                "nothing tells that its calls are long. That first round:");
    for (size_t i = 0; i < attacked.size(); ++i)
        std::printf("%s %.1f s and %ld honest bills (%s)", i ? ";" : "", attacked[i].first.firstRoundSeconds,
                    attacked[i].first.firstRoundBills, attacks[i].what);
    std::printf(".\n");
    std::printf("\n| %-44s | %8s | %5s | %8s | %8s | %6s |\n", "commits (unattacked)", "bills/s", "ratio", "p50 ms", "p99 ms", "failed");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    row("one sync per bill (group_commit=0)", single, single.billsPerSecond, -1, nullptr);
    row("shared syncs (group_commit=1)", grouped, single.billsPerSecond, -1, nullptr);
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
    std::printf("goals under attack (>= 0.50 of the unattacked rate and p99 < 2000 ms, sign-ons and costs, each attack): %s\n",
                allMet ? "met" : "NOT met");
    return 0;
}
