// What a member's card may do, against the real server through the raw calls of a till: a
// disabled card, and one whose expiry date has passed before the daily update marked it, pays
// by none of stored value, transfer, uses or points (a card that expires today still does);
// and no write takes a member's points or uses past what the tills read as a 32-bit number.
// Each refusal writes nothing.

#include "SaleTill.h"

#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace SaleTest;

namespace {

class Spending : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every member holds a stored-value and a count card; 00005 expired yesterday, 00006
        // expires today, 00003 is disabled. Gift S1 (a service) is offered for 10 points.
        const QString yesterday = TextFormat::dateText(QDate::currentDate().addDays(-1));
        const QString today = TextFormat::dateText(QDate::currentDate());
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, M_Money, M_Integral, M_State, End_Data) VALUES "
                                "('00005', '过期', '普通会员', 100, 50, 0, ?), ('00006', '今天到期', '普通会员', 100, 50, 0, ?)"),
                 {yesterday, today});
        db->exec(QStringLiteral("UPDATE Member SET C_B_Name = '储值卡', C_D_Name = '洗车卡', M_Degree = 10"));
        db->exec(QStringLiteral("INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree) VALUES ('1', '洗车卡', 10, 10)"));
        db->exec(QStringLiteral("INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent) VALUES ('1', '储值卡', 1, 1)"));
        db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 10 WHERE G_id = 'S1'"));
    }

public:   // the calls, for the table of spends below
    int sell(Till &t, const QString &member, double stored, double jf = 0)
    {
        Sale s;
        s.member = member;
        s.lines = {{QStringLiteral("G1"), 5, 1}};
        s.total = 5;
        s.stored = stored;
        s.cash = 5 - stored;
        if (stored == 0)
            s.payText = QStringLiteral("现金结帐");   // a bill paid in cash earns points
        s.jf = jf;
        return t.consume(s);
    }
    static int transfer(Till &t, const QString &from, const QString &to, double amount)
    {
        QCborArray p{from, to, QStringLiteral("someone"), QString(), QStringLiteral("总店"), amount};
        return int(t.call(QStringLiteral("Transfer"), p).toInteger(-99));
    }
    static int useCount(Till &t, const QString &member)
    {
        QCborArray p{member, QStringLiteral("someone"), QString(), QString(), QStringLiteral("张三"), QStringLiteral("洗车卡"),
                     QStringLiteral("总店"), 1.0, 0.0, false};
        return int(t.call(QStringLiteral("SaveCountConsume"), p).toInteger(-99));
    }
    static int exchange(Till &t, const QString &member, double points = 10)
    {
        QCborArray p{member, QStringLiteral("someone"), RpcValue::fromPacket(basket({{QStringLiteral("S1"), 1, points}}))};
        return int(t.call(QStringLiteral("SaveExchange"), p).toInteger(-99));
    }

protected:
    // Every row a spend may write.
    // As a std::string, which a failing comparison prints as text.
    std::string everything()
    {
        QString s;
        for (const char *t : {"Member", "M_Consume", "StockChange", "Goods", "ExchangeGoods", "M_Transfer", "M_Money", "M_Integral",
                              "Log_Work"})
            for (const QVariantList &r : db->rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t))))
                for (const QVariant &v : r)
                    s += v.toString() + QLatin1Char('|');
        return s.toStdString();
    }
};

struct Spend
{
    const char *what;
    std::function<int(Spending &, Till &, const QString &)> call;
    int refused;   // the method's number for a card that may not be used
};

const Spend Spends[] = {
    {"stored value", [](Spending &f, Till &t, const QString &m) { return f.sell(t, m, 3); }, -3},
    {"a cash sale", [](Spending &f, Till &t, const QString &m) { return f.sell(t, m, 0); }, -3},
    {"a transfer out", [](Spending &, Till &t, const QString &m) { return Spending::transfer(t, m, QStringLiteral("00001"), 5); }, -3},
    {"a transfer in", [](Spending &, Till &t, const QString &m) { return Spending::transfer(t, QStringLiteral("00001"), m, 5); }, -3},
    {"a count use", [](Spending &, Till &t, const QString &m) { return std::min(Spending::useCount(t, m), 0); }, -3},
    {"a points exchange", [](Spending &, Till &t, const QString &m) { return Spending::exchange(t, m); }, -9},
};

TEST_F(Spending, ADisabledOrExpiredCardSpendsNothingAndOneThatExpiresTodayStillDoes)
{
    for (const Spend &s : Spends) {
        for (const char *member : {"00003", "00005"}) {
            const std::string before = everything();
            EXPECT_EQ(s.call(*this, *till, QString::fromLatin1(member)), s.refused) << s.what << " by " << member;
            EXPECT_EQ(everything(), before) << s.what << " by " << member;
        }
        EXPECT_EQ(s.call(*this, *till, QStringLiteral("00006")), 0) << s.what << ": the card is good until the day ends";
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Member WHERE M_State <> 0")).toInt(), 1)
        << "the refusals mark nobody: the daily update does";
}

// Members at the top of the range: whatever would take their points or uses past it is
// refused with nothing written, and reaching it exactly is not.
TEST_F(Spending, PointsAndUsesNeverPassWhatTheTillsRead)
{
    const qint64 top = MaxPointsOrUses;
    // Points for a top-up: one a yuan paid. An introducer's point for every point earned.
    db->exec(QStringLiteral("UPDATE Integral SET Formula = 0, UseIntegral = -1, Integral_Mod = 1, Integral = 1, Multilayer = 1, "
                            "Introducer = 1"));
    // 5.00 of goods, 10 points (0.10) and 4.90 in cash.
    Sale paidWithPoints;
    paidWithPoints.member = QStringLiteral("00006");
    paidWithPoints.lines = {{QStringLiteral("G1"), 5, 1}};
    paidWithPoints.total = 5;
    paidWithPoints.cash = 4.9;
    paidWithPoints.pointsPaid = 10;
    QString pointsBill, exchangeId;
    ASSERT_EQ(till->consume(paidWithPoints, &pointsBill), 0);
    ASSERT_EQ(exchange(*till, QStringLiteral("00006")), 0);
    exchangeId = db->scalar(QStringLiteral("SELECT max(id) FROM ExchangeGoods")).toString();
    db->exec(QStringLiteral("UPDATE Member SET M_Introducer = '00006' WHERE M_id = '00002'"));

    auto topUp = [&](int state, double paid, double bonus, int uses) {
        TClientDataSet ds;
        for (const auto &[name, type, size] : std::initializer_list<std::tuple<const char *, FieldType, int>>{
                 {"M_id", FieldType::String, 50}, {"zt", FieldType::Integer, 0}, {"Money_State", FieldType::Integer, 0},
                 {"M_Money", FieldType::Currency, 0}, {"Preferential_Money", FieldType::Currency, 0},
                 {"M_Degree", FieldType::Integer, 0}, {"Money_Bz", FieldType::String, 100}})
            ds.AddFieldDef(QLatin1String(name), type, size);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("M_id")).SetAsString(QStringLiteral("00006"));
        ds.FieldByName(QStringLiteral("zt")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("Money_State")).SetAsInteger(state);
        ds.FieldByName(QStringLiteral("M_Money")).SetAsFloat(paid);
        ds.FieldByName(QStringLiteral("Preferential_Money")).SetAsFloat(bonus);
        ds.FieldByName(QStringLiteral("M_Degree")).SetAsInteger(uses);
        ds.Post();
        QCborArray p{QString(), RpcValue::fromPacket(ds.Data())};
        return int(till->call(QStringLiteral("Update_Member_Money_PC"), p).toInteger(-99));
    };
    auto deleting = [&](const char *method, const QString &id) {
        QCborArray p{QString(), id};
        if (QLatin1String(method) == QLatin1String("Delete_Consume"))
            p << QString() << QString() << false;
        return int(till->call(QString::fromLatin1(method), p).toInteger(-99));
    };
    auto points = [&](qint64 amount) {
        QCborArray p{QStringLiteral("00006"), QStringLiteral("今天到期"), QString(), QString(), amount, 0, false};
        return int(till->call(QStringLiteral("UpdateMemberIntegral"), p).toInteger(-99));
    };
    const struct
    {
        const char *what;
        std::function<int()> call;
        int refused;
        qint64 room;   // what the call adds: points, or uses for the count top-up
        bool uses = false;
    } cases[] = {
        {"points of a top-up", [&] { return topUp(1, 10, 0, 0); }, 1, 10},
        {"uses of a top-up", [&] { return topUp(2, 10, 0, 10); }, 1, 10, true},
        {"points of a sale", [&] { return sell(*till, QStringLiteral("00006"), 0, 10); }, -8, 10},
        {"points a return gives back", [&] { return till->giveBack(paidWithPoints); }, -8, 10},
        {"points a deleted bill gives back", [&] { return deleting("Delete_Consume", pointsBill); }, 9, 10},
        {"points a deleted exchange gives back", [&] { return deleting("Delete_Exchange", exchangeId); }, 9, 10},
        {"points added by hand", [&] { return points(10); }, -4, 10},
        {"the introducer's point", [&] { return sell(*till, QStringLiteral("00002"), 0, 1); }, -12, 1},
    };
    for (const auto &c : cases) {
        const char *column = c.uses ? "M_Degree" : "M_Integral";
        db->exec(QStringLiteral("UPDATE Member SET %1 = ? WHERE M_id = '00006'").arg(QLatin1String(column)), {top - c.room + 1});
        const std::string before = everything();
        EXPECT_EQ(c.call(), c.refused) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }
    // Up to the top exactly.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = ?, M_Degree = ? WHERE M_id = '00006'"), {top - 10, top - 10});
    EXPECT_EQ(topUp(1, 10, 0, 0), 0);
    EXPECT_EQ(topUp(2, 10, 0, 10), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT M_Integral || '/' || M_Degree FROM Member WHERE M_id = '00006'")).toString(),
              QStringLiteral("%1/%1").arg(top));
}

} // namespace
