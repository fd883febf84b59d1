// The sale dialog's decisions with no screen and no server: prices of a line, the stock
// check, the total, the points and remainder, the line editor's checks, the pay fields and
// the records handed on after a save.

#include "cashier/logic/Checkout.h"
#include "cashier/logic/SaleLines.h"
#include "cashier/logic/SalePoints.h"

#include "core/logic/session/U_Public.h"
#include "platform/text/TextFormat.h"

#include <gtest/gtest.h>

#include <QWriteLocker>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

Currency money(const char *text)
{
    Currency c;
    EXPECT_TRUE(Currency::fromString(QString::fromLatin1(text), &c)) << text;
    return c;
}

GoodsRow goods(const char *price, const char *rebate)
{
    GoodsRow g;
    g.G_id = QStringLiteral("1001");
    g.G_Name = QStringLiteral("可乐");
    g.G_Unit = QStringLiteral("瓶");
    g.S_Price = money(price);
    g.S_Rebate = money(rebate);
    g.Cost_Price = money("2");
    return g;
}

GradePrice grade(int zt, double rebate, const char *price)
{
    GradePrice p;
    p.found = true;
    p.DJ_ZT = zt;
    p.DJ_Rebate = rebate;
    p.DJ_Price = money(price);
    return p;
}

const QDate Today(2026, 5, 10);

} // namespace

TEST(LinePrices, LevelPriceRateAndOffer)
{
    GoodsRow offer = goods("10", "0.7");
    offer.Price_State = true;
    offer.Special_offer = money("6.5");
    offer.Date_Time1 = QStringLiteral("2026-05-10");
    offer.Date_Time2 = QStringLiteral("2026-05-10");
    GoodsRow expired = offer;
    expired.Date_Time2 = QStringLiteral("2026-05-09");
    struct Case
    {
        const char *what;
        GoodsRow goods;
        GradePrice grade;
        double dzl;
        const char *sale;
        double rate;
        const char *member;
    };
    const Case cases[] = {
        // The lower of the goods' own rate and the level's.
        {"goods rate lower", goods("10", "0.8"), GradePrice(), 0.9, "10", 0.8, "8"},
        {"level rate lower", goods("10", "1"), GradePrice(), 0.9, "10", 0.9, "9"},
        {"no-price row", goods("10", "0.8"), grade(2, 0.5, "1"), 0.9, "10", 0.8, "8"},
        // A level price wins over a lower goods rate; a level rate over both rates.
        {"level price", goods("10", "0.5"), grade(1, 1, "7.5"), 0.9, "10", 1, "7.5"},
        {"level rate", goods("10", "0.5"), grade(0, 0.95, "0"), 0.8, "10", 0.95, "9.5"},
        // Products of amounts are rounded to four decimals, a half to the even neighbour.
        {"half to even", goods("0.0125", "1"), GradePrice(), 0.5, "0.0125", 0.5, "0.0062"},
        // A valid offer overrides the level price, both days included; an expired one does not.
        {"offer", offer, grade(1, 1, "7.5"), 0.9, "6.5", 1, "6.5"},
        {"expired offer", expired, GradePrice(), 0.9, "10", 0.7, "7"},
    };
    for (const Case &c : cases) {
        const LinePrice p = PriceOf(c.goods, c.grade, c.dzl, Today);
        EXPECT_EQ(p.salePrice, money(c.sale)) << c.what;
        EXPECT_DOUBLE_EQ(p.rate, c.rate) << c.what;
        EXPECT_EQ(p.memberPrice, money(c.member)) << c.what;
    }
}

TEST(LinePrices, OrdinaryAndTimedLines)
{
    GoodsRow g = goods("3.5", "1");
    g.Special_Goods = true;
    g.G_Integral = 4;
    const SaleLine l = OrdinaryLine(g, PriceOf(g, GradePrice(), 0.9, Today), 2.5);
    EXPECT_DOUBLE_EQ(l.Price, 3.5);
    EXPECT_DOUBLE_EQ(l.Member_Price, 3.15);
    EXPECT_DOUBLE_EQ(l.zje, 7.875);
    EXPECT_DOUBLE_EQ(l.tsje, 7.875);   // special goods: its money earns no ordinary points
    EXPECT_DOUBLE_EQ(l.tsjf, 10);
    EXPECT_DOUBLE_EQ(l.Profit, 2);

    GoodsRow t = goods("20", "1");
    t.Stock_State = StockKind::Timed;
    t.Jssp_Je = 20;
    t.Price_State = true;   // the offer price is not used for timed goods
    t.Special_offer = money("1");
    t.Date_Time1 = t.Date_Time2 = QStringLiteral("2026-05-10");
    for (int rule : {0, 1, 2, 3}) {
        t.Jssp_Zt = rule;
        const SaleLine tl = TimedLine(t, PriceOf(t, GradePrice(), 0.8, QDate(2026, 5, 11)), QDateTime(Today, QTime(9, 5, 30)));
        EXPECT_EQ(tl.G_Unit, rule == 3 ? QStringLiteral("分钟") : QStringLiteral("小时"));
        EXPECT_DOUBLE_EQ(tl.Price, 20);
        EXPECT_DOUBLE_EQ(tl.Member_Price, 16);
        EXPECT_DOUBLE_EQ(tl.Amount, 0);
        EXPECT_DOUBLE_EQ(tl.zje, 0);
        EXPECT_EQ(tl.kssj, QStringLiteral("2026-05-10 09:05"));
        EXPECT_TRUE(tl.jssj.isEmpty());
    }
}

TEST(StockCheck, CountsTheBasketInSaleModeForStockedGoodsOnly)
{
    struct Case
    {
        bool minusStock, returnMode;
        int kind;
        double stock, quantity, inBasket;
        bool refused;
    };
    const Case cases[] = {
        {false, false, StockKind::Stocked, 2, 3, 0, true},
        {false, false, StockKind::Stocked, 2, 2, 0, false},
        {false, true, StockKind::Stocked, 2, 3, 0, false},    // a return brings goods back
        {true, false, StockKind::Stocked, 2, 3, 0, false},    // stock may go below zero
        {false, false, StockKind::Service, 0, 5, 0, false},
        {false, false, StockKind::Stocked, 2, 1, 1.5, true},  // the same goods already on the bill
        {false, false, StockKind::Stocked, 0.3, 0.1, 0.2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StockRefused(c.minusStock, c.returnMode, c.kind, c.stock, c.quantity, c.inBasket), c.refused)
            << c.stock << " " << c.quantity << "+" << c.inBasket;

    SaleLines lines;
    SaleLine a;
    a.G_id = QStringLiteral("1001");
    a.Amount = 1.5;
    SaleLine b = a;
    b.G_id = QStringLiteral("1002");
    SaleLines::Append(lines.ordinary(), a);
    SaleLines::Append(lines.ordinary(), b);
    SaleLines::Append(lines.ordinary(), a);
    EXPECT_DOUBLE_EQ(lines.quantityOf(QStringLiteral("1001")), 3);
    EXPECT_DOUBLE_EQ(lines.quantityOf(QStringLiteral("1001"), 3), 1.5);   // the line being changed
}

TEST(BillTotal, BothListsAtTheTotalsPrecision)
{
    SaleLines lines;
    SaleLine l;
    l.zje = 10.005;
    SaleLines::Append(lines.ordinary(), l);
    l.zje = 2.5;
    SaleLines::Append(lines.timed(), l);
    EXPECT_EQ(lines.total(0), money("13"));        // 12.505 in whole yuan
    EXPECT_EQ(lines.total(2), money("12.51"));     // a half away from zero
    EXPECT_EQ(lines.total(3), money("12.505"));
    l.zje = 0.5;
    SaleLines::Append(lines.ordinary(), l);
    EXPECT_EQ(lines.total(0), money("13"));        // 13.005
}

TEST(BillPoints, StepsOfThePointsRule)
{
    struct Case
    {
        const char *what;
        PointsInput in;
        const char *previous;
        double jf;
        const char *syje;
    };
    auto input = [](const char *t, const char *r, const char *c, const char *s, double p) {
        PointsInput in;
        in.total = money(t);
        in.rate = money(r);
        in.carried = money(c);
        in.specialAmount = money(s);
        in.specialPoints = p;
        in.formula = 1;
        return in;
    };
    PointsInput doubled = input("95", "10", "3", "0", 0);
    doubled.diploid = true;
    PointsInput storedNoPoints = input("95", "10", "3", "0", 0);
    storedNoPoints.storedValue = true;
    storedNoPoints.formula = 0;
    PointsInput storedPoints = storedNoPoints;
    storedPoints.formula = 2;
    const Case cases[] = {
        {"whole points and remainder", input("95", "10", "3", "0", 0), "0", 9, "8"},
        {"double points", doubled, "0", 18, "8"},
        {"fixed point", input("0.7", "0.1", "0", "0", 0), "0", 7, "0"},
        {"special goods money earns nothing", input("50", "10", "0", "30", 2), "0", 4, "0"},
        {"total 0 keeps special points", input("0", "10", "0", "0", 3), "0", 3, "0"},
        {"rate 0: remainder still computed", input("12", "0", "1", "0", 0), "0", 0, "13"},
        {"negative base", input("5", "10", "0", "20", 0), "0", 0, "0"},
        {"stored value earns none by formula 0", storedNoPoints, "4.5", 0, "4.5"},
        {"stored value earns by formula 2", storedPoints, "4.5", 9, "8"},
    };
    for (const Case &c : cases) {
        const PointsResult r = BillPoints(c.in, money(c.previous));
        EXPECT_DOUBLE_EQ(r.jf, c.jf) << c.what;
        EXPECT_EQ(r.syje, money(c.syje)) << c.what;
    }
    EXPECT_EQ(PointsLabel(18, false), QStringLiteral("本次消费共积18分"));
    EXPECT_EQ(PointsLabel(2.5, true), QStringLiteral("本次退货共退3分"));
}

TEST(LineEditor, ChecksInOrderAndTheChangedLine)
{
    using F = LineEditCheck::Field;
    struct Case
    {
        double price, rate, quantity;
        const char *message;
        F focus;
    };
    const Case cases[] = {
        {-1, 1.2, -1, "请输入正确的折扣率", F::Rate},
        {-1, -0.1, 1, "请输入正确的折扣率", F::Rate},
        {-1, 0.5, -1, "单价不能小于0，请重新输入！", F::Price},
        {3, 0.5, -2, "数量不能小于0，请重新输入！", F::Quantity},
        {999999999, 1, 1, "单价不能大于1000000.00，请重新输入！", F::Price},
        {1000000.01, 1, -1, "单价不能大于1000000.00，请重新输入！", F::Price},
        {3, 1, 100000.001, "数量不能大于100000，请重新输入！", F::Quantity},
        {1000000, 1, 100000, "", F::None},
        {0, 0, 0, "数量不能为0，请重新输入！", F::Quantity},   // the server sells no line of nothing
        {0, 0, 0.0004, "数量不能为0，请重新输入！", F::Quantity},
        {0, 0, 0.0005, "", F::None},
        {3, 1, 2, "", F::None},
    };
    for (const Case &c : cases) {
        const LineEditCheck check = CheckLineEdit(c.price, c.rate, c.quantity, AmountLimits());
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.price << "/" << c.rate << "/" << c.quantity;
        EXPECT_EQ(check.focus, c.focus);
    }
    SaleLine l;   // two of a special goods at 2 points each
    l.Amount = 2;
    l.tsjf = 4;
    l.tsje = 7;
    l.Profit = 2;
    const SaleLine m = ModifiedLine(l, 3.33, 0.85, 3);
    EXPECT_DOUBLE_EQ(m.Member_Price, 3.33 * 0.85);   // not rounded to four decimals
    EXPECT_EQ(m.zje, 8.4915);
    EXPECT_DOUBLE_EQ(m.tsjf, 6);
    EXPECT_DOUBLE_EQ(m.tsje, m.zje);
    EXPECT_DOUBLE_EQ(m.Profit, 2);
}

TEST(LineEditor, StartsFromWhatTheMemberPaysAndKeepsItWhenOnlyTheQuantityChanges)
{
    GoodsRow crisps = goods("10", "0.8");
    crisps.Special_Goods = true;
    struct Case
    {
        const char *what;
        SaleLine line;
        double price, rate;   // the editor's start
    };
    const Case cases[] = {
        // A level price of its own: 10.00 at rate 1 on the goods, 7.50 for the level.
        {"level price", OrdinaryLine(crisps, PriceOf(crisps, grade(1, 1, "7.5"), 0.9, Today), 1), 7.5, 1},
        {"level rate", OrdinaryLine(crisps, PriceOf(crisps, grade(0, 0.85, "0"), 0.9, Today), 1), 10, 0.85},
        {"lower of the two rates", OrdinaryLine(crisps, PriceOf(crisps, GradePrice(), 0.9, Today), 1), 10, 0.8},
        {"a price of four decimals", OrdinaryLine(goods("3.3333", "1"), PriceOf(goods("3.3333", "1"), GradePrice(), 1, Today), 1),
         3.33, 1},
    };
    for (const Case &c : cases) {
        const LineEditFigures start = LineEditStart(c.line);
        EXPECT_DOUBLE_EQ(start.price, c.price) << c.what;
        EXPECT_DOUBLE_EQ(start.rate, c.rate) << c.what;
        EXPECT_DOUBLE_EQ(start.quantity, 1) << c.what;
        // OK with only the quantity changed: the line's own prices, twice the amount.
        const SaleLine kept = ModifiedLine(c.line, start.price, start.rate, 2);
        EXPECT_DOUBLE_EQ(kept.Price, c.line.Price) << c.what;
        EXPECT_DOUBLE_EQ(kept.Rebate, c.line.Rebate) << c.what;
        EXPECT_DOUBLE_EQ(kept.Member_Price, c.line.Member_Price) << c.what;
        EXPECT_DOUBLE_EQ(kept.zje, 2 * c.line.Member_Price) << c.what;
        EXPECT_DOUBLE_EQ(kept.Amount, 2) << c.what;
    }
    // A rate typed on a level price applies to the price the editor showed.
    const SaleLine level = cases[0].line;
    const SaleLine changed = ModifiedLine(level, 7.5, 0.9, 2);
    EXPECT_DOUBLE_EQ(changed.Price, 7.5);
    EXPECT_DOUBLE_EQ(changed.Member_Price, 7.5 * 0.9);
    EXPECT_DOUBLE_EQ(changed.zje, 2 * 7.5 * 0.9);
    EXPECT_DOUBLE_EQ(changed.tsje, changed.zje);   // a special goods' money is the line's new amount
    // The goods' own points follow the quantity.
    GoodsRow pointed = goods("5", "1");
    pointed.G_Integral = 3;
    const SaleLine three = ModifiedLine(OrdinaryLine(pointed, PriceOf(pointed, GradePrice(), 1, Today), 1), 5, 1, 4);
    EXPECT_DOUBLE_EQ(three.tsjf, 12);
    EXPECT_DOUBLE_EQ(three.tsje, 0);
}

// A changed line is worth, and totals to, what a new line of the same figures would: the
// editor's total, the line and the bill's total agree to the cent.
TEST(LineEditor, AChangedLineIsWorthWhatTheBillCounts)
{
    struct Case { double price, rate, quantity; const char *shown; };
    const Case cases[] = {
        {3.5, 0.95, 1, "3.33"},      // the double product is 3.3249999...
        {6.65, 0.5, 1, "3.33"},
        {1.1, 1, 3, "3.30"},
        {0.35, 0.5, 0.1, "0.02"},    // 0.0175: a half cent goes up
        {2.5, 0.9, 1.235, "2.78"},   // 2.77875 to four decimals: 2.7788
        {0, 1, 5, "0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        const SaleLine m = ModifiedLine(SaleLine{}, c.price, c.rate, c.quantity);
        EXPECT_EQ(TextFormat::money2(m.zje), QString::fromLatin1(c.shown));
        SaleLines lines;
        SaleLines::Append(lines.ordinary(), m);
        EXPECT_EQ(lines.total(2), Currency::fromDouble(QString::fromLatin1(c.shown).toDouble()));

        GoodsRow g;   // the same figures as a new line
        g.S_Price = Currency::fromDouble(c.price);
        const LinePrice p{g.S_Price, c.rate, g.S_Price * Currency::fromDouble(c.rate)};
        EXPECT_EQ(OrdinaryLine(g, p, c.quantity).zje, m.zje);
    }
    const SaleLine huge = ModifiedLine(SaleLine{}, 999999999, 999999999, 999999999);
    EXPECT_GT(huge.zje, 1e26) << "no Currency overflow while the editor shows what is typed";
}

TEST(GoodsQueries, UserTextIsQuoted)
{
    EXPECT_EQ(GoodsSearchQuery(QStringLiteral("  ")), QStringLiteral("select * from Goods where G_State=1"));
    EXPECT_EQ(GoodsSearchQuery(QStringLiteral(" o'k")),
              QStringLiteral("select * from Goods where G_State=1 and (G_id like '% o''k%' or G_Name like '% o''k%'"
                             " or G_Shorthand like '% o''k%' or G_TM like '% o''k%')"));
    EXPECT_EQ(GradeRebateQuery(QStringLiteral("a'1"), QStringLiteral("金卡")),
              QStringLiteral("select DJ_Rebate,DJ_Price,DJ_ZT from Grade_Rebate where G_ID='a''1' and C_R_Name='金卡'"));
}

class PaySettings : public ::testing::Test
{
protected:
    void TearDown() override { set(0, false); }
    static void set(int formula, bool djqJf)
    {
        QWriteLocker lock(&StateLock());
        M_Integral = formula;
        Djq_jf = djqJf;
    }
};

TEST(SingleTenders, CashAndPointsWithinTheBoundOnOneTender)
{
    const AmountLimits limits;
    const QString over = QStringLiteral("金额不能大于1000000.00，请重新输入！");
    const struct
    {
        const char *what;
        QString got, expected;
    } cases[] = {
        {"cash covering the total", CashTenderRefusal(money("100"), money("7.5"), limits), QString()},
        {"cash short of the total", CashTenderRefusal(money("5"), money("7.5"), limits), CheckoutText::TenderTooSmall},
        {"cash of the bound", CashTenderRefusal(money("1000000"), money("1000000"), limits), QString()},
        {"cash above the bound", CashTenderRefusal(money("2000000"), money("7.5"), limits), over},
        {"a total above the bound, whatever is tendered", CashTenderRefusal(money("5"), money("950000000.95"), limits), over},
        {"points enough", PointsPayRefusal(money("50"), 500, 500, false, limits), QString()},
        {"points too few", PointsPayRefusal(money("50"), 500, 499, false, limits), CheckoutText::NotEnoughPoints},
        {"a points total above the bound, even in a return",
         PointsPayRefusal(money("1000000.01"), 0, 0, true, limits), over},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(PaySettings, PointsPaidAndJointPayment)
{
    EXPECT_EQ(PointsNeeded(money("50"), 10), 500);
    EXPECT_EQ(PointsNeeded(money("0.19"), 10), 1);
    EXPECT_TRUE(PointsSuffice(500, 500, false));
    EXPECT_FALSE(PointsSuffice(500, 499, false));
    EXPECT_TRUE(PointsSuffice(500, 499, true));   // a return gives points back

    PayFields pay;
    UnionPay parts;
    parts.storedValue = money("20");
    parts.card = money("10");
    parts.points = money("30");
    parts.voucher = money("5");
    parts.tendered = money("50");
    ApplyUnion(pay, parts, money("100"), 10);
    EXPECT_EQ(pay.czk, money("20"));
    EXPECT_EQ(pay.jfje, money("300"));
    EXPECT_EQ(pay.FK_Jf, money("30"));
    EXPECT_EQ(pay.xj, money("35"));
    EXPECT_EQ(pay.zl, money("15"));

    // 12 points earned, 30 yuan paid with points at 10 yuan a point: 3 fewer with formula 1.
    PayFields byPoints;
    byPoints.FK_Jf = money("30");
    set(1, false);
    EXPECT_EQ(FinalPoints(12.4, QStringLiteral("1001"), money("10.6"), byPoints), 9);
    EXPECT_EQ(FinalPoints(12.5, QStringLiteral("88888888"), money("10"), byPoints), 0);
    set(0, false);
    EXPECT_EQ(FinalPoints(12.5, QStringLiteral("1001"), money("10"), byPoints), 12);   // half to even
}

TEST(SavedBillRecords, ReceiptAndSms)
{
    SaleOpening o;
    o.mode = SaleOpening::Mode::Return;
    o.cardNo = QStringLiteral("2001");
    o.name = QStringLiteral("李四");
    o.lxdh = QStringLiteral(" 13800000000 ");
    BillHeader bill;
    bill.czy = QStringLiteral("Cashier1");
    bill.remark = QStringLiteral("退一瓶");
    bill.total = money("12.5");
    bill.jf = 7;
    bill.pay.xj = money("12.5");
    bill.pay.Fkfs_Str = PayCaption(PayChoice::Cash);
    const TPrintXP_Member_Consume r = ReceiptRecord(o, bill, QStringLiteral("TH001"), money("88"), 300);
    EXPECT_EQ(r.fkfs, QStringLiteral("现金结帐:会员退货"));
    EXPECT_EQ(r.yfje, money("12.5"));
    EXPECT_EQ(r.xj, money("12.5"));
    EXPECT_EQ(r.bcjf, 7);
    EXPECT_EQ(r.hy_knje, money("88"));
    EXPECT_EQ(r.hy_jf, 300);
    EXPECT_EQ(r.Consume_id, QStringLiteral("TH001"));
    EXPECT_EQ(r.czy, QStringLiteral("Cashier1"));

    const Thyxx_SMS s = ConsumeSms(o, bill, money("88"), money("100"), 300, QStringLiteral("<消费金额>"));
    EXPECT_EQ(s.lxdh, QStringLiteral("13800000000"));
    EXPECT_EQ(s.xfje, money("12.5"));
    EXPECT_EQ(s.ysje, money("12.5"));
    EXPECT_EQ(s.ssje, money("12.5"));
    EXPECT_EQ(s.ljxf, money("100"));
    EXPECT_EQ(s.dqjf, 300);
    EXPECT_EQ(s.Sms_lx, QStringLiteral("会员消费"));
    EXPECT_TRUE(s.Send_zt);
}

TEST(BillPackets, HungHeaderAndLines)
{
    SaleOpening o;
    o.cardNo = QStringLiteral("2001");
    o.C_M_ID = QStringLiteral("2001-1");
    o.hungId = QStringLiteral("GD0001");
    BillHeader bill;
    bill.czy = QStringLiteral("Cashier1");
    bill.chainName = QStringLiteral("总店");
    bill.remark = QStringLiteral("等朋友");
    bill.total = money("12.5");
    TClientDataSet header;
    header.SetData(HungHeaderPacket(o, bill));
    ASSERT_EQ(header.RecordCount(), 1);
    EXPECT_EQ(header.FieldByName(QStringLiteral("M_id")).AsString(), QStringLiteral("2001"));
    EXPECT_EQ(header.FieldByName(QStringLiteral("U_Name")).AsString(), QStringLiteral("Cashier1"));
    EXPECT_DOUBLE_EQ(header.FieldByName(QStringLiteral("Debt")).AsFloat(), 12.5);
    EXPECT_EQ(header.FieldByName(QStringLiteral("Consume_BZ")).AsString(), QStringLiteral("等朋友"));
    EXPECT_EQ(header.FieldByName(QStringLiteral("C_M_ID")).AsString(), QStringLiteral("2001-1"));
    EXPECT_EQ(header.FieldByName(QStringLiteral("id")).AsString(), QStringLiteral("GD0001"));
    EXPECT_EQ(header.FieldByName(QStringLiteral("C_Name")).AsString(), QStringLiteral("总店"));

    SaleLines lines;
    SaleLine l;
    l.G_id = QStringLiteral("1001");
    l.G_Unit = QString(11, QChar(u'瓶'));   // 22 bytes: wider than the unit field
    EXPECT_THROW(SaleLines::Append(lines.ordinary(), l), DataSetError);
    EXPECT_TRUE(lines.ordinary().IsEmpty());
    l.G_Unit = QStringLiteral("小时");
    l.kssj = QStringLiteral("2026-05-10 09:05");
    SaleLines::Append(lines.timed(), l);
    TClientDataSet sent;
    sent.SetData(lines.timed().Data());
    QStringList fields;
    for (const FieldDef &f : sent.FieldDefs())
        fields << f.name;
    EXPECT_EQ(fields.join(u','), QStringLiteral("G_id,g_name,G_Unit,Price,Amount,Rebate,Member_Price,zje,tsje,tsjf,Profit,kssj,jssj"));
    EXPECT_EQ(sent.FieldByName(QStringLiteral("kssj")).AsString(), QStringLiteral("2026-05-10 09:05"));
}
