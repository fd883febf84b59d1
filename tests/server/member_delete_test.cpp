// DeleteMemberByID against the real server process: a member goes with his sub cards,
// reminders and photo, and is refused with nothing deleted while the shop's books still
// rest on him, for the walk-in member, or for an operator without the right.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts its own server process and signs admin on, then seeds members that each hold
// exactly one thing bearing on deletion.
class MemberDelete : public ::testing::Test
{
protected:
    // "secret" is the same text later given as admin's password at sign-on.
    MemberDelete() : server(QStringLiteral("secret")) {}
    void SetUp() override
    {
        // On failure the server's log is printed to show why it did not start.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        admin = till(QStringLiteral("till-admin"), QStringLiteral("admin"), QStringLiteral("secret"));
        ASSERT_TRUE(admin);
        // AB1 has a photo, two sub cards and a reminder, and introduces K2. M1, P1, D1, B1, T1, I1
        // and E1 each carry a single balance, count or record, and B1 also has a sub card.
        for (const char *sql : {
                 "INSERT INTO Member (M_id, M_Name, M_Picture) VALUES ('AB1', '张三', x'FFD8FFD9')",
                 "INSERT INTO Member (M_id, M_Name, M_Introducer) VALUES ('K2', '李四', 'AB1')",
                 "INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('AB1-1', 'AB1'), ('AB1-2', 'AB1'), ('K2-1', 'K2')",
                 "INSERT INTO M_Remind (M_id, Remind_Content) VALUES ('AB1', '回访')",
                 "INSERT INTO Member (M_id, M_Name, M_Money) VALUES ('M1', '有余额', 0.01)",
                 "INSERT INTO Member (M_id, M_Name, M_Integral) VALUES ('P1', '有积分', -3)",
                 "INSERT INTO Member (M_id, M_Name, M_Degree) VALUES ('D1', '有次数', 2)",
                 "INSERT INTO Member (M_id, M_Name) VALUES ('B1', '有消费'), ('T1', '有交费'), ('I1', '有积分记录'), ('E1', '有兑换')",
                 "INSERT INTO M_Consume (Consume_id, M_id, del_zt) VALUES ('X1', 'B1', 1)",
                 "INSERT INTO M_Money (M_id, M_Money) VALUES ('T1', 0)",
                 "INSERT INTO M_Integral (M_id, Integral) VALUES ('I1', 0)",
                 "INSERT INTO ExchangeGoods (M_id, G_id) VALUES ('E1', 'G1')",
                 "INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('B1-1', 'B1')",
             })
            ASSERT_NO_THROW(db->exec(QString::fromUtf8(sql))) << sql;
    }

    // Opens a connection under the given user with the process's connection password. When a name
    // is given, it also signs on through czydl and returns nullptr on any nonzero result, so
    // callers can ASSERT_TRUE. Without a name the connection stays unsigned.
    std::unique_ptr<Rpc::Client> till(const QString &user, const QString &name = QString(), const QString &password = QString())
    {
        auto c = std::make_unique<Rpc::Client>();
        c->open(QStringLiteral("127.0.0.1"), server.port(), user, ServerProcess::password());
        if (!name.isEmpty()) {
            QCborArray p{QString(), name, QStringLiteral("till"), 0, password};
            if (c->call(QStringLiteral("czydl"), p).toInteger(-99) != 0)
                return nullptr;
        }
        return c;
    }
    // Sends the id, a name and an operator text; the log check in
    // RemovesTheMemberWithEverythingOnlyHis shows the server ignores that operator text.
    static int remove(Rpc::Client &c, const QString &id)
    {
        QCborArray p{id, QStringLiteral("名字"), QStringLiteral("till-says-someone")};
        return int(c.call(QStringLiteral("DeleteMemberByID"), p).toInteger(-99));
    }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }

    ServerProcess server;
    std::unique_ptr<Store> db;
    std::unique_ptr<Rpc::Client> admin;
};

TEST_F(MemberDelete, RemovesTheMemberWithEverythingOnlyHis)
{
    // Surrounding spaces are trimmed as well.
    EXPECT_EQ(remove(*admin, QStringLiteral(" ab1 ")), 0);   // card numbers match whatever their case
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Member WHERE M_id = 'AB1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Child_Member WHERE M_ID = 'AB1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM M_Remind WHERE M_id = 'AB1'")), 0);
    // The member he introduced stays, with his own sub card, and no longer points at him.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT M_Introducer FROM Member WHERE M_id = 'K2'")).toString(), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Child_Member WHERE M_ID = 'K2'")), 1);
    // Logged under the operator signed on, not the name the till sent.
    const auto log = db->rows(QStringLiteral("SELECT Content, U_Name FROM Log_Work WHERE Content LIKE '%AB1%'"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toString(), QStringLiteral("删除会员：张三(AB1)"));
    EXPECT_EQ(log[0][1].toString(), QStringLiteral("admin"));
    // A second delete finds nobody.
    EXPECT_EQ(remove(*admin, QStringLiteral("AB1")), -3);
}

TEST_F(MemberDelete, RefusesWithNothingDeleted)
{
    // Connected but never signed on.
    auto anonymous = till(QStringLiteral("till-anonymous"));
    // An operator with every member right but "删除会员".
    QCborArray op{QStringLiteral("9"), QStringLiteral("小王"), QStringLiteral("pw"), QStringLiteral("1111111111111"),
                  QStringLiteral("11011111111111111"), QStringLiteral("111111111"), QStringLiteral("11111111"),
                  QStringLiteral("1111111111"), QString(), QString()};
    // AddOperator returns 0 when the operator is created; the clerk below signs on with the same
    // name and password.
    ASSERT_EQ(admin->call(QStringLiteral("AddOperator"), op).toInteger(-99), 0);
    auto clerk = till(QStringLiteral("till-clerk"), QStringLiteral("小王"), QStringLiteral("pw"));
    ASSERT_TRUE(clerk);

    // Counts taken before the refusals; each must be unchanged at the end.
    const auto members = count(QStringLiteral("SELECT COUNT(*) FROM Member"));
    const auto subCards = count(QStringLiteral("SELECT COUNT(*) FROM Child_Member"));
    const auto logged = count(QStringLiteral("SELECT COUNT(*) FROM Log_Work"));
    const struct
    {
        Rpc::Client *till;
        const char *id;
        int result;
    } cases[] = {
        {admin.get(), "  ", -1},
        {admin.get(), "88888888", -2},
        {admin.get(), "nobody", -3},
        {admin.get(), "M1", -4},   // a cent of balance
        {admin.get(), "P1", -4},   // points, negative ones too
        {admin.get(), "D1", -4},   // uses
        {admin.get(), "B1", -5},   // a bill, even a deleted one
        {admin.get(), "T1", -5},   // a top-up
        {admin.get(), "I1", -5},   // a points change
        {admin.get(), "E1", -5},   // an exchange
        {clerk.get(), "AB1", -6},
    };
    // Codes as the cases show: -1 blank id, -2 walk-in member, -3 unknown, -4 money, points or
    // uses still held, -5 any bill, top-up, points or exchange record, -6 operator without the
    // right.
    for (const auto &c : cases)
        EXPECT_EQ(remove(*c.till, QString::fromUtf8(c.id)), c.result) << c.id;
    EXPECT_THROW(remove(*anonymous, QStringLiteral("AB1")), Rpc::RemoteError) << "not signed on";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Member")), members);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Child_Member")), subCards);
    // AB1's reminder is still there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM M_Remind")), 1);
    // K2 still names AB1 as its introducer.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Member WHERE M_Introducer = 'AB1'")), 1);
    // No refusal wrote a log line.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Log_Work")), logged);
}

} // namespace
