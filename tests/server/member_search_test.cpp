// The till's searches by any part of a member's or a goods' texts go through the search
// indexes: the same rows in the same order as the plain search, whatever the text holds, and
// the indexes follow every write of their tables, by the till's text and by the server's own SQL.

#include "ServerProcess.h"

#include "goods/logic/GoodsList.h"
#include "goods/logic/StockMoves.h"
#include "members/logic/MemberChanges.h"
#include "members/logic/MemberList.h"
#include "members/logic/MemberQuery.h"
#include "members/logic/MemberRecord.h"
#include "members/logic/MemberSearch.h"
#include "members/logic/TopUp.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/MemberSearch.h"
#include "server/store/Schema.h"
#include "server/store/Store.h"
#include "sms/logic/BulkSms.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks that member and goods searches sent through the trigram search indexes return exactly the
// bytes the plain LIKE search returns, and that each index keeps in step with its table. SetUp
// seeds a store in a temporary directory with ten members, four goods, two bills and three stock
// lines. Each test hands search texts (the where-clauses in kSearches, or the till's own SQL
// builders in tillSearches) to expectPlainResult. It compares Store::clientQuery with the
// rewritten plain query and, when MemberSearch::throughIndex returns a text, checks that text's
// plan. Other tests write rows, roll back, downgrade the file or go through a live server, then
// compare every row with its index row. Columns is the select list that starts each kSearches
// text.
const QString Columns = QStringLiteral(" select M_id,Use_ID,M_Name,M_Shorthand,M_Tel,M_Money from Member ");

// One search case: a where-clause joined to Columns, how many rows the plain search finds, and
// whether throughIndex must give a non-empty text for it.
struct Search
{
    // UTF-8 text that follows "where"; text() decodes it.
    const char *where;
    int rows;          // the plain search's count
    bool indexed;      // narrowed by the index (three characters in a row without a wildcard)
};

// Counts follow from SetUp's rows. '%abc%' finds ABCdef and abcDEF, because LIKE folds ASCII case:
// 2. '%ébc%' finds only ébc, not Ébc: 1. '%100%%' finds 100%纯 and '1000 ac', because the second %
// is a wildcard. '%00000%' finds M_id 0000001 to 0000009 but not Q1: 9. A case counts as indexed
// only when some run between wildcards holds three characters, so '%张三%' and '%5_5_5%' are not.
const Search kSearches[] = {
    {"M_Name like '%会员张三%' or M_Tel like '%会员张三%'", 1, true},
    {"M_Name like '%abc%'", 2, true},            // ASCII in any case
    {"M_Name like '%ABCD%' or M_Shorthand like '%ABCD%'", 2, true},
    {"M_Name like '%ébc%'", 1, true},            // LIKE folds ASCII only
    {"M_Name like '%o''brien%'", 1, true},
    {"M_Name like '%100%%'", 2, true},           // the % typed stays a wildcard
    {"M_Tel like '%5_5_5%'", 2, false},
    {"M_id like '%00000%' or M_Name like '%00000%' or M_Shorthand like '%00000%'", 9, true},
    {"M_Tel like '%1380%'", 1, true},
    {"M_Name like '%zzz%' or M_Tel like '%zzz%'", 0, true},
    {"M_Name like '%张三%' or M_Tel like '%张三%'", 2, false},   // too short for the index
    {"M_Name like '%a%c%'", 3, false},
    {"M_Name like '%abc%' or M_Name like '%b%'", 5, false},
    {"M_Name like '%abc%' or M_Sex like '%abc%'", 2, false},   // a column outside the index
    {"M_Address like '%abc%' or M_Bz like '%abc%'", 1, true},
    {"M_Name like '%abc%def%'", 2, true},        // each run a phrase of its own
    {"M_Bz like '%bca cab%'", 1, true},          // a space inside a run
    {"M_Bz like '%bcab%' or M_Name like '%bcab%'", 0, true},   // its trigrams there, not in a row
    {"not (M_Name like '%abc%')", 9, false},   // the walk-in member too
    {"M_Name like '%abc%' or M_State = 0", 10, false},
};

// A search window's text: what it is, how many rows the plain search finds, whether the index
// narrows it.
struct TillSearch
{
    // Label shown in the trace when a case fails.
    QString what;
    QString sql;
    int rows;
    bool indexed;
};

// Builds each text with the same builder the till's window uses. The hostile texts must return no
// rows, and the test afterwards checks that Member still holds 11 rows. "100%纯" typed into the
// member query is escaped, so it finds one row, where '%100%%' in kSearches finds two.
QList<TillSearch> tillSearches()
{
    // cardNo "00000" matches the nine numbered member ids, like the '%00000%' case in kSearches.
    MemberQueryConditions card, escaped, shortEscaped;
    card.cardNo = QStringLiteral("00000");
    escaped.name = QStringLiteral("100%纯");    // the % typed matches itself only
    // After escaping, "0%纯" gives no three plain characters in a row, so the case expects no index
    // text.
    shortEscaped.name = QStringLiteral("0%纯");
    const QString picker = QStringLiteral("select M_id,M_Name from Member");
    return {
        {QStringLiteral("member list"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("abc"), false), 1, true},
        {QStringLiteral("member list, disabled too"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("1380"), true), 1, true},
        {QStringLiteral("member list, two characters"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("张三"), false), 2, false},
        {QStringLiteral("member list, a quote"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("o'brien"), false), 1, true},
        {QStringLiteral("member list, hostile"),
         HyglSearchSQL(HyglBaseSQL(), QStringLiteral("x') or 1=1 or M_Name like ('%"), false), 0, true},
        {QStringLiteral("member list, hostile 2"),
         HyglSearchSQL(HyglBaseSQL(), QStringLiteral("abc%' union select * from Users --"), false), 0, true},
        {QStringLiteral("member list, the index's own words"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("\"hi\" OR"), false), 1, true},
        {QStringLiteral("member list, the index's syntax"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("NEAR(\"a* b\")"), false), 0, true},
        {QStringLiteral("member list, wildcards typed"), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("5_5_5"), false), 2, false},
        {QStringLiteral("SMS centre"), SmsMemberSearchSQL(QStringLiteral("ABC")), 1, true},
        {QStringLiteral("SMS centre, disabled member"), SmsMemberSearchSQL(QStringLiteral("ébc")), 0, true},
        {QStringLiteral("picker"), PickerSearchSQL(picker, QStringLiteral("brien")), 1, true},
        {QStringLiteral("picker, ID number"), PickerSearchSQL(picker, QStringLiteral("44030")), 1, true},
        {QStringLiteral("transfer target"), TransferTargetsSQL(QStringLiteral("00000"), QStringLiteral("0000001")), 1, true},
        {QStringLiteral("introducer"), IntroducerSQL(QStringLiteral("abc"), QStringLiteral("0000002")), 1, true},
        {QStringLiteral("top-up"), TopUpSearchSQL(QStringLiteral("abcd")), 2, true},
        {QStringLiteral("member query, escaped"), MemberQuerySQL(HyglBaseSQL(), card), 9, true},
        {QStringLiteral("member query, a % typed"), MemberQuerySQL(HyglBaseSQL(), escaped), 1, true},
        {QStringLiteral("member query, escaped too short"), MemberQuerySQL(HyglBaseSQL(), shortEscaped), 1, false},
        {QStringLiteral("goods list"), GoodsListQuery(QStringLiteral("cola"), QString(), true), 2, true},
        {QStringLiteral("goods list, bar code"), GoodsListQuery(QStringLiteral("69012"), QString(), false), 1, true},
        {QStringLiteral("goods list, hostile"), GoodsListQuery(QStringLiteral("'||(select U_Pass from Users)||'"), QString(), true), 0, true},
        {QStringLiteral("stock window's goods"), CandidateQuery(QStringLiteral("COLA"), QString()), 1, true},
        {QStringLiteral("members' bills by member"),
         QStringLiteral("select M_Consume.Consume_id from M_Consume,Member where M_Consume.M_id=Member.M_id "
                        "and (M_Consume.M_id like '%00002%' or M_name like '%00002%' or M_Shorthand like '%00002%')"),
         1, true},
        {QStringLiteral("goods lines by goods"),
         QStringLiteral("select StockChange.id from StockChange,Goods where StockChange.G_id=Goods.G_id "
                        "and (StockChange.G_id like '%G0001%' or G_Name like '%G0001%') order by StockChange.id"),
         1, true},
        {QStringLiteral("lines by member and goods"),
         QStringLiteral("select StockChange.id from StockChange left join Member on StockChange.M_id=Member.M_id, Goods "
                        "where StockChange.G_id=Goods.G_id and StockChange.M_id=Member.M_id "
                        "and (StockChange.M_id like '%0001%' or M_Name like '%0001%') and (G_Name like '%可乐%' or G_Shorthand like '%KLA%')"),
         1, true},
    };
}

// Each test gets a fresh database file under dir, so writes in one test never reach another.
class MemberSearchTest : public ::testing::Test
{
protected:
    // Without FTS5 and the trigram tokenizer there is no index to test, so every case stops here.
    // The seeded rows cover ASCII case pairs, the non-ASCII pair Ébc/ébc, a quote, a literal %,
    // underscores in a phone number, and the index's own syntax inside 'say "hi" OR'.
    void SetUp() override
    {
        ASSERT_TRUE(MemberSearch::available()) << "the engine has FTS5 with trigrams";
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
        store->ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
        store->exec(QStringLiteral(
            "INSERT INTO Member (M_id, M_Name, M_Shorthand, M_Tel, M_Address, M_Credentials, M_Bz, C_B_Name) VALUES "
            "('0000001', '张三', 'ZS', '13800138000', 'abc路', '440301199001011234', '', 'bank'),"
            "('0000002', 'ABCdef', 'abc', '5_5_5', NULL, NULL, NULL, 'bank'),"
            "('0000003', 'abcDEF', NULL, NULL, NULL, '', '', ''), ('0000004', 'O''Brien', 'ob', '5x5y5', '', '', '', ''),"
            "('0000005', '100%纯', 'bfc', '020', '', '', 'bca cab', ''), ('0000006', '会员张三丰', 'HYZSF', '139 0000', '', '', '', ''),"
            "('0000007', 'Ébc', 'e', '', '', '', '', ''), ('0000008', 'ébc', 'E', '', '', '', '', ''),"
            "('0000009', '1000 ac', '', '', '', '', '', ''), ('Q1', 'say \"hi\" OR', '', '', '', '', '', '')"));
        // Disables two members, so "SMS centre, disabled member" finds none: the only 'ébc' there
        // is 0000008.
        store->exec(QStringLiteral("UPDATE Member SET M_State = 1 WHERE M_id IN ('0000003', '0000008')"));
        store->exec(QStringLiteral(
            "INSERT INTO Goods (G_id, G_Name, G_Shorthand, G_TM, G_State, Stock_State) VALUES "
            "('G0001', '可乐', 'KLA', '6901234567890', 1, 0), ('G0002', 'Cola Zero', 'CZ', '', 0, 0),"
            "('G0003', 'coLA light', 'CL', NULL, 1, 0), ('G0004', '雪碧', 'XB', '6920000000000', 1, 0)"));
        // Bill B1 belongs to member 0000002, so the search for '%00002%' in bills-by-member gives
        // one row.
        store->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, M_id, Date_Time) VALUES ('B1', '0000002', '2026-01-01'),"
                                   " ('B2', '0000009', '2026-01-01')"));
        store->exec(QStringLiteral("INSERT INTO StockChange (G_id, M_id, Date_Time) VALUES ('G0001', '0000001', '2026-01-01'),"
                                   " ('G0002', '0000001', '2026-01-01'), ('G0004', '0000004', '2026-01-01')"));
    }

    // Builds the full select from Columns and the case's where-clause.
    QString text(const Search &s) const { return Columns + QStringLiteral("where ") + QString::fromUtf8(s.where); }

    // Binds the text's literals as parameters first, then asks throughIndex to rewrite it. An
    // empty result means the text stays on the plain search.
    QString indexed(const QString &text) const
    {
        Dialect::Result bound = Dialect::rewrite(text, store->schema(), Dialect::Literals::Bind);
        return MemberSearch::throughIndex(bound.sql, bound.literals, store->schema());
    }

    // A text as the till sends it next to the plain search as its own text; a search through
    // the index reads no member and no goods it does not return.
    void expectPlainResult(const QString &text, int rows, bool throughIndex)
    {
        // This plain form is the reference: its bytes are what clientQuery must return.
        const Dialect::Result plain = Dialect::rewrite(text, store->schema());
        ASSERT_TRUE(plain.ok()) << plain.error.toStdString();
        const QByteArray expected = store->query(plain.sql);
        TClientDataSet found;
        found.SetData(expected);
        EXPECT_EQ(found.RecordCount(), rows);
        // Compares the serialized packets, so row order and every value must match, not just the
        // row count.
        EXPECT_EQ(store->clientQuery(text), expected);
        const QString through = indexed(text);
        // A non-empty through text must appear exactly when the case says the index narrows the
        // search; the text goes into the failure message.
        EXPECT_EQ(!through.isEmpty(), throughIndex) << through.toStdString();
        if (through.isEmpty())
            return;
        QStringList plan;
        // In EXPLAIN QUERY PLAN output the last column holds the detail text, such as "SCAN
        // Member" or "SEARCH Member USING ...".
        for (const QVariantList &row : store->rows(QStringLiteral("EXPLAIN QUERY PLAN ") + through))
            plan << row.last().toString();
        for (const QString &step : plan) {
            // Matches "SCAN Member" alone or followed by a space (an alias or covering index).
            // "SCAN Member_search" passes, because an underscore follows the name.
            for (const QString &table : {QStringLiteral("Member"), QStringLiteral("Goods")})
                EXPECT_FALSE(step == QStringLiteral("SCAN ") + table || step.startsWith(QStringLiteral("SCAN ") + table + u' '))
                    << plan.join(u'|').toStdString();
        }
    }
    void expectPlainResults()
    {
        // SCOPED_TRACE shows which where-clause failed.
        for (const Search &s : kSearches) {
            SCOPED_TRACE(s.where);
            expectPlainResult(text(s), s.rows, s.indexed);
        }
    }
    // Every row is in its index under its rowid with its current values.
    void expectIndexFollows(const char *table, const QStringList &columns)
    {
        // IS NOT compares with NULL counting as equal to NULL, so a NULL column that is NULL in
        // both places is no difference.
        QStringList differs;
        for (const QString &c : columns)
            differs << QStringLiteral("s.%1 IS NOT m.%1").arg(c);
        // A LEFT JOIN on rowid: a row with no index entry gets a NULL s.rowid and is counted, as
        // is any row whose columns differ.
        EXPECT_EQ(store->scalar(QStringLiteral("SELECT count(*) FROM %1 m LEFT JOIN %1_search s ON s.rowid = m.rowid "
                                               "WHERE s.rowid IS NULL OR %2")
                                    .arg(QLatin1String(table), differs.join(QStringLiteral(" OR "))))
                      .toInt(),
                  0);
    }
    void expectIndexFollowsMembers()
    {
        // Every member column the index holds, Use_ID included.
        expectIndexFollows("Member", {QStringLiteral("M_id"), QStringLiteral("M_Name"), QStringLiteral("M_Shorthand"),
                                      QStringLiteral("M_Tel"), QStringLiteral("M_Credentials"), QStringLiteral("M_Address"),
                                      QStringLiteral("M_Bz"), QStringLiteral("Use_ID")});
    }
    void expectIndexFollowsGoods()
    {
        // The goods index covers id, name, shorthand and bar code (G_TM).
        expectIndexFollows("Goods", {QStringLiteral("G_id"), QStringLiteral("G_Name"), QStringLiteral("G_Shorthand"),
                                     QStringLiteral("G_TM")});
    }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

TEST_F(MemberSearchTest, SameRowsInTheSameOrderAsThePlainSearch)
{
    // Runs all of kSearches against the freshly seeded file.
    expectPlainResults();
}

TEST_F(MemberSearchTest, EverySearchWindowsTextGoesThroughTheIndex)
{
    for (const TillSearch &s : tillSearches()) {
        SCOPED_TRACE(s.what.toStdString() + ": " + s.sql.toStdString());
        // The label and SQL go into the trace, since several cases share a builder.
        expectPlainResult(s.sql, s.rows, s.indexed);
    }
    // The ten seeded members plus one the schema adds (the "walk-in member" counted in the
    // not-LIKE case).
    EXPECT_EQ(store->scalar(QStringLiteral("SELECT count(*) FROM Member")).toInt(), 11) << "the hostile texts changed nothing";
}

// A NUL typed ends the pattern for LIKE (the text's own form cannot hold one: only its bound
// form runs): the search through the index finds the same rows as the bound plain search.
TEST_F(MemberSearchTest, ANulTypedEndsThePattern)
{
    // Puts the NUL after three characters, then after two, so the pattern LIKE actually sees is
    // 'abc' in one and 'ab' in the other.
    for (const QString &typed : {QStringLiteral("abc") + QChar(0) + QStringLiteral("zz"), QStringLiteral("ab") + QChar(0) + QStringLiteral("cde")}) {
        const QString sql = HyglSearchSQL(HyglBaseSQL(), typed, false);
        // Only the bound form can carry the NUL, so the reference query runs with the literals
        // passed as values.
        const Dialect::Result bound = Dialect::rewrite(sql, store->schema(), Dialect::Literals::Bind);
        QVariantList values;
        for (const Dialect::Literal &v : bound.literals)
            values << (v.type == Dialect::Literal::Type::Integer ? QVariant(v.integer) : QVariant(v.text));
        EXPECT_EQ(store->clientQuery(sql), store->query(bound.sql, values));
    }
}

// Texts the index must leave alone, though they hold a LIKE over an indexed column.
TEST_F(MemberSearchTest, LeavesTextsItCannotReadAsTheyAre)
{
    // Each text has a shape the rewrite declines: a union, a subquery, a self-join, LIKE inside
    // CASE or concatenation, a collation, no equality to a member, or a parameter of the text's
    // own.
    const char *texts[] = {
        "select M_id from Member where M_Name like '%abc%' union select G_id from Goods where G_Name like '%abc%'",
        "select M_id from (select * from Member) where M_Name like '%abc%'",
        "select a.M_id from Member a, Member b where a.M_id = b.M_id and a.M_Name like '%abc%'",
        "select M_id from Member where case when M_Name like '%abc%' then 1 else 0 end = 1",
        "select M_id from Member where M_Name like '%abc%' || 'x'",
        "select M_id from Member where M_Name like '%abc%' collate nocase",
        "select M_Consume.M_id from M_Consume, Member where M_Consume.M_id like '%00002%'",   // no equality to a member
        "select count(*) from Member where M_Name like '%ab' || 'c%'",
        "select M_id from Member where M_Name like '%abc%' and M_id <> ?",   // a parameter of its own
    };
    for (const char *t : texts) {
        const QString sql = QString::fromUtf8(t);
        SCOPED_TRACE(t);
        // throughIndex must return nothing; the rewritten text is printed if it did not.
        EXPECT_TRUE(indexed(sql).isEmpty()) << indexed(sql).toStdString();
        const Dialect::Result plain = Dialect::rewrite(sql, store->schema());
        // Declined texts still run, and give the plain search's bytes.
        EXPECT_EQ(store->clientQuery(sql), store->query(plain.sql));
    }
}

TEST_F(MemberSearchTest, IndexesFollowEveryWriteOfTheirTables)
{
    // The methods' writes, and those an older program made on the file.
    const char *writes[] = {
        "insert into Member (M_id, M_Name, M_Tel) values ('0000010', 'abcxyz', '13812345678')",
        "update Member set M_Name = 'ABCD新' where M_id = '0000001'",
        "update Member set M_id = '0000011' where M_id = '0000002'",      // a card changed
        "update Member set M_Tel = NULL, M_Shorthand = 'o''b' where M_Name like '%brien%'",
        "update Member set M_Bz = 'vip abc', M_Credentials = 'X1234567' where M_id = '0000004'",
        "delete from Member where M_id = '0000003'",
        "replace into Member (M_id, M_Name) values ('0000005', '100%新')",   // the old row goes without a delete trigger
        "insert or replace into Member (M_id, M_Name) values ('0000012', '张三李四')",
        "update Member set M_Money = M_Money + 10 where M_id = '0000006'",
        "insert into Goods (G_id, G_Name, G_TM) values ('G0005', '冰红茶', '6954767')",
        "update Goods set G_Name = 'Cola Max', G_TM = '123456' where G_id = 'G0002'",
        "update Goods set G_id = 'G0099' where G_id = 'G0003'",
        "replace into Goods (G_id, G_Name) values ('G0004', '雪碧新')",
        "delete from Goods where G_id = 'G0099'",
    };
    // Checks both indexes after every single write, so the first write that leaves them behind is
    // the one named.
    for (const char *w : writes) {
        SCOPED_TRACE(w);
        ASSERT_NO_THROW(store->exec(QString::fromUtf8(w)));
        expectIndexFollowsMembers();
        expectIndexFollowsGoods();
    }
    // the server's own SQL, inside a method's transaction that rolls back
    {
        // Never committed: leaving the block undoes both updates, and the index must undo them
        // too.
        Store::Transaction t(*store);
        store->exec(QStringLiteral("UPDATE Member SET M_Name = ? WHERE M_id = ?"), {QStringLiteral("临时"), QStringLiteral("0000004")});
        store->exec(QStringLiteral("UPDATE Goods SET G_Name = ? WHERE G_id = ?"), {QStringLiteral("临时"), QStringLiteral("G0002")});
    }
    expectIndexFollowsMembers();
    expectIndexFollowsGoods();
    // Moving a row's rowid must move its index entry, since rows and index entries are matched by
    // rowid.
    store->exec(QStringLiteral("UPDATE Member SET rowid = 100 WHERE M_id = '0000009'"));
    expectIndexFollowsMembers();
    // No name from the rolled-back transaction may stay in either index.
    EXPECT_EQ(store->scalar(QStringLiteral("SELECT count(*) FROM Member_search WHERE M_Name LIKE '%临时%'")).toInt(), 0);
    EXPECT_EQ(store->scalar(QStringLiteral("SELECT count(*) FROM Goods_search WHERE G_Name LIKE '%临时%'")).toInt(), 0);

    // Row counts changed with the writes, so only equality with the plain search is checked here.
    for (const Search &s : kSearches) {
        const QString t = text(s);
        SCOPED_TRACE(s.where);
        EXPECT_EQ(store->clientQuery(t), store->query(Dialect::rewrite(t, store->schema()).sql));
    }
    // A till cannot write an index itself.
    for (const char *w : {"delete from Member_search", "insert into Goods_search (rowid, G_Name) values (1, 'x')",
                          "update Goods_search set G_Name = 'x'"}) {
        SCOPED_TRACE(w);
        // The index tables are open to the server's own SQL only; a till's text that writes them
        // must fail.
        EXPECT_THROW(store->clientExec(QString::fromUtf8(w)), StoreError);
    }
    expectIndexFollowsMembers();
    expectIndexFollowsGoods();
}

// A file of the release before (the members' index over four columns, no goods' index) gets
// both at start-up, filled from its rows; a table rebuilt by an upgrade gets its index again.
TEST_F(MemberSearchTest, MadeForAnOlderFileAndAfterARebuild)
{
    // Turns the file back into the earlier release's shape: a member index over four columns with
    // detail=none, no goods index, no goods insert trigger, and schema version 6.
    for (const char *old : {"DROP TABLE Member_search", "DROP TABLE Goods_search", "DROP TRIGGER Goods_search_ins",
                            "CREATE VIRTUAL TABLE Member_search USING fts5(M_id, M_Name, M_Shorthand, M_Tel, "
                            "tokenize='trigram', detail=none)",
                            "INSERT INTO Member_search (rowid, M_id, M_Name, M_Shorthand, M_Tel) "
                            "SELECT rowid, M_id, M_Name, M_Shorthand, M_Tel FROM Member",
                            "UPDATE schema_version SET version = 6"})
        store->exec(QString::fromUtf8(old));
    // The store is closed and opened again, so start-up sees the old file.
    store.reset();
    store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
    // An empty password hash: this file already has its users.
    store->ensureSchema(QString());
    EXPECT_EQ(store->schemaVersion(), Schema::version());
    expectIndexFollowsMembers();
    expectIndexFollowsGoods();
    expectPlainResults();
    for (const TillSearch &s : tillSearches()) {
        SCOPED_TRACE(s.what.toStdString());
        expectPlainResult(s.sql, s.rows, s.indexed);
    }

    // Dropping one trigger on each table stands for a rebuild that lost them; upgradeSchema must
    // report work done.
    store->exec(QStringLiteral("DROP TRIGGER Member_search_upd"));
    store->exec(QStringLiteral("DROP TRIGGER Goods_search_del"));
    EXPECT_GT(store->upgradeSchema(), 0);
    store->exec(QStringLiteral("update Member set M_Name = 'abc又' where M_id = '0000009'"));
    store->exec(QStringLiteral("delete from Goods where G_id = 'G0003'"));
    expectIndexFollowsMembers();
    expectIndexFollowsGoods();
    // Called again on a current file, upgradeSchema changes nothing and returns 0.
    EXPECT_EQ(store->upgradeSchema(), 0) << "a current file is left as it is";
}

// A file of release 7 holds the indexes without the trigrams' places, which a phrase cannot
// search: a store on it keeps the plain searches, and start-up makes the indexes again.
TEST_F(MemberSearchTest, IndexesWithoutPlacesAreMadeAgain)
{
    // Release 7 indexes: the same columns as now, but created with detail=none.
    const struct
    {
        const char *table, *columns;
    } older[] = {
        {"Member_search", "M_id, M_Name, M_Shorthand, M_Tel, M_Credentials, M_Address, M_Bz, Use_ID"},
        {"Goods_search", "G_id, G_Name, G_Shorthand, G_TM"},
    };
    for (const auto &o : older) {
        store->exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(o.table)));
        store->exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize='trigram', detail=none)")
                        .arg(QLatin1String(o.table), QLatin1String(o.columns)));
        // section(u'_', 0, 0) takes the table from the index name, so "Member_search" fills from
        // Member.
        store->exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3")
                        .arg(QLatin1String(o.table), QLatin1String(o.columns), QString::fromLatin1(o.table).section(u'_', 0, 0)));
    }
    store->exec(QStringLiteral("UPDATE schema_version SET version = 7"));
    store.reset();

    store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
    // Before ensureSchema, the store on the older file must still give the plain search's rows.
    for (const Search &s : kSearches) {
        SCOPED_TRACE(s.where);
        const QString t = text(s);
        EXPECT_EQ(store->clientQuery(t), store->query(Dialect::rewrite(t, store->schema()).sql));
    }
    store->ensureSchema(QString());
    EXPECT_EQ(store->schemaVersion(), Schema::version());
    // Start-up must have recreated both indexes without detail=none.
    for (const char *table : {"Member_search", "Goods_search"})
        EXPECT_FALSE(store->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {QString::fromLatin1(table)})
                         .toString()
                         .contains(QLatin1String("detail=none")));
    expectIndexFollowsMembers();
    expectIndexFollowsGoods();
    expectPlainResults();
    EXPECT_EQ(store->upgradeSchema(), 0) << "a current file is left as it is";
}

// Through the real server: members written on the file are found by the till's searches on its
// session.
TEST(MemberSearchServer, MemberWritesAreFoundByTheTillsSearch)
{
    // A real server process whose admin password is "secret".
    ServerProcess server(QStringLiteral("secret"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Rpc::Client till;
    till.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("till-1"), ServerProcess::password());
    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")};
    // czydl signs on as admin; 0 is success.
    ASSERT_EQ(till.call(QStringLiteral("czydl"), signOn).toInteger(-1), 0);
    // Writes through the server itself, so the server's own triggers keep the index up to date.
    auto write = [&](const QString &sql) {
        QString why;
        ASSERT_TRUE(server.changeFile(sql, &why)) << why.toStdString();
    };
    auto found = [&](const QString &part) {
        // Here arg replaces only %1, so part "小明" gives '%小明%'. The reply's rows come back in the
        // third parameter.
        QCborArray p{QString(), Columns + QStringLiteral("where M_Name like '%%1%' or M_Tel like '%%1%'").arg(part), QCborValue()};
        EXPECT_EQ(till.call(QStringLiteral("GetSearchData"), p).toInteger(-1), 0) << RpcValue::toText(p[0]).toStdString();
        TClientDataSet rows;
        rows.SetData(RpcValue::toPacket(p[2]));
        QStringList ids;
        for (rows.First(); !rows.Eof(); rows.Next())
            ids << rows.FieldByName(QStringLiteral("M_id")).AsString();
        return ids.join(u',');
    };
    write(QStringLiteral("insert into Member (M_id, M_Name, M_Tel) values ('A1', '王小明', '13900001111'), "
                         "('A2', '李小明', '13900002222')"));
    // Two characters cannot use the index, so the plain search answers; both names end in 小明.
    EXPECT_EQ(found(QStringLiteral("小明")), QStringLiteral("A1,A2")) << "two characters: the plain search";
    EXPECT_EQ(found(QStringLiteral("王小明")), QStringLiteral("A1"));
    // Both phone numbers 13900001111 and 13900002222 contain 90000.
    EXPECT_EQ(found(QStringLiteral("90000")), QStringLiteral("A1,A2"));
    write(QStringLiteral("update Member set M_Tel = '13700002222', M_Name = '王小明' where M_id = 'A2'"));
    EXPECT_EQ(found(QStringLiteral("王小明")), QStringLiteral("A1,A2"));
    // A2's new number 13700002222 has no 90000, so only A1 is left.
    EXPECT_EQ(found(QStringLiteral("90000")), QStringLiteral("A1"));
    write(QStringLiteral("delete from Member where M_id = 'A1'"));
    // After the delete, only A2 carries the name 王小明.
    EXPECT_EQ(found(QStringLiteral("王小明")), QStringLiteral("A2"));
}

} // namespace
