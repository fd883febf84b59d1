// The cashier's whole member lookup by card (the panel, the level's rate, the photo, the four
// tabs and the lines of the newest bill), key by key in turn on each path:
//   raw      the same statements on SQLite in this process, with the server's memory figures,
//            in one read transaction as the server reads them
//   pg       the same statements on PostgreSQL (the PG* variables; skipped when none is set),
//            prepared, sent together in one pipeline: one round trip, as ours
//   loopback one byte over TCP on 127.0.0.1 and back, to an echo thread: the network's floor
//   echo     one empty call to the server (EchoString): the session's floor
//   calls    the till as it looked a member up before: one call per query (nine)
//   one      the till's lookup in one call (CashierMember)
// p50 and p99 in µs, and the goals: one ≤ raw + loopback + 20 µs at p50, ≤ 0.5x PostgreSQL at p99.
//
//   bench_cashier_lookup            QZORIN_BENCH_MEMBERS (100000) members, two bills each
//   QZORIN_BENCH_LOOKUP_DB=<file>   the bench database (made when missing)
//   QZORIN_BENCH_KEYS=<n>           lookups per path (3000)

#include "cashier/logic/HistoryTabs.h"
#include "cashier/logic/MemberLookup.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "platform/dataset/ClientDataSet.h"
#include "rules/CashierReads.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include "BenchRaw.h"
#include "PgSide.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWriteLocker>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int Members = qEnvironmentVariableIsSet("QZORIN_BENCH_MEMBERS") ? qEnvironmentVariableIntValue("QZORIN_BENCH_MEMBERS") : 100000;

QString memberId(int i) { return QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')); }

void generate(const QString &path)
{
    std::fprintf(stderr, "making the lookup bench database %s (once)...\n", qPrintable(path));
    {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const QString n = QString::number(Members);
    BenchRaw::exec(db, "BEGIN");
    BenchRaw::exec(db, "INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, jfje) VALUES ('01', '金卡', 0.9, 10)");
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Member (M_id, Use_ID, M_Name, C_R_Name, M_Money, M_Integral, M_Tel) "
        "SELECT substr('0000000' || i, -7), 'U' || i, '会员' || i, '金卡', i % 1000, i % 5000, '139' || substr('0000000' || i, -8) FROM n").arg(n));
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, U_Name) "
        "SELECT 'XF' || i, datetime('2024-01-01', '+' || i || ' minutes'), substr('0000000' || (1 + i % %2), -7), 10 + i % 90, "
        "10 + i % 90, 'admin' FROM n").arg(QString::number(2 * Members), n));
    BenchRaw::exec(db, "INSERT INTO Goods (G_id, G_Name) VALUES ('G1', '可乐')");
    BenchRaw::exec(db, "INSERT INTO StockChange (State, G_id, Price, Member_Price, Rebate, Amount_OUT, Consume_id, M_id) "
                       "SELECT 2, 'G1', 3, 2.7, 0.9, 1, Consume_id, M_id FROM M_Consume");
    BenchRaw::exec(db, "INSERT INTO M_Money (M_id, Money_State, M_Money, Money_DateTime) "
                       "SELECT M_id, 1, 100, '2024-01-01 09:00:00' FROM Member");
    BenchRaw::exec(db, "COMMIT");
    sqlite3_close(db);
}

// The statements of one lookup, in the server's order, with ?1 the card: what the server
// takes from a first row (the member's level, the newest bill) comes here by a subquery.
QStringList lookupStatements()
{
    using namespace CashierReads;
    const QString bill = QStringLiteral("M_id = ?1 AND del_zt = 0");
    return {
        // As the server asks it: the inner number's index holds no empty number, and with the
        // file's statistics a plain OR would scan every member on the raw side.
        QStringLiteral("SELECT %1 FROM Member WHERE M_id = ?1 OR (Use_ID = ?1 AND Use_ID <> '')").arg(QLatin1String(MemberColumns)),
        QStringLiteral("SELECT C_Rebate FROM Rebate_Card WHERE C_R_Name = (SELECT C_R_Name FROM Member WHERE M_id = ?1)"),
        QStringLiteral("SELECT M_Picture FROM Member WHERE M_id = ?1"),
        QStringLiteral("SELECT %1 FROM M_Consume WHERE %2 ORDER BY Date_Time DESC").arg(QLatin1String(BillColumns), bill),
        QStringLiteral("SELECT %1 FROM StockChange, Goods WHERE StockChange.G_id = Goods.G_id AND Consume_id = "
                       "(SELECT Consume_id FROM M_Consume WHERE %2 ORDER BY Date_Time DESC LIMIT 1) AND State = 2")
            .arg(QLatin1String(BillLineColumns).arg(QStringLiteral("Amount_OUT")), bill),
        QStringLiteral("SELECT %1 FROM M_Money WHERE M_id = ?1 ORDER BY Money_DateTime DESC").arg(QLatin1String(TopUpColumns)),
        QStringLiteral("SELECT * FROM M_Remind WHERE M_id = ?1"),
        QStringLiteral("SELECT %1 FROM ExchangeGoods, Goods WHERE ExchangeGoods.G_id = Goods.G_id AND M_id = ?1 "
                       "ORDER BY Date_Time DESC").arg(QLatin1String(ExchangeColumns)),
    };
}

// The statements on raw SQLite, prepared once, each stepped with every column read, all in
// one read transaction.
class RawLookup
{
public:
    explicit RawLookup(sqlite3 *db)
    {
        QStringList all = lookupStatements();
        all.prepend(QStringLiteral("BEGIN"));
        all.append(QStringLiteral("COMMIT"));
        for (const QString &sql : all) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(db));
                std::exit(1);
            }
            m_statements.push_back(st);
        }
    }
    ~RawLookup()
    {
        for (sqlite3_stmt *st : m_statements)
            sqlite3_finalize(st);
    }
    void run(const QByteArray &card)
    {
        for (sqlite3_stmt *st : m_statements) {
            if (sqlite3_bind_parameter_count(st) > 0)
                sqlite3_bind_text(st, 1, card.constData(), int(card.size()), SQLITE_STATIC);
            BenchRaw::stepAll(st);
            sqlite3_reset(st);
        }
    }

private:
    std::vector<sqlite3_stmt *> m_statements;
};

#ifdef QZORIN_BENCH_PG
// The same statements on PostgreSQL, on tables copied from the bench database into a schema
// of their own (once), prepared once and sent together in one pipeline with every value read.
class PgLookup
{
public:
    // nullptr when PostgreSQL is not there or the tables could not be made; the reason printed.
    static std::unique_ptr<PgLookup> open(sqlite3 *db)
    {
        PGconn *c = PgSide::connectOrSaySkipped();
        if (!c)
            return nullptr;
        std::unique_ptr<PgLookup> pg(new PgLookup(c));
        if (!pg->copy(db) || !pg->prepare()) {
            std::printf("PostgreSQL: skipped (the lookup's tables could not be made)\n");
            return nullptr;
        }
        return pg;
    }
    ~PgLookup() { PQfinish(m_c); }
    bool run(const QByteArray &card)
    {
        const char *values[] = {card.constData()};
        const int lengths[] = {int(card.size())};
        for (int i = 0; i < m_count; ++i)
            PQsendQueryPrepared(m_c, QByteArray::number(i).constData(), 1, values, lengths, nullptr, 0);
        PQpipelineSync(m_c);
        bool good = true;
        for (int i = 0; i < m_count; ++i) {
            good = PgSide::readResult(PQgetResult(m_c)) >= 0 && good;
            PQgetResult(m_c);   // the end of this statement's results
        }
        return PgSide::ok(PQgetResult(m_c)) && good;   // the pipeline's sync
    }

private:
    explicit PgLookup(PGconn *c) : m_c(c) {}
    bool copy(sqlite3 *db)
    {
        using PgSide::copyTable;
        return PgSide::ok(PQexec(m_c, "create schema if not exists cashier_lookup; set search_path to cashier_lookup"))
            && copyTable(m_c, db, "member", "alter table member add primary key (m_id); create index on member (use_id)")
            && copyTable(m_c, db, "rebate_card", "create index on rebate_card (c_r_name)")
            && copyTable(m_c, db, "m_consume", "create index on m_consume (m_id, date_time)")
            && copyTable(m_c, db, "stockchange", "create index on stockchange (consume_id)")
            && copyTable(m_c, db, "goods", "alter table goods add primary key (g_id)")
            && copyTable(m_c, db, "m_money", "create index on m_money (m_id)")
            && copyTable(m_c, db, "m_remind", "create index on m_remind (m_id)")
            && copyTable(m_c, db, "exchangegoods", "create index on exchangegoods (m_id)");
    }
    bool prepare()
    {
        for (QString sql : lookupStatements()) {
            sql.replace(QStringLiteral("?1"), QStringLiteral("$1"));
            if (!PgSide::ok(PQprepare(m_c, QByteArray::number(m_count).constData(), sql.toUtf8().constData(), 1, nullptr)))
                return false;
            ++m_count;
        }
        return PQenterPipelineMode(m_c) == 1;
    }

    PGconn *m_c;
    int m_count = 0;
};
#endif

// The till's lookup before the one call: the search, the rate, the photo, the four tabs and
// the lines of the newest bill, one call each.
void separateCalls(const QString &card)
{
    TClientDataSet member, rate, photo, bills, lines, topUps, reminders, exchanges;
    FindMembers(card, member, {false, false, false, QString()});
    Select_SQL(RebateSQL(member.FieldByName(QStringLiteral("C_R_Name")).AsString()), rate);
    Select_SQL(PhotoSQL(card), photo);
    Select_SQL(BillsSQL(card, QDate::currentDate()), bills);
    Select_SQL(BillLinesSQL(bills.FieldByName(QStringLiteral("Consume_id")).AsString(), false), lines);
    Select_SQL(TopUpsSQL(card), topUps);
    Select_SQL(RemindersSQL(card), reminders);
    Select_SQL(ExchangesSQL(card), exchanges);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_LOOKUP_DB", QStringLiteral("cashier_lookup_%1.db").arg(Members), generate);
    const int keys = qEnvironmentVariableIsSet("QZORIN_BENCH_KEYS") ? qEnvironmentVariableIntValue("QZORIN_BENCH_KEYS") : 3000;

    ServerProcess server;
    if (!BenchRaw::startSession(server, path))
        return 1;
    {
        QWriteLocker lock(&StateLock());
        SQL_Member = QStringLiteral(" select %1 from Member ").arg(QLatin1String(CashierReads::MemberColumns));
    }
    // The raw side gets the server's own memory figures, from its log.
    if (!BenchRaw::useRunningServerMemory(BenchRaw::db, server)) {
        std::fprintf(stderr, "the server's log does not say its memory settings\n");
        return 1;
    }
    RawLookup raw(BenchRaw::db);
#ifdef QZORIN_BENCH_PG
    const std::unique_ptr<PgLookup> pg = PgLookup::open(BenchRaw::db);
#else
    std::printf("PostgreSQL: skipped (built without libpq)\n");
#endif

    std::vector<double> rawUs, pgUs, loopUs, echoUs, callsUs, oneUs;
    BenchRaw::Loopback loopback;
    TClientDataSet found;
    QElapsedTimer t;
    auto timed = [&t](std::vector<double> &into, auto &&work) {
        t.start();
        work();
        into.push_back(double(t.nsecsElapsed()) / 1000.0);
    };
    QRandomGenerator random(31);
    for (int i = 0; i < keys; ++i) {
        const QString card = memberId(1 + int(random.bounded(Members)));
        const QByteArray card8 = card.toUtf8();
        timed(rawUs, [&] { raw.run(card8); });
#ifdef QZORIN_BENCH_PG
        if (pg)
            timed(pgUs, [&] {
                if (!pg->run(card8))
                    std::fprintf(stderr, "PostgreSQL: the lookup of %s failed\n", card8.constData());
            });
#endif
        if (const double trip = loopback.trip(); trip >= 0)
            loopUs.push_back(trip);
        timed(echoUs, [&] { _Server->EchoString(card); });
        timed(callsUs, [&] { separateCalls(card); });
        timed(oneUs, [&] {
            if (!LookUpMember(card, false, found).oneMember())
                std::fprintf(stderr, "no member %s\n", qPrintable(card));
        });
    }
    std::printf("the cashier's lookup by card at %d members (%d keys, interleaved); server memory: %s "
                "(the raw side the same)\n", Members, keys, BenchRaw::rawMemory.text().c_str());
    std::printf("%-34s %10s %10s\n", "path", "p50 µs", "p99 µs");
    const std::pair<const char *, const std::vector<double> *> rows[] = {
        {"raw SQLite, the same statements", &rawUs},   {"PostgreSQL 15, the same, one pipeline", &pgUs},
        {"bare loopback TCP round trip", &loopUs},       {"one empty call (EchoString)", &echoUs}, {"till: one call per query (9)", &callsUs},
        {"till: one call (CashierMember)", &oneUs}};
    for (const auto &[name, samples] : rows) {
        if (samples->empty())
            std::printf("%-38s %10s %10s\n", name, "–", "–");
        else
            std::printf("%-38s %10.1f %10.1f\n", name, percentile(*samples, 0.5), percentile(*samples, 0.99));
    }
    if (loopUs.empty()) {
        std::printf("goal: one call p50 <= raw + loopback round trip + 20 µs: not measured (no loopback connection)\n");
    } else {
        const double floor = percentile(rawUs, 0.5) + percentile(loopUs, 0.5) + 20;
        std::printf("goal: one call p50 <= raw + loopback round trip + 20 µs = %.1f µs: %s (%.1f µs)\n", floor,
                    percentile(oneUs, 0.5) <= floor ? "holds" : "NOT MET", percentile(oneUs, 0.5));
    }
    if (pgUs.empty()) {
        std::printf("goal: p99 <= 0.5x PostgreSQL's p99: not measured (no PostgreSQL)\n");
    } else {
        const double half = 0.5 * percentile(pgUs, 0.99);
        std::printf("goal: one call p99 <= 0.5x PostgreSQL's p99 = %.1f µs: %s (%.1f µs)\n", half,
                    percentile(oneUs, 0.99) <= half ? "holds" : "NOT MET", percentile(oneUs, 0.99));
    }
    std::printf("the bench's server runs in the bench's own session (no setsid): under load the kernel's autogroups "
                "favour PostgreSQL's backends\n");
    return 0;
}
