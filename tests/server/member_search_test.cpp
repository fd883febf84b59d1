// The till's search by any part of a card number, name, shorthand or phone goes through the
// members' search index: the same rows in the same order as the plain search, whatever the
// text holds, and the index follows every write of the members, by the till's text and by the
// server's own SQL.

#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/MemberSearch.h"
#include "server/store/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Columns = QStringLiteral(" select M_id,Use_ID,M_Name,M_Shorthand,M_Tel,M_Money from Member ");

struct Search
{
    const char *where;
    int rows;          // the plain search's count
    bool indexed;      // narrowed by the index (three characters in a row without a wildcard)
};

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
    {"M_Name like '%abc%' or M_Address like '%abc%'", 3, false},   // a column outside the index
};

class MemberSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MemberSearch::available()) << "the engine has FTS5 with trigrams";
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
        store->ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
        store->exec(QStringLiteral(
            "INSERT INTO Member (M_id, M_Name, M_Shorthand, M_Tel, M_Address) VALUES "
            "('0000001', '张三', 'ZS', '13800138000', 'abc路'), ('0000002', 'ABCdef', 'abc', '5_5_5', NULL),"
            "('0000003', 'abcDEF', NULL, NULL, NULL), ('0000004', 'O''Brien', 'ob', '5x5y5', ''),"
            "('0000005', '100%纯', 'bfc', '020', ''), ('0000006', '会员张三丰', 'HYZSF', '139 0000', ''),"
            "('0000007', 'Ébc', 'e', '', ''), ('0000008', 'ébc', 'E', '', ''), ('0000009', '1000 ac', '', '', '')"));
    }

    QString text(const Search &s) const { return Columns + QStringLiteral("where ") + QString::fromUtf8(s.where); }

    // Each search as the till sends it, next to the plain search as its own text.
    void expectPlainResults()
    {
        for (const Search &s : kSearches) {
            SCOPED_TRACE(s.where);
            const Dialect::Result plain = Dialect::rewrite(text(s), store->schema());
            const QByteArray expected = store->query(plain.sql);
            TClientDataSet rows;
            rows.SetData(expected);
            EXPECT_EQ(rows.RecordCount(), s.rows);
            EXPECT_EQ(store->clientQuery(text(s)), expected);
            const Dialect::Result bound = Dialect::rewrite(text(s), store->schema(), Dialect::Literals::Bind);
            EXPECT_EQ(!MemberSearch::throughIndex(bound.sql, bound.literals).isEmpty(), s.indexed);
        }
    }
    // Every member is in the index under its rowid with its current values.
    void expectIndexFollowsMembers()
    {
        EXPECT_EQ(store->scalar(QStringLiteral(
                      "SELECT count(*) FROM Member m LEFT JOIN Member_search s ON s.rowid = m.rowid WHERE s.rowid IS NULL "
                      "OR s.M_id IS NOT m.M_id OR s.M_Name IS NOT m.M_Name OR s.M_Shorthand IS NOT m.M_Shorthand OR s.M_Tel IS NOT m.M_Tel"))
                      .toInt(),
                  0);
    }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

TEST_F(MemberSearchTest, SameRowsInTheSameOrderAsThePlainSearch)
{
    expectPlainResults();
    // A search through the index reads no member it does not return.
    const Dialect::Result bound = Dialect::rewrite(text(kSearches[0]), store->schema(), Dialect::Literals::Bind);
    QStringList plan;
    for (const QVariantList &row : store->rows(QStringLiteral("EXPLAIN QUERY PLAN ") + MemberSearch::throughIndex(bound.sql, bound.literals)))
        plan << row.last().toString();
    for (const QString &step : plan)
        EXPECT_FALSE(step == QStringLiteral("SCAN Member") || step.startsWith(QStringLiteral("SCAN Member ")))
            << plan.join(u'|').toStdString();
}

TEST_F(MemberSearchTest, IndexFollowsEveryWriteOfTheMembers)
{
    // The member methods' writes, and those an older program made on the file.
    const char *writes[] = {
        "insert into Member (M_id, M_Name, M_Tel) values ('0000010', 'abcxyz', '13812345678')",
        "update Member set M_Name = 'ABCD新' where M_id = '0000001'",
        "update Member set M_id = '0000011' where M_id = '0000002'",      // a card changed
        "update Member set M_Tel = NULL, M_Shorthand = 'o''b' where M_Name like '%brien%'",
        "delete from Member where M_id = '0000003'",
        "replace into Member (M_id, M_Name) values ('0000005', '100%新')",   // the old row goes without a delete trigger
        "insert or replace into Member (M_id, M_Name) values ('0000012', '张三李四')",
        "update Member set M_Money = M_Money + 10 where M_id = '0000006'",
    };
    for (const char *w : writes) {
        SCOPED_TRACE(w);
        ASSERT_NO_THROW(store->exec(QString::fromUtf8(w)));
        expectIndexFollowsMembers();
    }
    // the server's own SQL, inside a method's transaction that rolls back
    {
        Store::Transaction t(*store);
        store->exec(QStringLiteral("UPDATE Member SET M_Name = ? WHERE M_id = ?"), {QStringLiteral("临时"), QStringLiteral("0000004")});
    }
    expectIndexFollowsMembers();
    store->exec(QStringLiteral("UPDATE Member SET rowid = 100 WHERE M_id = '0000009'"));
    expectIndexFollowsMembers();
    EXPECT_EQ(store->scalar(QStringLiteral("SELECT count(*) FROM Member_search WHERE M_Name LIKE '%临时%'")).toInt(), 0);

    for (const Search &s : kSearches) {
        const QString t = text(s);
        SCOPED_TRACE(s.where);
        EXPECT_EQ(store->clientQuery(t), store->query(Dialect::rewrite(t, store->schema()).sql));
    }
}

// A file without the index (an earlier release) gets it at start-up, filled from its members;
// a member table rebuilt by an upgrade gets it again.
TEST_F(MemberSearchTest, MadeForAnOlderFileAndAfterARebuild)
{
    store->exec(QStringLiteral("DROP TABLE Member_search"));
    store->exec(QStringLiteral("DROP TRIGGER Member_search_ins"));
    store.reset();
    store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
    store->ensureSchema(QString());
    expectIndexFollowsMembers();
    expectPlainResults();

    store->exec(QStringLiteral("DROP TRIGGER Member_search_upd"));
    EXPECT_GT(store->upgradeSchema(), 0);
    store->exec(QStringLiteral("update Member set M_Name = 'abc又' where M_id = '0000009'"));
    expectIndexFollowsMembers();
    EXPECT_EQ(store->upgradeSchema(), 0) << "a current file is left as it is";
}

// Through the real server: members written on the file are found by the till's searches on its
// session.
TEST(MemberSearchServer, MemberWritesAreFoundByTheTillsSearch)
{
    ServerProcess server(QStringLiteral("secret"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Rpc::Client till;
    till.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("till-1"), ServerProcess::password());
    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")};
    ASSERT_EQ(till.call(QStringLiteral("czydl"), signOn).toInteger(-1), 0);
    auto write = [&](const QString &sql) {
        QString why;
        ASSERT_TRUE(server.changeFile(sql, &why)) << why.toStdString();
    };
    auto found = [&](const QString &part) {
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
    EXPECT_EQ(found(QStringLiteral("小明")), QStringLiteral("A1,A2")) << "two characters: the plain search";
    EXPECT_EQ(found(QStringLiteral("王小明")), QStringLiteral("A1"));
    EXPECT_EQ(found(QStringLiteral("90000")), QStringLiteral("A1,A2"));
    write(QStringLiteral("update Member set M_Tel = '13700002222', M_Name = '王小明' where M_id = 'A2'"));
    EXPECT_EQ(found(QStringLiteral("王小明")), QStringLiteral("A1,A2"));
    EXPECT_EQ(found(QStringLiteral("90000")), QStringLiteral("A1"));
    write(QStringLiteral("delete from Member where M_id = 'A1'"));
    EXPECT_EQ(found(QStringLiteral("王小明")), QStringLiteral("A2"));
}

} // namespace
