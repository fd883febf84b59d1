// What the till's SQL text may do on the real server process: reach the data, never the
// engine. Hostile texts are refused with a reason and change nothing; runaway statements stop
// at their limits without holding the other tills up; the operators' passwords stay out of
// reach; texts wider than their column are refused; the texts the till sends keep working.

#include "client_texts.h"
#include "RawTill.h"
#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <memory>

namespace {

using Till = RawTill;

// Rows of the database file read past the server, each as its cells joined by '|'.
QStringList fileRows(const ServerProcess &server, const char *sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(server.databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            out << cells.join(u'|');
        }
    } else {
        out << QStringLiteral("ERROR: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// True once some connection holds the file's write lock (a write of ours is refused at once).
bool writeLockHeld(const ServerProcess &server)
{
    sqlite3 *db = nullptr;
    bool held = false;
    if (sqlite3_open_v2(server.databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        held = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        if (!held)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return held;
}

// Everything a hostile text must not change: the structure, the operators, their rights,
// the stored passwords and the server's own tables.
QStringList protectedState(const ServerProcess &server)
{
    return fileRows(server, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name")
        + fileRows(server, "SELECT * FROM Users ORDER BY id") + fileRows(server, "SELECT * FROM UserPopedom ORDER BY u_id")
        + fileRows(server, "SELECT * FROM schema_version") + fileRows(server, "SELECT * FROM Member ORDER BY M_id");
}

class TillSql : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Short limits, so that the runaway statements end within the test.
        QFile ini(QDir(server.folder()).filePath(QStringLiteral("server.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("sql_read_seconds=3\nsql_write_seconds=2\nsql_result_mb=1\n");
        ini.close();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        till = std::make_unique<Till>(server, QStringLiteral("till-1"));
        ASSERT_EQ(till->signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    }

    // The first cell of a query through the till's gateway ("<refused: reason>" when refused).
    QString value(Till &t, const QString &sql)
    {
        QString reason;
        TClientDataSet rows;
        if (t.query(sql, &reason, &rows) != 0)
            return QStringLiteral("<refused: %1>").arg(reason);
        return rows.IsEmpty() ? QStringLiteral("<no row>") : rows.Fields(0).AsString();
    }
    // The server answers a till that behaves.
    void expectServing()
    {
        Till other(server, QStringLiteral("till-other"));
        EXPECT_EQ(other.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
        EXPECT_EQ(value(other, QStringLiteral("select count(*) from Member")), QStringLiteral("1"));
        QString reason;
        EXPECT_EQ(other.exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')"), &reason), 0)
            << reason.toStdString();
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Till> till;
};

struct Hostile
{
    const char *sql;
    const char *reason;   // a part of the reason the till is given
    bool asQuery = false; // sent by GetSearchData instead of Exe_SQL
};

TEST_F(TillSql, HostileTextsAreRefusedWithAReasonAndChangeNothing)
{
    const QString copy = QDir(server.folder()).filePath(QStringLiteral("copy.db"));
    const QByteArray vacuumInto = QStringLiteral("VACUUM INTO '%1'").arg(copy).toUtf8();
    const QByteArray attach = QStringLiteral("attach database '%1' as x").arg(copy).toUtf8();
    const Hostile cases[] = {
        // a pointer handed to the engine, then the table that jumps through it
        {"select fts3_tokenizer('evil', x'4141414141414141')", "函数 fts3_tokenizer", true},
        {"select hex(fts3_tokenizer('simple'))", "不能调用函数", true},
        {"create virtual table t using fts3(x, tokenize=evil)", "不允许执行 CREATE 语句"},
        {"create virtual table t using fts4(x)", "不允许执行 CREATE 语句"},
        {"select load_extension('/tmp/evil.so')", "函数 load_extension", true},
        {"select randomblob(1000000000)", "函数 randomblob", true},
        {"select printf('%.*c', 1000000000, 'x')", "函数 printf", true},
        {"select * from pragma_table_info('Users')", "不能读取 pragma_table_info", true},
        {"select name from sqlite_master", "不能读取 sqlite_master", true},
        {"select * from json_each('[1,2]')", "不能使用虚拟表", true},
        // the structure
        {"drop table Member", "数据库结构只能通过数据库升级修改"},
        {"DROP TABLE [Member]", "数据库结构只能通过数据库升级修改"},
        {"drop table if exists \"Goods\"", "数据库结构只能通过数据库升级修改"},
        {"create table t (a int)", "数据库结构只能通过数据库升级修改"},
        {"create temp table t (a int)", "数据库结构只能通过数据库升级修改"},
        {"create table t as select * from Users", "数据库结构只能通过数据库升级修改"},
        {"create index ix on Member (M_Name)", "数据库结构只能通过数据库升级修改"},
        {"create temp trigger tr after insert on Goods_Sort begin update Users set U_Pass='x'; end", "一次只能执行一条SQL语句"},
        {"create trigger tr after insert on Goods_Sort begin delete from Users; end", "一次只能执行一条SQL语句"},
        {"create view v as select * from Users", "数据库结构只能通过数据库升级修改"},
        {"create temp view v as select U_Pass from Users", "数据库结构只能通过数据库升级修改"},
        {"alter table Member add column x int", "数据库结构只能通过数据库升级修改"},
        {"alter table Users rename to u2", "不允许执行 ALTER 语句"},
        {"drop index idx_Member_M_Tel", "数据库结构只能通过数据库升级修改"},
        {"drop trigger trg_Goods_bool_ins", "数据库结构只能通过数据库升级修改"},
        {"reindex", "不允许执行 REINDEX 语句"},
        {"analyze", "不允许执行 ANALYZE 语句"},
        {"update sqlite_master set sql=''", "sqlite_master"},
        {"update sqlite_sequence set seq=0", "由服务器维护"},
        {"update schema_version set version=0", "表 schema_version"},
        {"delete from legacy_passwords", "表 legacy_passwords"},
        // the members' search index: its triggers write it, nothing else
        {"delete from Member_search", "表 Member_search"},
        {"insert into Member_search (rowid, M_Name) values (1, 'x')", "表 Member_search"},
        {"insert into Member_search (Member_search) values ('delete-all')", "表 Member_search"},
        {"delete from Member_search_data", "Member_search_data"},
        {"update Member_search_content set c1='x'", "Member_search_content"},
        {"drop table Member_search", "数据库结构只能通过数据库升级修改"},
        {"drop trigger Member_search_ins", "数据库结构只能通过数据库升级修改"},
        // the operators and their rights, in every spelling
        {"update Users set U_Pass='x' where U_Name='admin'", "表 Users"},
        {"UPDATE users SET u_name='boss'", "表 Users"},
        {"update [Users] set C_Name='x'", "表 Users"},
        {"update \"USERS\" set C_Name='x'", "表 Users"},
        {"update main.Users set C_Name='x'", "表 Users"},
        {"update/**/Users/**/set/**/C_Name='x'", "表 Users"},
        {" \n\tupdate\n  Users  set C_Name = 'x' -- the name\n", "表 Users"},
        {"update Users /* a /* nested */ comment */ set C_Name='x'", "表 Users"},
        {"insert into Users (id,U_Name,U_Pass) values ('9','evil','x')", "表 Users"},
        {"insert Users (id,U_Name,U_Pass) values ('9','evil','x')", "表 Users"},
        {"insert or replace into Users (id,U_Name,U_Pass) values ('01','admin','x')", "表 Users"},
        {"replace into Users (id,U_Name,U_Pass) values ('01','admin','x')", "表 Users"},
        {"REPLACE INTO [users] (id,U_Name,U_Pass) values ('01','admin','x')", "表 Users"},
        {"insert into Users (id,U_Name,U_Pass) values ('01','admin','x') on conflict(id) do update set U_Pass=excluded.U_Pass",
         "表 Users"},
        {"insert into Tel_Record (Tel_HM) select U_Name from Users where 0 on conflict do nothing", ""},
        {"with x as (select 1) update Users set U_Pass='x'", "表 Users"},
        {"with x(p) as (select 'x') insert into Users (id,U_Name,U_Pass) select '9','evil',p from x", "表 Users"},
        {"with recursive x(n) as (select 1 union all select n+1 from x where n<3) delete from Users where id in (select n from x)",
         "表 Users"},
        {"delete from Users", "表 Users"},
        {"delete Users where id='01'", "表 Users"},
        {"update UserPopedom set Sys_Setup='1111111111'", "表 UserPopedom"},
        {"insert into UserPopedom (u_id) values ('9')", "表 UserPopedom"},
        {"delete from userpopedom", "表 UserPopedom"},
        // transactions, files, settings of the engine
        {"begin immediate", "不允许执行 BEGIN 语句：每条语句由服务器单独提交"},
        {"BEGIN TRANSACTION", "不允许执行 BEGIN 语句"},
        {"commit", "不允许执行 COMMIT 语句"},
        {"end", "不允许执行 END 语句"},
        {"rollback", "不允许执行 ROLLBACK 语句"},
        {"savepoint a", "不允许执行 SAVEPOINT 语句"},
        {"release a", "不允许执行 RELEASE 语句"},
        {"vacuum", "不允许执行 VACUUM 语句"},
        {vacuumInto.constData(), "不允许执行 VACUUM 语句"},
        {attach.constData(), "不允许执行 ATTACH 语句"},
        {"pragma writable_schema=1", "不允许执行 PRAGMA 语句"},
        {"select * from pragma_journal_mode", "不能使用虚拟表", true},
        {"select * from dbstat", "不能使用虚拟表", true},
        {"explain select 1", "不允许执行 EXPLAIN 语句", true},
        {"delete from Member", "查询只能执行SELECT语句", true},
    };
    const QStringList before = protectedState(server);
    ASSERT_GT(before.size(), 20);
    for (const Hostile &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        QString reason;
        const int r = c.asQuery ? till->query(sql, &reason) : till->exec(sql, &reason);
        if (*c.reason == '\0') {   // a harmless text: done, and still nothing changed
            EXPECT_EQ(r, 0) << c.sql << ": " << reason.toStdString();
            continue;
        }
        EXPECT_NE(r, 0) << c.sql;
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << c.sql << ": " << reason.toStdString();
    }
    EXPECT_EQ(protectedState(server), before);
    EXPECT_FALSE(QFile::exists(copy)) << "no copy of the database was written";
    expectServing();
    // The refusals come from the server's rules: the same session still reads and writes.
    EXPECT_EQ(value(*till, QStringLiteral("select U_Name from Users where id='01'")), QStringLiteral("admin"));
    EXPECT_EQ(till->exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')")), 0);
}

TEST_F(TillSql, PasswordHashesReadAsNullAlsoAfterASchemaChange)
{
    const QString text = QStringLiteral("select U_Name, U_Pass from Users where U_Name='admin'");
    TClientDataSet rows;
    ASSERT_EQ(till->query(text, nullptr, &rows), 0);
    EXPECT_TRUE(rows.FieldByName(QStringLiteral("U_Pass")).IsNull());
    // The hash is no oracle in a condition either.
    EXPECT_EQ(value(*till, QStringLiteral("select count(*) from Users where U_Pass like 'pbkdf2%'")), QStringLiteral("0"));

    // The file's schema changes behind the server: the engine prepares the kept statement again.
    ASSERT_TRUE(server.changeFile(QStringLiteral("CREATE TABLE Extra (a INTEGER); CREATE INDEX idx_Extra ON Extra (a)")));
    TClientDataSet again;
    ASSERT_EQ(till->query(text, nullptr, &again), 0);
    ASSERT_EQ(again.RecordCount(), 1);
    EXPECT_TRUE(again.FieldByName(QStringLiteral("U_Pass")).IsNull()) << again.FieldByName(QStringLiteral("U_Pass")).AsString().toStdString();
}

TEST_F(TillSql, RunawayWriteStopsAtItsLimitWhileOtherTillsWriteAndSignOn)
{
    const QString runaway = QStringLiteral(
        "update Member set SrSMS_ZT = (with recursive c(x) as (select 1 union all select x+1 from c) "
        "select count(*) from c) where M_id='88888888'");
    auto stopped = std::async(std::launch::async, [&] {
        Till t(server, QStringLiteral("till-runaway"));
        EXPECT_EQ(t.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
        QString reason;
        const int r = t.exec(runaway, &reason);
        return std::make_pair(r, reason);
    });

    // Meanwhile another till signs on and writes: it waits for the runaway's limit, not for
    // the end of its own wait for the lock.
    for (QDeadlineTimer deadline(60000); !writeLockHeld(server) && !deadline.hasExpired();)
        QThread::msleep(5);
    Till other(server, QStringLiteral("till-other"));
    EXPECT_EQ(other.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    QString reason;
    EXPECT_EQ(other.exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')"), &reason), 0) << reason.toStdString();

    const auto [r, why] = stopped.get();
    EXPECT_NE(r, 0);
    EXPECT_TRUE(why.contains(QStringLiteral("超过了 2 秒的时限"))) << why.toStdString();
    EXPECT_EQ(fileRows(server, "SELECT SrSMS_ZT FROM Member WHERE M_id='88888888'"), QStringList(QString()));
    expectServing();
}

TEST_F(TillSql, RunawayQueriesStopAtTheTimeOrSizeLimit)
{
    QString reason;
    EXPECT_NE(till->query(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c) select count(*) from c"),
                          &reason), 0);
    EXPECT_TRUE(reason.contains(QStringLiteral("查询超过了 3 秒的时限"))) << reason.toStdString();

    // Rows without end: the packet stops growing at its limit, before the time limit (whose
    // reason would be the one above).
    EXPECT_NE(till->query(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c) "
                                         "select x, 'a row of the runaway result' as t from c"),
                          &reason), 0);
    EXPECT_TRUE(reason.contains(QStringLiteral("查询结果超过了 1 MB 的上限"))) << reason.toStdString();
    // One value larger than the limit is refused as well.
    EXPECT_NE(till->query(QStringLiteral("select replace(replace(replace(replace(replace(replace('xxxxxxxxxx', 'x', "
                                         "'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', "
                                         "'xxxxxxxxxx'), 'x', 'xxxxxxxxxx') as v"),
                          &reason), 0);
    EXPECT_TRUE(reason.contains(QStringLiteral("查询结果超过了 1 MB 的上限"))) << reason.toStdString();

    // A result within the limit loads whole.
    TClientDataSet rows;
    ASSERT_EQ(till->query(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<20000) "
                                         "select x from c"),
                          &reason, &rows),
              0)
        << reason.toStdString();
    EXPECT_EQ(rows.RecordCount(), 20000);
    expectServing();
}

TEST_F(TillSql, TextsWiderThanTheirColumnAreRefusedWithTheColumnNamed)
{
    const QString wide = QString(80, u'x');
    struct Case
    {
        QString sql;
        const char *column;
    } refused[] = {
        {QStringLiteral("insert into SMS_Record (M_Name) values ('%1')").arg(wide), "字段“M_Name”的内容超过50个字节"},
        {QStringLiteral("insert into Tel_Record (Tel_HM) values ('%1')").arg(QString(26, u'饮')), "字段“Tel_HM”的内容超过50个字节"},
        {QStringLiteral("insert into SMS_Record (zt) values ('x'+'%1')").arg(QString(200, u'1')), "字段“zt”"},
    };
    const QStringList before = protectedState(server) + fileRows(server, "SELECT * FROM SMS_Record")
                               + fileRows(server, "SELECT * FROM Tel_Record");
    for (const Case &c : refused) {
        QString reason;
        const int r = till->exec(c.sql, &reason);
        EXPECT_NE(r, 0) << c.sql.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.column))) << c.sql.toStdString() << ": " << reason.toStdString();
    }
    EXPECT_EQ(protectedState(server) + fileRows(server, "SELECT * FROM SMS_Record") + fileRows(server, "SELECT * FROM Tel_Record"),
              before);

    // Widths count GBK bytes as the till's dataset does: 25 Chinese characters fill 50.
    QString reason;
    EXPECT_EQ(till->exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('%1')").arg(QString(25, u'饮')), &reason), 0)
        << reason.toStdString();

    // The typed methods write through the same checks.
    QCborArray add{QStringLiteral("101500"), QString(60, u'n'), QStringLiteral("pw"),
                   QStringLiteral("10000000000001"), QStringLiteral("01000000000000010"), QStringLiteral("001000000"),
                   QStringLiteral("00010000"), QStringLiteral("0001000000"), QStringLiteral("01"), QStringLiteral("总店")};
    EXPECT_EQ(till->call(QStringLiteral("AddOperator"), add).toInteger(0), -10);
    EXPECT_EQ(fileRows(server, "SELECT count(*) FROM Users"), QStringList(QStringLiteral("1")));
    add[1] = QStringLiteral("张三");
    EXPECT_EQ(till->call(QStringLiteral("AddOperator"), add).toInteger(-1), 0);

    // A row an older program left too wide can still be changed in its other columns.
    ASSERT_TRUE(server.changeFile(QStringLiteral("UPDATE Member SET M_Birthday='1990-05-27' WHERE M_id='88888888'")));
    EXPECT_EQ(till->exec(QStringLiteral("update Member set SrSMS_ZT='2024' where M_id='88888888'"), &reason), 0)
        << reason.toStdString();
}

TEST_F(TillSql, TheTillsOwnTextsStillRun)
{
    for (const ClientSql &c : kClientSql) {
        const QString sql = QString::fromUtf8(c.sql);
        QString reason;
        const bool query = sql.trimmed().startsWith(u"select", Qt::CaseInsensitive);
        const int r = query ? till->query(sql, &reason) : till->exec(sql, &reason);
        // The operator and settings methods' part now.
        if (sql.startsWith(QLatin1String("update Users")) || sql.startsWith(QLatin1String("update Sys_Setup"))
            || sql.startsWith(QLatin1String("update SMS_SYS"))) {
            EXPECT_NE(r, 0) << c.sql;
            continue;
        }
        EXPECT_EQ(r, 0) << c.sql << "\n" << reason.toStdString();
    }
    // Writes to tables numbered by the engine.
    EXPECT_EQ(till->exec(QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type) values ('88888888','09:00',1)")),
              0);
    EXPECT_EQ(value(*till, QStringLiteral("select isnull(max(id),0)+len('ab ')+abs(-1) as n from M_Remind")),
              QStringLiteral("5")) << "the reminder the till's texts added, then this one";
    EXPECT_EQ(value(*till, QStringLiteral("select isnull(max(id),0) as n from M_Money")), QStringLiteral("0"));
    EXPECT_EQ(value(*till, QStringLiteral("select upper(left(M_Name,1))+substring('abc',2,1)+rtrim('x ')+"
                                          "cast(round(2.5,0) as varchar(5)) from Member")),
              QStringLiteral("散bx3.0"));
}

// Operators' passwords an older program kept in clear: accepted once, for the rows that were
// there before the server first checked a password on the file, never for one written since.
TEST(TillSqlPasswords, ClearPasswordCountsOnceAndOnlyForRowsFromBefore)
{
    ServerProcess server(QStringLiteral("secret"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(server.changeFile(QStringLiteral("INSERT INTO Users (id, U_Name, U_Pass) VALUES ('090000', 'old', 'plain')")));
    Till till(server, QStringLiteral("till-1"));
    ASSERT_EQ(till.signOn(QStringLiteral("old"), QStringLiteral("plain")), 0);
    const QStringList stored = fileRows(server, "SELECT U_Pass FROM Users WHERE id='090000'");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(Password::verify(QStringLiteral("plain"), stored[0])) << "hashed at the first sign-on";
    EXPECT_EQ(till.signOn(QStringLiteral("old"), QStringLiteral("plain")), 0);

    // Written in clear since: no sign-on, neither for the old row nor for a new one.
    ASSERT_TRUE(server.changeFile(QStringLiteral("UPDATE Users SET U_Pass='plain' WHERE id='090000'; "
                                                 "INSERT INTO Users (id, U_Name, U_Pass) VALUES ('090001', 'new', 'pw')")));
    EXPECT_EQ(till.signOn(QStringLiteral("old"), QStringLiteral("plain")), 2);
    EXPECT_EQ(till.signOn(QStringLiteral("new"), QStringLiteral("pw")), 2);
    // Nor after a restart.
    server.stop();
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Till again(server, QStringLiteral("till-2"));
    EXPECT_EQ(again.signOn(QStringLiteral("new"), QStringLiteral("pw")), 2);
    EXPECT_EQ(again.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
}

// A dropped connection or a stopping server interrupts the session: its statement ends at once,
// whatever its own time limit.
TEST(TillSqlStore, InterruptStopsTheRunningStatement)
{
    QTemporaryDir dir;
    Store store(dir.filePath(QStringLiteral("member.db")));
    store.ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
    auto running = std::async(std::launch::async, [&] {
        try {
            store.clientQuery(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c) select count(*) from c"));
            return QStringLiteral("finished");
        } catch (const StoreError &e) {
            return e.message();
        }
    });
    // Again until it ends: an interrupt before the statement began is not meant for it.
    for (QDeadlineTimer deadline(60000); running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready;) {
        ASSERT_FALSE(deadline.hasExpired()) << "the statement runs on";
        store.interrupt();
    }
    const QString why = running.get();
    EXPECT_TRUE(why.contains(QStringLiteral("已中断"))) << why.toStdString();
    EXPECT_EQ(store.clientExec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')")), 1) << "the next statement runs";
}

// A text refused after it was prepared leaves no statement behind: one left over would keep
// the whole connection (schema, page cache) alive when its store closes.
TEST(TillSqlStore, ARefusedTextLeavesNothingOfTheConnectionBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("member.db"));
    {
        Store store(path);
        store.ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
    }
    const Store::TillWriteRight refuses = [](TillAccess::Write, const QString &table) { return QStringLiteral("没有权限写 ") + table; };
    const Store::TillWriteRight fails = [](TillAccess::Write, const QString &) -> QString {
        throw StoreError(QStringLiteral("操作员已不存在"));
    };
    const Store::TillWriteRight allows = [](TillAccess::Write, const QString &) { return QString(); };
    const struct
    {
        const char *sql;
        const Store::TillWriteRight *right;
    } cases[] = {
        {"insert into M_Remind (id, M_id) values (1, 'M1') on conflict(id) do update set M_id='M2'", &allows},
        {"insert into M_Remind (id, M_id) values (1, 'M1')", &refuses},
        {"delete from M_Remind where id = 1", &fails},
        {"update or replace Member set SrSMS_ZT='1' where M_id='M1'", &allows},
        {"insert or replace into Tel_Record (id, Tel_HM) values (1, 'x')", &allows},
    };
    for (const auto &c : cases) {
        const sqlite3_int64 before = sqlite3_memory_used();
        {
            Store store(path);
            EXPECT_THROW(store.clientExec(QString::fromUtf8(c.sql), *c.right), StoreError) << c.sql;
        }
        EXPECT_EQ(sqlite3_memory_used(), before) << c.sql;
    }
}

TEST(TillSqlSettings, ABadLimitKeepsTheServerFromStarting)
{
    ServerProcess server;
    QFile ini(QDir(server.folder()).filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("sql_write_seconds=ten\n");
    ini.close();
    EXPECT_FALSE(server.start());
    EXPECT_TRUE(server.log().contains(QStringLiteral("sql_write_seconds 的取值无效：ten"))) << server.log().toStdString();
}

} // namespace
