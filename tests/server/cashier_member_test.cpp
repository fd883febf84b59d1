// The cashier's one-call member lookup (CashierMember) against the real server: who it finds
// by card, inner number and sub card, what it sends with one member found and nothing more
// with none or several, the password hash kept back, and no answer before an operator signs on.

#include "RawTill.h"
#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The in-out parameters by position.
enum { ResultStr, Text, ById, SubCard, Member, Rebate, Photo, Bills, Lines, TopUps, Reminders, Exchanges, Count };

struct Lookup
{
    int result = -99;
    QCborArray p;
    QStringList members(const char *field = "M_id") const
    {
        TClientDataSet ds;
        ds.SetData(RpcValue::toPacket(p[Member]));
        QStringList ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids << ds.FieldByName(QLatin1String(field)).AsString();
        return ids;
    }
    int rows(int at) const
    {
        TClientDataSet ds;
        ds.SetData(RpcValue::toPacket(p[at]));
        return ds.RecordCount();
    }
};

QCborArray params(const QString &text, bool byId)
{
    QCborArray p;
    for (int i = 0; i < Count; ++i)
        p.append(QCborValue());
    p[ResultStr] = QString();
    p[Text] = text;
    p[ById] = byId;
    p[SubCard] = QString();
    return p;
}

class CashierMember : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        Store db(server.databaseFile());
        for (const char *sql : {
                 "INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate) VALUES ('01', '金卡', 0.8)",
                 "INSERT INTO Member (M_id, Use_ID, M_Name, C_R_Name, M_Pass, M_PassHash) VALUES "
                 "('1001', 'U1001', '张三', '金卡', '1', 'pbkdf2-sha256$secret'), ('1002', '', '李四', '', '', ''), "
                 "('1003', '', '王五', '', '', '')",
                 "INSERT INTO Child_Member (M_id, C_M_ID) VALUES ('1001', 'S-1001')",
                 "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, del_zt) VALUES "
                 "('B1', '2024-01-01 10:00:00', '1001', 5, 0), ('B2', '2024-01-02 10:00:00', '1001', -2, 0), "
                 "('B3', '2024-01-03 10:00:00', '1001', 9, 1)",
                 "INSERT INTO Goods (G_id, G_Name) VALUES ('G1', '可乐')",
                 "INSERT INTO StockChange (State, G_id, Amount_IN, Amount_OUT, Consume_id, M_id) VALUES "
                 "(2, 'G1', 0, 3, 'B1', '1001'), (3, 'G1', 1, 0, 'B2', '1001')",
                 "INSERT INTO M_Money (M_id, Money_State, M_Money, Money_DateTime) VALUES ('1001', 1, 50, '2024-01-01 09:00:00')",
             })
            db.exec(QString::fromUtf8(sql));
        till = std::make_unique<RawTill>(server, QStringLiteral("qzorin-cashier-member-test"));
    }
    void signOn() { ASSERT_EQ(till->signOn(QStringLiteral("admin"), QString()), 5); }
    Lookup lookUp(const QString &text, bool byId = false)
    {
        Lookup l;
        l.p = params(text, byId);
        l.result = int(till->call(QStringLiteral("CashierMember"), l.p).toInteger(-99));
        return l;
    }

    ServerProcess server;
    std::unique_ptr<RawTill> till;
};

} // namespace

TEST_F(CashierMember, IsRefusedBeforeAnOperatorSignsOn)
{
    EXPECT_EQ(till->refusal(QStringLiteral("CashierMember"), params(QStringLiteral("1001"), false)),
              QStringLiteral("请先登录操作员！"));
}

TEST_F(CashierMember, FindsByCardInnerNumberAndSubCard)
{
    signOn();
    const struct
    {
        const char *text;
        bool byId;
        QStringList members;
        const char *subCard;
    } cases[] = {
        {"1001", false, {QStringLiteral("1001")}, ""},
        {" U1001 ", false, {QStringLiteral("1001")}, ""},   // the inner number, trimmed
        {"S-1001", false, {QStringLiteral("1001")}, "S-1001"},
        {"U1001", true, {}, ""},                             // by card number alone
        {"S-1001", true, {}, ""},
        {"nobody", false, {}, ""},
        {"' or ''='", false, {}, ""},
        {"", false, {QStringLiteral("88888888"), QStringLiteral("1002"), QStringLiteral("1003")}, ""},   // no inner number
    };
    for (const auto &c : cases) {
        const Lookup l = lookUp(QString::fromUtf8(c.text), c.byId);
        ASSERT_EQ(l.result, 0) << c.text << ": " << RpcValue::toText(l.p[ResultStr]).toStdString();
        EXPECT_EQ(l.members(), c.members) << c.text;
        EXPECT_EQ(RpcValue::toText(l.p[SubCard]), QString::fromUtf8(c.subCard)) << c.text;
        if (c.members.size() != 1) {
            // Nothing is read for no one or for a choice still to make.
            for (int at : {Rebate, Photo, Bills, Lines, TopUps, Reminders, Exchanges})
                EXPECT_TRUE(RpcValue::toPacket(l.p[at]).isEmpty()) << c.text << " " << at;
        }
    }
}

// A file with more members without an inner number than the list holds: the empty text lists
// the first of them in the order it does for a smaller file, and no more.
TEST_F(CashierMember, TheEmptyTextListsABoundedChoice)
{
    signOn();
    constexpr int Listed = 2000;
    {
        Store db(server.databaseFile());
        Store::Transaction t(db, Store::Transaction::Begin::Now);
        for (int i = 0; i < Listed; ++i)
            db.exec(QStringLiteral("INSERT INTO Member (M_id, Use_ID, M_Name) VALUES (?, '', '')"), {QStringLiteral("2%1").arg(i, 5, 10, QLatin1Char('0'))});
        t.commit();
    }
    const Lookup l = lookUp(QString());
    ASSERT_EQ(l.result, 0) << RpcValue::toText(l.p[ResultStr]).toStdString();
    const QStringList ids = l.members();
    ASSERT_EQ(ids.size(), Listed);
    EXPECT_EQ(ids.mid(0, 4), (QStringList{QStringLiteral("88888888"), QStringLiteral("1002"), QStringLiteral("1003"), QStringLiteral("200000")}));
    EXPECT_EQ(ids.last(), QStringLiteral("201996"));
}

TEST_F(CashierMember, BringsTheMembersTabsWithoutHisPasswordHash)
{
    signOn();
    const Lookup l = lookUp(QStringLiteral("1001"));
    ASSERT_EQ(l.result, 0) << RpcValue::toText(l.p[ResultStr]).toStdString();
    TClientDataSet member;
    member.SetData(RpcValue::toPacket(l.p[Member]));
    EXPECT_EQ(member.FieldIndex(QStringLiteral("M_PassHash")), -1);
    EXPECT_EQ(l.members("M_Pass"), QStringList{QStringLiteral("1")});   // only that he has one

    TClientDataSet rate;
    rate.SetData(RpcValue::toPacket(l.p[Rebate]));
    ASSERT_EQ(rate.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(rate.Fields(0).AsFloat(), 0.8);
    EXPECT_EQ(l.rows(Photo), 1);

    // The bills not deleted, newest first; the lines of the newest, a return: what came back.
    TClientDataSet bills, lines;
    bills.SetData(RpcValue::toPacket(l.p[Bills]));
    ASSERT_EQ(bills.RecordCount(), 2);
    EXPECT_EQ(bills.FieldByName(QStringLiteral("Consume_id")).AsString(), QStringLiteral("B2"));
    lines.SetData(RpcValue::toPacket(l.p[Lines]));
    ASSERT_EQ(lines.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(lines.FieldByName(QStringLiteral("sl")).AsFloat(), 1);
    EXPECT_EQ(l.rows(TopUps), 1);
    EXPECT_EQ(l.rows(Reminders), 0);
    EXPECT_EQ(l.rows(Exchanges), 0);
}
