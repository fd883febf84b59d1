// Till texts that differ in the values of their conditions share one prepared statement: the
// values become bound parameters of the same type, so every text finds exactly the rows, types
// and order it found as a text of its own.

#include "client_texts.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/methods/Password.h"
#include "server/store/Dialect.h"
#include "server/store/StatementCache.h"
#include "server/store/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

struct Shape
{
    const char *in;
    const char *out;
    QStringList values;   // "t:text" or "i:123"
};

QStringList shown(const QList<Dialect::Literal> &literals)
{
    QStringList out;
    for (const Dialect::Literal &l : literals)
        out << (l.type == Dialect::Literal::Type::Integer ? QStringLiteral("i:%1").arg(l.integer) : QStringLiteral("t:") + l.text);
    return out;
}

TEST(SharedStatements, ConditionValuesBecomeParametersAndNothingElseDoes)
{
    const Shape cases[] = {
        {"select * from Member where M_id='0000123' or Use_ID='0000123'", "select * from Member where M_id=? or Use_ID=?",
         {"t:0000123", "t:0000123"}},
        {"select M_Name from Member where M_Integral >= 100 and M_Name<>N'张''三'",
         "select M_Name from Member where M_Integral >= ? and M_Name<>?", {"i:100", "t:张'三"}},
        {"select * from Member where M_Name like '%ab_c%' or M_Tel like '%139%'",
         "select * from Member where M_Name like ? or M_Tel like ?", {"t:%ab_c%", "t:%139%"}},
        // the empty text is "none given", which an index may leave out: it stays for the planner
        {"select * from Member where M_id='7' or (Use_ID='7' and Use_ID<>'')",
         "select * from Member where M_id=? or (Use_ID=? and Use_ID<>'')", {"t:7", "t:7"}},
        // a prefix pattern may take an index for its prefix: it stays
        {"select * from Member where M_Name like '张%'", "select * from Member where M_Name like '张%'", {}},
        // the select list, ORDER BY, SET, VALUES, reals, COLLATE, joined texts, ESCAPE, CASE
        {"select 'x' as a, M_id = '1' from Member where 1 = 1 order by 2",
         "select 'x' as a, M_id = '1' from Member where 1 = 1 order by 2", {}},
        {"update Member set M_Name='a', M_Integral=5 where M_id='9'", "update Member set M_Name='a', M_Integral=5 where M_id=?",
         {"t:9"}},
        {"insert into Goods_Sort (G_Sort) values ('x')", "insert into Goods_Sort (G_Sort) values ('x')", {}},
        {"select * from Member where M_Money > 1.5 and M_Name = 'a' collate binary",
         "select * from Member where M_Money > 1.5 and M_Name = 'a' collate binary", {}},
        {"select * from Member where M_Name = 'a' + 'b'", "select * from Member where M_Name = 'a' || 'b'", {}},
        {"select * from Member where M_Name like '%a!%%' escape '!'", "select * from Member where M_Name like '%a!%%' escape '!'", {}},
        {"select case when M_id = '1' then 1 end from Member", "select case when M_id = '1' then 1 end from Member", {}},
        {"select * from Member where M_Integral = 1234567890123456789", "select * from Member where M_Integral = 1234567890123456789", {}},
        // sub-queries and joins: their own conditions
        {"select * from Member a join Child_Member b on a.M_id = b.M_id and b.C_M_ID = 'c1' where a.M_id in "
         "(select M_id from M_Consume where Consume_id = 'XF1')",
         "select * from Member a join Child_Member b on a.M_id = b.M_id and b.C_M_ID = ? where a.M_id in "
         "(select M_id from M_Consume where Consume_id = ?)", {"t:c1", "t:XF1"}},
        // a text naming parameters of its own keeps its literals
        {"select * from Member where M_id = ? and M_Name = 'a'", "select * from Member where M_id = ? and M_Name = 'a'", {}},
    };
    SchemaInfo none;
    for (const Shape &c : cases) {
        SCOPED_TRACE(c.in);
        const Dialect::Result r = Dialect::rewrite(QString::fromUtf8(c.in), none, Dialect::Literals::Bind);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.sql.toStdString(), c.out);
        EXPECT_EQ(shown(r.literals), c.values);
    }
}

TEST(SharedStatements, TheLeastRecentlyUsedStatementGoesFirst)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    auto prepared = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    };
    {
        StatementCache cache(2);
        cache.insert(QStringLiteral("a"), prepared("select 1"));
        cache.insert(QStringLiteral("b"), prepared("select 2"));
        ASSERT_NE(cache.find(QStringLiteral("a")), nullptr);
        cache.insert(QStringLiteral("c"), prepared("select 3"));
        EXPECT_TRUE(cache.contains(QStringLiteral("a")));
        EXPECT_FALSE(cache.contains(QStringLiteral("b")));
        EXPECT_TRUE(cache.contains(QStringLiteral("c")));
        EXPECT_EQ(cache.size(), 2);
    }
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << "every statement finalized";
}

class SharedStatementsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
        store->ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
        const char *seed[] = {
            "INSERT INTO Member (M_id, Use_ID, M_Name, M_Tel, M_Integral, M_Money) VALUES "
            "('001', 'u1', 'ABC', '13800138000', 5, 10.5), ('1', '', 'abc', NULL, 100, 0), ('0000123', '0000123', '张''三', '5', 7, 1)",
            "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, del_zt) VALUES "
            "('XF1', '2024-05-01 10:00:00', '001', 12.5, 0), ('XF2', '2024-05-02 10:00:00', '1', 3, 0)",
        };
        for (const char *s : seed)
            store->exec(QString::fromUtf8(s));
    }
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

// Every query, run as the till sends it (values bound) and as its own text (values in the
// text, no shared statement): the same packet, byte for byte.
TEST_F(SharedStatementsStore, EveryTextFindsWhatItsOwnTextFinds)
{
    QStringList texts;
    for (const ClientSql &c : kClientSql) {
        const QString t = QString::fromUtf8(c.sql);
        // The till reads the password hashes as NULL of no declared type, the server's SQL
        // reads the column: the texts that reach them tell the two paths apart by that alone.
        const bool hashes = t.contains(QLatin1String("select *"), Qt::CaseInsensitive)
            && (t.contains(QLatin1String("Users")) || t.contains(QLatin1String("Member")));
        if (t.trimmed().startsWith(u"select", Qt::CaseInsensitive) && !hashes)
            texts << t;
    }
    // text against number: the column's affinity decides, as it did for the literal
    texts << QStringLiteral("select M_id from Member where M_id = 1") << QStringLiteral("select M_id from Member where M_id = '1'")
          << QStringLiteral("select M_id from Member where M_id = 001") << QStringLiteral("select M_id from Member where M_Integral = '5'")
          << QStringLiteral("select M_id from Member where M_Integral = '005'") << QStringLiteral("select M_id from Member where M_Tel = 5")
          << QStringLiteral("select M_id from Member where M_Tel > 10") << QStringLiteral("select M_id from Member where M_Money >= '10.5'")
          // the columns' case-blind collation, LIKE's ASCII-only case folding, quotes, wildcards
          << QStringLiteral("select M_id from Member where M_Name = 'aBc'") << QStringLiteral("select M_id from Member where M_Name like '%B%'")
          << QStringLiteral("select M_id from Member where M_Name like '%张''%'") << QStringLiteral("select M_id from Member where M_Name like '%_B%'")
          << QStringLiteral("select M_id from Member where M_Tel like '%%'") << QStringLiteral("select M_id from Member where M_Tel <> ''")
          << QStringLiteral("select a.M_id, b.Consume_Money from Member a join M_Consume b on a.M_id = b.M_id and b.del_zt = 0 "
                            "where b.Date_Time >= '2024-05-01' and b.Date_Time < '2024-05-02 23:59:59'")
          << QStringLiteral("select M_id, count(*) from M_Consume group by M_id having count(*) >= 1");
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const Dialect::Result own = Dialect::rewrite(text, store->schema());
        ASSERT_TRUE(own.ok());
        QByteArray shared;
        ASSERT_NO_THROW(shared = store->clientQuery(text));
        EXPECT_EQ(shared, store->query(own.sql));
    }
}

TEST_F(SharedStatementsStore, LookupsOfDifferentCardsShareOneStatement)
{
    const QString lookup = QStringLiteral("select M_id, M_Name from Member where M_id=%1 or Use_ID=%1");
    store->clientQuery(lookup.arg(QStringLiteral("'x'")));
    const int held = store->cachedStatements();
    for (const char *card : {"'001'", "'1'", "'0000123'", "'none'", "N'张'"}) {
        TClientDataSet rows;
        rows.SetData(store->clientQuery(lookup.arg(QLatin1String(card))));
        EXPECT_EQ(rows.RecordCount(), QByteArray(card) == "'none'" || QByteArray(card) == "N'张'" ? 0 : 1) << card;
    }
    EXPECT_EQ(store->cachedStatements(), held);
    // More texts than the cache holds: it keeps to its size, the lookups keep their rows.
    for (int i = 0; i < 300; ++i) {
        store->clientQuery(QStringLiteral("select %1 as n from Member where M_id = '1'").arg(i));
        store->clientQuery(lookup.arg(QStringLiteral("'001'")));
    }
    EXPECT_LE(store->cachedStatements(), 256);
}

} // namespace
