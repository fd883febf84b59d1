// A day of bills made through the server's own methods, as the till makes them (two signed-on
// operators: sales paid in several parts, with points and with a typed-down total, returns in
// parts and in points, hung bills, one of them taken back and settled, a count use, top-ups,
// an exchange, a deleted bill, purchases and a return to the supplier), read back by the
// comprehensive statistics, the consumption summary and each operator's shift handover, and
// compared with sums made here from what was paid; the member's balance, points and uses and
// the stock at the end with what the day moved. A change in how the server stores a bill
// shows here, which bills put in by SQL cannot show.

#include "../cashier/sale_fixture.h"

#include "cashier/logic/CountUse.h"
#include "cashier/logic/Exchange.h"
#include "cashier/logic/HistoryTabs.h"
#include "cashier/ui/TFjbgl.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/session/SettingsRow.h"
#include "goods/logic/StockMoves.h"
#include "members/logic/TopUp.h"
#include "platform/text/TextFormat.h"
#include "reports/ui/TF_R_Consume.h"
#include "reports/ui/TFzhtj.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <map>

namespace {

// Every pay part of a joint payment; the cash is what the others leave.
struct Paid
{
    const char *stored = "0", *card = "0", *voucher = "0", *alipay = "0", *wechat = "0", *other = "0";
};

class Prompts final : public CheckoutPrompts
{
public:
    UnionPay parts;
    Currency tendered;
    bool confirmHang() override { return true; }
    bool cash(Currency total, Currency &t) override
    {
        t = std::max(tendered, total);
        return true;
    }
    bool points(Currency) override { return true; }
    bool joint(const UnionRequest &request, UnionPay &p) override
    {
        p = parts;
        p.tendered = request.total;
        return true;
    }
};

// What one operator's bills came to, summed from the parts paid.
struct Sums
{
    int sales = 0, returns = 0, countBills = 0, uses = 0, hungBills = 0;
    Currency reserve, cash, credit, djq, zfb, wx, qt;          // sales
    Currency rReserve, rCash, rCredit, rDjq, rZfb, rWx, rQt;   // returns, as amounts given back
    int64_t points = 0, rPoints = 0;                            // points paid, points given back
    int64_t earned = 0;                                         // points earned less taken back
    Currency hung, erase, storedTopUp, countTopUp, bonus;
    Currency money;   // what the live bills' Consume_Money come to
    int purchases = 0, supplierReturns = 0;                     // lines
    Currency purchased, purchaseValue, returned, returnValue;   // quantities and values
};

// The member 2001 and the stock as the day leaves them.
struct Card
{
    Currency balance = Money("100");
    int64_t points = 380, uses = 10;
};
struct Stock
{
    Currency amount1001 = Money("2"), amount1002 = Money("100"), cost1001 = Money("2");
};

QString yuan(Currency v) { return TextFormat::formatCurrency(QStringLiteral("0.00"), v) + QStringLiteral("元"); }

class DayOfBills : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        if (HasFatalFailure())
            return;
        // A count card for the member and a second operator with every right.
        for (const char *sql : {"insert into Degree_Card (id,C_D_Name,C_Expenditure,C_Degree) values ('1','十次卡',100,10)",
                                "update Member set C_D_Name='十次卡',M_Degree=10 where M_id='2001'",
                                "update Goods set Exchange_State=1,E_Integral=100 where G_id='1002'"})
            changeFile(QString::fromUtf8(sql));
        const QString all(20, QLatin1Char('1'));
        changeFile(QStringLiteral("insert into Users (id,U_Name,U_Pass,C_ID,C_Name) values ('101500','Cashier1','pw1','01','总店')"));
        changeFile(QStringLiteral("insert into UserPopedom (u_id,M_Consume,Member,Report,Goods,Sys_Setup) "
                                  "values ('101500','%1','%1','%1','%1','%1')").arg(all));
        changeFile(QStringLiteral("insert into legacy_passwords (id) values ('101500')"));
        messages.clear();
    }

    void signOn(const QString &name, const QString &password)
    {
        LoadOperators();
        ASSERT_EQ(LogIn(name, password), LoginStep::SignedOn) << messages.texts().join('|').toStdString();
        ASSERT_EQ(ReadState(Czy), name);
    }

    // A bill of `quantity` x 1002 through the till's checkout, its total typed down to
    // `typedTotal` when one is given (the difference is rounded off); the saved pay fields go
    // into the sums of the signed-on operator.
    QString bill(SaleOpening::Mode mode, PayChoice choice, double quantity, const Paid &paid = {},
                 const char *typedTotal = nullptr)
    {
        SaleBill b(member(mode), CurrentSaleSettings(), nullptr);
        EXPECT_EQ(b.add(goodsRow(QStringLiteral("1002")), quantity).kind, AddOutcome::Added);
        const Currency lines = b.refreshTotal();
        if (typedTotal) {
            b.setTotal(Money(typedTotal));
            sums[ReadState(Czy)].erase += lines - b.total();
        }
        return settle(b, choice, Currency::fromDouble(quantity), paid);
    }

    // The hung bill `id` taken back as the cashier frame reads it, and settled.
    QString settleHung(const QString &id, PayChoice choice, const QString &hungBy)
    {
        TClientDataSet rows;
        EXPECT_TRUE(Select_SQL(HungLinesSQL(id), rows));
        SaleOpening taken = member();
        taken.hungId = id;
        taken.lines = ReadHungLines(rows, QDateTime::currentDateTime()).lines;
        SaleBill b(taken, CurrentSaleSettings(), nullptr);
        b.refreshTotal();
        Currency quantity;
        for (const SaleLine &l : taken.lines)
            quantity += Currency::fromDouble(l.Amount);
        // The hung bill is gone: it counts for nobody any more.
        Sums &h = sums[hungBy];
        --h.hungBills;
        h.hung -= b.total();
        h.money -= b.total();
        return settle(b, choice, quantity, {});
    }

    QString settle(SaleBill &b, PayChoice choice, Currency quantity, const Paid &paid)
    {
        Prompts prompts;
        prompts.parts = {Money(paid.stored), Money(paid.card), Currency(), Money(paid.voucher),
                         Money(paid.alipay), Money(paid.wechat), Money(paid.other), Currency()};
        b.recomputePoints();
        b.choose(choice);
        const int64_t pointsBefore = card.points;
        const CheckoutOutcome out = b.checkout(QString(), prompts, false);
        EXPECT_NE(out.kind, CheckoutOutcome::Stopped) << messages.texts().join('|').toStdString();
        Sums &s = sums[ReadState(Czy)];
        const PayFields &p = b.pay();
        const int64_t paidPoints = Delphi::Trunc(p.jfje);
        const auto jf = int64_t(b.savedBill().jf);
        if (choice == PayChoice::Hang) {
            ++s.hungBills;
            s.hung += b.total();
            s.money += b.total();
        } else if (b.returnMode()) {
            ++s.returns;
            s.rReserve += p.czk, s.rCash += p.xj, s.rCredit += p.xyk;
            s.rDjq += p.FK_Djq, s.rZfb += p.FK_Zfb, s.rWx += p.FK_Wx, s.rQt += p.FK_Qt;
            s.rPoints += paidPoints;
            s.money -= b.total();
            // The points the goods earned come back from what the member holds.
            const int64_t takenBack = std::min(jf, pointsBefore + paidPoints);
            s.earned -= takenBack;
            card.balance += p.czk;
            card.points += paidPoints - takenBack;
            stock.amount1002 += quantity;
        } else {
            ++s.sales;
            s.reserve += p.czk, s.cash += p.xj, s.credit += p.xyk;
            s.djq += p.FK_Djq, s.zfb += p.FK_Zfb, s.wx += p.FK_Wx, s.qt += p.FK_Qt;
            s.points += paidPoints;
            s.earned += jf;
            s.money += b.total();
            card.balance -= p.czk;
            card.points += jf - paidPoints;
            stock.amount1002 -= quantity;
        }
        return out.consumeId;
    }

    // A purchase or a return to the supplier of `amount` x goods at `price`.
    void stockLine(StockWindow w, const char *goods, const char *price, const char *amount)
    {
        TClientDataSet lines;
        CreateStockLines(lines);
        const GoodsRow g = goodsRow(QLatin1String(goods));
        ASSERT_TRUE(AppendStockLine(lines, {g.G_id, g.G_Name, g.G_Unit, Money(price), Money(amount), Currency::fromDouble(g.S_Amount)},
                                    ReadState(Czy), ReadState(Chain_Name)));
        ASSERT_TRUE(SaveStockLines(w, lines, false)) << messages.texts().join('|').toStdString();
        Sums &s = sums[ReadState(Czy)];
        const Currency q = Money(amount), value = Money(price) * q;
        const bool cola = QLatin1String(goods) == QLatin1String("1001");
        Currency &onHand = cola ? stock.amount1001 : stock.amount1002;
        if (w == StockWindow::Purchase) {
            ++s.purchases, s.purchased += q, s.purchaseValue += value;
            if (cola)   // the cost becomes the average over what is on hand (1002's price is its cost)
                stock.cost1001 = (onHand * stock.cost1001 + value) / (onHand + q);
            onHand += q;
        } else {
            ++s.supplierReturns, s.returned += q, s.returnValue += value;
            onHand -= q;
        }
    }

    void countUse(int uses)
    {
        CountUseRequest r;
        r.cardNo = QStringLiteral("2001");
        r.name = QStringLiteral("李四");
        r.cardType = QStringLiteral("十次卡");
        r.count = uses;
        r.remaining = value(QStringLiteral("select M_Degree from Member where M_id='2001'")).toInt();
        int left = 0;
        ASSERT_TRUE(SaveCountUse(r, left)) << messages.texts().join('|').toStdString();
        Sums &s = sums[ReadState(Czy)];
        ++s.countBills;
        s.uses += uses;
        card.uses -= uses;
    }

    void topUp(TopUpKind kind, const char *paid, const char *stored, int uses)
    {
        TopUpEntry e;
        e.kind = kind;
        e.cardNo = QStringLiteral("2001");
        e.paid = Money(paid);
        e.stored = Money(stored);
        e.uses = uses;
        ASSERT_TRUE(SendTopUp(TopUpPacket(e, ReadState(Czy), ReadState(Chain_Name))))
            << messages.texts().join('|').toStdString();
        Sums &s = sums[ReadState(Czy)];
        (kind == TopUpKind::StoredValue ? s.storedTopUp : s.countTopUp) += e.paid;
        s.bonus += e.bonus();
        if (kind == TopUpKind::StoredValue)
            card.balance += e.stored;
        else
            card.uses += uses;
    }

    // The figures the comprehensive statistics must show for these sums.
    static QMap<QString, QString> expected(const Sums &s)
    {
        const Currency topUps = s.storedTopUp + s.countTopUp;
        const Currency cash = s.cash - s.rCash + topUps;
        const auto bills = [](int n) { return QString::number(n) + QStringLiteral("单"); };
        const auto points = [](int64_t n) { return QString::number(n) + QStringLiteral("分"); };
        const auto quantity = [](Currency q) { return TextFormat::formatCurrency(QStringLiteral("0"), q); };
        return {
            {"XFDS", bills(s.sales)},          {"CZKXF", yuan(s.reserve)},  {"XJXF", yuan(s.cash)},
            {"XYKXF", yuan(s.credit)},         {"JFXF", points(s.points)},             {"DJQXF", yuan(s.djq)},
            {"WXXF", yuan(s.wx)},              {"ZFBXF", yuan(s.zfb)},      {"QTXF", yuan(s.qt)},
            {"HYTHDS", bills(s.returns)},      {"CZKTH", yuan(s.rReserve)}, {"XJTH", yuan(s.rCash)},
            {"XYKTH", yuan(s.rCredit)},        {"JFTH", points(s.rPoints)},             {"DJQTH", yuan(s.rDjq)},
            {"WXTH", yuan(s.rWx)},             {"ZFBTH", yuan(s.rZfb)},     {"QTTH", yuan(s.rQt)},
            {"JCDS", bills(s.countBills)},     {"JCKXF", QString::number(s.uses) + QStringLiteral("次")},
            {"GDJE", yuan(s.hung)},            {"MLJE", yuan(s.erase)},
            {"CZJF", yuan(s.storedTopUp)},     {"JCJF", yuan(s.countTopUp)}, {"YHJE", yuan(s.bonus)},
            {"JFJEHJ", yuan(topUps)},          {"XJXFHJ", yuan(cash)},       {"CZKHJ", yuan(s.reserve - s.rReserve)},
            {"XYKHJ", yuan(s.credit - s.rCredit)}, {"DJQHJ", yuan(s.djq - s.rDjq)}, {"WXHJ", yuan(s.wx - s.rWx)},
            {"ZFBHJ", yuan(s.zfb - s.rZfb)},   {"QTHJ", yuan(s.qt - s.rQt)},
            {"JHDS", bills(s.purchases)},      {"JHSL", quantity(s.purchased)}, {"JHZE", yuan(s.purchaseValue)},
            {"THDS", bills(s.supplierReturns)}, {"THSL", quantity(s.returned)}, {"THZE", yuan(s.returnValue)},
            {"JTHJEHJ", yuan(s.purchaseValue - s.returnValue)},
            {"YYHJ", yuan(cash + s.credit - s.rCredit + s.djq - s.rDjq + s.wx - s.rWx + s.zfb - s.rZfb + s.qt - s.rQt)},
        };
    }
    static Sums both(const Sums &a, const Sums &b)
    {
        Sums s = a;
        for (auto m : {&Sums::sales, &Sums::returns, &Sums::countBills, &Sums::uses, &Sums::hungBills, &Sums::purchases,
                       &Sums::supplierReturns})
            s.*m += b.*m;
        for (auto m : {&Sums::points, &Sums::rPoints, &Sums::earned})
            s.*m += b.*m;
        for (auto m : {&Sums::reserve, &Sums::cash, &Sums::credit, &Sums::djq, &Sums::zfb, &Sums::wx, &Sums::qt,
                       &Sums::rReserve, &Sums::rCash, &Sums::rCredit, &Sums::rDjq, &Sums::rZfb, &Sums::rWx, &Sums::rQt,
                       &Sums::hung, &Sums::erase, &Sums::storedTopUp, &Sums::countTopUp, &Sums::bonus, &Sums::money,
                       &Sums::purchased, &Sums::purchaseValue, &Sums::returned, &Sums::returnValue})
            s.*m += b.*m;
        return s;
    }
    // The stock figures of the enabled goods (1003 and 3001 hold none).
    QMap<QString, QString> expectedStock() const
    {
        return {{"KCZS", TextFormat::formatCurrency(QStringLiteral("0"), stock.amount1001 + stock.amount1002)},
                {"CBZJ", yuan(stock.amount1001 * stock.cost1001 + stock.amount1002 * Money("6"))},
                {"XSZJ", yuan(stock.amount1001 * Money("3.5") + stock.amount1002 * Money("10"))}};
    }
    // The signed-on operator's shift handover over the day shows the operator's sums.
    void handoverShows(const Sums &s)
    {
        const QDate today = QDate::currentDate();
        TFjbgl w;
        ASSERT_EQ(w.operatorLabel()->text(), ReadState(Czy));
        w.setPeriod(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
        w.Button(1)->click();
        const QMap<QString, QString> e = expected(s);
        for (const BusinessTexts::Block &block : BusinessTexts::handoverBlocks())
            for (const BusinessTexts::Line &line : block.lines) {
                ASSERT_TRUE(e.contains(line.key)) << line.key.toStdString();
                EXPECT_EQ(w.value(line.key)->text(), e[line.key]) << ReadState(Czy).toStdString() << " " << line.key.toStdString();
            }
    }

    std::map<QString, Sums> sums;
    Card card;
    Stock stock;
};

} // namespace

TEST_F(DayOfBills, ComprehensiveStatisticsTheSummaryAndTheHandoversAddUpTheDaysBills)
{
    // The cashier may type the total down: what is left off is rounded off (抹零).
    {
        QWriteLocker lock(&StateLock());
        ModMoney = true;
    }
    ASSERT_TRUE(SaveSettings(SettingsTable::SysSetup, SettingsRow().flag("ModMoney", true)));

    // admin: a sale in six parts, a cash sale, a return in five parts, a hung bill, a count use,
    // a sale and a return paid in points, a cash sale typed down, another hung bill (taken
    // back later by Cashier1) and purchases.
    bill(SaleOpening::Mode::Sale, PayChoice::Union, 2, {"4", "2", "1.5", "2.5", "1", "0.5"});   // 15.00
    bill(SaleOpening::Mode::Sale, PayChoice::Cash, 1);
    bill(SaleOpening::Mode::Return, PayChoice::Union, 1, {"1", "0", "1", "1.5", "2", "0.5"});   // 7.50
    bill(SaleOpening::Mode::Sale, PayChoice::Hang, 1);
    countUse(2);
    bill(SaleOpening::Mode::Sale, PayChoice::Points, 2);    // 15.00: 150 points
    bill(SaleOpening::Mode::Return, PayChoice::Points, 1);  // 7.50: 75 points back
    bill(SaleOpening::Mode::Sale, PayChoice::Cash, 3, {}, "22.3");   // 22.50 typed down to 22.30
    bill(SaleOpening::Mode::Sale, PayChoice::Hang, 2);
    const QString hung = value(QStringLiteral("select Consume_id from M_Consume where C_Gd=1 and Debt=15"));
    ASSERT_FALSE(hung.isEmpty());
    stockLine(StockWindow::Purchase, "1001", "3", "2");   // the cost of 1001 becomes 2.50
    stockLine(StockWindow::Purchase, "1002", "6", "10");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    handoverShows(sums["admin"]);

    // Cashier1: top-ups of both kinds, an exchange, a sale in parts, a sale deleted again,
    // admin's hung bill taken back and settled from the card, a return to the supplier.
    signOn(QStringLiteral("Cashier1"), QStringLiteral("pw1"));
    topUp(TopUpKind::StoredValue, "50", "55", 0);
    topUp(TopUpKind::CountCard, "30", "0", 3);
    TClientDataSet basket;
    MakeBasket(basket);
    AddBasketLine(basket, {QStringLiteral("1002"), QStringLiteral("薯片"), QString(), 1, 100, 6});
    ASSERT_TRUE(SaveExchangeBasket(QStringLiteral("2001"), basket)) << messages.texts().join('|').toStdString();
    card.points -= 100;
    stock.amount1002 -= Money("1");
    bill(SaleOpening::Mode::Sale, PayChoice::Union, 3, {"0", "10", "0", "0", "5", "0"});   // 22.50
    const Sums kept = sums["Cashier1"];
    const Card cardKept = card;
    const Stock stockKept = stock;
    const QString gone = bill(SaleOpening::Mode::Sale, PayChoice::Cash, 1);
    ASSERT_FALSE(gone.isEmpty());
    ASSERT_TRUE(TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) {
        return s.Delete_Consume(text, gone, QStringLiteral("金卡"), ReadState(Czy), false);
    })) << messages.texts().join('|').toStdString();
    sums["Cashier1"] = kept;
    card = cardKept;
    stock = stockKept;
    const QString settled = settleHung(hung, PayChoice::StoredValue, QStringLiteral("admin"));   // 15.00
    ASSERT_FALSE(settled.isEmpty());
    stockLine(StockWindow::Return, "1001", "3", "1");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    ASSERT_EQ(sums.size(), 2u);
    handoverShows(sums["Cashier1"]);

    // The day moved every figure of its own: a mistake that zeroes one shows.
    const Sums all = both(sums["admin"], sums["Cashier1"]);
    EXPECT_EQ(all.points, 150);
    EXPECT_EQ(all.rPoints, 75);
    EXPECT_EQ(all.erase, Money("0.2"));
    EXPECT_EQ(all.hungBills, 1);
    EXPECT_EQ(all.hung, Money("7.5"));
    EXPECT_EQ(stock.cost1001, Money("2.5"));

    // The statistics of the day, for each operator and for all, with the stock as it stands.
    const QDate today = QDate::currentDate();
    const std::map<QString, Sums> cases = {{QStringLiteral("admin"), sums["admin"]},
                                           {QStringLiteral("Cashier1"), sums["Cashier1"]},
                                           {QStringLiteral("所有操作员"), all}};
    TFzhtj w;
    for (const auto &[op, s] : cases) {
        w.setPeriod(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
        w.ComboBox1()->setCurrentText(op);
        ASSERT_EQ(w.ComboBox1()->currentText(), op);
        w.Button(1)->click();
        QMap<QString, QString> e = expected(s);
        e.insert(expectedStock());
        for (auto it = e.begin(); it != e.end(); ++it)
            EXPECT_EQ(w.value(it.key())->text(), it.value()) << op.toStdString() << " " << it.key().toStdString();
    }
    // Read by eye: the returned voucher, Alipay, WeChat and other parts are what was given back;
    // the points paid and given back, the rounded-off amount, the one bill still hung, and the
    // stock after the day's sales, returns, exchange and stock lines.
    EXPECT_EQ(w.value(QStringLiteral("DJQTH"))->text(), QStringLiteral("1.00元"));
    EXPECT_EQ(w.value(QStringLiteral("QTHJ"))->text(), QStringLiteral("0.00元"));
    EXPECT_EQ(w.value(QStringLiteral("JFXF"))->text(), QStringLiteral("150分"));
    EXPECT_EQ(w.value(QStringLiteral("JFTH"))->text(), QStringLiteral("75分"));
    EXPECT_EQ(w.value(QStringLiteral("MLJE"))->text(), QStringLiteral("0.20元"));
    EXPECT_EQ(w.value(QStringLiteral("GDJE"))->text(), QStringLiteral("7.50元"));
    EXPECT_EQ(w.value(QStringLiteral("JTHJEHJ"))->text(), QStringLiteral("63.00元"));
    EXPECT_EQ(w.value(QStringLiteral("KCZS"))->text(), QStringLiteral("101"));

    // The member and the goods on file are what the day left.
    const auto member2001 = [](const char *column) {
        return value(QStringLiteral("select %1 from Member where M_id='2001'").arg(QLatin1String(column)));
    };
    EXPECT_EQ(Money(member2001("M_Money").toLatin1().constData()), card.balance);
    EXPECT_EQ(member2001("M_Integral").toLongLong(), card.points);
    EXPECT_EQ(member2001("M_Degree").toLongLong(), card.uses);
    EXPECT_EQ(Money(value(QStringLiteral("select S_Amount from Goods where G_id='1001'")).toLatin1().constData()), stock.amount1001);
    EXPECT_EQ(Money(value(QStringLiteral("select S_Amount from Goods where G_id='1002'")).toLatin1().constData()), stock.amount1002);

    // The summary of the month: the live bills (the deleted one, the settled hung one and the
    // exchange are none).
    TF_R_Consume r;
    r.BillsQuery();
    EXPECT_EQ(r.CDS_Xfhz.RecordCount(), all.sales + all.returns + all.countBills + all.hungBills);
    for (int row = 0; row < r.CDS_Xfhz.RecordCount(); ++row) {
        const QString id = r.CDS_Xfhz.TextAt(row, r.CDS_Xfhz.FieldIndex(QStringLiteral("Consume_id")));
        EXPECT_NE(id, gone);
        EXPECT_NE(id, hung);
    }
    const auto total = [&](const char *field) {
        Currency t;
        const int c = r.CDS_Xfhz.FieldIndex(QLatin1String(field));
        EXPECT_GE(c, 0) << field;
        for (int row = 0; c >= 0 && row < r.CDS_Xfhz.RecordCount(); ++row)
            t += Currency::fromDouble(r.CDS_Xfhz.NumberAt(row, c));
        return t;
    };
    EXPECT_EQ(total("Consume_Money"), all.money);
    EXPECT_EQ(total("Cash"), all.cash - all.rCash);
    EXPECT_EQ(total("Reserve"), all.reserve - all.rReserve);
    EXPECT_EQ(total("Credit_Card"), all.credit - all.rCredit);
    EXPECT_EQ(total("Integral"), Currency::fromInt(all.points - all.rPoints));
    EXPECT_EQ(total("R_Integral"), Currency::fromInt(all.earned));
    // The newer parts of a return are stored as given back; the readers take them off.
    EXPECT_EQ(total("FK_Djq"), all.djq + all.rDjq);
    EXPECT_EQ(total("FK_Zfb"), all.zfb + all.rZfb);
    EXPECT_EQ(total("FK_Wx"), all.wx + all.rWx);
    EXPECT_EQ(total("FK_Qt"), all.qt + all.rQt);
    EXPECT_EQ(total("Debt"), all.hung);
    EXPECT_EQ(total("EraseMoney"), all.erase);
    EXPECT_EQ(total("Consume_Degree"), Currency::fromInt(all.uses));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}
