/*
 * Checks the layer that turns the till's SQL text into SQL that SQLite can run. Each test builds a
 * fresh in-memory database from kSchema, registers the dialect's functions on it and loads a
 * SchemaInfo from it. Tests then call Dialect::rewrite and check its text, kind, verb or error, or
 * run the rewritten text on the seeded rows. The run helper prepares and steps a single statement
 * and reports its error, its row count and one named column of the first row; eval wraps it for
 * single expressions. Further tests cover the registered functions, SchemaInfo's lookups and
 * widths, and how the cost of a rewrite grows with text length.
 */
#include "client_texts.h"

#include "server/store/Dialect.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <optional>

namespace {

// The tables and columns the till's SQL text uses, typed as the server's database types them:
// ids, names, dates and times text; amounts, quantities and flags numeric.
const char *const kSchema[] = {
    "create table Member (M_id varchar(50), Use_ID varchar(50), M_Name varchar(50),"
    " M_Shorthand varchar(50), Add_Data varchar(50), C_R_Name varchar(50), C_B_Name varchar(50),"
    " C_D_Name varchar(50), M_Integral integer, M_Introducer varchar(50), M_Money money,"
    " M_Consume money, M_Degree integer, M_Pass varchar(50), AutoUp bit, M_State integer,"
    " End_Data varchar(50), M_Sex varchar(50), BirState integer, M_Birthday varchar(50),"
    " M_Tel varchar(100), M_Credentials varchar(150), M_Address varchar(200), M_Bz text,"
    " Remain_Money money, OpenID varchar(50), NickName varchar(50), EndConsume varchar(50),"
    " C_Name varchar(50), Chain_IC varchar(100), ygmc varchar(50), M_Picture blob,"
    " SrSMS_ZT varchar(50), U_Name varchar(50), F_Hykh varchar(50))",
    "create table Child_Member (M_id varchar(50), C_M_ID varchar(50))",
    "create table Rebate_Card (id varchar(50), C_R_Name varchar(50), C_Rebate float, jfje money)",
    "create table Bank_Card (id varchar(50), C_B_Name varchar(50), C_Bz varchar(100),"
    " C_Percent float)",
    "create table Degree_Card (id varchar(50), C_D_Name varchar(50), C_Bz varchar(100),"
    " C_Expenditure money, C_Degree integer)",
    "create table Integral (Formula integer, UseIntegral bit, Integral money, Diploid bit,"
    " DateTime1 varchar(50), DateTime2 varchar(50), Integral_Mod integer, Djq_jf bit)",
    "create table M_Money (id integer primary key, M_id varchar(50), Money_State integer,"
    " M_Money money, Preferential_Money money, C_Name varchar(50), M_Degree integer,"
    " Money_Bz varchar(200), Money_DateTime varchar(50), U_Name varchar(50), Integral integer)",
    "create table M_Integral (id integer primary key, M_id varchar(50), Integral integer,"
    " Integral_bz varchar(200), Date_Time varchar(50), U_Name varchar(50))",
    "create table M_Remind (id integer primary key, M_id varchar(50), Remind_DateTime varchar(50),"
    " Remind_Type integer, Remind_bz varchar(50), Remind_Content text)",
    "create table M_Consume (Consume_id varchar(50), Date_Time varchar(50), M_id varchar(50),"
    " Consume_Money money, U_Name varchar(50), R_Integral integer, R_Money money, Cash money,"
    " Reserve money, Credit_Card money, Debt money, Integral integer, Consume_BZ varchar(200),"
    " Consume_Degree integer, EraseMoney money, FK_Djq money, FK_Zfb money, FK_Wx money,"
    " FK_Qt money, C_Gd bit, C_Name varchar(50), del_zt bit)",
    "create table StockChange (id integer primary key, StateBz varchar(50), Date_Time varchar(50),"
    " G_id varchar(50), Price money, Amount_IN float, Amount_OUT float, Rebate float,"
    " Member_Price money, Profit money, Consume_id varchar(50), M_id varchar(50),"
    " U_Name varchar(50), Bz varchar(200), State integer, C_Name varchar(50))",
    "create table ExchangeGoods (id integer primary key, M_id varchar(50), G_id varchar(50),"
    " Date_Time varchar(50), Exchange_Amount float, Exchange_Integral integer,"
    " Exchange_Bz varchar(200), U_Name varchar(50))",
    "create table Goods (G_id varchar(50), G_Sort varchar(50), G_Name varchar(100),"
    " G_Shorthand varchar(50), G_Unit varchar(50), G_TM varchar(50), G_Bz varchar(200),"
    " P_Price money, S_Price money, S_Amount float, Cost_Price money, G_State bit,"
    " Stock_State integer, E_Integral integer, Price_State bit)",
    "create table Goods_Sort (G_Sort varchar(50))",
    "create table Goods_Unit (G_Unit varchar(50))",
    "create table Grade_Rebate (id integer primary key, G_ID varchar(50), C_R_Name varchar(50),"
    " DJ_Rebate float, DJ_Price money, dj_zt integer)",
    "create table Users (id varchar(50), U_Name varchar(50), U_Pass varchar(50),"
    " C_Name varchar(50))",
    "create table UserPopedom (id integer, u_id varchar(50), M_Consume varchar(50),"
    " Member varchar(50), Report varchar(50), Goods varchar(50), Sys_Setup varchar(50))",
    "create table Sys_Setup (Use_ID bit, Birthday integer, UpDay integer, Everyday bit,"
    " BlurQuery bit, Only_Brush bit, Int_Consume bit, ModMoney bit, Decimal_Digits integer,"
    " AddConsume bit, Clear_Member bit, Telephone bit, Integral integer, MinusStock bit,"
    " SelectTJ varchar(50), SMS_TX bit, IC bit, IC_LX integer, IC_DK integer, IC_MM varchar(100),"
    " jckxz integer, Show_Date bit)",
    "create table ChainSet (ID varchar(50), Chain_Name varchar(50), Chain_TEL varchar(50),"
    " Chain_Address varchar(200))",
    "create table Log_Work (id integer primary key, Log_Time varchar(50), Content text,"
    " U_Name varchar(50))",
    "create table SMS_Record (id integer primary key, Date_Time varchar(50), Tel varchar(50),"
    " nr text, M_Name varchar(50), zt varchar(50), U_Name varchar(50), sl integer,"
    " bz varchar(200))",
    "create table SMS_SYS (SMS_Name varchar(50), SMS_Pass varchar(50), net integer, hysr bit,"
    " hyxf bit, hyjf bit, dhjf bit, Auto_dl bit, hysr_nr text, hyjf_nr text, hyxf_nr text,"
    " dhjf_nr text)",
    "create table Tel_Record (id integer primary key, Date_Time varchar(50), M_id varchar(50),"
    " M_Name varchar(50), Tel_HM varchar(50))",
    "create table Typed (a nvarchar(10), b nchar(2), c clob, d character varying(5), e numeric,"
    " f bit, g)",

    "insert into Member (M_id, M_Name, M_Shorthand, Add_Data, C_R_Name, C_B_Name, C_D_Name,"
    " M_Integral, M_Money, M_Consume, M_Degree, M_State, End_Data, BirState, M_Birthday, M_Tel,"
    " M_Credentials, EndConsume, SrSMS_ZT, C_Name)"
    " values ('00001', '张三', 'zs', '2024-01-05', '金卡', '储值卡', '', 120, 50.5, 300, 3, 0,"
    " '2024-06-01', 0, '05-27', '13800138000', '110', '2024-03-01 10:00:00', null, '总店'),"
    " ('00002', '李四', 'ls', '2024-02-01', '', '储值卡', '十次卡', 10, 0, 0, 10, 0, '', 1,"
    " '04-15', '13900139000', '', '', '2023', '总店'),"
    " ('88888888', '散客', 'sk', '2023-01-01', '', '', '', 0, 0, 0, 0, 0, '', 0, '', '', '', '',"
    " null, '总店')",
    "insert into Child_Member values ('00001', 'S001')",
    "insert into Rebate_Card values ('100000', '金卡', 0.9, 10)",
    "insert into Bank_Card values ('100001', '储值卡', '充100送10', 1.1)",
    "insert into Degree_Card values ('100002', '十次卡', '十次', 100, 10)",
    "insert into Integral values (1, 1, 10, 0, '2024-01-01', '2024-01-02', 1, 0)",
    "insert into M_Money (M_id, Money_State, M_Money, Preferential_Money, C_Name, M_Degree,"
    " Money_Bz, Money_DateTime, U_Name, Integral)"
    " values ('00001', 1, 100, 10, '总店', 0, '充值', '2024-05-20 09:00:00', 'admin', 5)",
    "insert into M_Integral (M_id, Integral, Integral_bz, Date_Time, U_Name)"
    " values ('00001', -20, '手工减少', '2024-05-19 10:00:00', 'admin')",
    "insert into M_Remind (M_id, Remind_DateTime, Remind_Type, Remind_bz, Remind_Content)"
    " values ('00001', '2024-05-20 08:30', 0, '2024-05-20 08:30', '回访'),"
    " ('00001', '05-20 09:00', 3, '05月20号09:00', '周年')",
    "insert into M_Consume (Consume_id, Date_Time, M_id, Consume_Money, U_Name, R_Integral,"
    " R_Money, Cash, Reserve, Credit_Card, Debt, Integral, Consume_BZ, Consume_Degree, EraseMoney,"
    " FK_Djq, FK_Zfb, FK_Wx, FK_Qt, C_Gd, C_Name, del_zt)"
    " values ('XF001', '2024-05-20 10:00:00', '00001', 35, 'admin', 3, 0, 35, 0, 0, 0, 0, '备注',"
    " 0, 0, 0, 0, 0, 0, 0, '总店', 0),"
    " ('XF002', '2024-05-20 11:00:00', '00001', 0, 'admin', 0, 0, 0, 0, 0, 0, 0, '', 1, 0, 0, 0,"
    " 0, 0, 0, '总店', 0),"
    " ('XF003', '2024-05-20 12:00:00', '88888888', -7, 'admin', 0, 0, -7, 0, 0, 0, 0, '退货', 0,"
    " 0, 0, 0, 0, 0, 0, '总店', 0)",
    "insert into StockChange (StateBz, Date_Time, G_id, Price, Amount_IN, Amount_OUT, Rebate,"
    " Member_Price, Profit, Consume_id, M_id, U_Name, Bz, State, C_Name)"
    " values ('销售', '2024-05-20 10:00:00', '00001', 3.5, 0, 10, 1, 3.5, 2, 'XF001', '00001',"
    " 'admin', '', 2, '总店'),"
    " ('进货', '2024-05-19 10:00:00', '00001', 2, 50, 0, 1, 2, 2, '', '', 'admin', '', 0, '总店'),"
    " ('退货', '2024-05-20 12:00:00', '00001', 3.5, 2, 0, 1, 3.5, 2, 'XF003', '88888888',"
    " 'admin', '', 3, '总店')",
    "insert into ExchangeGoods (M_id, G_id, Date_Time, Exchange_Amount, Exchange_Integral,"
    " Exchange_Bz, U_Name) values ('00001', '00001', '2024-05-18 10:00:00', 1, 30, '兑换', 'admin')",
    "insert into Goods values ('00001', '饮料', '可乐', 'kl', '瓶', '690001', '', 2, 3.5, 38, 2, 1,"
    " 0, 30, 0), ('00002', '饮料', '雪碧', 'xb', '瓶', '690002', '', 2, 3.5, 20, 2, 0, 0, 30, 0)",
    "insert into Goods_Sort values ('饮料')",
    "insert into Goods_Unit values ('瓶')",
    "insert into Grade_Rebate (G_ID, C_R_Name, DJ_Rebate, DJ_Price, dj_zt)"
    " values ('00001', '金卡', 0.9, 3, 1)",
    "insert into Users values ('120000', 'admin', '', '总店')",
    "insert into UserPopedom values (1, '120000', '1111', '1111', '1111', '1111', '1111')",
    "insert into Sys_Setup (Use_ID, Birthday, UpDay, SelectTJ, IC_MM, jckxz)"
    " values (0, 7, 0, '11100000', '', 0)",
    "insert into ChainSet values ('01', '总店', '', '')",
    "insert into Log_Work (Log_Time, Content, U_Name)"
    " values ('2024-05-20 08:00:00', '操作员登录', 'admin')",
    "insert into SMS_SYS (SMS_Name, SMS_Pass, net) values ('', '', 0)",
};

// Each fixture instance gets its own empty in-memory database, so the seeded rows and any schema
// change made by one test never reach another.
struct SqliteDb
{
    sqlite3 *db = nullptr;
    SqliteDb() { sqlite3_open(":memory:", &db); }
    ~SqliteDb() { sqlite3_close(db); }
};

// Prepares and steps `sql`; the first row's value of `column` when asked for. An error is
// returned as the text of the optional's failure: "ERR:" + message.
struct RunResult
{
    // Empty when the statement prepared and stepped to the end; otherwise it holds SQLite's
    // message or a note about text left after the statement.
    QString error;
    std::optional<QString> value;   // nullopt: column absent, no row, or NULL
    // Counts every row stepped, not only the first row that the value is read from.
    int rows = 0;
};

// sqlite3_prepare_v2 compiles only the first statement and points tail past it. The first
// statement therefore still runs when more text follows, and that leftover text is only recorded
// as an error. Steps run to the end, so an update or delete takes full effect.
RunResult run(sqlite3 *db, const QString &sql, const char *column = nullptr)
{
    RunResult r;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    // When prepare fails the function returns at once with no rows counted and no statement to
    // finalize.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK) {
        r.error = QString::fromUtf8(sqlite3_errmsg(db));
        return r;
    }
    // Only whitespace or a single semicolon may follow the statement, so "select 1;;" gets the
    // leftover-text note here.
    if (QByteArray(tail).trimmed() != "" && QByteArray(tail).trimmed() != ";")
        r.error = QStringLiteral("text left after the statement: ") + QString::fromUtf8(tail);
    int rc;
    // rc keeps the code of the last step, so the check after the loop can tell a statement that
    // finished (SQLITE_DONE) from one stopped by an error.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The post-increment makes this test true only for the first row, so later rows are
        // counted but never read.
        if (r.rows++ == 0 && column) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Names match without regard to case. If several result columns share the name,
                // the last non-NULL one is kept, because the loop keeps overwriting value.
                if (qstricmp(sqlite3_column_name(st, c), column) == 0
                    && sqlite3_column_type(st, c) != SQLITE_NULL)
                    r.value = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            }
        }
    }
    // A step error replaces any leftover-text note, so the caller sees SQLite's own message.
    if (rc != SQLITE_DONE)
        r.error = QString::fromUtf8(sqlite3_errmsg(db));
    // Reached on every path after a successful prepare, the step-error path included.
    sqlite3_finalize(st);
    return r;
}

// Each test gets a connection that holds kSchema's tables and rows and the dialect's functions,
// plus a SchemaInfo read from that same connection.
class DialectDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every schema and seed statement must succeed, or the test stops before its body runs and
        // prints the failing text with SQLite's message.
        for (const char *sql : kSchema)
            ASSERT_EQ(sqlite3_exec(m_db.db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
                << sql << ": " << sqlite3_errmsg(m_db.db);
        // The len, "left", "right" and getdate calls that the tests evaluate come from this
        // registration on the connection.
        Dialect::registerFunctions(m_db.db);
        // Loaded only after all tables exist, because the schema info reflects the database as it
        // was at load time; the reload check in SchemaKnowsTablesAndTextColumns depends on this.
        m_schema.load(m_db.db);
    }

    // Used by tests that expect the rewrite to succeed. A failure is recorded with its error, and
    // the returned sql, which is empty on failure, lets the comparison that follows report as
    // well.
    QString rewritten(const QString &sql) const
    {
        const Dialect::Result r = Dialect::rewrite(sql, m_schema);
        EXPECT_TRUE(r.ok()) << qPrintable(sql) << ": " << qPrintable(r.error);
        return r.sql;
    }

    // A function's value on this connection, "NULL" for NULL, "ERR" on error.
    QString eval(const QString &expr)
    {
        // The expression is aliased as v so that run can pick it out. For example, eval("len('ab
        // ')") runs "select len('ab  ') as v" and returns "2".
        const RunResult r = run(m_db.db, QStringLiteral("select ") + expr + QStringLiteral(" as v"), "v");
        // Any failure becomes "ERR", whether it comes from prepare, from a step or from text after
        // the expression.
        if (!r.error.isEmpty())
            return QStringLiteral("ERR");
        return r.value.value_or(QStringLiteral("NULL"));
    }

    SqliteDb m_db;
    SchemaInfo m_schema;
};

// ---------------------------------------------------------------------------------------------
// The SQL the till sends, rewritten and run on the schema above.

TEST_F(DialectDb, ClientSqlRunsOnSqlite)
{
    // Each kClientSql entry is a till SQL text. Some entries also give a column name and the value
    // it should have on the seeded rows.
    for (const ClientSql &c : kClientSql) {
        const QString original = QString::fromUtf8(c.sql);
        SCOPED_TRACE(c.sql);
        const Dialect::Result r = Dialect::rewrite(original, m_schema);
        ASSERT_TRUE(r.ok()) << qPrintable(r.error);
        // The expected kind depends on the first word alone: texts that begin with select must be
        // queries, and all others must be statements.
        const bool select = original.trimmed().startsWith(u"select", Qt::CaseInsensitive);
        EXPECT_EQ(r.kind, select ? Dialect::Kind::Query : Dialect::Kind::Statement);

        // Each text runs on the seeded rows, its changes undone for the next one.
        ASSERT_EQ(sqlite3_exec(m_db.db, "savepoint one", nullptr, nullptr, nullptr), SQLITE_OK);
        // Each text runs inside the savepoint, so an update or delete here cannot alter the rows
        // that a later text checks.
        const RunResult ran = run(m_db.db, r.sql, c.column);
        // Rolling back to the savepoint undoes the changes but leaves the savepoint open.
        // Releasing it then closes it, so the next text starts a new savepoint at the outer level
        // instead of nesting.
        sqlite3_exec(m_db.db, "rollback to one", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db.db, "release one", nullptr, nullptr, nullptr);
        // This check comes after the rollback, so a text that fails still has its changes undone
        // first.
        EXPECT_TRUE(ran.error.isEmpty()) << qPrintable(r.sql) << "\n" << qPrintable(ran.error);
        // A text that names a column must give a non-NULL first-row value equal to the expected
        // text; the others only have to run without error.
        if (c.column) {
            ASSERT_TRUE(ran.value.has_value()) << qPrintable(r.sql);
            EXPECT_EQ(*ran.value, QString::fromUtf8(c.expected)) << qPrintable(r.sql);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rewrite rules, one case each.

struct RuleCase
{
    // The text passed to Dialect::rewrite.
    const char *in;
    // The whole expected result for that text: the rewritten SQL, the exact error or the verb,
    // depending on the test.
    const char *out;
};

TEST_F(DialectDb, RewritesFunctionsAndNames)
{
    // Each case pins one rule. "left" and "right" are quoted when called as functions but left
    // alone in joins. ISNULL( becomes ifnull, while postfix isnull stays. SUBSTRING becomes
    // substr. LEN and getdate stay, since they are registered. Brackets become double quotes, with
    // ]] undoubled and " doubled. The N prefix goes from literals but not from inside one. Bare
    // delete and insert gain from and into. A nested block comment becomes one space, leaving
    // three spaces in "select 1   + 1".
    const RuleCase cases[] = {
        {"select left(M_Name,1) from Member", "select \"left\"(M_Name,1) from Member"},
        {"select LEFT (M_Name, 1) from Member", "select \"left\" (M_Name, 1) from Member"},
        {"select Right(M_Tel,4) from Member", "select \"right\"(M_Tel,4) from Member"},
        {"select * from Member a left join M_Consume b on a.M_id=b.M_id right join Goods",
         "select * from Member a left join M_Consume b on a.M_id=b.M_id right join Goods"},
        {"select * from Member left outer join Goods on (1=1)",
         "select * from Member left outer join Goods on (1=1)"},
        {"select ISNULL(M_Name,'') from Member", "select ifnull(M_Name,'') from Member"},
        {"select * from Member where M_Name isnull", "select * from Member where M_Name isnull"},
        {"select SUBSTRING(M_Name,1,2) from Member", "select substr(M_Name,1,2) from Member"},
        {"select LEN(M_id), getdate() from Member", "select LEN(M_id), getdate() from Member"},
        {"select [M_Name] from [Member]", "select \"M_Name\" from \"Member\""},
        {"select [a]]b], [a\"b] from Member", "select \"a]b\", \"a\"\"b\" from Member"},
        {"select N'张三', n'x' + 'y'", "select '张三', 'x' || 'y'"},
        {"select 'N''a'", "select 'N''a'"},
        {"delete M_Remind where id=1", "delete from M_Remind where id=1"},
        {"DELETE FROM M_Remind where id=1", "DELETE FROM M_Remind where id=1"},
        {"insert Goods_Sort values('饮料')", "insert into Goods_Sort values('饮料')"},
        {"insert or ignore into Goods_Sort values('饮料')", "insert or ignore into Goods_Sort values('饮料')"},
        {"insert into Goods_Sort values('饮料')", "insert into Goods_Sort values('饮料')"},
        {"select 1 /* a /* b */ c */ + 1", "select 1   + 1"},
        {"select x.M_Name from Member x where left(x.M_id,2)='00'",
         "select x.M_Name from Member x where \"left\"(x.M_id,2)='00'"},
    };
    // The whole rewritten text is compared, so spacing and letter case outside the changed parts
    // must come through unchanged; for example, "LEFT (" keeps its space as "\"left\" (".
    for (const RuleCase &c : cases)
        EXPECT_EQ(rewritten(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(DialectDb, PlusJoinsTextsOnly)
{
    // A + becomes || when either operand is text. Text here means a quoted literal or a text
    // column found through the schema, whether bare, table-qualified, alias-qualified or quoted.
    // It also means a text-giving function, a cast to varchar, ifnull with a text first argument,
    // a subquery or case giving text, or a parenthesised expression holding text. Once a chain
    // holds text, every + in it joins. Numeric columns, literals, sums, casts to int and unary
    // signs keep +.
    const RuleCase cases[] = {
        // quoted literals, chains, LIKE patterns
        {"select M_Name+' '+M_Tel from Member", "select M_Name||' '||M_Tel from Member"},
        {"select '公历' + M_Birthday from Member", "select '公历' || M_Birthday from Member"},
        {"select * from Member where M_Name like '%'+'张'+'%'",
         "select * from Member where M_Name like '%'||'张'||'%'"},
        {"select 'a' + M_Integral + M_Degree from Member",
         "select 'a' || M_Integral || M_Degree from Member"},
        // text columns by the schema: bare, table-qualified, alias-qualified
        {"select M_Name + M_Tel from Member", "select M_Name || M_Tel from Member"},
        {"select Member.M_id+Member.M_Name from Member", "select Member.M_id||Member.M_Name from Member"},
        {"select a.M_Name + b.Consume_BZ from Member a, M_Consume as b",
         "select a.M_Name || b.Consume_BZ from Member a, M_Consume as b"},
        {"select [M_Name] + \"M_Tel\" from Member", "select \"M_Name\" || \"M_Tel\" from Member"},
        {"update Member set M_Bz=M_Bz+M_Tel where M_id='1'",
         "update Member set M_Bz=M_Bz||M_Tel where M_id='1'"},
        // text functions and parenthesised texts
        {"select left(M_Name,1) + M_Integral from Member",
         "select \"left\"(M_Name,1) || M_Integral from Member"},
        {"select upper(M_id) + M_Money, M_Money + rtrim(M_id) from Member",
         "select upper(M_id) || M_Money, M_Money || rtrim(M_id) from Member"},
        {"select (M_Name) + M_Money from Member", "select (M_Name) || M_Money from Member"},
        {"select M_Money + (M_Integral + M_Name) from Member",
         "select M_Money || (M_Integral || M_Name) from Member"},
        {"select cast(M_Integral as varchar(10)) + M_Degree from Member",
         "select cast(M_Integral as varchar(10)) || M_Degree from Member"},
        {"select isnull(M_Name,0) + M_Degree from Member",
         "select ifnull(M_Name,0) || M_Degree from Member"},
        {"select (select M_Name from Member where M_id='1') + M_Money from Member",
         "select (select M_Name from Member where M_id='1') || M_Money from Member"},
        {"select (case when M_State=0 then '可用' else '禁用' end) + M_Money from Member",
         "select (case when M_State=0 then '可用' else '禁用' end) || M_Money from Member"},
        // numbers stay numbers
        {"select M_Money + 10 from Member", "select M_Money + 10 from Member"},
        {"select sum(M_Money)+sum(M_Consume) from Member", "select sum(M_Money)+sum(M_Consume) from Member"},
        {"select M_Integral + M_Degree, (M_Money + 1) + 2 from Member",
         "select M_Integral + M_Degree, (M_Money + 1) + 2 from Member"},
        {"update Member set M_Money=M_Money+10.5,M_Consume=M_Consume+1e+2 where M_id='00001'",
         "update Member set M_Money=M_Money+10.5,M_Consume=M_Consume+1e+2 where M_id='00001'"},
        {"select +5, +'5', -M_Money from Member where M_Money > +1",
         "select +5, +'5', -M_Money from Member where M_Money > +1"},
        {"select cast(M_Integral as int) + M_Degree, isnull(M_Money,0) + 1 from Member",
         "select cast(M_Integral as int) + M_Degree, ifnull(M_Money,0) + 1 from Member"},
        {"select (case when M_Name='a' then 1 else 2 end) + 1 from Member",
         "select (case when M_Name='a' then 1 else 2 end) + 1 from Member"},
        {"select (select count(*) from Member where M_Name='x') + 1",
         "select (select count(*) from Member where M_Name='x') + 1"},
        {"select Integral + 1 from M_Consume", "select Integral + 1 from M_Consume"},
        {"select (Amount_OUT+Amount_IN)*Member_Price from StockChange",
         "select (Amount_OUT+Amount_IN)*Member_Price from StockChange"},
    };
    // Integral + 1 stays numeric because M_Consume, the statement's table, declares Integral as
    // integer. The + inside 1e+2 belongs to the number and is left alone.
    for (const RuleCase &c : cases)
        EXPECT_EQ(rewritten(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The rewritten joins and sums run on the seeded member 00001. M_Money 50.5 + 10 gives 60.5 and
// M_Integral 120 + M_Degree 3 gives 123, both as numbers, while name, '(' , id and ')' join into
// one text.
TEST_F(DialectDb, JoinedTextsGiveTheSqlServerValues)
{
    const struct
    {
        const char *sql;
        const char *value;
    } cases[] = {
        {"select M_Name+'('+M_id+')' as v from Member where M_id='00001'", "张三(00001)"},
        {"select a.Consume_id + ';' + a.Consume_BZ as v from M_Consume a where Consume_id='XF001'",
         "XF001;备注"},
        {"select M_Money + 10 as v from Member where M_id='00001'", "60.5"},
        {"select M_Integral + M_Degree as v from Member where M_id='00001'", "123"},
        {"select left(M_Name,1)+'先生' as v from Member where M_id='00001'", "张先生"},
    };
    // Each text passes through rewritten() first, so a failed rewrite is reported before the run's
    // own checks.
    for (const auto &c : cases) {
        const RunResult r = run(m_db.db, rewritten(QString::fromUtf8(c.sql)), "v");
        EXPECT_TRUE(r.error.isEmpty()) << c.sql << ": " << qPrintable(r.error);
        // value_or turns a NULL or missing v into empty text, so a wrong result still shows up in
        // the comparison.
        EXPECT_EQ(r.value.value_or(QString()), QString::fromUtf8(c.value)) << c.sql;
    }
}

TEST_F(DialectDb, TextWithoutRewritesStaysIdentical)
{
    // These texts hold nothing to rewrite. They include comments, brackets inside a LIKE literal,
    // a + inside a string, an existing ||, a trailing semicolon, and numeric + with a unary minus.
    const char *const texts[] = {
        " select M_id,M_Name from Member ",
        "select *\n  from Goods -- the list\n where G_Name like '%[可]%' /* keep */ and 0=0",
        "select 'a + b', \"M_Name\" from Member where M_Name <> 'it''s' and M_Money >= 1.5e3",
        "update Sys_Setup set SelectTJ='11100000',BlurQuery=-1;",
        "select M_Money+1 , -2 from Member where M_Tel != '' || ''",
    };
    for (const char *t : texts) {
        const QString in = QString::fromUtf8(t);
        const Dialect::Result r = Dialect::rewrite(in, m_schema);
        ASSERT_TRUE(r.ok()) << t;
        EXPECT_EQ(r.sql, in);
        // Matching constData shows that the result shares the input's implicitly shared buffer
        // instead of holding a new one.
        EXPECT_EQ(r.sql.constData(), in.constData()) << "no copy when nothing changes";
    }
}

TEST_F(DialectDb, RefusesWhatCannotRun)
{
    const RuleCase cases[] = {
        {"", "SQL语句为空"},
        {"  \n ", "SQL语句为空"},
        {"-- nothing", "SQL语句为空"},
        {";", "SQL语句为空"},
        {"select 1; select 2", "一次只能执行一条SQL语句"},
        {"delete from Log_Work;delete from SMS_Record", "一次只能执行一条SQL语句"},
        {"select 'abc", "SQL语句有误：引号未闭合"},
        {"select 'it''s", "SQL语句有误：引号未闭合"},
        {"select N'abc", "SQL语句有误：引号未闭合"},
        {"select \"abc", "SQL语句有误：引号未闭合"},
        {"select [abc", "SQL语句有误：方括号未闭合"},
        {"select 1 /* x", "SQL语句有误：注释未闭合"},
        {"select 1 /* a /* b */", "SQL语句有误：注释未闭合"},
        {"select (1", "SQL语句有误：括号不匹配"},
        {"select 1)", "SQL语句有误：括号不匹配"},
    };
    for (const RuleCase &c : cases) {
        const Dialect::Result r = Dialect::rewrite(QString::fromUtf8(c.in), m_schema);
        EXPECT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error, QString::fromUtf8(c.out)) << c.in;
        // A refused text carries no SQL at all, so nothing partial can reach the database.
        EXPECT_TRUE(r.sql.isEmpty()) << c.in;
    }
    // Trailing semicolons, even doubled ones, are accepted, as is a comment after them. A
    // semicolon or comment marker inside a literal or a comment does not split the statement.
    const char *const accepted[] = {
        "select 1;", "select 1 ;  \n", "select 1; -- done", "select 1;;", "select ';'",
        "select 1 -- ; select 2", "select '/*', '--'",
    };
    for (const char *t : accepted)
        EXPECT_TRUE(Dialect::rewrite(QString::fromUtf8(t), m_schema).ok()) << t;
}

TEST_F(DialectDb, TellsQueriesFromStatements)
{
    // A text is a query when its first word, after whitespace, comments and opening parentheses,
    // is select or with. "selected" counts as a statement, because only the whole word matches.
    const struct
    {
        const char *sql;
        Dialect::Kind kind;
    } cases[] = {
        {"select 1", Dialect::Kind::Query},
        {"  SELECT 1", Dialect::Kind::Query},
        {"/* list */ select 1", Dialect::Kind::Query},
        {"((select 1) union all (select 2))", Dialect::Kind::Query},
        {"with t as (select 1 as a) select a from t", Dialect::Kind::Query},
        {"update Member set M_Money=0", Dialect::Kind::Statement},
        {"insert into Goods_Sort values('a')", Dialect::Kind::Statement},
        {"delete from Log_Work", Dialect::Kind::Statement},
        {"selected", Dialect::Kind::Statement},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dialect::rewrite(QString::fromUtf8(c.sql), m_schema).kind, c.kind) << c.sql;
}

TEST_F(DialectDb, NamesTheStatementsFirstWord)
{
    // The verb is the first word in upper case, found past comments and parentheses. It is WITH
    // even when a delete follows, and empty when the text starts with a literal.
    const RuleCase cases[] = {
        {"select 1", "SELECT"},
        {"((select 1) union all (select 2))", "SELECT"},
        {"/* list */ With t as (select 1 as a) delete from Log_Work", "WITH"},
        {" vacuum into '/tmp/x.db'", "VACUUM"},
        {"begin immediate", "BEGIN"},
        {"'text'", ""},
    };
    for (const RuleCase &c : cases)
        EXPECT_EQ(Dialect::rewrite(QString::fromUtf8(c.in), m_schema).verb, QString::fromUtf8(c.out)) << c.in;
}

// ---------------------------------------------------------------------------------------------
// Registered functions

TEST_F(DialectDb, LenCountsLikeSqlServer)
{
    // Trailing spaces are not counted but leading ones are, and characters are counted rather than
    // bytes, so two CJK characters plus a space give 2. A number is measured as text, so 12345
    // gives 5. NULL stays NULL.
    EXPECT_EQ(eval("len('ab  ')"), "2");
    EXPECT_EQ(eval("len('  ab')"), "4");
    EXPECT_EQ(eval("len('   ')"), "0");
    EXPECT_EQ(eval("len('')"), "0");
    EXPECT_EQ(eval("len('会员 ')"), "2");
    EXPECT_EQ(eval("len(12345)"), "5");
    EXPECT_EQ(eval("len(NULL)"), "NULL");
}

TEST_F(DialectDb, LeftAndRightCountCharacters)
{
    // Both functions count characters, not bytes. A length past the end returns the whole text, 0
    // returns empty text and a number is cut as text. NULL in either argument gives NULL, and a
    // negative length raises an error that eval reports as "ERR".
    EXPECT_EQ(eval("\"left\"('会员管理系统',2)"), "会员");
    EXPECT_EQ(eval("\"right\"('会员管理系统',2)"), "系统");
    EXPECT_EQ(eval("\"left\"('2024-05-20 10:00:00',10)"), "2024-05-20");
    EXPECT_EQ(eval("\"right\"('ab',5)"), "ab");
    EXPECT_EQ(eval("\"left\"('ab',0)"), "");
    EXPECT_EQ(eval("\"right\"('ab',0)"), "");
    EXPECT_EQ(eval("\"left\"(12345,2)"), "12");
    EXPECT_EQ(eval("\"left\"(NULL,2)"), "NULL");
    EXPECT_EQ(eval("\"right\"('ab',NULL)"), "NULL");
    EXPECT_EQ(eval("\"left\"('ab',-1)"), "ERR");
    // An unquoted left( in the till's text is quoted by the rewrite and reaches the registered
    // function, giving the first character of the seeded name.
    const RunResult r = run(m_db.db, rewritten("select left(M_Name,1) as v from Member"), "v");
    EXPECT_EQ(r.value.value_or(QString()), "张") << qPrintable(r.error);
}

TEST_F(DialectDb, GetDateIsLocalTimeText)
{
    // getdate's text is checked against two clock readings taken around the call. The bounds are
    // at whole seconds and the fixed-width format sorts like the time it shows, so text comparison
    // is enough.
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    const QString now = eval("getdate()");
    const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(now).hasMatch())
        << qPrintable(now);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST_F(DialectDb, PureFunctionsMayIndexExpressions)
{
    // SQLite accepts only deterministic functions in an index expression.
    EXPECT_EQ(sqlite3_exec(m_db.db, "create index ix on Member(len(M_id), \"left\"(M_id,2))",
                           nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db.db);
    // getdate is refused in an index because its value changes between calls, which shows it is
    // registered as not deterministic.
    EXPECT_NE(sqlite3_exec(m_db.db, "create index iy on Member(getdate())", nullptr, nullptr,
                           nullptr), SQLITE_OK);
}

// ---------------------------------------------------------------------------------------------
// SchemaInfo

TEST_F(DialectDb, SchemaKnowsTablesAndTextColumns)
{
    // Table names are matched without regard to case, and a column name is not taken for a table.
    EXPECT_TRUE(m_schema.isTable("Member"));
    EXPECT_TRUE(m_schema.isTable("member"));
    EXPECT_TRUE(m_schema.isTable("M_CONSUME"));
    EXPECT_FALSE(m_schema.isTable("M_Name"));

    // Text is decided by the declared type. In Typed, nvarchar, nchar, clob and character varying
    // count as text, while numeric, bit and an untyped column do not.
    EXPECT_TRUE(m_schema.isTextColumn("m_name", {"Member"}));
    EXPECT_TRUE(m_schema.isTextColumn("M_Bz", {"MEMBER"}));       // TEXT
    EXPECT_FALSE(m_schema.isTextColumn("M_Money", {"Member"}));   // MONEY
    EXPECT_FALSE(m_schema.isTextColumn("M_Picture", {"Member"})); // BLOB
    for (const char *col : {"a", "b", "c", "d"})
        EXPECT_TRUE(m_schema.isTextColumn(col, {"Typed"})) << col;
    for (const char *col : {"e", "f", "g"})
        EXPECT_FALSE(m_schema.isTextColumn(col, {"Typed"})) << col;

    // The statement's tables decide; a column none of them has is looked up everywhere.
    EXPECT_FALSE(m_schema.isTextColumn("M_Consume", {"Member"}));
    // M_Consume is money in Member but varchar in UserPopedom. When several of the statement's
    // tables have the column, one text declaration is enough.
    EXPECT_TRUE(m_schema.isTextColumn("M_Consume", {"UserPopedom", "Member"}));
    // No table in the list has a column called Member, so every table is searched, and
    // UserPopedom's varchar decides.
    EXPECT_TRUE(m_schema.isTextColumn("Member", {"Member"}));   // only UserPopedom has it
    EXPECT_TRUE(m_schema.isTextColumn("M_Name", {"Goods"}));
    // With no tables given, every table is searched; M_Name is varchar in Member.
    EXPECT_TRUE(m_schema.isTextColumn("M_Name", {}));
    // M_Consume declares Integral as integer, and UserPopedom has no such column, so the answer is
    // not text.
    EXPECT_FALSE(m_schema.isTextColumn("Integral", {"M_Consume", "UserPopedom"}));
    EXPECT_FALSE(m_schema.isTextColumn("no_such_column", {}));

    // Declared widths, for the checks of what is written.
    const auto widths = [&](const char *table) {
        QStringList out;
        for (const SchemaInfo::BoundedText &c : m_schema.boundedTextColumns(table))
            out << QStringLiteral("%1:%2").arg(c.column).arg(c.bytes);
        return out;
    };
    EXPECT_EQ(widths("goods_sort"), QStringList({"G_Sort:50"}));
    EXPECT_EQ(widths("Typed"), QStringList({"a:10", "d:5"})) << "nchar, clob and untyped columns have no width";
    // Log_Time is varchar(50) and has a width, while Content is text and has none.
    EXPECT_TRUE(widths("Log_Work").contains("Log_Time:50"));
    EXPECT_FALSE(widths("Log_Work").join(',').contains("Content"));

    // A later migration is seen after a reload.
    sqlite3_exec(m_db.db, "alter table Goods add column G_Memo varchar(20)", nullptr, nullptr, nullptr);
    EXPECT_FALSE(m_schema.isTextColumn("G_Memo", {"Goods"}));
    m_schema.load(m_db.db);
    EXPECT_TRUE(m_schema.isTextColumn("G_Memo", {"Goods"}));
}

// The rewrite runs on every text a till sends, long ones included (a list of a hundred ids):
// its cost grows with the text, no faster. Measured against the short text in the same run,
// each side's fastest round counting, with a wide margin; its speed is bench_dialect's.
TEST_F(DialectDb, RewriteCostGrowsWithTheTextAndNoFaster)
{
    // The condition mixes LIKE, left() and a text +, so each copy exercises quoting, function
    // renaming and join detection.
    const QString condition = QStringLiteral(
        "M_id like '%13800%' or M_Name like '%13800%' or M_Shorthand like '%13800%' "
        "or left(Add_Data,10)='2024-05-20' or '公历'+M_Birthday='公历05-27'");
    const QString head = QStringLiteral(" select M_id,Use_ID,M_Name,Add_Data,C_R_Name,M_Integral,M_Money,M_Degree,M_Tel from Member where ");
    const QString lookup = head + condition;
    QStringList conditions;
    for (int i = 0; i < 50; ++i)
        conditions << condition;
    // Fifty copies of the condition joined with or make the long text, sharing the same head as
    // the short one.
    const QString longLookup = head + conditions.join(QStringLiteral(" or "));
    // The ratio of the two texts' lengths in characters, used to scale the cost that the long text
    // is allowed.
    const double lengths = double(longLookup.size()) / double(lookup.size());

    // Returns the mean nanoseconds per rewrite over the rounds, and checks that every rewrite
    // succeeded.
    auto perRewrite = [&](const QString &text, int rounds) {
        QElapsedTimer timer;
        timer.start();
        int ok = 0;
        for (int i = 0; i < rounds; ++i)
            ok += Dialect::rewrite(text, m_schema).ok();
        EXPECT_EQ(ok, rounds);
        return double(timer.nsecsElapsed()) / rounds;
    };
    double shortNs = std::numeric_limits<double>::max(), longNs = shortNs;
    // The short and long runs alternate for five rounds, and each side keeps its fastest mean, so
    // a stall in one round cannot decide the result. The short text gets 500 rewrites a round and
    // the long one 10.
    for (int round = 0; round < 5; ++round) {
        shortNs = std::min(shortNs, perRewrite(lookup, 500));
        longNs = std::min(longNs, perRewrite(longLookup, 10));
    }
    // Records the short text's time per rewrite, in microseconds to two decimals, as a property of
    // the test's result.
    RecordProperty("microseconds_per_rewrite", QString::number(shortNs / 1000, 'f', 2).toStdString());
    // The long text may cost up to ten times its length ratio times the short text's cost. For
    // example, with a ratio of 40 and 20 µs for the short text, the long one must stay under 8000
    // µs, whereas growth with the square of the length would exceed this.
    EXPECT_LT(longNs, 10 * lengths * shortNs) << "a text " << lengths << " times as long costs " << longNs / shortNs << " times as much";
}

} // namespace
