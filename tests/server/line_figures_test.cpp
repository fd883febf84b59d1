// What a peer holding only the right to sell can make the server store through the raw
// protocol: timed lines are timed goods billed for their span and counted in the purchase
// limit; a line's quantity is one figure, rounded once to thousandths, for its amount, the
// total, the stock, the points and the erased amount, in sales, returns, hung bills,
// exchanges and purchases.

#include "SaleTill.h"

#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace SaleTest;

namespace {

class LineFigures : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        if (HasFatalFailure())
            return;
        // W: gold by the gram; K: tea by the kilogram, 1000 points a kilogram.
        db->exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name, G_Unit, Stock_State, S_Price, Cost_Price, S_Amount, "
                                "Exchange_State, E_Integral, G_State) VALUES "
                                "('W', '黄金', '克', 0, 999999, 1, 1, 0, 0, 1), ('K', '茶叶', 'kg', 0, 10, 1, 1, 1, 1000, 1)"));
        db->exec(QStringLiteral("UPDATE Member SET M_Integral = 5000 WHERE M_id = '00001'"));
        // 添加消费 and 会员退货, nothing else.
        clerk = operatorTill(QStringLiteral("9"), QStringLiteral("收银员"), {QStringLiteral("00101")});
    }
    QVariant value(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args); }
    double stock(const char *gId) { return value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = ?"), {QLatin1String(gId)}).toDouble(); }
    QString everything()
    {
        return rowsOf(*db, {"M_Consume", "StockChange", "Member", "Goods", "ExchangeGoods", "Log_Work"});
    }
    // A hung bill of the member with one timed line of T1, hung now and then aged to have
    // started at `start`; its id.
    QString hangTimed(const QString &start)
    {
        QString reason;
        EXPECT_EQ(till->hang(hungHeader(QStringLiteral("00001"), 0, QString()), {},
                             {{QStringLiteral("T1"), 20, 0, 1, -1, QStringLiteral("小时"), minutesFromNow(0)}}, &reason), 0)
            << reason.toStdString();
        const QString id = value(QStringLiteral("SELECT Consume_id FROM M_Consume WHERE C_Gd = 1 ORDER BY Consume_id DESC")).toString();
        db->exec(QStringLiteral("UPDATE StockChange SET Jssp_Kssj = ? WHERE Consume_id = ?"), {start, id});
        return id;
    }
    // A time as the till writes a timed line's: whole minutes.
    static QString minutesFromNow(int minutes)
    {
        return QDateTime::currentDateTime().addSecs(60LL * minutes).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    // The taken hung bill settled in cash with its timed line ended at `end`, billed `hours`.
    Sale settle(const QString &hungId, const QString &start, const QString &end, double hours, double price = 20)
    {
        Sale s;
        s.hungId = hungId;
        s.payText = QStringLiteral("现金结帐");
        s.timed = {{QStringLiteral("T1"), price, hours, 1, -1, QStringLiteral("小时"), start}};
        s.timed[0].end = end;
        s.total = s.cash = price * hours;
        s.jf = s.total;   // a point a yuan
        return s;
    }

    std::unique_ptr<Till> clerk;
};

TEST_F(LineFigures, TimedLinesAreTimedGoodsAtTheirPriceForTheirSpan)
{
    const QString start = minutesFromNow(-100);
    const QString end = minutesFromNow(0);
    const QString hungId = hangTimed(start);
    ASSERT_FALSE(hungId.isEmpty());

    const struct Case
    {
        const char *what;
        std::function<void(Sale &)> change;
    } refused[] = {
        {"ordinary goods as a timed line, free",
         [](Sale &s) {
             s.timed = {{QStringLiteral("G1"), 0, 10, 1, -1, QStringLiteral("瓶"), s.timed[0].start}};
             s.total = s.cash = 0;
             s.jf = 0;
         }},
        {"timed goods at a price of its own", [](Sale &s) { s.timed[0].price = 0; s.total = s.cash = 0; s.jf = 0; }},
        {"fewer hours than the span", [](Sale &s) { s.timed[0].amount = 1; s.total = s.cash = 20; s.jf = 20; }},
        {"no end", [](Sale &s) { s.timed[0].end.clear(); }},
        {"an end that is no time", [](Sale &s) { s.timed[0].end = QStringLiteral("soon"); }},
        {"a start other than the hung one", [](Sale &s) { s.timed[0].start = minutesFromNow(-120); }},
        // The till's times stand for the clock: an end is when the bill was taken back.
        {"an end before the start, billed for the gap",
         [](Sale &s) { s.timed[0].end = minutesFromNow(-200); }},
        {"an end ahead of the clock", [](Sale &s) {
             s.timed[0].end = minutesFromNow(60);
             s.timed[0].amount = 3;
             s.total = s.cash = 60;
             s.jf = 60;
         }},
        {"an end just after the start, hours before the bill is settled", [](Sale &s) {
             s.timed[0].end = minutesFromNow(-71);
             s.timed[0].amount = 0.5;
             s.total = s.cash = 10;
             s.jf = 10;
         }},
        {"not from a hung bill", [](Sale &s) { s.hungId.clear(); }},
    };
    for (const Case &c : refused) {
        Sale s = settle(hungId, start, end, 2);
        c.change(s);
        const QString before = everything();
        EXPECT_EQ(clerk->consume(s), -9) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }

    // 1 h 40 min under rule 0 is two hours; the goods' kind decides that no stock moves.
    QString id;
    ASSERT_EQ(clerk->consume(settle(hungId, start, end, 2), &id), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Consume_Money FROM M_Consume WHERE Consume_id = ?"), {id}).toDouble(), 40);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Amount_OUT FROM StockChange WHERE Consume_id = ?"), {id}).toDouble(), 2);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Stock_Moved FROM StockChange WHERE Consume_id = ?"), {id}).toDouble(), 0);

    // Hanging: any timed goods' own line, never ordinary goods.
    QString reason;
    const QString all = everything();
    EXPECT_EQ(clerk->hang(hungHeader(QStringLiteral("00001"), 0, QString()), {},
                          {{QStringLiteral("G1"), 0, 0, 1, -1, QStringLiteral("瓶"), start}}, &reason), -9);
    EXPECT_TRUE(reason.contains(QStringLiteral("“G1”不是计时商品"))) << reason.toStdString();
    EXPECT_EQ(everything(), all);

    // Hung again, the line keeps the start it was hung with: moved to now, it is refused.
    const QString again = hangTimed(start);
    const QString hungOnce = everything();
    EXPECT_EQ(clerk->hang(hungHeader(QStringLiteral("00001"), 0, again), {},
                          {{QStringLiteral("T1"), 20, 0, 1, -1, QStringLiteral("小时"), end}}, &reason), -9);
    EXPECT_TRUE(reason.contains(start)) << reason.toStdString();
    EXPECT_EQ(everything(), hungOnce);
    EXPECT_EQ(clerk->hang(hungHeader(QStringLiteral("00001"), 0, again), {},
                          {{QStringLiteral("T1"), 20, 0, 1, -1, QStringLiteral("小时"), start}}, &reason), 0)
        << reason.toStdString();
}

TEST_F(LineFigures, TimedLinesCountTowardThePurchaseLimit)
{
    db->exec(QStringLiteral("UPDATE Goods SET Xzzt = 0, Xzsl = 3 WHERE G_id IN ('G1', 'T1')"));
    const QString start = minutesFromNow(-299);

    // Five units of stocked goods slipped in as a timed line no longer pass as hours.
    Sale slipped = settle(hangTimed(minutesFromNow(-59)), minutesFromNow(-59), minutesFromNow(0), 1);
    slipped.timed.push_back({QStringLiteral("G1"), 5, 5, 1, -1, QStringLiteral("瓶"), minutesFromNow(-59)});
    slipped.total = slipped.cash = 45;
    slipped.jf = 45;
    EXPECT_EQ(clerk->consume(slipped), -9);

    const Sale fiveHours = settle(hangTimed(start), start, minutesFromNow(0), 5);
    const QString before = everything();
    EXPECT_EQ(clerk->consume(fiveHours), -14) << "five hours of three";
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(clerk->consume(settle(hangTimed(minutesFromNow(-179)), minutesFromNow(-179), minutesFromNow(0), 3)), 0)
        << "three of three";
}

TEST_F(LineFigures, OneQuantityRoundedToThousandthsForEveryFigure)
{
    // The gram of gold at 999,999: a quantity the line editor cannot give rounds to what it
    // can; one that rounds to nothing sells nothing.
    const struct
    {
        const char *what;
        double quantity;
        double total;
    } refused[] = {
        {"0.00015 g for 150.00", 0.00015, 150},
        {"0.00005 g for 50.00", 0.00005, 50},
        {"nothing", 0, 0},
        {"0.0015 g charged as typed, sold as 0.002", 0.0015, 1500},
    };
    for (const auto &c : refused) {
        Sale s;
        s.payText = QStringLiteral("现金结帐");
        s.lines = {{QStringLiteral("W"), 999999, c.quantity}};
        s.total = s.cash = c.total;
        s.jf = c.total;
        const QString before = everything();
        EXPECT_EQ(clerk->consume(s), -9) << c.what;
        EXPECT_EQ(clerk->giveBack(s), -9) << c.what;
        EXPECT_EQ(clerk->hang(hungHeader(QStringLiteral("00001"), c.total, QString()), s.lines), -9) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }

    // A thousandth: what leaves the stock is what is paid for, and nothing is erased.
    Sale s;
    s.payText = QStringLiteral("现金结帐");
    s.lines = {{QStringLiteral("W"), 999999, 0.001}};
    s.total = s.cash = 1000;
    s.jf = 1000;
    QString id;
    ASSERT_EQ(clerk->consume(s, &id), 0);
    EXPECT_DOUBLE_EQ(stock("W"), 0.999);
    const auto bill = db->rows(QStringLiteral("SELECT Consume_Money, EraseMoney FROM M_Consume WHERE Consume_id = ?"), {id});
    ASSERT_EQ(bill.size(), 1);
    EXPECT_DOUBLE_EQ(bill[0][0].toDouble(), 1000);
    EXPECT_NEAR(bill[0][1].toDouble(), -0.001, 1e-9) << "the lines come to 999.999";
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Amount_OUT FROM StockChange WHERE Consume_id = ?"), {id}).toDouble(), 0.001);
}

TEST_F(LineFigures, ExchangesAndPurchasesCountTheSameQuantity)
{
    auto exchange = [&](double quantity, double points) {
        QCborArray p{QStringLiteral("00001"), QStringLiteral("somebody"), RpcValue::fromPacket(basket({{QStringLiteral("K"), quantity, points}}))};
        return int(till->call(QStringLiteral("SaveExchange"), p).toInteger(-99));
    };
    const QString before = everything();
    EXPECT_EQ(exchange(0.00004, 0), -3) << "a gift for no points";
    EXPECT_EQ(exchange(0.0004, 1), -3) << "rounds to nothing";
    EXPECT_EQ(everything(), before);
    // 0.0015 kg counts as 0.002: two points, and two grams leave the stock.
    EXPECT_EQ(exchange(0.0015, 2), 0);
    EXPECT_DOUBLE_EQ(stock("K"), 0.998);
    EXPECT_EQ(value(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")).toInt(), 4998);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Exchange_Amount FROM ExchangeGoods")).toDouble(), 0.002);

    auto purchase = [&](double amount) {
        QCborArray p{QString(), RpcValue::fromPacket(stockPacket({{QStringLiteral("G1"), 2, amount}}))};
        const int r = int(till->call(QStringLiteral("Update_Good_Cgjh"), p).toInteger(-99));
        return std::make_pair(r, RpcValue::toText(p[0]));
    };
    const QString stocked = everything();
    EXPECT_EQ(purchase(0.0004), std::make_pair(1, QStringLiteral("第1行：数量不能为0")));
    EXPECT_EQ(everything(), stocked);
    EXPECT_EQ(purchase(0.0006).first, 0);
    EXPECT_DOUBLE_EQ(stock("G1"), 10.001);

    // Whole numbers beyond the money range, where a quantity may come as an integer field.
    const QString purchased = everything();
    for (const double huge : {1e15, -1e15}) {
        QCborArray p{QString(), RpcValue::fromPacket(stockPacket({{QStringLiteral("G1"), 0, huge}}, QStringLiteral("总店"),
                                                                 [](std::vector<FieldDef> &f) { f[3].type = FieldType::Integer; }))};
        EXPECT_NE(till->call(QStringLiteral("Update_Good_Cgjh"), p).toInteger(-99), 0) << huge;
        EXPECT_FALSE(RpcValue::toText(p[0]).isEmpty()) << huge;
    }
    EXPECT_EQ(everything(), purchased);
}

} // namespace
