// The figures of a bill that the server works out itself, against the real server through
// the raw protocol, as an operator who may neither change prices nor type the points rate:
// a bill whose lines, total, tenders or points the server cannot stand behind is refused with
// its reason and writes nothing, and the honest bill of the same kind goes through. Also the
// level that only rises, the stock that moves in exact steps, and deletes that give back what
// the bill's own lines took.

#include "SaleTill.h"

#include "server/methods/Password.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <memory>

using namespace SaleTest;

namespace {

// Cashier flags: all but typing the points rate (4) and changing a line's price (13).
const QString CashierRights = QStringLiteral("11101111111101");
// Every flag on, including typing the points rate and changing a line's price; the 店长 operator
// gets it, so the cases it runs are the ones the cashier's string refuses.
const QString AllRights = QStringLiteral("11111111111111");

// One refused bill: the label for SCOPED_TRACE, the change made to an otherwise honest bill, the
// result number expected back, and text that must appear in the server's output written during
// that call.
struct BillCase
{
    const char *what;
    std::function<void(Sale &)> change;
    int result;
    const char *logged;   // what the server's log says about it
};

// A server of its own rather than ShopTest, whose SetUp starts the server first: here the limits
// must be in server.ini before start, then the shop is written and two operators are signed on,
// each at its own till.
class BillFigures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Appending keeps what the ServerProcess already put in server.ini. The limits are price
        // 1000, quantity 100, any single tender 500 and 5 lines a bill; the refusal texts in the
        // cases quote these same figures.
        QFile ini(server.folder() + QStringLiteral("/server.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("max_price=1000\nmax_quantity=100\nmax_tender=500\nmax_bill_lines=5\n");
        ini.close();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        makeShop(*db);
        // The cashier lacks flags 4 and 13 of the M_Consume string; the pricer has all of them, so
        // the same bill can be tried with and without those rights.
        cashier = signedOn(QStringLiteral("02"), QStringLiteral("收银员"), CashierRights);
        pricer = signedOn(QStringLiteral("03"), QStringLiteral("店长"), AllRights);
    }

    // Writes the operator straight into Users and UserPopedom with the hashed password, not
    // through AddOperator. Despite its name, `cashierRights` is only the M_Consume string; the
    // other four areas are given every flag.
    std::unique_ptr<Till> signedOn(const QString &id, const QString &name, const QString &cashierRights)
    {
        db->exec(QStringLiteral("INSERT INTO Users (id, U_Name, U_Pass, C_ID, C_Name) VALUES (?, ?, ?, '01', '总店')"),
                 {id, name, Password::hash(QStringLiteral("pw"), 1000)});
        db->exec(QStringLiteral("INSERT INTO UserPopedom (u_id, M_Consume, Member, Report, Goods, Sys_Setup) "
                                "VALUES (?, ?, '11111111111111111', '111111111', '11111111', '1111111111')"),
                 {id, cashierRights});
        auto t = std::make_unique<Till>(server, QStringLiteral("till-") + id);
        const int r = t->signOn(name, QStringLiteral("pw"));
        // Both 0 and 5 are taken as a usable sign-on; EXPECT rather than ASSERT lets the fixture
        // still hand back the till.
        EXPECT_TRUE(r == 0 || r == 5) << r;
        return t;
    }

    // First column of the first row, with `args` bound to the placeholders.
    QVariant value(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args); }
    // Read as a double and compared exactly in the tests, e.g. 4.96 after an exchange and 0.3
    // after fractional sales.
    double stock(const char *gId) { return value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = ?"), {QLatin1String(gId)}).toDouble(); }
    // The column name is pasted into the SQL and only the id is bound; the answer comes back as
    // text, so integral columns compare as "30" or "-5".
    QString billColumn(const char *column, const QString &id)
    {
        return value(QStringLiteral("SELECT %1 FROM M_Consume WHERE Consume_id = ?").arg(QLatin1String(column)), {id}).toString();
    }
    QString level(const QString &member = QStringLiteral("00001"))
    {
        return value(QStringLiteral("SELECT C_R_Name FROM Member WHERE M_id = ?"), {member}).toString();
    }
    // Every row a bill may touch, to show that a refused one wrote nothing.
    QString everything() { return rowsOf(*db, {"M_Consume", "StockChange", "Member", "Goods", "Log_Work", "M_Integral", "ExchangeGoods"}); }
    // The honest bill changed as the case says is refused with its number and its reason in
    // the server's log, and writes nothing.
    void expectRefused(const BillCase &c, Sale bill, const std::function<int(const Sale &)> &save)
    {
        // Applied to `bill`, a copy, so each case starts from the same honest bill.
        SCOPED_TRACE(c.what);
        c.change(bill);
        const QString before = everything();
        // Only output written after this mark is searched, so a reason logged by an earlier case
        // cannot pass this one.
        const qsizetype mark = server.output().size();
        EXPECT_EQ(save(bill), c.result);
        const QString logged = server.output().mid(mark);
        EXPECT_TRUE(logged.contains(QString::fromUtf8(c.logged))) << logged.toStdString();
        EXPECT_EQ(everything(), before);
    }

    // The array goes by reference; toInteger(-99) turns a reply that is not an integer into -99,
    // which no case expects.
    int deleteBill(Till &t, const QString &id)
    {
        QCborArray p{QString(), id, QString(), QString(), false};
        return int(t.call(QStringLiteral("Delete_Consume"), p).toInteger(-99));
    }
    // Member, an operator text, then the basket packet.
    int exchange(Till &t, const QByteArray &packet, const QString &member = QStringLiteral("00001"))
    {
        QCborArray p{member, QStringLiteral("somebody"), RpcValue::fromPacket(packet)};
        return int(t.call(QStringLiteral("SaveExchange"), p).toInteger(-99));
    }
    // The id is the ExchangeGoods id read back from the database, sent as text.
    int deleteExchange(Till &t, const QVariant &id)
    {
        QCborArray p{QString(), id.toString()};
        return int(t.call(QStringLiteral("Delete_Exchange"), p).toInteger(-99));
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
    std::unique_ptr<Till> cashier, pricer;
};

// 2 bottles of water and a car wash for 00001 (普通会员: full price, a point a yuan), cash.
Sale honestSale()
{
    Sale s;
    // G1 5 × 2 = 10 plus S1 20 × 1 = 20 gives the total and cash of 30, and at a point a yuan the
    // 30 points.
    s.lines = {{QStringLiteral("G1"), 5, 2}, {QStringLiteral("S1"), 20, 1}};
    s.total = s.cash = 30;
    s.jf = 30;
    return s;
}

// A line packet whose line `row` (0-based) claims the amount `zje`.
QByteArray withLineAmount(const std::vector<TestLine> &lines, int row, double zje)
{
    // Loads the honest packet and edits only zje, so the line's price and amount still say another
    // amount: for row 0 and zje 1, G1's 5 × 2 = 10 claims 1.
    TClientDataSet ds;
    ds.SetData(linesPacket(lines));
    // Record numbers start at 1, rows here at 0.
    ds.SetRecNo(row + 1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("zje")).SetAsFloat(zje);
    ds.Post();
    return ds.Data();
}

TEST_F(BillFigures, ASaleTheServerCannotStandBehindIsRefusedAndWritesNothing)
{
    // Each case breaks one figure of the honest 30-yuan cash sale and keeps the others consistent
    // where it can, so the refusal comes from that figure alone.
    const BillCase cases[] = {
        {"a line price above max_price", [](Sale &s) { s.lines[1].price = 1000.01; }, -9, "单价超过上限1000.00"},
        {"a quantity above max_quantity", [](Sale &s) { s.lines[0].amount = 100.5; }, -9, "数量超过上限100"},
        {"more lines than max_bill_lines", [](Sale &s) { s.lines.resize(6, {QStringLiteral("S1"), 20, 1}); }, -9,
         "一张单据最多5行商品"},
        {"a tender above max_tender", [](Sale &s) {
             // 30 washes at 20 make a consistent 600, refused only because the cash tender passes
             // max_tender 500.
             s.lines = {{QStringLiteral("S1"), 20, 30}};
             s.total = s.cash = 600; }, -8, "现金金额超过上限500.00"},
        {"a price below the goods' without the right", [](Sale &s) {
             // S1 at 2 gives 10 + 2 = 12, a matching total; the price alone, not the member price
             // 20, is what is refused.
             s.lines[1].price = 2;
             s.total = s.cash = 12; }, -13, "价格不是会员价20.00，改价需要权限"},
        {"a rate the member's level does not give", [](Sale &s) {
             // S1 at half rate is 10, so 10 + 10 = 20 matches; the rate is refused because 普通会员
             // gives 1.
             s.lines[1].rebate = 0.5;
             s.total = s.cash = 20; }, -13, "改价需要权限"},
        {"a line amount other than quantity times price", [](Sale &s) {
             s.linesOverride = withLineAmount(s.lines, 0, 1); }, -9, "金额不等于数量乘会员价"},
        {"a total above the lines", [](Sale &s) { s.total = s.cash = 31; }, -8, "应收金额31与商品金额30不符"},
        {"a total below the lines with ModMoney off", [](Sale &s) { s.total = s.cash = 1; }, -8, "应收金额1与商品金额30不符"},
        {"stored value beyond the bill", [](Sale &s) {
             // With no cash, 500 stored against a bill of 30.
             s.cash = 0;
             s.stored = 500; }, -8, "付款合计500超过应收金额30"},
        {"every tender 0", [](Sale &s) { s.cash = 0; }, -8, "积分结帐30元应为3000积分，收到0积分"},
        {"points paid that the tenders leave no room for", [](Sale &s) { s.pointsPaid = 50; }, -8,
         "积分结帐0元应为0积分，收到50积分"},
        {"points earned past what a till can read", [](Sale &s) { s.jf = 3e9; }, -8, "本次积分不正确"},
        {"a branch the chain does not have", [](Sale &s) { s.branch = QStringLiteral("不存在的分店"); }, -11,
         "分店“不存在的分店”不存在"},
    };
    for (const BillCase &c : cases)
        expectRefused(c, honestSale(), [&](const Sale &s) { return cashier->consume(s); });

    // Points that would leave the 32-bit range of the member's points.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 2147483640 WHERE M_id = '00001'"));
    // 2147483640 + 30 passes 2147483647, the largest 32-bit value, so the honest sale is refused
    // and nothing is written.
    const QString before = everything();
    EXPECT_EQ(cashier->consume(honestSale()), -8);
    EXPECT_EQ(everything(), before);
    // Back to the shop's 50 so the honest bills below start as in makeShop.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 50 WHERE M_id = '00001'"));

    // The honest bills: as they are, and with a part paid in points (100 points a yuan).
    QString id;
    ASSERT_EQ(cashier->consume(honestSale(), &id), 0);
    EXPECT_EQ(billColumn("R_Integral", id), QStringLiteral("30"));
    EXPECT_EQ(billColumn("EraseMoney", id), QStringLiteral("0"));
    Sale withPoints = honestSale();
    // 29 cash plus 100 points at 100 a yuan pays the 30; Integral then holds the points paid,
    // R_Integral those earned.
    withPoints.cash = 29;
    withPoints.pointsPaid = 100;
    withPoints.jf = 29;   // the yuan paid with points earns none
    // The member needs at least the 100 points being paid.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 100 WHERE M_id = '00001'"));
    ASSERT_EQ(cashier->consume(withPoints, &id), 0);
    EXPECT_EQ(billColumn("Integral", id), QStringLiteral("100"));
    EXPECT_EQ(billColumn("R_Integral", id), QStringLiteral("29"));
}

// Points and the remainder below one point are the server's unless the operator may type the
// points rate; then the till's, up to what the smallest rate gives. A price of the line
// editor needs its right.
TEST_F(BillFigures, PointsAndPricesAreTheServersUnlessTheOperatorMayChangeThem)
{
    // The member carries a remainder of 0.5 below one point. G1's stock is raised because six
    // accepted sales of 2 bottles here take 12, more than the 10 in the shop.
    db->exec(QStringLiteral("UPDATE Sys_Setup SET AddConsume = 1"));
    db->exec(QStringLiteral("UPDATE Member SET Remain_Money = 0.5 WHERE M_id = '00001'"));
    db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 100 WHERE G_id = 'G1'"));
    // jf and remainder are what the till sends; `stored` is the R_Integral expected on the bill
    // and `storedRemainder` the member's Remain_Money after it.
    const struct
    {
        const char *what;
        Till *till;
        double jf, remainder;
        int stored;
        double storedRemainder;
    } cases[] = {
        {"the till's own figures", cashier.get(), 30, 0.5, 30, 0.5},
        {"points made up", cashier.get(), 1e9, 0.5, 30, 0.5},
        {"a remainder made up", cashier.get(), 30, 999, 30, 0.5},
        {"a rate typed by a manager", pricer.get(), 152, 0.1, 152, 0.1},   // 30.50 at 0.20 a point
        {"more than the smallest rate gives", pricer.get(), 3051, 0, 30, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Sale s = honestSale();
        s.jf = c.jf;
        s.remainder = c.remainder;
        QString id;
        ASSERT_EQ(c.till->consume(s, &id), 0);
        EXPECT_EQ(billColumn("R_Integral", id).toInt(), c.stored);
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Remain_Money FROM Member WHERE M_id = '00001'")).toDouble(), c.storedRemainder);
        // Each case starts from a remainder of 0.5 again.
        db->exec(QStringLiteral("UPDATE Member SET Remain_Money = 0.5 WHERE M_id = '00001'"));
    }

    // The line editor's price: refused without the right, kept with it.
    Sale edited = honestSale();
    // 10 for G1 plus 16.20 is 26.20, which earns 26 whole points.
    edited.lines[1] = {QStringLiteral("S1"), 18, 1, 0.9};   // 16.20
    edited.total = edited.cash = 26.2;
    edited.jf = 26;
    EXPECT_EQ(cashier->consume(edited), -13);
    QString id;
    ASSERT_EQ(pricer->consume(edited, &id), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT Member_Price FROM StockChange WHERE Consume_id = ? AND G_id = 'S1'"), {id}).toDouble(), 16.2);
    // 10 + 1 = 11 matches the lines, but the member price is not 18 × 0.9, so even the pricer gets
    // -9.
    edited.lines[1].memberPrice = 1;   // not its rate times its price
    edited.total = edited.cash = 11;
    EXPECT_EQ(pricer->consume(edited), -9);
}

TEST_F(BillFigures, AReturnGivesBackAtMostWhatItsLinesAreWorth)
{
    ASSERT_EQ(cashier->consume(honestSale()), 0);
    // One bottle of G1 back at 5, paid back in cash, taking back its 5 points.
    auto honestReturn = [] {
        Sale r;
        r.lines = {{QStringLiteral("G1"), 5, 1}};
        r.total = r.cash = 5;
        r.jf = 5;
        return r;
    };
    const BillCase cases[] = {
        {"no lines, money back", [](Sale &r) { r.lines.clear(); }, -8, "应收金额5与商品金额0不符"},
        {"no lines at all", [](Sale &r) {
             r.lines.clear();
             r.total = r.cash = 0; }, -9, "退货单没有商品"},
        {"more back than the lines", [](Sale &r) { r.total = r.cash = 10; }, -8, "应收金额10与商品金额5不符"},
        {"a card refund of a billion", [](Sale &r) {
             r.cash = 0;
             // A card refund is held to max_tender like any other tender.
             r.stored = 1e9; }, -8, "储值卡金额超过上限500.00"},
        {"stored value on top of the cash", [](Sale &r) { r.stored = 5; }, -8, "付款合计10超过应收金额5"},
        {"points back that the lines are not worth", [](Sale &r) { r.pointsPaid = 1e6; }, -8, "积分结帐0元应为0积分"},
    };
    for (const BillCase &c : cases)
        expectRefused(c, honestReturn(), [&](const Sale &r) { return cashier->giveBack(r); });

    // Honest: cash back, the points the line earned taken back (the server's count, not a
    // made-up one); then a return paid back in points, at most the line's worth of them.
    Sale r = honestReturn();
    // The till's point count is ignored on a return too: the line's 5 points come back as -5.
    r.jf = 1e9;
    QString id;
    ASSERT_EQ(cashier->giveBack(r, &id), 0);
    EXPECT_EQ(billColumn("R_Integral", id), QStringLiteral("-5"));
    r = honestReturn();
    // 500 points at 100 a yuan are the line's 5 yuan, so Integral records -500.
    r.cash = 0;
    r.pointsPaid = 500;
    ASSERT_EQ(cashier->giveBack(r, &id), 0);
    EXPECT_EQ(billColumn("Integral", id), QStringLiteral("-500"));
}

TEST_F(BillFigures, AnExchangeCostsItsPointsRoundedUpAndPiecesAreWhole)
{
    // G1 costs 10 points a bottle; R1 is rice sold by the kilo at 10 points a kilo, 5 kg in stock.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 100 WHERE M_id = '00001'"));
    db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 10 WHERE G_id = 'G1'"));
    db->exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name, G_Unit, Stock_State, S_Amount, Exchange_State, E_Integral) "
                            "VALUES ('R1', '大米', '公斤', 0, 5, 1, 10)"));
    const struct
    {
        const char *what;
        ExchangeLine line;
        int result;
    } cases[] = {
        {"0.04 of a bottle for nothing", {QStringLiteral("G1"), 0.04, 0}, -3},
        {"1.5 bottles", {QStringLiteral("G1"), 1.5, 15}, -3},
        {"0.04 kg with the point rounded away", {QStringLiteral("R1"), 0.04, 0}, -5},
        {"0.04 kg for a whole point", {QStringLiteral("R1"), 0.04, 1}, 0},
        {"2 bottles", {QStringLiteral("G1"), 2, 20}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = everything();
        EXPECT_EQ(exchange(*cashier, basket({c.line})), c.result);
        // Only refusals are checked against the snapshot; accepted exchanges write rows.
        if (c.result != 0) {
            EXPECT_EQ(everything(), before);
        }
    }
    // 100 less 1 for the rice and 20 for the bottles; R1 goes 5 − 0.04 = 4.96 and G1 10 − 2 = 8.
    EXPECT_EQ(value(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")).toInt(), 100 - 1 - 20);
    EXPECT_EQ(stock("R1"), 4.96);
    EXPECT_EQ(stock("G1"), 8);
}

// Deleting a bill or an exchange gives back what its own lines took, whatever kind of goods
// the goods have become since.
TEST_F(BillFigures, DeletesGiveBackWhatTheLinesTookNotWhatTheGoodsSayNow)
{
    // The member price is the price here (rate 1), and the points earned are the whole yuan of the
    // total.
    auto sale = [&](const char *gId, double price, double quantity) {
        Sale s;
        s.lines = {{QLatin1String(gId), price, quantity}};
        s.total = s.cash = price * quantity;
        s.jf = std::floor(s.total);
        QString id;
        EXPECT_EQ(cashier->consume(s, &id), 0);
        return id;
    };
    // No points are sent for a return, since the server counts them itself.
    auto giveBack = [&](const char *gId, double price, double quantity) {
        Sale s;
        s.lines = {{QLatin1String(gId), price, quantity}};
        s.total = s.cash = price * quantity;
        QString id;
        EXPECT_EQ(cashier->giveBack(s, &id), 0);
        return id;
    };
    // Ten points a piece matches the E_Integral of 10 set for every goods below; the newest
    // ExchangeGoods id is the one just made.
    auto exchanged = [&](const char *gId, double quantity) {
        EXPECT_EQ(exchange(*cashier, basket({{QLatin1String(gId), quantity, 10 * quantity}})), 0);
        return value(QStringLiteral("SELECT max(id) FROM ExchangeGoods"));
    };
    // 1000 points cover every exchange here, at most 3 pieces at 10.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 1000 WHERE M_id = '00001'"));
    db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 10"));
    const struct
    {
        const char *what;
        const char *gId;
        std::function<std::function<void()>()> done;   // does it; answers its deletion
        // `kindSince` is the Stock_State the goods get between the bill and its deletion (0
        // stocked, 1 service in the shop); `stockAfterDelete` is the stock expected once it is
        // deleted.
        int kindSince;
        double stockAfterDelete;
    } cases[] = {
        {"a service sold, then stocked", "S1", [&] { const QString id = sale("S1", 20, 5); return [&, id] { EXPECT_EQ(deleteBill(*cashier, id), 0); }; }, 0, 0},
        {"stocked goods sold, then a service", "G1", [&] { const QString id = sale("G1", 5, 4); return [&, id] { EXPECT_EQ(deleteBill(*cashier, id), 0); }; }, 1, 10},
        {"stocked goods returned, then a service", "G1", [&] { const QString id = giveBack("G1", 5, 2); return [&, id] { EXPECT_EQ(deleteBill(*cashier, id), 0); }; }, 1, 10},
        {"stocked goods exchanged, then a service", "G1", [&] { const QVariant id = exchanged("G1", 1); return [&, id] { EXPECT_EQ(deleteExchange(*cashier, id), 0); }; }, 1, 10},
        {"a service exchanged, then stocked", "S1", [&] { const QVariant id = exchanged("S1", 3); return [&, id] { EXPECT_EQ(deleteExchange(*cashier, id), 0); }; }, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from G1 stocked with 10 and S1 a service with 0, so no case inherits
        // another's stock.
        db->exec(QStringLiteral("UPDATE Goods SET Stock_State = CASE G_id WHEN 'S1' THEN 1 ELSE 0 END, "
                                "S_Amount = CASE G_id WHEN 'G1' THEN 10 ELSE 0 END WHERE G_id IN ('G1', 'S1')"));
        const std::function<void()> undo = c.done();
        db->exec(QStringLiteral("UPDATE Goods SET Stock_State = ? WHERE G_id = ?"), {c.kindSince, QLatin1String(c.gId)});
        // E.g. G1 sold 4 leaves 6; turned into a service, deleting still puts the 4 back to 10. A
        // service sold and later stocked gets nothing back and stays 0.
        undo();
        EXPECT_EQ(stock(c.gId), c.stockAfterDelete);
    }
}

TEST_F(BillFigures, FractionalStockMovesInExactSteps)
{
    // With plain doubles, 0.3 less 0.1 three times does not come to exactly 0, yet the stock must,
    // and the fourth sale must find none (MinusStock is 0 in the shop).
    db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 0.3 WHERE G_id = 'G1'"));
    Sale tenth;
    tenth.lines = {{QStringLiteral("G1"), 5, 0.1}};
    tenth.total = tenth.cash = 0.5;
    QStringList sold;
    for (int i = 0; i < 3; ++i) {
        QString id;
        ASSERT_EQ(cashier->consume(tenth, &id), 0) << "sale " << i + 1;
        sold << id;
    }
    EXPECT_EQ(stock("G1"), 0.0);
    const QString before = everything();
    EXPECT_EQ(cashier->consume(tenth), -6) << "nothing left to sell";
    EXPECT_EQ(everything(), before);

    // Two returns add 0.2 and deleting one sale adds 0.1, back to exactly 0.3, which three sales
    // must again empty.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(cashier->giveBack(tenth), 0);
    ASSERT_EQ(deleteBill(*cashier, sold[0]), 0);
    EXPECT_EQ(stock("G1"), 0.3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cashier->consume(tenth), 0);
    EXPECT_EQ(stock("G1"), 0.0);
}

// The automatic level change only raises: a level given by hand or reached before is never
// lowered by a sale, a return or a deleted bill; crossing into a higher range raises once.
TEST_F(BillFigures, TheAutomaticLevelOnlyRises)
{
    db->exec(QStringLiteral("INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, C_Up, C_Down) VALUES ('3', '金卡会员', 0.9, 5000, 99999999)"));
    // The quantity yuan ÷ (20 × rate) makes the line come to `yuan`: sale(1.8, 0.9) is 0.1 wash at
    // 18.
    auto sale = [&](double yuan, double rate) {
        Sale s;
        s.lines = {{QStringLiteral("S1"), 20, yuan / (20 * rate), rate}};
        s.total = s.cash = yuan;
        s.jf = yuan;
        QString id;
        EXPECT_EQ(cashier->consume(s, &id), 0);
        return id;
    };
    const struct
    {
        const char *what;
        const char *levelBefore;
        double consumedBefore;
        std::function<void()> bills;
        const char *levelAfter;
    } cases[] = {
        {"a gold member's small sale", "金卡会员", 0, [&] { sale(1.8, 0.9); }, "金卡会员"},
        {"a gold member's sale deleted", "金卡会员", 0, [&] { deleteBill(*cashier, sale(18, 0.9)); }, "金卡会员"},
        {"a gold member's return", "金卡会员", 100, [&] {
             Sale r;
             r.lines = {{QStringLiteral("S1"), 20, 1, 0.9}};
             r.total = r.cash = 18;
             EXPECT_EQ(cashier->giveBack(r), 0); }, "金卡会员"},
        {"crossing into silver", "普通会员", 990, [&] { sale(20, 1); }, "银卡会员"},
        {"crossing into silver, then more of it", "普通会员", 990, [&] { sale(20, 1); sale(18, 0.9); }, "银卡会员"},
        {"crossing into silver, then the bill deleted", "普通会员", 990, [&] { deleteBill(*cashier, sale(20, 1)); }, "银卡会员"},
        {"from silver into gold", "银卡会员", 4990, [&] { sale(18, 0.9); }, "金卡会员"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // 990 consumed plus a 20-yuan sale is 1010, past silver's 1000; deleting that bill brings
        // the sum back below but the level stays. 4990 + 18 passes gold's 5000.
        db->exec(QStringLiteral("UPDATE Member SET C_R_Name = ?, M_Consume = ?, M_Money = 100 WHERE M_id = '00001'"),
                 {QString::fromUtf8(c.levelBefore), c.consumedBefore});
        c.bills();
        EXPECT_EQ(level(), QString::fromUtf8(c.levelAfter));
    }
}

// Each bad value in server.ini makes start fail, and the log names the setting and the value
// given.
TEST(BillLimitSettings, ABadLimitKeepsTheServerFromStarting)
{
    const struct
    {
        const char *line;
        const char *logged;
    } cases[] = {
        {"max_price=abc\n", "max_price 的取值无效：abc"},
        {"max_tender=0\n", "max_tender 的取值无效：0"},
        {"max_quantity=-1\n", "max_quantity 的取值无效：-1"},
        {"max_bill_lines=0\n", "max_bill_lines 的取值无效：0"},
        {"max_packet_lines=0\n", "max_packet_lines 的取值无效：0"},
        {"write_seconds=ten\n", "write_seconds 的取值无效：ten"},
        {"group_commit=2\n", "group_commit 的取值无效：2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh server per case, so its server.ini holds only that one bad line.
        ServerProcess server;
        QFile ini(server.folder() + QStringLiteral("/server.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(c.line);
        ini.close();
        EXPECT_FALSE(server.start());
        EXPECT_TRUE(server.log().contains(QString::fromUtf8(c.logged))) << server.log().toStdString();
    }
}

} // namespace
