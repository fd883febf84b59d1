// A day of bills made through the server's own methods, as the till makes them (two signed-on
// operators: sales paid in several parts, a return, a hung bill, a count use, top-ups, an
// exchange, a deleted bill), read back by the comprehensive statistics and the consumption
// summary and compared with sums made here from what was paid. A change in how the server
// stores a bill shows here, which bills put in by SQL cannot show.

#include "../cashier/sale_fixture.h"

#include "cashier/logic/CountUse.h"
#include "cashier/logic/Exchange.h"
#include "core/logic/login/U_Login.h"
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
    bool points(Currency) override { return false; }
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
    int sales = 0, returns = 0, countBills = 0, uses = 0;
    Currency reserve, cash, credit, djq, zfb, wx, qt;          // sales
    Currency rReserve, rCash, rCredit, rDjq, rZfb, rWx, rQt;   // returns, as amounts given back
    Currency hung, storedTopUp, countTopUp, bonus;
    Currency money;   // what the live bills' Consume_Money come to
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

    // A bill of `quantity` x 1002 through the till's checkout; the saved pay fields go into
    // the sums of `op`.
    QString bill(SaleOpening::Mode mode, PayChoice choice, double quantity, const Paid &paid = {})
    {
        Prompts prompts;
        prompts.parts = {Money(paid.stored), Money(paid.card), Currency(), Money(paid.voucher),
                         Money(paid.alipay), Money(paid.wechat), Money(paid.other), Currency()};
        SaleBill b(member(mode), CurrentSaleSettings(), nullptr);
        EXPECT_EQ(b.add(goodsRow(QStringLiteral("1002")), quantity).kind, AddOutcome::Added);
        b.refreshTotal();
        b.recomputePoints();
        b.choose(choice);
        const CheckoutOutcome out = b.checkout(QString(), prompts, false);
        EXPECT_NE(out.kind, CheckoutOutcome::Stopped) << messages.texts().join('|').toStdString();
        Sums &s = sums[ReadState(Czy)];
        const PayFields &p = b.pay();
        if (choice == PayChoice::Hang) {
            s.hung += b.total();
            s.money += b.total();
        } else if (mode == SaleOpening::Mode::Return) {
            ++s.returns;
            s.rReserve += p.czk, s.rCash += p.xj, s.rCredit += p.xyk;
            s.rDjq += p.FK_Djq, s.rZfb += p.FK_Zfb, s.rWx += p.FK_Wx, s.rQt += p.FK_Qt;
            s.money -= b.total();
        } else {
            ++s.sales;
            s.reserve += p.czk, s.cash += p.xj, s.credit += p.xyk;
            s.djq += p.FK_Djq, s.zfb += p.FK_Zfb, s.wx += p.FK_Wx, s.qt += p.FK_Qt;
            s.money += b.total();
        }
        return out.consumeId;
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
    }

    // The figures the comprehensive statistics must show for these sums.
    static QMap<QString, QString> expected(const Sums &s)
    {
        const Currency topUps = s.storedTopUp + s.countTopUp;
        const Currency cash = s.cash - s.rCash + topUps;
        const auto bills = [](int n) { return QString::number(n) + QStringLiteral("单"); };
        return {
            {"XFDS", bills(s.sales)},          {"CZKXF", yuan(s.reserve)},  {"XJXF", yuan(s.cash)},
            {"XYKXF", yuan(s.credit)},         {"JFXF", "0分"},             {"DJQXF", yuan(s.djq)},
            {"WXXF", yuan(s.wx)},              {"ZFBXF", yuan(s.zfb)},      {"QTXF", yuan(s.qt)},
            {"HYTHDS", bills(s.returns)},      {"CZKTH", yuan(s.rReserve)}, {"XJTH", yuan(s.rCash)},
            {"XYKTH", yuan(s.rCredit)},        {"JFTH", "0分"},             {"DJQTH", yuan(s.rDjq)},
            {"WXTH", yuan(s.rWx)},             {"ZFBTH", yuan(s.rZfb)},     {"QTTH", yuan(s.rQt)},
            {"JCDS", bills(s.countBills)},     {"JCKXF", QString::number(s.uses) + QStringLiteral("次")},
            {"GDJE", yuan(s.hung)},            {"MLJE", yuan({})},
            {"CZJF", yuan(s.storedTopUp)},     {"JCJF", yuan(s.countTopUp)}, {"YHJE", yuan(s.bonus)},
            {"JFJEHJ", yuan(topUps)},          {"XJXFHJ", yuan(cash)},       {"CZKHJ", yuan(s.reserve - s.rReserve)},
            {"XYKHJ", yuan(s.credit - s.rCredit)}, {"DJQHJ", yuan(s.djq - s.rDjq)}, {"WXHJ", yuan(s.wx - s.rWx)},
            {"ZFBHJ", yuan(s.zfb - s.rZfb)},   {"QTHJ", yuan(s.qt - s.rQt)},
            {"YYHJ", yuan(cash + s.credit - s.rCredit + s.djq - s.rDjq + s.wx - s.rWx + s.zfb - s.rZfb + s.qt - s.rQt)},
        };
    }
    static Sums both(const Sums &a, const Sums &b)
    {
        Sums s = a;
        s.sales += b.sales, s.returns += b.returns, s.countBills += b.countBills, s.uses += b.uses;
        for (auto m : {&Sums::reserve, &Sums::cash, &Sums::credit, &Sums::djq, &Sums::zfb, &Sums::wx, &Sums::qt,
                       &Sums::rReserve, &Sums::rCash, &Sums::rCredit, &Sums::rDjq, &Sums::rZfb, &Sums::rWx, &Sums::rQt,
                       &Sums::hung, &Sums::storedTopUp, &Sums::countTopUp, &Sums::bonus, &Sums::money})
            s.*m += b.*m;
        return s;
    }

    std::map<QString, Sums> sums;
};

} // namespace

TEST_F(DayOfBills, ComprehensiveStatisticsAndTheSummaryAddUpTheDaysBills)
{
    // admin: a sale in six parts, a cash sale, a return in five parts, a hung bill, a count use.
    bill(SaleOpening::Mode::Sale, PayChoice::Union, 2, {"4", "2", "1.5", "2.5", "1", "0.5"});   // 15.00
    bill(SaleOpening::Mode::Sale, PayChoice::Cash, 1);
    bill(SaleOpening::Mode::Return, PayChoice::Union, 1, {"1", "0", "1", "1.5", "2", "0.5"});   // 7.50
    bill(SaleOpening::Mode::Sale, PayChoice::Hang, 1);
    countUse(2);

    // Cashier1: top-ups of both kinds, an exchange, a sale in parts and a sale deleted again.
    signOn(QStringLiteral("Cashier1"), QStringLiteral("pw1"));
    topUp(TopUpKind::StoredValue, "50", "55", 0);
    topUp(TopUpKind::CountCard, "30", "0", 3);
    TClientDataSet basket;
    MakeBasket(basket);
    AddBasketLine(basket, {QStringLiteral("1002"), QStringLiteral("薯片"), QString(), 1, 100, 6});
    ASSERT_TRUE(SaveExchangeBasket(QStringLiteral("2001"), basket)) << messages.texts().join('|').toStdString();
    bill(SaleOpening::Mode::Sale, PayChoice::Union, 3, {"0", "10", "0", "0", "5", "0"});   // 22.50
    const Sums kept = sums["Cashier1"];
    const QString gone = bill(SaleOpening::Mode::Sale, PayChoice::Cash, 1);
    ASSERT_FALSE(gone.isEmpty());
    ASSERT_TRUE(TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) {
        return s.Delete_Consume(text, gone, QStringLiteral("金卡"), ReadState(Czy), false);
    })) << messages.texts().join('|').toStdString();
    sums["Cashier1"] = kept;
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    ASSERT_EQ(sums.size(), 2u);

    // The statistics of the day, for each operator and for all.
    const QDate today = QDate::currentDate();
    const std::map<QString, Sums> cases = {{QStringLiteral("admin"), sums["admin"]},
                                           {QStringLiteral("Cashier1"), sums["Cashier1"]},
                                           {QStringLiteral("所有操作员"), both(sums["admin"], sums["Cashier1"])}};
    TFzhtj w;
    for (const auto &[op, s] : cases) {
        w.setPeriod(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
        w.ComboBox1()->setCurrentText(op);
        ASSERT_EQ(w.ComboBox1()->currentText(), op);
        w.Button(1)->click();
        const QMap<QString, QString> e = expected(s);
        for (auto it = e.begin(); it != e.end(); ++it)
            EXPECT_EQ(w.value(it.key())->text(), it.value()) << op.toStdString() << " " << it.key().toStdString();
    }
    // Read by eye: the returned voucher, Alipay, WeChat and other parts are what was given back.
    EXPECT_EQ(w.value(QStringLiteral("DJQTH"))->text(), QStringLiteral("1.00元"));
    EXPECT_EQ(w.value(QStringLiteral("QTHJ"))->text(), QStringLiteral("0.00元"));

    // The summary of the month: the live bills (the deleted one and the exchange are none).
    const Sums all = both(sums["admin"], sums["Cashier1"]);
    TF_R_Consume r;
    r.BillsQuery();
    EXPECT_EQ(r.CDS_Xfhz.RecordCount(), all.sales + all.returns + all.countBills + 1);   // + the hung bill
    for (int row = 0; row < r.CDS_Xfhz.RecordCount(); ++row)
        EXPECT_NE(r.CDS_Xfhz.TextAt(row, r.CDS_Xfhz.FieldIndex(QStringLiteral("Consume_id"))), gone);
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
    // The newer parts of a return are stored as given back; the readers take them off.
    EXPECT_EQ(total("FK_Djq"), all.djq + all.rDjq);
    EXPECT_EQ(total("FK_Zfb"), all.zfb + all.rZfb);
    EXPECT_EQ(total("FK_Wx"), all.wx + all.rWx);
    EXPECT_EQ(total("FK_Qt"), all.qt + all.rQt);
    EXPECT_EQ(total("Debt"), all.hung);
    EXPECT_EQ(total("Consume_Degree"), Currency::fromInt(all.uses));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}
