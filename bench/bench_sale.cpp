// SaveConsume of a 10-line bill paid partly from stored value and with points, with every
// effect: 8 tills at once through the session, next to the same statements on raw SQLite in
// one process and as plain SQL on PostgreSQL (8 connections; through the PG* variables,
// skipped with a line saying so when none is set). Runs the paths in turn, round by round,
// and prints the median bills/s of each with the ratios, the durability each one runs with,
// and what one commit costs on this disk, which bounds any rate of single-bill commits.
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

    ServerProcess server;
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

    std::vector<double> session, raw, post;
    for (int r = 0; r < rounds; ++r) {
        session.push_back(SaleWork::sessionRate(server.port(), ServerProcess::password(), seconds));
        raw.push_back(SaleWork::rawRate(rawFile, seconds));
#ifdef QZORIN_BENCH_PG
        if (pg)
            post.push_back(SaleWork::pgRate(seconds));
#endif
    }
    server.stop();
    const double rawNoWait = SaleWork::rawRate(rawFile, std::min(seconds, 3.0), "OFF");
    const double commits = SaleWork::commitRate(rawFile, std::min(seconds, 3.0));

    const double ours = median(session), sqlite = median(raw), postgres = median(post);
    auto ratio = [&](double other) { return other > 0 ? QString::number(ours / other, 'f', 2) : QStringLiteral("–"); };
    std::printf("\n| SaveConsume, %d lines, every effect, bills/s (median of %d) | raw SQLite, 1 connection | PostgreSQL 15, %d connections | ours, %d tills | ours / SQLite | ours / PG |\n"
                "|---|---:|---:|---:|---:|---:|\n"
                "| stored value + cash + points | %.0f | %s | %.0f | %s | %s |\n",
                SaleWork::LinesPerBill, rounds, SaleWork::tills(), SaleWork::tills(), sqlite,
                pg ? qPrintable(QString::number(postgres, 'f', 0)) : "–", ours, qPrintable(ratio(sqlite)),
                pg ? qPrintable(ratio(postgres)) : "–");
    std::printf("durability: ours and raw SQLite synchronous=FULL (WAL); PostgreSQL %s\n",
                pg ? pgDurability.constData() : "–");
    std::printf("raw SQLite, synchronous=OFF    %8.0f bills/s (the statements without waiting for the disk)\n", rawNoWait);
    std::printf("bare one-row commit, FULL      %8.0f commits/s (%.2f ms each)\n", commits, commits > 0 ? 1000 / commits : 0);
    if (pg)
        std::printf("goal ours >= 1.0x PostgreSQL's bills/s: %s\n", ours >= postgres ? "met" : "NOT met");
    return 0;
}
