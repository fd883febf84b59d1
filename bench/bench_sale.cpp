// SaveConsume of a 10-line bill paid partly from stored value and with points, with every
// effect: 8 tills at once through the session, next to the same statements on raw SQLite in
// one process and as plain SQL on PostgreSQL (8 connections; through the PG* variables,
// skipped with a line saying so when none is set). Runs the paths in turn, round by round,
// and prints each round, the median bills/s of each with the ratios, the durability each one
// runs with, and what one commit costs on this disk, which bounds any rate of single-bill commits;
// then the CPU a bill costs the server against raw SQLite's for the statements alone. The raw
// side reads with the memory settings the running server states in its log. TMPDIR on a
// memory file system (and PostgreSQL's data there too) stands for a disk that syncs at once.
//
//   cmake --build build --target bench_sale && build/bin/bench_sale [seconds per run, default 3] [rounds, default 3]
// BENCH_TILLS=n tries another number of tills; BENCH_SERVER_SETTINGS="key=value,..." starts the
// server with those settings (e.g. mmap_mb=0).

#include "SaleWork.h"
#include "server/methods/Password.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 3.0;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    // The server in a session of its own: with the kernel's autogroups it then gets a CPU
    // share of its own instead of sharing the bench's with the tills' threads.
    ServerProcess server;
    server.setOwnSession(true);
    for (const QString &kv : qEnvironmentVariable("BENCH_SERVER_SETTINGS").split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = kv.indexOf(u'=');
        if (eq <= 0 || !server.setSetting(kv.left(eq).trimmed(), kv.mid(eq + 1).trimmed())) {
            std::fprintf(stderr, "BENCH_SERVER_SETTINGS: cannot set \"%s\"\n", qPrintable(kv));
            return 1;
        }
    }
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.log()));
        return 1;
    }
    {
        Store s(server.databaseFile());
        SaleWork::seed(s);
    }
    // The raw side reads with the memory the running server gave itself, as its log says.
    BenchRaw::ServerMemory memory;
    if (!BenchRaw::runningServerMemory(server, &memory)) {
        std::fprintf(stderr, "the server's log does not say its memory settings\n");
        return 1;
    }
    QTemporaryDir rawDir;
    const QString rawFile = rawDir.filePath(QStringLiteral("raw.db"));
    {
        Store s(rawFile);
        s.ensureSchema(Password::hash(QString(), 1));
        SaleWork::seed(s);
    }
    bool pg = false;
    QByteArray pgDurability;
#ifdef QZORIN_BENCH_PG
    std::string why;
    if (PGconn *c = PgSide::connect(&why)) {
        pg = SaleWork::pgSeed(c);
        pgDurability = "fsync=" + PgSide::setting(c, "fsync") + ", synchronous_commit=" + PgSide::setting(c, "synchronous_commit");
        if (!pg)
            why = "the sale's tables could not be made";
        PQfinish(c);
    }
    if (!pg)
        std::printf("PostgreSQL: skipped (%s)\n", why.c_str());
#else
    std::printf("PostgreSQL: skipped (built without libpq)\n");
#endif

    // The disk's speed changes from minute to minute on a shared machine: each round runs
    // every path back to back and is compared within itself; the floor of the round says how
    // fast the disk was meanwhile.
    // The CPU a bill costs: the server's for everything it does for one (the call, its checks,
    // the statements, its share of a sync), raw SQLite's for the same statements alone, with
    // no wait for the disk (what the engine needs at the least).
    std::vector<double> session, raw, post, floors, toPg, oursCpu, noWait, noWaitCpu;
    std::printf("| round | bare commit/s | raw SQLite | PostgreSQL | ours | ours / PG | CPU ms a bill: raw, sync off | ours |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int r = 0; r < rounds; ++r) {
        floors.push_back(SaleWork::commitRate(rawFile, 1));
        double cpu = 0;
        session.push_back(SaleWork::sessionRate(server.port(), ServerProcess::password(), seconds, server.pid(), &cpu));
        oursCpu.push_back(cpu);
        raw.push_back(SaleWork::rawRate(rawFile, seconds, memory));
        noWait.push_back(SaleWork::rawRate(rawFile, std::min(seconds, 2.0), memory, "OFF", &cpu));
        noWaitCpu.push_back(cpu);
#ifdef QZORIN_BENCH_PG
        if (pg) {
            post.push_back(SaleWork::pgRate(seconds));
            toPg.push_back(post.back() > 0 ? session.back() / post.back() : 0);
        }
#endif
        std::printf("| %d | %.0f | %.0f | %s | %.0f | %s | %.3f | %.3f |\n", r + 1, floors.back(), raw.back(),
                    pg ? qPrintable(QString::number(post.back(), 'f', 0)) : "–", session.back(),
                    pg ? qPrintable(QString::number(toPg.back(), 'f', 2)) : "–", noWaitCpu.back(), oursCpu.back());
        std::fflush(stdout);
    }
    server.stop();

    const double ours = median(session), sqlite = median(raw), oursToPg = median(toPg);
    auto spread = [](std::vector<double> v) {
        if (v.empty())
            return QStringLiteral("–");
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 (%2–%3)").arg(v[v.size() / 2], 0, 'f', 0).arg(v.front(), 0, 'f', 0).arg(v.back(), 0, 'f', 0);
    };
    std::printf("\n| SaveConsume, %d lines, every effect, bills/s: median (range) of %d rounds | raw SQLite, 1 connection | PostgreSQL 15, %d connections | ours, %d tills | ours / SQLite | ours / PG, median of the rounds' |\n"
                "|---|---:|---:|---:|---:|---:|\n"
                "| stored value + cash + points | %s | %s | %s | %.2f | %s |\n",
                SaleWork::LinesPerBill, rounds, SaleWork::tills(), SaleWork::tills(), qPrintable(spread(raw)),
                qPrintable(spread(post)), qPrintable(spread(session)), sqlite > 0 ? ours / sqlite : 0,
                pg ? qPrintable(QString::number(oursToPg, 'f', 2)) : "–");
    std::printf("durability: ours answers each bill once a sync of the log covers its commit (NORMAL set once, "
                "the syncs shared by the commits of a moment); raw SQLite synchronous=FULL (WAL); PostgreSQL %s\n",
                pg ? pgDurability.constData() : "–");
    std::printf("raw SQLite, synchronous=OFF    %s bills/s (the statements without waiting for the disk)\n", qPrintable(spread(noWait)));
    std::printf("raw SQLite reads with the server's own memory settings: %s\n", memory.text().c_str());
    std::printf("bare one-row commit, FULL      %s commits/s over the rounds\n", qPrintable(spread(floors)));
    std::printf("our server runs in a session and CPU group of its own (setsid), the tills and raw SQLite in the bench's; "
                "each PostgreSQL backend has a CPU group of its own\n");
    if (pg)
        std::printf("goal ours >= 1.5x PostgreSQL's bills/s: %s (%.2fx)\n", oursToPg >= 1.5 ? "met" : "NOT met", oursToPg);
    const double cpuRatio = median(noWaitCpu) > 0 ? median(oursCpu) / median(noWaitCpu) : 0;
    std::printf("goal the server's CPU a bill <= 1.5x raw SQLite's for the statements alone: %s (%.3f ms against %.3f ms, %.2fx)\n",
                cpuRatio > 0 && cpuRatio <= 1.5 ? "met" : "NOT met", median(oursCpu), median(noWaitCpu), cpuRatio);
    return 0;
}
