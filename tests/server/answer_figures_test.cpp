// What a money method's answer carries for the receipt and the SMS: the member's figures and
// the stored row, read in the method's own transaction, only for a till that asks; none with
// a refusal; the first run's figures again for a write repeated by its request id.

#include "SaleTill.h"

#include "platform/rpc/Values.h"

#include <gtest/gtest.h>

using namespace SaleTest;

namespace {

class AnswerFigures : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        if (HasFatalFailure())
            return;
        db->exec(QStringLiteral("INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree) VALUES ('1', '洗车卡', 100, 10)"));
        db->exec(QStringLiteral("INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent) VALUES ('1', '储值卡', 1, 1.1)"));
        db->exec(QStringLiteral("UPDATE Member SET C_D_Name = '洗车卡', C_B_Name = '储值卡', M_Degree = 10, M_Tel = '13900001111', "
                                "M_Consume = 35 WHERE M_id = '00001'"));
        db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 10 WHERE G_id = 'G1'"));
    }
    QVariantList row(const QString &sql) { return db->rows(sql).value(0); }
    static Currency money(const QCborMap &m, const char *key) { return RpcValue::toCurrency(m.value(QLatin1String(key))); }
    static qint64 count(const QCborMap &m, const char *key) { return m.value(QLatin1String(key)).toInteger(-99); }
    static Currency stored(const QVariant &v) { return Currency::fromDouble(v.toDouble()); }

    // The member part against the member's row now.
    void expectMemberAsStored(const QCborMap &answer)
    {
        const QCborMap m = answer.value(QStringLiteral("Member")).toMap();
        const QVariantList r = row(QStringLiteral("SELECT M_Name, M_Tel, M_Money, M_Consume, M_Integral, M_Degree FROM Member "
                                                  "WHERE M_id = '00001'"));
        ASSERT_EQ(r.size(), 6);
        EXPECT_EQ(m.value(QStringLiteral("M_id")).toString(), QStringLiteral("00001"));
        EXPECT_EQ(m.value(QStringLiteral("M_Name")).toString(), r[0].toString());
        EXPECT_EQ(m.value(QStringLiteral("M_Tel")).toString(), r[1].toString());
        EXPECT_EQ(money(m, "M_Money"), stored(r[2]));
        EXPECT_EQ(money(m, "M_Consume"), stored(r[3]));
        EXPECT_EQ(count(m, "M_Integral"), r[4].toLongLong());
        EXPECT_EQ(count(m, "M_Degree"), r[5].toLongLong());
    }
};

TEST_F(AnswerFigures, ASaleAnswersItsStoredBillAndTheMembersFiguresAfterIt)
{
    QCborArray p = consumeParams(threeLineBill());
    QCborMap answer;
    ASSERT_EQ(till->call(QStringLiteral("SaveConsume"), p, QString(), &answer).toInteger(-99), 0);
    const QString id = RpcValue::toText(p[20]);
    const QCborMap bill = answer.value(QStringLiteral("Bill")).toMap();
    const QVariantList r = row(QStringLiteral("SELECT Consume_Money, Cash, Reserve, Integral FROM M_Consume WHERE Consume_id = '%1'").arg(id));
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(bill.value(QStringLiteral("Consume_id")).toString(), id);
    EXPECT_EQ(money(bill, "Consume_Money"), stored(r[0]));
    EXPECT_EQ(money(bill, "Cash"), stored(r[1]));
    EXPECT_EQ(money(bill, "Reserve"), stored(r[2]));
    EXPECT_EQ(count(bill, "Integral"), r[3].toLongLong());
    expectMemberAsStored(answer);
    EXPECT_EQ(money(answer.value(QStringLiteral("Member")).toMap(), "M_Money"), Currency::fromInt(96));
}

// Each money method, asked for its figures: the member's as stored after it, and its own row.
TEST_F(AnswerFigures, EveryMoneyMethodAnswersTheMembersFiguresAsStored)
{
    TClientDataSet topUp;
    for (const auto &[name, type] : {std::pair{"M_id", FieldType::String}, {"zt", FieldType::Integer},
                                     {"Money_State", FieldType::Integer}, {"M_Money", FieldType::Currency},
                                     {"Preferential_Money", FieldType::Currency}, {"M_Degree", FieldType::Integer},
                                     {"Money_Bz", FieldType::String}, {"U_Name", FieldType::String}, {"C_Name", FieldType::String}})
        topUp.AddFieldDef(QLatin1String(name), type, type == FieldType::String ? 50 : 0);
    topUp.CreateDataSet();
    topUp.Append();
    topUp.FieldByName(QStringLiteral("M_id")).SetAsString(QStringLiteral("00001"));
    topUp.FieldByName(QStringLiteral("zt")).SetAsInteger(0);
    topUp.FieldByName(QStringLiteral("Money_State")).SetAsInteger(1);
    topUp.FieldByName(QStringLiteral("M_Degree")).SetAsInteger(0);
    topUp.FieldByName(QStringLiteral("Money_Bz")).SetAsString(QStringLiteral("现金"));
    topUp.FieldByName(QStringLiteral("U_Name")).SetAsString(QStringLiteral("admin"));
    topUp.FieldByName(QStringLiteral("C_Name")).SetAsString(QStringLiteral("总店"));
    topUp.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromInt(100));
    topUp.FieldByName(QStringLiteral("Preferential_Money")).SetAsCurrency(Currency::fromInt(10));
    topUp.Post();

    struct Case
    {
        const char *method;
        QCborArray params;
        const char *ownRow;   // the part with the method's own row, or none
    };
    const Case cases[] = {
        {"SaveCountConsume", useParams(Use{}), "Bill"},
        {"Update_Member_Money_PC", {QString(), RpcValue::fromPacket(topUp.Data())}, "TopUp"},
        {"SaveExchange", {QStringLiteral("00001"), QStringLiteral("somebody"),
                          RpcValue::fromPacket(basket({{QStringLiteral("G1"), 2, 20}}))}, nullptr},
        {"SaveReturn", returnParams(threeLineBill()), "Bill"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        QCborArray p = c.params;
        QCborMap answer;
        const QCborValue result = till->call(QLatin1String(c.method), p, QString(), &answer);
        ASSERT_GE(result.toInteger(-99), 0) << RpcValue::toText(p[0]).toStdString();
        expectMemberAsStored(answer);
        EXPECT_EQ(c.ownRow != nullptr, answer.contains(QLatin1String(c.ownRow ? c.ownRow : "Bill")));
    }
    // The top-up's row as stored: what was paid and what the server put on top of it.
    QCborArray p{QString(), RpcValue::fromPacket(topUp.Data())};
    QCborMap answer;
    ASSERT_EQ(till->call(QStringLiteral("Update_Member_Money_PC"), p, QString(), &answer).toInteger(-99), 0);
    const QCborMap row = answer.value(QStringLiteral("TopUp")).toMap();
    EXPECT_EQ(money(row, "M_Money"), Currency::fromInt(100));
    EXPECT_EQ(money(row, "Preferential_Money"), Currency::fromInt(10));
}

TEST_F(AnswerFigures, OnlyAnAskingTillGetsThemAndARefusalCarriesNone)
{
    // Not asked: the reply is the one every till has always read.
    QCborArray p = useParams(Use{});
    EXPECT_EQ(till->call(QStringLiteral("SaveCountConsume"), p).toInteger(-99), 9);
    // Refused: nothing was stored, so nothing is answered.
    Use tooMany;
    tooMany.uses = 50;
    p = useParams(tooMany);
    QCborMap answer{{QStringLiteral("stale"), 1}};
    EXPECT_LT(till->call(QStringLiteral("SaveCountConsume"), p, QString(), &answer).toInteger(-99), 0);
    EXPECT_TRUE(answer.isEmpty());
    // A method that is no money method answers none.
    QCborArray q{QString(), QStringLiteral("update Sys_Setup set Everyday=0")};
    till->call(QStringLiteral("Exe_SQL"), q, QString(), &answer);
    EXPECT_TRUE(answer.isEmpty());
}

// A write answered again by its request id (its first answer was lost) carries the figures of
// its one run, not the member's figures at the time of the repeat.
TEST_F(AnswerFigures, ARepeatedWriteAnswersTheFiguresOfItsOneRun)
{
    QCborArray p = useParams(Use{});
    QCborMap first;
    ASSERT_EQ(till->call(QStringLiteral("SaveCountConsume"), p, QStringLiteral("till-1-7"), &first).toInteger(-99), 9);
    db->exec(QStringLiteral("UPDATE Member SET M_Degree = 4 WHERE M_id = '00001'"));
    p = useParams(Use{});
    QCborMap again;
    ASSERT_EQ(till->call(QStringLiteral("SaveCountConsume"), p, QStringLiteral("till-1-7"), &again).toInteger(-99), 9);
    EXPECT_EQ(again, first);
    EXPECT_EQ(count(again.value(QStringLiteral("Member")).toMap(), "M_Degree"), 9);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM M_Consume")).toInt(), 1);
}

} // namespace
