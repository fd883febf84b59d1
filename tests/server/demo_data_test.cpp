// The demo data switch of the server: a database without members gets goods, card types and
// members a newcomer can sell to at once; a database with members is refused untouched.

#include "SaleTill.h"

#include "server/methods/DemoData.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace SaleTest;

TEST(DemoData, FillsANewDatabaseAndNeverOneWithMembers)
{
    // The extra argument makes this start fill the new, member-free database before any till
    // connects.
    ServerProcess server(QStringLiteral("secret"));
    server.setExtraArguments({QStringLiteral("--demo-data")});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    {
        // The store is opened in its own scope, so its handle is closed before the till signs on
        // and before the file is read back.
        Store db(server.databaseFile());
        auto count = [&](const char *sql) { return db.scalar(QString::fromUtf8(sql)).toInt(); };
        EXPECT_GE(count("SELECT count(*) FROM Goods"), 4);
        // Exactly one goods row may carry Stock_State 2, the timed goods.
        EXPECT_EQ(count("SELECT count(*) FROM Goods WHERE Stock_State = 2"), 1) << "one timed goods";
        EXPECT_GE(count("SELECT count(DISTINCT G_Sort) FROM Goods"), 2);
        // Every goods row must name a sort and a unit that exist in their own tables, so the count
        // of rows that do not must be zero.
        EXPECT_EQ(count("SELECT count(*) FROM Goods WHERE G_Sort NOT IN (SELECT G_Sort FROM Goods_Sort) "
                        "OR G_Unit NOT IN (SELECT G_Unit FROM Goods_Unit)"), 0);
        EXPECT_GE(count("SELECT count(*) FROM Grade_Rebate WHERE C_R_Name IN (SELECT C_R_Name FROM Rebate_Card)"), 1);
        for (const char *t : {"Rebate_Card", "Bank_Card", "Degree_Card"})
            EXPECT_GE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t))).toInt(), 1) << t;
        EXPECT_GE(count("SELECT count(*) FROM Member WHERE M_id <> '88888888' AND M_Money > 0 AND M_Integral > 0"), 1);
    }

    Till till(server);
    ASSERT_EQ(till.signOn(), 0);
    // A reply that is not an integer reads as -99, so only the reply 0 passes.
    QCborArray p{QString(), QStringLiteral("00001"), DemoData::memberPassword()};
    EXPECT_EQ(till.call(QStringLiteral("CheckMemberPass"), p).toInteger(-99), 0);
    Sale s;
    // Two of goods 1001 at 3 each give the total of 6, which is also set as the stored and jf
    // amounts.
    s.lines = {{QStringLiteral("1001"), 2, 3}};
    s.total = s.stored = 6;
    s.jf = 6;
    EXPECT_EQ(till.consume(s), 0) << "a demo member buys demo goods";

    // The server is stopped and the file's bytes are captured, so the refused second start can be
    // compared byte for byte.
    server.stop();
    QFile f(server.databaseFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The second start uses the same demo-data argument, but the database now has members, so the
    // server must exit with code 1 and log its refusal.
    EXPECT_FALSE(server.start());
    EXPECT_EQ(server.exitCode(), 1);
    EXPECT_TRUE(server.log().contains(QStringLiteral("不装入示例数据"))) << server.log().toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "the refused database is left as it was";
}
