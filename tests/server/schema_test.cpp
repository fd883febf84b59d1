/*
 * Applies the schema's create statements and then its seed statements to an in-memory SQLite
 * database, then checks what they leave: the set of tables, that the till's fixed queries still
 * prepare, keys and case-insensitive text columns, BIT columns that read back as 0 or 1, the
 * built-in rows, one-row settings tables, refusal of duplicates and numeric defaults. The SchemaDb
 * fixture runs statements through runOne, which fails any text holding more than one statement. It
 * reads results through rows, which returns every non-NULL cell as text, so the tests compare
 * strings such as "1" and "0.0". Each test gets a fresh database in SetUp, closed in TearDown.
 */
#include "server/store/Schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

class SchemaDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An in-memory database belongs to this connection alone, so no test sees rows another
        // test wrote.
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        // A fatal assertion here returns from SetUp at the first failing statement, and gtest then
        // skips the test body instead of testing a half-built schema.
        for (const QString &s : Schema::createStatements())
            ASSERT_TRUE(runOne(s)) << lastError() << "\n" << s.toStdString();
        // Seeds run only after every create statement, so each seed finds its table already there.
        for (const QString &s : Schema::seedStatements())
            ASSERT_TRUE(runOne(s)) << lastError() << "\n" << s.toStdString();
    }
    void TearDown() override { sqlite3_close(m_db); }

    // Runs one statement and insists that the text holds nothing after it: the store executes
    // the list element by element.
    bool runOne(const QString &sql)
    {
        // The byte array is kept in a local because tail points into it and is read after prepare
        // returns; a temporary would leave tail dangling.
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, utf8.constData(), -1, &st, &tail) != SQLITE_OK)
            return false;
        // The statement's own terminating semicolon is consumed by prepare, so "DELETE FROM A; "
        // leaves only whitespace in tail and counts as single, while "DELETE FROM A; DELETE FROM
        // B" leaves " DELETE FROM B" and does not.
        const bool single = QByteArray(tail).trimmed().isEmpty();
        int rc;
        // Result rows are stepped through and dropped; rc ends as SQLITE_DONE on success or as the
        // error code that stopped the loop.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) { }
        sqlite3_finalize(st);
        // The first statement has already run by now; the extra text is only reported, through
        // m_extra, which lastError prefers over SQLite's own message.
        if (!single)
            m_extra = "text after the statement: " + std::string(tail);
        return single && rc == SQLITE_DONE;
    }
    std::string lastError() const { return m_extra.empty() ? sqlite3_errmsg(m_db) : m_extra; }

    bool compiles(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        // Only prepares and never steps, so the UPDATE and INSERT texts in the query lists change
        // nothing. Preparing still resolves every table and column name, so a missing or ambiguous
        // column fails here.
        const int rc = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr);
        sqlite3_finalize(st);
        return rc == SQLITE_OK;
    }

    // All rows of a query, each cell as text (NULL as an invalid QVariant).
    QList<QVariantList> rows(const QString &sql)
    {
        QList<QVariantList> out;
        sqlite3_stmt *st = nullptr;
        // A query that will not prepare becomes a non-fatal test failure and an empty list, so the
        // calling test carries on and reports its own mismatch too.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << "\n" << sql.toStdString();
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The type is checked before the text is fetched: sqlite3_column_text would turn
                // NULL into a null pointer. Numbers come back in SQLite's text form, so a REAL
                // zero reads as "0.0".
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    row << QVariant();
                else
                    row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            }
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }
    QString value(const QString &sql)
    {
        const auto r = rows(sql);
        // Returns an empty string both when the query has no rows and when the first cell is NULL,
        // because an invalid QVariant converts to an empty string.
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first().toString();
    }

    struct Column
    {
        QString name, type;
        bool notNull, hasDefault;
        int pk;
    };
    QList<Column> columns(const QString &table)
    {
        QList<Column> out;
        // The table name is pasted into the text, not bound. In each table_info row, index 1 is
        // the name, 2 the declared type (uppercased here so later comparisons ignore how it was
        // written), 3 the NOT NULL flag, 4 the default's text or NULL, and 5 the key position.
        for (const auto &r : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            out << Column { r[1].toString(), r[2].toString().toUpper(), r[3].toString() == "1",
                            r[4].isValid(), r[5].toInt() };
        return out;
    }
    QStringList tableNames()
    {
        QStringList names;
        // SQLite's internal tables start with "sqlite", and the LIKE pattern drops them; ordering
        // by name gives a stable order for the comparisons below.
        for (const auto &r : rows("SELECT name FROM sqlite_master WHERE type = 'table' "
                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name"))
            names << r.first().toString();
        return names;
    }

    sqlite3 *m_db = nullptr;
    std::string m_extra;
};

TEST(SchemaVersion, IsEleven)
{
    EXPECT_EQ(Schema::version(), 11);
}

TEST_F(SchemaDb, HoldsEveryTableTheTillNames)
{
    const QStringList expected = {
        "Bank_Card", "ChainSet", "Child_Member", "Degree_Card", "ExchangeGoods", "Goods",
        "Goods_Sort", "Goods_Unit", "Grade_Rebate", "Integral", "Log_Work", "M_Consume",
        "M_Integral", "M_Money", "M_Remind", "Member", "Rebate_Card", "SMS_Record", "SMS_SYS",
        "StockChange", "Sys_Setup", "Tel_Record", "UserPopedom", "Users",
        // the ledger of transfers, which the member list reads
        "M_Transfer",
        // the server's own: sign-ons, the answers of writes, the daily tasks' last runs,
        // the imported WeChat followers
        "Sign_On", "Call_Reply", "Daily_Task", "Wx_User",
    };
    QStringList actual = tableNames();
    actual.removeAll("sqlite_sequence");
    // Both lists are sorted the same way, so the order written above is irrelevant and only a
    // missing or extra table shows up as a difference.
    QStringList sorted = expected;
    sorted.sort(Qt::CaseSensitive);
    actual.sort(Qt::CaseSensitive);
    EXPECT_EQ(actual, sorted);
}

// Queries the till sends verbatim (no dialect rewriting needed), and the joins whose bare column
// names must stay unambiguous: a column added to the wrong table breaks them.
TEST_F(SchemaDb, TillQueriesCompile)
{
    const char *queries[] = {
        " select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,"
        "M_Money,M_Consume,M_Degree,M_Pass,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,"
        "M_Credentials,M_Address,M_Bz,Remain_Money,OpenID,NickName from Member ",
        "select M_Shorthand, EndConsume, C_Name, Chain_IC, ygmc, M_Picture, SrSMS_ZT, U_Name, "
        "M_Consume from Member where 0=0 ",
        " select Use_ID,Birthday,UpDay,Everyday,BlurQuery,Only_Brush,Int_Consume,ModMoney,"
        "Decimal_Digits,AddConsume,Clear_Member, Telephone,Integral,MinusStock,SelectTJ,SMS_TX,IC,"
        "IC_LX,IC_DK,IC_MM,jckxz from Sys_Setup",
        "update Sys_Setup set Birthday=-1,UpDay=3,Everyday=0,Telephone=0,SMS_Tx=-1",
        "update Sys_Setup set ModMoney=0,MinusStock=-1,AddConsume=0,Decimal_Digits=2,Clear_Member=0,"
        "Only_Brush=0,Use_ID=0,BlurQuery=-1,Show_Date=0,Int_Consume=-1,Integral=100,jckxz=0",
        "select Formula,UseIntegral,Integral,Diploid,DateTime1,Integral_Mod,Djq_jf from Integral",
        "update Integral set UseIntegral=-1,Djq_jf=0,Integral=2.5,Multilayer=0,Introducer=0,"
        "Rewards=0,Diploid=0,DateTime1='2024-01-01',DateTime2='2024-01-02',Formula=1,"
        "UpdateGrade=0,Integral_Mod=1",
        "update Goods set Price_State=0,Special_offer=0 where Price_State=1 and Date_Time2<'2024-01-01'",
        "select ID,Chain_Name from ChainSet ",
        "select * from SMS_SYS",
        "select SMS_Name,SMS_Pass,net,hysr,hyxf,hyjf,hysr_nr,hyjf_nr,hyxf_nr,dhjf,dhjf_nr,Auto_dl from SMS_SYS",
        "insert into SMS_Record (Date_Time,Tel,nr,M_Name,zt,U_Name,sl,bz) "
        "values ('2024-01-01 10:00:00','13800000000','x','','发送完成！','admin',1,'会员消费')",
        "insert into Tel_Record (Date_Time,M_id,M_Name,Tel_HM) values ('2024-01-01 10:00:00','1','a','2')",
        "select id,Log_Time,Content,U_Name from Log_Work order by Log_Time desc",
        "select id,u_id,M_Consume,Member,Report,Goods,Sys_Setup from Users, UserPopedom where u_id=id",
        "select id, U_Name, U_Pass, C_ID, C_Name from Users",
        "select Consume_id,Date_Time,M_id,Consume_Money,U_Name,R_Integral,R_Money,Cash,Reserve,"
        "Credit_Card,Debt,Integral,Consume_BZ,Consume_Degree,EraseMoney,FK_Djq,FK_Zfb,FK_Wx,FK_Qt,"
        "C_Gd,C_M_ID,C_Name,del_zt from M_Consume where del_zt=0",
        "select id,M_id,Money_State,M_Money,Preferential_Money,M_Degree,Money_Bz,Money_DateTime,"
        "U_Name,Integral,C_Name from M_Money",
        "select * from M_Remind",
        "select ExchangeGoods.id, ExchangeGoods.G_id, G_Name, Date_Time, Exchange_Amount, "
        "Exchange_Integral, Exchange_Bz from ExchangeGoods, Goods where ExchangeGoods.G_id=Goods.G_id",
        "select id, StockChange.G_id, G_Name, Price, Amount_OUT as sl, Rebate, Consume_id, "
        "Price*Rebate as zhj, Member_Price*Amount_OUT as zje, Member_Price, S_G_Unit, Jssp_Kssj, "
        "Jssp_Jssj, Profit, C_Name "
        "from StockChange, Goods where StockChange.G_id=Goods.G_id and State=2",
        "select id, StateBz, Date_Time, StockChange.G_id, Member_Price, Amount_IN, Amount_OUT, Rebate, "
        "U_Name, Bz, M_id, G_Name, G_Sort, G_Unit, (Amount_OUT+Amount_IN)*Member_Price as zje "
        "from Goods, StockChange where Goods.G_id=StockChange.G_id and State in (0,3)",
        "select C_R_Name, Grade_Rebate.G_ID, DJ_Rebate, DJ_Price, G_Name, S_Price, id, dj_zt "
        "from Grade_Rebate, Goods where Grade_Rebate.G_ID=Goods.G_id",
        "select M_id, Date_Time, Integral, U_Name, Integral_bz from M_Integral where Integral<0",
        "select G_id,G_Sort,G_Name,G_Shorthand,G_Unit,G_Bz,G_TM,Stock_State,P_Price,S_Price,S_Rebate,"
        "Price_State,Special_offer,Date_Time1,Date_Time2,Special_Goods,G_Integral,Exchange_State,"
        "E_Integral,S_Amount,Cost_Price,G_State,Xzzt,Xzsl,Jssp_Zt,Jssp_Je from Goods",
        "select * from Goods_Sort",
        "select G_Unit from Goods_Unit",
        "select id,C_R_Name,C_Rebate,C_Up,C_Down,jfje from Rebate_Card",
        "select id,C_B_Name,C_Class,C_Percent,C_Add,C_Encouragement,C_Bz from Bank_Card",
        "select id,C_D_Name,C_Expenditure,C_Degree,C_Bz from Degree_Card",
        "select M_id, C_M_ID from Child_Member where C_M_ID='1'",
    };
    // On failure the message is the error left by the failed prepare, which names the unknown or
    // ambiguous column.
    for (const char *q : queries)
        EXPECT_TRUE(compiles(QString::fromUtf8(q))) << sqlite3_errmsg(m_db) << "\n" << q;
}

TEST_F(SchemaDb, EveryTableHasAKeyAndTextsIgnoreCase)
{
    // Settings tables that hold a single row are the only ones allowed to have no primary key.
    const QStringList oneRow = { "Integral", "Sys_Setup", "SMS_SYS" };
    for (const QString &table : tableNames()) {
        if (table == "sqlite_sequence")
            continue;
        bool hasKey = false;
        for (const Column &c : columns(table)) {
            hasKey = hasKey || c.pk > 0;
            // Every text column must be declared with COLLATE NOCASE on its own line of the
            // table's stored CREATE text.
            if (c.type.startsWith("VARCHAR") || c.type == "TEXT") {
                const QString sql = value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table));
                // For a column M_Name declared VARCHAR(20), the pattern is
                // \bM_Name\s+VARCHAR\(20\)\s[^\n]*COLLATE NOCASE. Escaping keeps the parentheses
                // literal, [^\n] stops a later column's collation from satisfying this one, and
                // the case-insensitive option undoes the uppercasing of the type.
                const QRegularExpression decl(QStringLiteral(R"(\b%1\s+%2\s[^\n]*COLLATE NOCASE)")
                                                  .arg(c.name, QRegularExpression::escape(c.type)),
                                              QRegularExpression::CaseInsensitiveOption);
                EXPECT_TRUE(decl.match(sql).hasMatch()) << table.toStdString() << "." << c.name.toStdString();
            }
            if (c.type == "BIT" || c.type == "MONEY") {
                // BIT and MONEY columns need NOT NULL and a default, so a row inserted without
                // them still holds numbers.
                EXPECT_TRUE(c.notNull && c.hasDefault) << table.toStdString() << "." << c.name.toStdString();
            }
        }
        EXPECT_TRUE(hasKey || oneRow.contains(table)) << table.toStdString() << " has no key";
    }
}

// Every BIT column of every table, written as -1 (the till's true) or any other non-zero value,
// reads back as 1, on insert and on update; 0 stays 0.
TEST_F(SchemaDb, BooleansStoreTrueAsOne)
{
    int checked = 0;
    for (const QString &table : tableNames()) {
        QStringList bits, names, values;
        for (const Column &c : columns(table)) {
            // The insert sets every BIT column to -1 and gives 'k1' to every key column or
            // required column without a default, so the row passes NOT NULL and key checks.
            // INTEGER key columns are left out so SQLite fills them.
            if (c.type == "BIT") {
                bits << c.name;
                names << c.name;
                values << "-1";
            } else if (c.pk > 0 || (c.notNull && !c.hasDefault)) {
                if (c.type == "INTEGER")
                    continue; // rowid alias: SQLite assigns it
                names << c.name;
                values << "'k1'";
            }
        }
        if (bits.isEmpty())
            continue;
        const std::string t = table.toStdString();
        // The table is emptied first: seeded one-row tables refuse a second row, and the end of
        // the loop expects exactly one.
        ASSERT_TRUE(runOne("DELETE FROM " + table)) << lastError();
        ASSERT_TRUE(runOne(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, names.join(','), values.join(','))))
            << t << ": " << lastError();
        for (const QString &b : bits)
            EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM %2").arg(b, table)), "1") << t << "." << b.toStdString() << " on insert";

        // Each BIT column goes through 0, -1, '-1' and 5 in turn; reading 1 straight after a 0
        // shows the conversion happens on UPDATE as well as on INSERT.
        for (const QString &b : bits) {
            ASSERT_TRUE(runOne(QStringLiteral("UPDATE %1 SET %2 = 0").arg(table, b))) << lastError();
            EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM %2").arg(b, table)), "0") << t << "." << b.toStdString();
            ASSERT_TRUE(runOne(QStringLiteral("UPDATE %1 SET %2 = -1").arg(table, b))) << lastError();
            EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM %2").arg(b, table)), "1") << t << "." << b.toStdString() << " on update";
            ASSERT_TRUE(runOne(QStringLiteral("UPDATE %1 SET %2 = '-1'").arg(table, b))) << lastError();
            EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM %2").arg(b, table)), "1") << t << "." << b.toStdString() << " as text";
            ASSERT_TRUE(runOne(QStringLiteral("UPDATE %1 SET %2 = 5").arg(table, b))) << lastError();
            EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM %2").arg(b, table)), "1") << t << "." << b.toStdString() << " as 5";
            ++checked;
        }
        // The updates rewrote the one row in place and never added rows.
        EXPECT_EQ(rows("SELECT * FROM " + table).size(), 1) << t;
    }
    // Member 1, Integral 5, Goods 4, Sys_Setup 14, SMS_SYS 5: a Boolean typed otherwise would
    // escape the normalisation.
    EXPECT_EQ(checked, 29);
}

TEST_F(SchemaDb, BooleanFixTouchesOnlyItsRow)
{
    // Two rows start at 0 and only g2 is set to -1; g1 still reading 0 shows the conversion
    // rewrites only the row the UPDATE touched.
    ASSERT_TRUE(runOne("INSERT INTO Goods (G_id, G_Name, Price_State) VALUES ('g1', 'a', 0)"));
    ASSERT_TRUE(runOne("INSERT INTO Goods (G_id, G_Name, Price_State) VALUES ('g2', 'b', 0)"));
    ASSERT_TRUE(runOne("UPDATE Goods SET Price_State = -1 WHERE G_id = 'g2'"));
    EXPECT_EQ(value("SELECT Price_State FROM Goods WHERE G_id = 'g1'"), "0");
    EXPECT_EQ(value("SELECT Price_State FROM Goods WHERE G_id = 'g2'"), "1");
    EXPECT_EQ(value("SELECT count(*) FROM Goods WHERE Price_State = 1"), "1");
}

TEST_F(SchemaDb, BuiltInRowsExist)
{
    // The admin operator is seeded with an empty password; cells compare as text because rows
    // returns text.
    EXPECT_EQ(rows("SELECT id, U_Pass, C_ID, C_Name FROM Users WHERE U_Name = 'admin'"),
              (QList<QVariantList> { { "01", "", "01", "总店" } }));
    EXPECT_EQ(value("SELECT Chain_Name FROM ChainSet WHERE id = '01'"), "总店");

    const auto perms = rows("SELECT M_Consume, Member, Report, Goods, Sys_Setup FROM UserPopedom WHERE u_id = '01'");
    ASSERT_EQ(perms.size(), 1);
    // Each permission area is a string of '1's of the given length; the five lengths add up to 58
    // characters.
    const int lengths[] = { 14, 17, 9, 8, 10 };
    int total = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(perms[0][i].toString(), QString(lengths[i], u'1')) << "area " << i + 1;
        total += perms[0][i].toString().size();
    }
    EXPECT_EQ(total, 58);

    const auto walkIn = rows("SELECT M_Name, M_State, C_R_Name, C_B_Name, C_D_Name, Use_ID, M_Money, "
                             "length(Add_Data) FROM Member WHERE M_id = '88888888'");
    // The walk-in member has empty card names and Use_ID, state and balance read as "0", and an
    // Add_Data text of 10 characters.
    EXPECT_EQ(walkIn, (QList<QVariantList> { { "散客", "0", "", "", "", "", "0", "10" } }));

    for (const char *t : { "Integral", "Sys_Setup", "SMS_SYS" })
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM %1").arg(t)), "1") << t;
    EXPECT_EQ(value("SELECT SelectTJ FROM Sys_Setup"), "11100000");
    EXPECT_EQ(value("SELECT Integral_Mod FROM Integral"), "1");

    // No template holds a character the SMS centre refuses.
    for (const auto &r : rows("SELECT hysr_nr, hyjf_nr, hyxf_nr, dhjf_nr FROM SMS_SYS"))
        for (const QVariant &v : r)
            for (QChar bad : QStringLiteral("#%&[]"))
                EXPECT_FALSE(v.toString().contains(bad)) << v.toString().toStdString();
}

TEST_F(SchemaDb, SettingsTablesRefuseASecondRow)
{
    for (const char *t : { "Integral", "Sys_Setup", "SMS_SYS" }) {
        // A second row is refused with an error naming the table, and the seeded row stays the
        // only one.
        EXPECT_FALSE(runOne(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t))) << t;
        EXPECT_NE(std::string(sqlite3_errmsg(m_db)).find(t), std::string::npos) << sqlite3_errmsg(m_db);
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM %1").arg(t)), "1") << t;
    }
    // Emptied (as a database reset does), the row can be written again.
    ASSERT_TRUE(runOne("DELETE FROM Integral"));
    // Once the table is empty the same insert succeeds, so the refusal depends on a row already
    // being there, not on the insert itself.
    EXPECT_TRUE(runOne("INSERT INTO Integral DEFAULT VALUES")) << lastError();
}

TEST_F(SchemaDb, NamesCompareIgnoringCase)
{
    // Collation applies to comparisons, so any spelling of the seeded name finds the same row.
    EXPECT_EQ(value("SELECT id FROM Users WHERE U_Name = 'ADMIN'"), "01");
    EXPECT_EQ(value("SELECT id FROM Users WHERE U_Name = 'Admin'"), "01");
    // A second operator whose name differs only in case is a duplicate.
    EXPECT_FALSE(runOne("INSERT INTO Users (id, U_Name) VALUES ('120000', 'Admin')"));
    EXPECT_TRUE(runOne("INSERT INTO Users (id, U_Name) VALUES ('120000', 'clerk')")) << lastError();

    // The member number compares without case both in lookups and in the uniqueness check.
    ASSERT_TRUE(runOne("INSERT INTO Member (M_id, M_Name) VALUES ('ab001', 'x')"));
    EXPECT_EQ(value("SELECT M_Name FROM Member WHERE M_id = 'AB001'"), "x");
    EXPECT_FALSE(runOne("INSERT INTO Member (M_id, M_Name) VALUES ('AB001', 'y')"));
}

TEST_F(SchemaDb, KeysRefuseDuplicates)
{
    // Keys compare without case: 's1' and 'S1' clash even with a different M_ID.
    ASSERT_TRUE(runOne("INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('s1', '00001')"));
    EXPECT_FALSE(runOne("INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('S1', '00002')"));
    ASSERT_TRUE(runOne("INSERT INTO Grade_Rebate (C_R_Name, G_ID, DJ_ZT) VALUES ('金卡', 'g1', 0)"));
    // This row differs from the one before only in the case of G_ID and in DJ_ZT, and it is still
    // refused.
    EXPECT_FALSE(runOne("INSERT INTO Grade_Rebate (C_R_Name, G_ID, DJ_ZT) VALUES ('金卡', 'G1', 1)"));
    // A member inserted without M_id is refused.
    EXPECT_FALSE(runOne("INSERT INTO Member (M_Name) VALUES ('no card number')"));
}

TEST_F(SchemaDb, NumbersDefaultToZeroForTheReaders)
{
    // A bill inserted with only its id is a settled, live sale of nothing: every reader's
    // '=0' test and every sum sees numbers, not NULL.
    ASSERT_TRUE(runOne("INSERT INTO M_Consume (Consume_id) VALUES ('X1')"));
    EXPECT_EQ(value("SELECT count(*) FROM M_Consume WHERE del_zt=0 AND Consume_Degree=0 AND Debt=0 "
                    "AND C_Gd=0 AND Consume_Money>=0"), "1");
    ASSERT_TRUE(runOne("INSERT INTO StockChange (G_id) VALUES ('g1')"));
    // The text "0.0" shows the product is a REAL built from defaults, not NULL, so sums over fresh
    // rows stay numeric.
    EXPECT_EQ(value("SELECT (Amount_OUT+Amount_IN)*Member_Price FROM StockChange"), "0.0");
    // The id is filled by SQLite as the first rowid of an empty table, so it reads 1.
    EXPECT_EQ(value("SELECT id FROM StockChange"), "1");
}

} // namespace
