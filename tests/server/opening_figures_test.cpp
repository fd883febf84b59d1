// A new member's opening balance, uses and points pass the bounds and rights of a top-up, and
// the prices of the goods file have an upper bound, whatever a peer sends through the raw
// protocol.

#include "SaleTill.h"

#include "goods/logic/GoodsFile.h"
#include "goods/logic/PriceAdjust.h"
#include "members/logic/MemberRecord.h"
#include "rules/Rights.h"

#include <gtest/gtest.h>

#include <memory>

using namespace SaleTest;

namespace {

// The reason text every rights refusal is expected to carry back, taken from the UTF-16 text in
// Rights.
const QString Refused = QString::fromUtf16(Rights::RefusedText);

// Seeds two stored-value card types, one storing 1 times the payment and one 1.2 times, and a use
// card whose package costs 100 for 10 uses. It also builds a clerk till whose operator holds only
// the right to add members.
class OpeningFigures : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        // After a fatal failure in the base set-up, the inserts and the clerk till are skipped so
        // the test stops cleanly.
        if (HasFatalFailure())
            return;
        db->exec(QStringLiteral("INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent) VALUES "
                                "('b1', '储值卡', 1, 1), ('b2', '优惠卡', 1, 1.2)"));
        db->exec(QStringLiteral("INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree) VALUES ('d1', '洗车卡', 100, 10)"));
        // 添加会员 and nothing else.
        clerk = operatorTill(QStringLiteral("9"), QStringLiteral("前台"), {QStringLiteral("1")});
    }
    // The server writes its reason back into the first parameter slot, so p is read after the
    // call. A reply that is not an integer shows up as -99.
    std::pair<int, QString> call(Till &t, const QString &method, QCborArray p)
    {
        const int r = int(t.call(method, p).toInteger(-99));
        return {r, RpcValue::toText(p[0])};
    }
    // A dump of every table a member or goods call could touch; comparing it before and after a
    // call shows that a refused call wrote nothing.
    QString everything() { return rowsOf(*db, {"Member", "M_Money", "Goods", "Grade_Rebate", "StockChange", "Log_Work"}); }

    std::unique_ptr<Till> clerk;
};

// result is 0 when the call is accepted, 1 for a bound check, or Rights::RefusedResult when the
// operator lacks the right.
struct Opening
{
    const char *what;
    bool byAdmin;
    double balance;
    int uses, points;
    const char *bank, *degree;
    int result;
    QString reason;
};

TEST_F(OpeningFigures, ANewMembersBalanceUsesAndPointsHaveTheTopUpsBoundsAndRights)
{
    // Bound checks hold for admin too, while rights refusals do not. With the use card at 10 uses
    // per package, 7 uses is not a whole package and 20 uses is exactly two packages. 1000000 is
    // the balance bound itself and is accepted.
    const Opening cases[] = {
        {"a balance of 100,000,000,000", false, 1e11, 0, 0, "储值卡", "", 1, QStringLiteral("卡内金额不能大于1000000.00元")},
        {"the same by admin", true, 1e11, 0, 0, "储值卡", "", 1, QStringLiteral("卡内金额不能大于1000000.00元")},
        {"a balance of 0.0049", false, 0.0049, 0, 0, "储值卡", "", 1, QStringLiteral("卡内金额最多两位小数")},
        {"2,147,483,647 points", false, 0, 0, 2147483647, "储值卡", "", Rights::RefusedResult, Refused},
        {"a balance on a type that stores 1.2 times the payment", false, 100, 0, 0, "优惠卡", "", Rights::RefusedResult, Refused},
        {"uses that are no whole package", false, 0, 7, 0, "", "洗车卡", Rights::RefusedResult, Refused},
        {"more packages than a top-up may buy", false, 0, 100010, 0, "", "洗车卡", Rights::RefusedResult, Refused},
        {"the bound itself and two packages", false, 1000000, 20, 0, "储值卡", "洗车卡", 0, QString()},
        {"points given by admin", true, 0, 0, 2147483647, "储值卡", "", 0, QString()},
        {"uses of admin's choosing", true, 100, 7, 0, "优惠卡", "洗车卡", 0, QString()},
    };
    int n = 0;
    for (const Opening &c : cases) {
        MemberForm f;
        // Each case gets its own card number, N1 to N10, so every accepted case creates a fresh
        // member rather than updating an earlier one.
        f.cardNo = QStringLiteral("N%1").arg(++n);
        f.name = QStringLiteral("新会员");
        f.joinDate = QDate::currentDate();
        f.bank = QString::fromUtf8(c.bank);
        f.degree = QString::fromUtf8(c.degree);
        f.rebate = QStringLiteral("普通会员");
        f.balance = Currency::fromDouble(c.balance);
        f.uses = c.uses;
        f.points = c.points;
        const QString before = everything();
        // Admin cases go through the fixture's admin till; every other case goes through the
        // clerk.
        const auto [r, reason] = call(c.byAdmin ? *till : *clerk, QStringLiteral("Update_Member_PC"),
                                      {QString(), RpcValue::fromPacket(MemberPacket(f, QStringLiteral("admin"), QStringLiteral("总店")))});
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // A refused call must leave every watched table as it was. Such a case has no member row
        // to check, so the loop moves on.
        if (c.result != 0) {
            EXPECT_EQ(everything(), before) << c.what;
            continue;
        }
        // An accepted member must hold exactly the requested figures; for example, the bound case
        // stores 1000000 and 20 uses.
        const auto row = db->rows(QStringLiteral("SELECT M_Money, M_Degree, M_Integral FROM Member WHERE M_id = ?"), {f.cardNo});
        ASSERT_EQ(row.size(), 1) << c.what;
        EXPECT_DOUBLE_EQ(row[0][0].toDouble(), c.balance) << c.what;
        EXPECT_EQ(row[0][1].toInt(), c.uses) << c.what;
        EXPECT_EQ(row[0][2].toInt(), c.points) << c.what;
    }
}

TEST_F(OpeningFigures, GoodsPricesHaveAnUpperBound)
{
    // The special-price flag is set only for a non-zero offer, so an empty offer is never checked.
    // The sale price is also copied into Jssp_Je, so a timed kind sees the same too-large number
    // under its own label.
    auto goods = [](Currency sale, Currency purchase, Currency offer, int kind = GoodsKind::Stocked) {
        GoodsEntry e;
        e.G_id = QStringLiteral("NG");
        e.G_Sort = QStringLiteral("饮料");
        e.G_Name = QStringLiteral("新商品");
        e.G_Unit = QStringLiteral("瓶");
        e.Stock_State = kind;
        e.S_Price = sale;
        e.Jssp_Je = sale;
        e.P_Price = purchase;
        e.Price_State = offer != Currency();
        e.Special_offer = offer;
        e.Date_Time1 = e.Date_Time2 = QDate::currentDate();
        return QCborArray{QString(), RpcValue::fromPacket(GoodsPacket(e, true, QStringLiteral("admin"), QStringLiteral("总店")))};
    };
    // The level flag is sent only when levels are given; otherwise just the header's sale price is
    // checked.
    auto priceChange = [](Currency sale, const QList<LevelLine> &levels = {}) {
        PriceHeader h;
        h.G_id = QStringLiteral("G1");
        h.S_Price = sale;
        h.P_Price = Currency::fromInt(1);
        return QCborArray{QString(), RpcValue::fromPacket(PriceHeaderPacket(h)), RpcValue::fromPacket(LevelPacket(levels, !levels.isEmpty()))};
    };
    // A level whose item price alone exceeds the bound, while the header prices stay at 1.
    LevelLine dear;
    dear.level = QStringLiteral("普通会员");
    dear.original = Currency::fromInt(5);
    dear.setPrice(Currency::fromInt(999999999));
    // slip is far above the bound, while most is exactly 1000000, the largest accepted price.
    const Currency slip = Currency::fromInt(999999999), one = Currency::fromInt(1), most = Currency::fromInt(1000000);
    const QString over = QStringLiteral("不能大于1000000.00，请重新输入！");
    const struct
    {
        const char *what, *method;
        QCborArray params;
        QString reason;
    } refused[] = {
        {"a sale price", "Update_Good", goods(slip, one, {}), QStringLiteral("销售价格") + over},
        {"a purchase price", "Update_Good", goods(one, slip, {}), QStringLiteral("进货价格") + over},
        {"a special price", "Update_Good", goods(one, one, slip), QStringLiteral("特价金额") + over},
        {"a timed price", "Update_Good", goods(slip, one, {}, GoodsKind::Timed), QStringLiteral("计时收费") + over},
        {"a price adjusted", "Update_Sptj", priceChange(slip), QStringLiteral("销售价格") + over},
        {"a level's item price", "Update_Sptj", priceChange(one, {dear}),
         QStringLiteral("会员等级“普通会员”的单项售价") + over},
        {"the price of a purchase", "Update_Good_Cgjh",
         {QString(), RpcValue::fromPacket(stockPacket({{QStringLiteral("G1"), 999999999, 1}}))},
         QStringLiteral("第1行的价格不能大于1000000.00")},
    };
    for (const auto &c : refused) {
        const QString before = everything();
        // Each refusal must come back as result 1 with its own reason and leave the tables
        // unchanged.
        EXPECT_EQ(call(*till, QString::fromLatin1(c.method), c.params), std::make_pair(1, c.reason)) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }
    // The bound is inclusive: 1000000 for the sale, purchase and special prices is accepted.
    EXPECT_EQ(call(*till, QStringLiteral("Update_Good"), goods(most, most, most)).first, 0) << "the bound itself";
    EXPECT_EQ(call(*till, QStringLiteral("Update_Sptj"), priceChange(most)).first, 0);
}

} // namespace
