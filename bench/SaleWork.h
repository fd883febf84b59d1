#pragma once
// SaveConsume of a 10-line bill paid partly from stored value, the rest in cash, earning points, with every
// effect (bill, lines, stock, member, automatic level, introducer points, log), three ways:
// - tills through the session to the real server (each bill answered once a sync of the log covers its commit);
// - the same statements on raw SQLite in one process, one connection, synchronous=FULL, with
//   the running server's memory settings;
// - the same statements as plain SQL on PostgreSQL, one connection per till, one transaction
//   per bill, with the server's durability as configured (fsync and synchronous_commit are
//   printed next to the figures).
// Used by bench_sale and by bench_gateway's side-by-side table.

#include "BenchRaw.h"
#include "PgSide.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/store/Store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace SaleWork {

// BENCH_TILLS=n tries another number of tills.
inline int tills() { return qEnvironmentVariableIsSet("BENCH_TILLS") ? std::max(1, qEnvironmentVariableIntValue("BENCH_TILLS")) : 8; }
constexpr int LinesPerBill = 10;
// Stored value and cash pay the whole bill, so no points pay for it (the server holds the
// points paid to the part the tenders leave open).
constexpr double Price = 2, StoredPart = 12, CashPart = 8, PointsPaid = 0, PointsEarned = 20;
constexpr int IntroducerEvery = 50;

inline QString goodsId(int i) { return QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')); }
inline QString memberId(int i) { return QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')); }
// Till t sells to memberId(t), whom this member introduced. No till sells to an introducer,
// and no two tills credit the same one: a row that one till's bill writes and another's
// reads or writes would make the tills wait on each other (PostgreSQL holds a row's lock
// until its commit), which the shop's real tills, selling to different members, do not.
inline QString introducerOf(int till) { return memberId(tills() + till); }

// Goods, levels, one member per till and one introducer for each, points rules with
// introducer points on.
inline void seed(Store &s)
{
    s.exec(QStringLiteral("UPDATE Integral SET Multilayer = 1, Introducer = %1").arg(IntroducerEvery));
    s.exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 0"));
    s.exec(QStringLiteral("INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, C_Up, C_Down) VALUES "
                          "('1', '普通会员', 1, 0, 999.99), ('2', '银卡会员', 0.95, 1000, 99999999)"));
    for (int g = 0; g < LinesPerBill; ++g)
        s.exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name, G_Unit, Stock_State, S_Price, Cost_Price, S_Amount) "
                              "VALUES (?, ?, '个', 0, ?, 1, 100000000)"),
               {goodsId(g), QStringLiteral("商品%1").arg(g), Price});
    for (int m = 0; m < 2 * tills(); ++m)
        s.exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, M_Money, M_Integral, AutoUp, M_Introducer) "
                              "VALUES (?, '会员', '普通会员', 100000000, 1000000, 1, ?)"),
               {memberId(m), m < tills() ? introducerOf(m) : QString()});
}

inline QByteArray linesPacket(int lines = LinesPerBill)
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

inline QCborArray saleParams(const QString &member, const QByteArray &lines, const QByteArray &noTimed)
{
    const QCborValue zero = RpcValue::fromCurrency(Currency());
    return {RpcValue::fromDateTime(QDateTime::currentDateTime()), QStringLiteral("admin"), member, QStringLiteral("储值卡"),
            QString(), QString(), QStringLiteral("联合结帐"), QStringLiteral("普通会员"), QStringLiteral("会员"), QStringLiteral("总店"),
            QString(), Price * LinesPerBill, Price * LinesPerBill, StoredPart, CashPart, 0.0, PointsPaid, PointsEarned, 0.0,
            RpcValue::fromPacket(lines), QString(), QString(), false, false, zero, zero, zero, zero, RpcValue::fromPacket(noTimed)};
}

// CPU time of this thread, in seconds.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time the process `pid` has used so far (user and system), in seconds; 0 when unknown.
inline double processCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command's name (in brackets, which may hold spaces): utime and
    // stime are the 12th and 13th of them.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// --- the tills through the session ---
// *cpuMs, when given, gets the CPU milliseconds a bill took the server (process serverPid)
// while the tills saved, their sign-ons left out.
inline double sessionRate(quint16 port, const QString &password, double seconds, qint64 serverPid = 0, double *cpuMs = nullptr)
{
    const QByteArray lines = linesPacket(), noTimed = linesPacket(0);
    std::vector<std::unique_ptr<Rpc::Client>> clients;
    for (int t = 0; t < tills(); ++t) {
        auto c = std::make_unique<Rpc::Client>();
        c->open(QStringLiteral("127.0.0.1"), port, QStringLiteral("bench-%1").arg(t), password);
        QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("bench"), 0, QString()};
        c->call(QStringLiteral("czydl"), signOn);
        clients.push_back(std::move(c));
    }
    std::atomic<bool> stop{false};
    std::atomic<long> saved{0}, failed{0};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuSeconds(serverPid);
    for (int t = 0; t < tills(); ++t)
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
    if (cpuMs)
        *cpuMs = saved > 0 ? (processCpuSeconds(serverPid) - cpuBefore) * 1000 / double(saved) : 0;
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

inline void text(sqlite3_stmt *st, int i, const QByteArray &v) { sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
inline void run(sqlite3_stmt *st)
{
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
}

// The introducer's points that one bill's points bring (one for every IntroducerEvery earned).
inline qint64 introducerChange(qint64 before) { return (before + qint64(PointsEarned)) / IntroducerEvery - before / IntroducerEvery; }

// Bills a second on one connection with `memory` (the running server's, see
// BenchRaw::runningServerMemory); *cpuMs, when given, gets the CPU milliseconds a bill took.
inline double rawRate(const QString &path, double seconds, const BenchRaw::ServerMemory &memory, const char *synchronous = "FULL",
                      double *cpuMs = nullptr)
{
    Raw r;
    sqlite3_open_v2(path.toUtf8().constData(), &r.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::string pragmas = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + synchronous + ";";
    sqlite3_exec(r.db, pragmas.c_str(), nullptr, nullptr, nullptr);
    BenchRaw::useMemory(r.db, memory);
    // The statements the server runs in a bill's transaction, in its order: what it reads to
    // check every figure (the branch, the member, the shop's rules, his level, each line's
    // goods, price level and purchase limit), the writes, the level and introducer it works
    // out after them, and the bill and member it answers with.
    sqlite3_stmt *begin = r.prepare("BEGIN IMMEDIATE"), *commit = r.prepare("COMMIT");
    sqlite3_stmt *schema = r.prepare("PRAGMA main.schema_version");
    sqlite3_stmt *branch = r.prepare("SELECT 1 FROM ChainSet WHERE Chain_Name = '总店'");
    sqlite3_stmt *member = r.prepare("SELECT M_State, AutoUp, M_Introducer, Remain_Money, M_Integral, Intro_Integral, C_R_Name, End_Data "
                                     "FROM Member WHERE M_id = ?");
    sqlite3_stmt *setup = r.prepare("SELECT ModMoney, Decimal_Digits, AddConsume, Int_Consume, Integral FROM Sys_Setup");
    sqlite3_stmt *points = r.prepare("SELECT Formula, UseIntegral, Integral, Diploid, DateTime1, DateTime2, Integral_Mod, Djq_jf FROM Integral");
    sqlite3_stmt *rate = r.prepare("SELECT C_Rebate FROM Rebate_Card WHERE C_R_Name = ? LIMIT 1");
    sqlite3_stmt *pointsRate = r.prepare("SELECT jfje FROM Rebate_Card WHERE C_R_Name = ? LIMIT 1");
    sqlite3_stmt *goods = r.prepare("SELECT G_id, G_Unit, Stock_State, S_Price, S_Rebate, Price_State, Special_offer, Date_Time1, "
                                    "Date_Time2, Special_Goods, G_Integral, Cost_Price, Jssp_Je, Jssp_Zt FROM Goods WHERE G_id = ?");
    sqlite3_stmt *grade = r.prepare("SELECT DJ_Rebate, DJ_Price, DJ_ZT FROM Grade_Rebate WHERE G_ID = ? AND C_R_Name = ? LIMIT 1");
    sqlite3_stmt *limit = r.prepare("SELECT G_Name, Xzzt, Xzsl FROM Goods WHERE G_id = ?");
    sqlite3_stmt *maxId = r.prepare("SELECT max(Consume_id) FROM M_Consume WHERE Consume_id BETWEEN ? AND ?");
    sqlite3_stmt *minus = r.prepare("SELECT MinusStock FROM Sys_Setup");
    sqlite3_stmt *stock = r.prepare("UPDATE Goods SET S_Amount = round(S_Amount + ?1, 4) WHERE G_id = ?2 AND (?3 OR round(S_Amount + ?1, 4) >= 0)");
    sqlite3_stmt *line = r.prepare("INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, "
                                   "Amount_IN, Amount_OUT, Profit, Consume_id, M_id, U_Name, Bz, C_Name, S_G_Unit, Jssp_Kssj, Jssp_Jssj, "
                                   "Stock_Moved) VALUES (2, '商品销售', ?, ?, 2, 1, 2, 0, 1, 1, ?, ?, 'admin', '', '总店', '个', '', '', -1)");
    sqlite3_stmt *memberUpdate = r.prepare(
        "UPDATE Member SET M_Money = round(M_Money - ?1, 4), M_Integral = M_Integral + ?2 - ?3, "
        "M_Consume = round(M_Consume + ?4, 4), EndConsume = ?5, Remain_Money = ?6, Intro_Integral = Intro_Integral + ?2 "
        "WHERE M_id = ?7 AND round(M_Money, 4) >= ?1 AND M_Integral >= ?3 AND (?2 <= 0 OR M_Integral + ?2 - ?3 <= 2147483647)");
    sqlite3_stmt *bill = r.prepare("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, C_M_ID, Consume_Money, Consume_Degree, "
                                   "R_Integral, R_Money, Cash, Reserve, Credit_Card, Integral, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, "
                                   "Debt, EraseMoney, Consume_BZ, U_Name, C_Name, C_Gd, del_zt) "
                                   "VALUES (?, ?, ?, '', 20, 0, 20, 0, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, '', 'admin', '总店', 0, 0)");
    sqlite3_stmt *levelNow = r.prepare("SELECT r.C_R_Name, r.C_Up FROM Rebate_Card r JOIN Member m ON m.M_id = ? "
                                       "WHERE r.C_Up <= m.M_Consume AND m.M_Consume <= r.C_Down ORDER BY r.C_Up DESC LIMIT 1");
    sqlite3_stmt *levelHeld = r.prepare("SELECT max(r.C_Up) FROM Rebate_Card r JOIN Member m ON m.M_id = ? WHERE r.C_R_Name = m.C_R_Name");
    sqlite3_stmt *level = r.prepare("UPDATE Member SET C_R_Name = ? WHERE M_id = ?");
    sqlite3_stmt *rule = r.prepare("SELECT Multilayer, Introducer FROM Integral");
    sqlite3_stmt *introducerThere = r.prepare("SELECT 1 FROM Member WHERE M_id = ?");
    sqlite3_stmt *introducer = r.prepare("UPDATE Member SET M_Integral = M_Integral + ?1 WHERE M_id = ?2 AND (?1 <= 0 OR M_Integral + ?1 <= 2147483647)");
    sqlite3_stmt *ledger = r.prepare("INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) VALUES (?, ?, ?, 'admin', ?)");
    sqlite3_stmt *log = r.prepare("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES (?, ?, 'admin')");
    sqlite3_stmt *answerBill = r.prepare("SELECT Consume_id, M_id, Consume_Money, Cash, Reserve, Credit_Card, R_Integral, Integral, FK_Djq, "
                                         "FK_Zfb, FK_Wx, FK_Qt, Consume_Degree FROM M_Consume WHERE Consume_id = ?");
    sqlite3_stmt *answerMember = r.prepare("SELECT M_id, M_Name, M_Tel, M_Address, M_Money, M_Consume, M_Integral, M_Degree FROM Member WHERE M_id = ?");

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuSeconds();
    long bills = 0;
    int seq = 0;
    QString lastSecond;
    const QByteArray m = memberId(0).toUtf8(), introducedBy = introducerOf(0).toUtf8();
    auto column = [](sqlite3_stmt *st, int i) {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };
    while (clock.elapsed() < seconds * 1000) {
        const QDateTime now = QDateTime::currentDateTime();
        const QString second = now.toString(QStringLiteral("yyyyMMddHHmmss"));
        seq = second == lastSecond ? seq + 1 : 1;
        lastSecond = second;
        const QByteArray id = (second + QStringLiteral("%1").arg(seq, 6, 10, QLatin1Char('0'))).toUtf8();
        const QByteArray when = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        run(begin);
        run(schema);
        run(branch);
        text(member, 1, m);
        sqlite3_step(member);
        const qint64 before = sqlite3_column_int64(member, 5);
        const QByteArray levelName = column(member, 6);
        sqlite3_reset(member);
        run(setup);
        run(points);
        text(rate, 1, levelName);
        run(rate);
        text(pointsRate, 1, levelName);
        run(pointsRate);
        for (int g = 0; g < LinesPerBill; ++g) {
            const QByteArray gid = goodsId(g).toUtf8();
            text(goods, 1, gid);
            run(goods);
            text(grade, 1, gid);
            text(grade, 2, levelName);
            run(grade);
        }
        for (int g = 0; g < LinesPerBill; ++g) {
            text(limit, 1, goodsId(g).toUtf8());
            run(limit);
        }
        text(maxId, 1, (second + QStringLiteral("000000")).toUtf8());
        text(maxId, 2, (second + QStringLiteral("999999")).toUtf8());
        run(maxId);
        run(minus);
        for (int g = 0; g < LinesPerBill; ++g) {
            const QByteArray gid = goodsId(g).toUtf8();
            sqlite3_bind_double(stock, 1, -1);
            text(stock, 2, gid);
            sqlite3_bind_int(stock, 3, 0);
            run(stock);
            text(line, 1, when);
            text(line, 2, gid);
            text(line, 3, id);
            text(line, 4, m);
            run(line);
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
        text(levelNow, 1, m);
        QByteArray reached;
        if (sqlite3_step(levelNow) == SQLITE_ROW)
            reached = column(levelNow, 0);
        sqlite3_reset(levelNow);
        text(levelHeld, 1, m);
        run(levelHeld);
        if (!reached.isEmpty() && reached != levelName) {
            text(level, 1, reached);
            text(level, 2, m);
            run(level);
        }
        run(rule);
        if (const qint64 change = introducerChange(before)) {
            text(introducerThere, 1, introducedBy);
            run(introducerThere);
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
        text(answerBill, 1, id);
        run(answerBill);
        text(answerMember, 1, m);
        run(answerMember);
        run(commit);
        ++bills;
    }
    if (cpuMs)
        *cpuMs = bills > 0 ? (threadCpuSeconds() - cpuBefore) * 1000 / double(bills) : 0;
    return bills / (clock.nsecsElapsed() / 1e9);
}

// One commit with a single-row change: the floor under every single-bill commit.
inline double commitRate(const QString &path, double seconds)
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

#ifdef QZORIN_BENCH_PG
// --- the same statements on PostgreSQL, one connection per till ---
// The tables the sale touches, in a schema of their own, with the columns the statements
// use and the same keys and indexes as the server's tables (so every insert keeps as many
// indexes up to date as it does there).
inline bool pgSeed(PGconn *c)
{
    const char *ddl = R"(
drop schema if exists sale_bench cascade;
create schema sale_bench;
set search_path = sale_bench;
create table member (m_id text primary key, m_name text, c_r_name text, m_state int not null default 0,
  autoup int not null default 0, m_introducer text default '', remain_money numeric(19,4) not null default 0,
  m_money numeric(19,4) not null default 0, m_integral bigint not null default 0, intro_integral bigint not null default 0,
  m_consume numeric(19,4) not null default 0, endconsume text default '', use_id text default '', m_tel text default '',
  m_shorthand text default '', m_credentials text default '', end_data text default '', m_address text default '',
  m_degree int not null default 0);
create index on member (use_id); create index on member (m_tel); create index on member (m_name);
create index on member (m_shorthand); create index on member (m_credentials); create index on member (m_introducer);
create table goods (g_id text primary key, g_name text, g_unit text, stock_state int not null default 0,
  s_price numeric(19,4) not null default 0, cost_price numeric(19,4) not null default 0, s_amount double precision not null default 0,
  g_shorthand text default '', g_tm text default '', g_sort text default '', s_rebate double precision default 1,
  price_state int default 0, special_offer numeric(19,4) default 0, date_time1 text default '', date_time2 text default '',
  special_goods int default 0, g_integral int default 0, jssp_je double precision default 0, jssp_zt int default 0,
  xzzt int default 0, xzsl int default 0);
create index on goods (g_shorthand); create index on goods (g_tm); create index on goods (g_name); create index on goods (g_sort);
create table stockchange (id bigint generated always as identity primary key, state int, statebz text, date_time text, g_id text,
  price numeric(19,4), rebate double precision, member_price numeric(19,4), amount_in double precision, amount_out double precision,
  profit numeric(19,4), consume_id text, m_id text, u_name text, bz text, c_name text, s_g_unit text, jssp_kssj text, jssp_jssj text,
  stock_moved double precision);
create index on stockchange (consume_id); create index on stockchange (g_id, date_time); create index on stockchange (date_time);
create table m_consume (consume_id text primary key, date_time text, m_id text, c_m_id text, consume_money numeric(19,4),
  consume_degree int, r_integral bigint, r_money numeric(19,4), cash numeric(19,4), reserve numeric(19,4), credit_card numeric(19,4),
  integral bigint, fk_djq numeric(19,4), fk_zfb numeric(19,4), fk_wx numeric(19,4), fk_qt numeric(19,4), debt numeric(19,4),
  erasemoney numeric(19,4), consume_bz text, u_name text, c_name text, c_gd int, del_zt int);
create index on m_consume (m_id, date_time); create index on m_consume (date_time);
create table log_work (id bigint generated always as identity primary key, log_time text, content text, u_name text);
create index on log_work (log_time);
create table m_integral (id bigint generated always as identity primary key, m_id text, date_time text, integral bigint,
  u_name text, integral_bz text);
create index on m_integral (m_id, date_time); create index on m_integral (date_time);
create table sys_setup (minusstock int not null default 0, modmoney int default 0, decimal_digits int default 2,
  addconsume int default 0, int_consume int default 0, integral int default 0); insert into sys_setup (minusstock) values (0);
create table integral (multilayer int, introducer int, formula text default '', useintegral int default 0, integral int default 1,
  diploid int default 0, datetime1 text default '', datetime2 text default '', integral_mod int default 0, djq_jf int default 0);
create table rebate_card (id text primary key, c_r_name text, c_rebate double precision, c_up numeric(19,4), c_down numeric(19,4),
  jfje numeric(19,4) default 0);
create index on rebate_card (c_r_name);
insert into rebate_card values ('1', '普通会员', 1, 0, 999.99), ('2', '银卡会员', 0.95, 1000, 99999999);
create table chainset (chain_name text primary key); insert into chainset values ('总店');
create table grade_rebate (id bigint generated always as identity primary key, g_id text, c_r_name text,
  dj_rebate double precision, dj_price numeric(19,4), dj_zt int);
create index on grade_rebate (g_id, c_r_name);
)";
    if (!PgSide::ok(PQexec(c, ddl)))
        return false;
    QString rows = QStringLiteral("insert into integral values (1, %1);").arg(IntroducerEvery);
    for (int g = 0; g < LinesPerBill; ++g)
        rows += QStringLiteral("insert into goods (g_id, g_name, g_unit, stock_state, s_price, cost_price, s_amount) "
                               "values ('%1', '商品%2', '个', 0, %3, 1, 100000000);").arg(goodsId(g)).arg(g).arg(Price);
    for (int m = 0; m < 2 * tills(); ++m)
        rows += QStringLiteral("insert into member (m_id, m_name, c_r_name, m_money, m_integral, autoup, m_introducer) "
                               "values ('%1', '会员', '普通会员', 100000000, 1000000, 1, '%2');")
                    .arg(memberId(m), m < tills() ? introducerOf(m) : QString());
    return PgSide::ok(PQexec(c, rows.toUtf8().constData())) && PgSide::ok(PQexec(c, "vacuum analyze"))
        && PgSide::ok(PQexec(c, "reset search_path"));
}

// One till on its own connection. The statements go in pipeline mode, the way a server near
// PostgreSQL would send them: the reads that decide the bill (its number, the member, the
// rules) in one round trip, then every write and the COMMIT in a second. The bill number is
// the server's form; the two digits after the second are the till's, so that the tills
// need no lock of their own to make unique numbers (PostgreSQL's row locks are all they share).
class PgTill
{
public:
    explicit PgTill(int till) : m_till(till), m_member(memberId(till).toUtf8()), m_introducer(introducerOf(till).toUtf8()) {}
    ~PgTill()
    {
        if (m_c)
            PQfinish(m_c);
    }

    bool open()
    {
        std::string why;
        m_c = PgSide::connect(&why);
        if (!m_c)
            return false;
        if (!PgSide::ok(PQexec(m_c, "set search_path = sale_bench")))
            return false;
        const char *const statements[][2] = {
            {"branch", "select 1 from chainset where chain_name = '总店'"},
            {"member", "select m_state, autoup, m_introducer, remain_money, m_integral, intro_integral, c_r_name, end_data "
                       "from member where m_id = $1"},
            {"setup", "select modmoney, decimal_digits, addconsume, int_consume, integral from sys_setup"},
            {"points", "select formula, useintegral, integral, diploid, datetime1, datetime2, integral_mod, djq_jf from integral"},
            {"rate", "select c_rebate from rebate_card where c_r_name = $1 limit 1"},
            {"points_rate", "select jfje from rebate_card where c_r_name = $1 limit 1"},
            {"goods", "select g_id, g_unit, stock_state, s_price, s_rebate, price_state, special_offer, date_time1, date_time2, "
                      "special_goods, g_integral, cost_price, jssp_je, jssp_zt from goods where g_id = $1"},
            {"grade", "select dj_rebate, dj_price, dj_zt from grade_rebate where g_id = $1 and c_r_name = $2 limit 1"},
            {"limit", "select g_name, xzzt, xzsl from goods where g_id = $1"},
            {"max_id", "select max(consume_id) from m_consume where consume_id between $1 and $2"},
            {"minus", "select minusstock from sys_setup"},
            {"stock", "update goods set s_amount = round((s_amount + $1)::numeric, 4) where g_id = $2 "
                      "and ($3::int <> 0 or round((s_amount + $1)::numeric, 4) >= 0)"},
            {"line", "insert into stockchange (state, statebz, date_time, g_id, price, rebate, member_price, amount_in, amount_out, "
                     "profit, consume_id, m_id, u_name, bz, c_name, s_g_unit, jssp_kssj, jssp_jssj, stock_moved) "
                     "values (2, '商品销售', $1, $2, 2, 1, 2, 0, 1, 1, $3, $4, 'admin', '', '总店', '个', '', '', -1)"},
            {"member_update", "update member set m_money = round(m_money - $1, 4), m_integral = m_integral + $2 - $3, "
                              "m_consume = round(m_consume + $4, 4), endconsume = $5, remain_money = $6, "
                              "intro_integral = intro_integral + $2 where m_id = $7 and round(m_money, 4) >= $1 and m_integral >= $3 "
                              "and ($2 <= 0 or m_integral + $2 - $3 <= 2147483647)"},
            {"bill", "insert into m_consume (consume_id, date_time, m_id, c_m_id, consume_money, consume_degree, r_integral, r_money, "
                     "cash, reserve, credit_card, integral, fk_djq, fk_zfb, fk_wx, fk_qt, debt, erasemoney, consume_bz, u_name, "
                     "c_name, c_gd, del_zt) "
                     "values ($1, $2, $3, '', 20, 0, 20, 0, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, '', 'admin', '总店', 0, 0)"},
            {"level_now", "select r.c_r_name, r.c_up from rebate_card r join member m on m.m_id = $1 "
                          "where r.c_up <= m.m_consume and m.m_consume <= r.c_down order by r.c_up desc limit 1"},
            {"level", "update member set c_r_name = $1 where m_id = $2"},
            {"level_held", "select max(r.c_up) from rebate_card r join member m on m.m_id = $1 where r.c_r_name = m.c_r_name"},
            {"rule", "select multilayer, introducer from integral"},
            {"introducer_there", "select 1 from member where m_id = $1"},
            {"introducer", "update member set m_integral = m_integral + $1 where m_id = $2 "
                           "and ($1 <= 0 or m_integral + $1 <= 2147483647)"},
            {"ledger", "insert into m_integral (m_id, date_time, integral, u_name, integral_bz) values ($1, $2, $3, 'admin', $4)"},
            {"log", "insert into log_work (log_time, content, u_name) values ($1, $2, 'admin')"},
            {"answer_bill", "select consume_id, m_id, consume_money, cash, reserve, credit_card, r_integral, integral, fk_djq, "
                            "fk_zfb, fk_wx, fk_qt, consume_degree from m_consume where consume_id = $1"},
            {"answer_member", "select m_id, m_name, m_tel, m_address, m_money, m_consume, m_integral, m_degree from member where m_id = $1"},
        };
        for (const auto &s : statements)
            if (!PgSide::ok(PQprepare(m_c, s[0], s[1], 0, nullptr)))
                return false;
        return PQenterPipelineMode(m_c) == 1;
    }

    // One bill; false when PostgreSQL refused a statement (the bill is rolled back).
    bool saveBill()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString second = now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("%1").arg(m_till, 2, 10, QLatin1Char('0'));
        const QByteArray when = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();

        // The server's statements in its order: the reads that check the bill in one round trip,
        // then the writes, what is worked out after them and the answer's reads with the COMMIT
        // in a second. The level the prices are read at is the one the last bill left.
        begin();
        send("branch", {});
        send("member", {m_member});
        send("setup", {});
        send("points", {});
        send("rate", {m_level});
        send("points_rate", {m_level});
        for (int g = 0; g < LinesPerBill; ++g) {
            const QByteArray gid = goodsId(g).toUtf8();
            send("goods", {gid});
            send("grade", {gid, m_level});
        }
        for (int g = 0; g < LinesPerBill; ++g)
            send("limit", {goodsId(g).toUtf8()});
        send("max_id", {(second + QStringLiteral("0000")).toUtf8(), (second + QStringLiteral("9999")).toUtf8()});
        send("minus", {});
        std::vector<PGresult *> reads;
        if (!finish(&reads))
            return rollback();
        PGresult *const member = reads[2], *const maxId = reads[reads.size() - 2];
        const QByteArray last(PQgetvalue(maxId, 0, 0));
        const int next = last.isEmpty() ? 1 : last.mid(second.size()).toInt() + 1;
        const qint64 before = QByteArray(PQgetvalue(member, 0, 5)).toLongLong();
        m_level = QByteArray(PQgetvalue(member, 0, 6));
        for (PGresult *r : reads)
            PQclear(r);
        const QByteArray id = (second + QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'))).toUtf8();

        for (int g = 0; g < LinesPerBill; ++g) {
            const QByteArray gid = goodsId(g).toUtf8();
            send("stock", {"-1", gid, "0"});
            send("line", {when, gid, id, m_member});
        }
        send("member_update", {"12", "20", "0", "20", when, "0", m_member});
        send("bill", {id, when, m_member});
        send("level_now", {m_member});
        send("level_held", {m_member});
        // The server writes a level reached in the same transaction, after reading it; in a
        // pipeline that is known only with the answers, so the update goes with the next bill.
        if (!m_reached.isEmpty() && m_reached != m_level)
            send("level", {m_reached, m_member});
        send("rule", {});
        if (const qint64 change = introducerChange(before)) {
            const QByteArray n = QByteArray::number(change);
            send("introducer_there", {m_introducer});
            send("introducer", {n, m_introducer});
            send("ledger", {m_introducer, when, n, QByteArray("介绍人积分：单号") + id});
        }
        send("log", {when, QByteArray("会员消费：单号") + id});
        send("answer_bill", {id});
        send("answer_member", {m_member});
        sendText("COMMIT");
        std::vector<PGresult *> writes;
        if (!finish(&writes))
            return rollback();
        // Two statements a line, then the member and the bill, before the level's read.
        PGresult *const levelNow = writes[2 * LinesPerBill + 2];
        m_reached = PQntuples(levelNow) > 0 ? QByteArray(PQgetvalue(levelNow, 0, 0)) : QByteArray();
        bool changed = true;   // every conditional update found its row, as the server insists
        for (PGresult *r : writes) {
            if (PQresultStatus(r) == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(r), "UPDATE 0") == 0)
                changed = false;
            PQclear(r);
        }
        return changed;
    }

private:
    void begin() { sendText("BEGIN"); }
    void sendText(const char *sql) { PQsendQueryParams(m_c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0); }
    void send(const char *name, std::initializer_list<QByteArray> params)
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PQsendQueryPrepared(m_c, name, int(values.size()), values.data(), nullptr, nullptr, 0);
    }
    // Sends what was queued and collects one result per statement; false when one failed.
    bool finish(std::vector<PGresult *> *results)
    {
        PQpipelineSync(m_c);
        bool good = true;
        for (;;) {
            PGresult *r = PQgetResult(m_c);
            if (!r)
                continue;   // the end of one statement's results
            const ExecStatusType s = PQresultStatus(r);
            if (s == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
                if (s != PGRES_PIPELINE_ABORTED)
                    std::fprintf(stderr, "PostgreSQL: %s", PQresultErrorMessage(r));
                good = false;
            }
            results->push_back(r);
        }
        if (!good) {
            for (PGresult *r : *results)
                PQclear(r);
            results->clear();
        }
        return good;
    }
    bool rollback()
    {
        sendText("ROLLBACK");
        std::vector<PGresult *> r;
        finish(&r);
        for (PGresult *x : r)
            PQclear(x);
        return false;
    }

    int m_till;
    QByteArray m_member, m_introducer, m_level = "普通会员", m_reached;
    PGconn *m_c = nullptr;
};

// Bills a second with every till saving bills on its own connection; 0 when a till cannot
// connect.
inline double pgRate(double seconds)
{
    std::vector<std::unique_ptr<PgTill>> all;
    for (int t = 0; t < tills(); ++t) {
        all.push_back(std::make_unique<PgTill>(t));
        if (!all.back()->open())
            return 0;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> saved{0}, failed{0};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int t = 0; t < tills(); ++t)
        threads.emplace_back([&, t] {
            while (!stop)
                (all[t]->saveBill() ? saved : failed)++;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
    stop = true;
    for (auto &th : threads)
        th.join();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (failed)
        std::fprintf(stderr, "PostgreSQL: %ld bills failed\n", failed.load());
    return saved / elapsed;
}
#endif

} // namespace SaleWork
