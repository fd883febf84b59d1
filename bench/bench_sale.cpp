// SaveConsume of a 10-line bill paid partly from stored value and with points, with every
// effect (bill, lines, stock, member, automatic level, introducer points, log): 8 tills at
// once through the session next to the same statements on raw SQLite in one process, both
// with synchronous=FULL (a commit is on the disk before it counts). Prints bills/s and the
// ratio, and what one commit costs on this disk, which bounds any rate of single-bill commits.
//
//   cmake --build build --target bench_sale && build/bin/bench_sale [seconds per run, default 5]
// BENCH_TILLS=n tries another number of tills.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const int Tills = qEnvironmentVariableIsSet("BENCH_TILLS") ? qEnvironmentVariableIntValue("BENCH_TILLS") : 8;
constexpr int LinesPerBill = 10;
constexpr double Price = 2, StoredPart = 12, CashPart = 8, PointsPaid = 1, PointsEarned = 20;

QString goodsId(int i) { return QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')); }
QString memberId(int i) { return QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')); }

// Goods, levels, one member per till (each introduced by the next), points rules with
// introducer points on.
void seed(Store &s)
{
    s.exec(QStringLiteral("UPDATE Integral SET Multilayer = 1, Introducer = 50"));
    s.exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 0"));
    s.exec(QStringLiteral("INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, C_Up, C_Down) VALUES "
                          "('1', '普通会员', 1, 0, 999.99), ('2', '银卡会员', 0.95, 1000, 99999999)"));
    for (int g = 0; g < LinesPerBill; ++g)
        s.exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name, G_Unit, Stock_State, S_Price, Cost_Price, S_Amount) "
                              "VALUES (?, ?, '个', 0, ?, 1, 100000000)"),
               {goodsId(g), QStringLiteral("商品%1").arg(g), Price});
    for (int m = 0; m <= Tills; ++m)
        s.exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, M_Money, M_Integral, AutoUp, M_Introducer) "
                              "VALUES (?, '会员', '普通会员', 100000000, 1000000, 1, ?)"),
               {memberId(m), memberId(m + 1)});
}

QByteArray linesPacket(int lines = LinesPerBill)
{
    TClientDataSet ds;
    for (const char *f : {"G_id", "g_name", "G_Unit"})
        ds.AddFieldDef(QLatin1String(f), FieldType::String, 50);
    for (const char *f : {"Price", "Amount", "Rebate", "Member_Price", "zje", "tsje", "tsjf", "Profit"})
        ds.AddFieldDef(QLatin1String(f), FieldType::Float);
    ds.AddFieldDef(QStringLiteral("kssj"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("jssj"), FieldType::String, 20);
    ds.CreateDataSet();
    for (int g = 0; g < lines; ++g) {
        ds.Append();
        ds.FieldByName(QStringLiteral("G_id")).SetAsString(goodsId(g));
        ds.FieldByName(QStringLiteral("g_name")).SetAsString(QStringLiteral("商品%1").arg(g));
        ds.FieldByName(QStringLiteral("G_Unit")).SetAsString(QStringLiteral("个"));
        for (const char *f : {"Price", "Member_Price", "zje"})
            ds.FieldByName(QLatin1String(f)).SetAsFloat(Price);
        ds.FieldByName(QStringLiteral("Amount")).SetAsFloat(1);
        ds.FieldByName(QStringLiteral("Rebate")).SetAsFloat(1);
        ds.Post();
    }
    return ds.Data();
}

QCborArray saleParams(const QString &member, const QByteArray &lines, const QByteArray &noTimed)
{
    const QCborValue zero = RpcValue::fromCurrency(Currency());
    return {RpcValue::fromDateTime(QDateTime::currentDateTime()), QStringLiteral("admin"), member, QStringLiteral("储值卡"),
            QString(), QString(), QStringLiteral("联合结帐"), QStringLiteral("普通会员"), QStringLiteral("会员"), QStringLiteral("总店"),
            QString(), Price * LinesPerBill, Price * LinesPerBill, StoredPart, CashPart, 0.0, PointsPaid, PointsEarned, 0.0,
            RpcValue::fromPacket(lines), QString(), QString(), false, false, zero, zero, zero, zero, RpcValue::fromPacket(noTimed)};
}

// --- 8 tills through the session ---
double sessionRate(const ServerProcess &server, double seconds)
{
    const QByteArray lines = linesPacket(), noTimed = linesPacket(0);
    std::vector<std::unique_ptr<Rpc::Client>> clients;
    for (int t = 0; t < Tills; ++t) {
        auto c = std::make_unique<Rpc::Client>();
        c->open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("bench-%1").arg(t), ServerProcess::password());
        QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("bench"), 0, QString()};
        c->call(QStringLiteral("czydl"), signOn);
        clients.push_back(std::move(c));
    }
    std::atomic<bool> stop{false};
    std::atomic<long> saved{0}, failed{0};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int t = 0; t < Tills; ++t)
        threads.emplace_back([&, t] {
            while (!stop) {
                QCborArray p = saleParams(memberId(t), lines, noTimed);
                (clients[t]->call(QStringLiteral("SaveConsume"), p).toInteger(-99) == 0 ? saved : failed)++;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
    stop = true;
    for (auto &th : threads)
        th.join();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (failed)
        std::fprintf(stderr, "%ld saves were refused\n", failed.load());
    return saved / elapsed;
}

// --- the same statements on raw SQLite, one process, one connection ---
struct Raw
{
    sqlite3 *db = nullptr;
    std::vector<sqlite3_stmt *> all;
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
            std::exit(1);
        }
        all.push_back(st);
        return st;
    }
    ~Raw()
    {
        for (auto *st : all)
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

void text(sqlite3_stmt *st, int i, const QByteArray &v) { sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
void run(sqlite3_stmt *st)
{
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
}

double rawRate(const QString &path, double seconds, const char *synchronous = "FULL")
{
    Raw r;
    sqlite3_open_v2(path.toUtf8().constData(), &r.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::string pragmas = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + synchronous + ";";
    sqlite3_exec(r.db, pragmas.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *begin = r.prepare("BEGIN IMMEDIATE"), *commit = r.prepare("COMMIT");
    sqlite3_stmt *maxId = r.prepare("SELECT max(Consume_id) FROM M_Consume WHERE Consume_id BETWEEN ? AND ?");
    sqlite3_stmt *member = r.prepare("SELECT M_State, AutoUp, M_Introducer, Remain_Money, M_Integral, Intro_Integral FROM Member WHERE M_id = ?");
    sqlite3_stmt *minus = r.prepare("SELECT MinusStock FROM Sys_Setup");
    sqlite3_stmt *goods = r.prepare("SELECT Stock_State, Cost_Price FROM Goods WHERE G_id = ?");
    sqlite3_stmt *line = r.prepare("INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, "
                                   "Amount_IN, Amount_OUT, Profit, Consume_id, M_id, U_Name, Bz, C_Name, S_G_Unit, Jssp_Kssj, Jssp_Jssj) "
                                   "VALUES (2, '商品销售', ?, ?, 2, 1, 2, 0, 1, 1, ?, ?, 'admin', '', '总店', '个', '', '')");
    sqlite3_stmt *stock = r.prepare("UPDATE Goods SET S_Amount = S_Amount - ?1 WHERE G_id = ?2 AND (?3 = 0 OR S_Amount >= ?1)");
    sqlite3_stmt *memberUpdate = r.prepare(
        "UPDATE Member SET M_Money = round(M_Money - ?1, 4), M_Integral = M_Integral + ?2 - ?3, "
        "M_Consume = round(M_Consume + ?4, 4), EndConsume = ?5, Remain_Money = ?6, Intro_Integral = Intro_Integral + ?2 "
        "WHERE M_id = ?7 AND round(M_Money, 4) >= ?1 AND M_Integral >= ?3");
    sqlite3_stmt *bill = r.prepare("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, C_M_ID, Consume_Money, Consume_Degree, "
                                   "R_Integral, R_Money, Cash, Reserve, Credit_Card, Integral, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, "
                                   "Debt, EraseMoney, Consume_BZ, U_Name, C_Name, C_Gd, del_zt) "
                                   "VALUES (?, ?, ?, '', 20, 0, 20, 0, 8, 12, 0, 1, 0, 0, 0, 0, 0, 0, '', 'admin', '总店', 0, 0)");
    sqlite3_stmt *level = r.prepare(
        "UPDATE Member SET C_R_Name = (SELECT r.C_R_Name FROM Rebate_Card r "
        "  WHERE r.C_Up <= Member.M_Consume AND Member.M_Consume <= r.C_Down ORDER BY r.C_Up DESC LIMIT 1) "
        "WHERE M_id = ? AND EXISTS (SELECT 1 FROM Rebate_Card r WHERE r.C_Up <= Member.M_Consume AND Member.M_Consume <= r.C_Down)");
    sqlite3_stmt *rule = r.prepare("SELECT Multilayer, Introducer FROM Integral");
    sqlite3_stmt *log = r.prepare("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES (?, ?, 'admin')");
    sqlite3_stmt *introducer = r.prepare("UPDATE Member SET M_Integral = M_Integral + ? WHERE M_id = ?");
    sqlite3_stmt *ledger = r.prepare("INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) VALUES (?, ?, ?, 'admin', ?)");

    QElapsedTimer clock;
    clock.start();
    long bills = 0;
    int seq = 0;
    QString lastSecond;
    const QByteArray m = memberId(0).toUtf8(), introducedBy = memberId(1).toUtf8();
    while (clock.elapsed() < seconds * 1000) {
        const QDateTime now = QDateTime::currentDateTime();
        const QString second = now.toString(QStringLiteral("yyyyMMddHHmmss"));
        seq = second == lastSecond ? seq + 1 : 1;
        lastSecond = second;
        const QByteArray id = (second + QStringLiteral("%1").arg(seq, 6, 10, QLatin1Char('0'))).toUtf8();
        const QByteArray when = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        run(begin);
        text(maxId, 1, (second + QStringLiteral("000000")).toUtf8());
        text(maxId, 2, (second + QStringLiteral("999999")).toUtf8());
        run(maxId);
        text(member, 1, m);
        sqlite3_step(member);
        const qint64 before = sqlite3_column_int64(member, 5);
        sqlite3_reset(member);
        run(minus);
        for (int g = 0; g < LinesPerBill; ++g) {
            const QByteArray gid = goodsId(g).toUtf8();
            text(goods, 1, gid);
            run(goods);
            text(line, 1, when);
            text(line, 2, gid);
            text(line, 3, id);
            text(line, 4, m);
            run(line);
            sqlite3_bind_double(stock, 1, 1);
            text(stock, 2, gid);
            sqlite3_bind_int(stock, 3, 1);
            run(stock);
        }
        sqlite3_bind_double(memberUpdate, 1, StoredPart);
        sqlite3_bind_int(memberUpdate, 2, int(PointsEarned));
        sqlite3_bind_int(memberUpdate, 3, int(PointsPaid));
        sqlite3_bind_double(memberUpdate, 4, Price * LinesPerBill);
        text(memberUpdate, 5, when);
        sqlite3_bind_double(memberUpdate, 6, 0);
        text(memberUpdate, 7, m);
        run(memberUpdate);
        text(bill, 1, id);
        text(bill, 2, when);
        text(bill, 3, m);
        run(bill);
        text(level, 1, m);
        run(level);
        run(rule);
        const qint64 change = (before + qint64(PointsEarned)) / 50 - before / 50;
        if (change != 0) {
            sqlite3_bind_int64(introducer, 1, change);
            text(introducer, 2, introducedBy);
            run(introducer);
            text(ledger, 1, introducedBy);
            text(ledger, 2, when);
            sqlite3_bind_int64(ledger, 3, change);
            text(ledger, 4, QByteArray("介绍人积分：单号") + id);
            run(ledger);
        }
        text(log, 1, when);
        text(log, 2, QByteArray("会员消费：单号") + id);
        run(log);
        run(commit);
        ++bills;
    }
    return bills / (clock.nsecsElapsed() / 1e9);
}

// One commit with a single-row change: the floor under every single-bill commit.
double commitRate(const QString &path, double seconds)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    long n = 0;
    while (clock.elapsed() < seconds * 1000) {
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Member SET M_Integral = M_Integral + 1 WHERE M_id = '88888888'; COMMIT;",
                     nullptr, nullptr, nullptr);
        ++n;
    }
    sqlite3_close(db);
    return n / (clock.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 5.0;

    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.log()));
        return 1;
    }
    {
        Store s(server.databaseFile());
        seed(s);
    }
    QTemporaryDir rawDir;
    const QString rawFile = rawDir.filePath(QStringLiteral("raw.db"));
    {
        Store s(rawFile);
        s.ensureSchema(Password::hash(QString(), 1));
        seed(s);
    }

    const double session = sessionRate(server, seconds);
    server.stop();
    const double raw = rawRate(rawFile, seconds);
    const double rawNoWait = rawRate(rawFile, std::min(seconds, 3.0), "OFF");
    const double commits = commitRate(rawFile, std::min(seconds, 3.0));

    std::printf("SaveConsume, %d lines, stored value + cash + points, every effect, synchronous=FULL:\n", LinesPerBill);
    std::printf("  %d tills through the session   %8.0f bills/s\n", Tills, session);
    std::printf("  raw SQLite, one process        %8.0f bills/s\n", raw);
    std::printf("  ratio session / raw            %8.0f %%   (goal >= 50 %%)\n", raw > 0 ? 100 * session / raw : 0);
    std::printf("  raw SQLite, synchronous=OFF    %8.0f bills/s (the statements without waiting for the disk)\n", rawNoWait);
    std::printf("  bare one-row commit, FULL      %8.0f commits/s (%.2f ms each)\n", commits, commits > 0 ? 1000 / commits : 0);
    if (session < 1000)
        std::printf("  goal 1000 bills/s not reached: %.0f short. A bill is one transaction that changes some fifteen\n"
                    "  pages (bill, ten lines, goods, member, log and their indexes); with synchronous=FULL its commit\n"
                    "  waits until the disk has those pages (fsync). Raw SQLite with the same statements and setting does\n"
                    "  %.0f bills/s here, %.0f without the wait: the disk, not the server, sets the rate.\n",
                    1000 - session, raw, rawNoWait);
    return 0;
}
