// The sale dialog's figures against the server's own: for each way a bill is put together
// and paid, the real till logic builds and saves it on the real server, signed on as a
// cashier who may not type the points rate nor change a price, so that the server stores
// its own figures wherever they differ from the till's. The stored bill must carry the
// points, the remainder below one point and the amount rounded off that the till showed.

#include "sale_fixture.h"

#include "cashier/logic/Checkout.h"
#include "cashier/logic/HistoryTabs.h"
#include "core/logic/login/U_Login.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <functional>

namespace {

// Answers every prompt that checkout can raise as if the cashier agreed, so a case runs to the end
// without a person at the till.
class FiguresPrompts final : public CheckoutPrompts
{
public:
    // The split the joint prompt hands back; the test loop copies it from the case before
    // checkout, so non-joint cases leave it default.
    UnionPay jointParts;

    bool confirmHang() override { return true; }
    // Tendering exactly the total means no change is due, so the stored figures depend only on the
    // bill.
    bool cash(Currency total, Currency &tendered) override
    {
        tendered = total;
        return true;
    }
    bool points(Currency) override { return true; }
    bool joint(const UnionRequest &, UnionPay &parts) override
    {
        parts = jointParts;
        return true;
    }
};

// Adds a second operator with its own rights row and a special-offer good 1004, then signs the
// till on as that operator, so every case saves under the cashier's rights rather than admin's.
class SaleFigures : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        if (HasFatalFailure())
            return;
        // The operator and its rights go straight into the server's database file through Store,
        // while the good goes through the fixture's exec.
        Store db(server.databaseFile());
        // The password is stored through Password::hash, so the sign-on below with the same plain
        // text can match it.
        db.exec(QStringLiteral("insert into Users (id,U_Name,U_Pass,C_ID,C_Name) values ('101500','Cashier1',?,'01','总店')"),
                {Password::hash(QStringLiteral("pw1"), 1000)});
        db.exec(QStringLiteral("insert into UserPopedom (u_id,M_Consume,Member,Report,Goods,Sys_Setup) values "
                               "('101500','11101111111101','11111111111111111','111111111','11111111','1111111111')"));
        // The special-offer window runs far to either side of any test run, so the price of 2.5
        // always applies.
        exec(QStringLiteral("insert into Goods (G_id,G_Name,G_Unit,Stock_State,S_Price,Price_State,Special_offer,"
                            "Date_Time1,Date_Time2) values ('1004','特价面包','个',1,8,1,2.5,'2000-01-01','2999-12-31')"));
        // Called after the insert and before LogIn, so the operator list is loaded with Cashier1
        // already in the database.
        LoadOperators();
        ASSERT_EQ(LogIn(QStringLiteral("Cashier1"), QStringLiteral("pw1")), LoginStep::SignedOn)
            << messages.texts().join('|').toStdString();
        // Sign-on messages are dropped here because each case later expects no message at all.
        messages.clear();
    }
    // Djq_jf is reset here because the base TearDown's list does not include it, and the voucher
    // case turns it on.
    void TearDown() override
    {
        {
            QWriteLocker lock(&StateLock());
            Djq_jf = false;
        }
        SaleServer::TearDown();
    }
    // The member, the settings and the till's state as every case starts from them.
    void freshStart()
    {
        settings(false, true);
        exec(QStringLiteral("update Member set M_Money=100,M_Integral=380,Remain_Money=0 where M_id='2001'"));
        ASSERT_TRUE(SaveSettings(SettingsTable::SysSetup, SettingsRow().flag("AddConsume", false)));
        // Empty dates remove the window that the double-points case saves.
        ASSERT_TRUE(SaveSettings(SettingsTable::Points, SettingsRow().text("DateTime1", QString()).text("DateTime2", QString())));
        // C_Gd=1 rows are hung bills; deleting them lets takenHungBill's select find only the bill
        // it just hung.
        exec(QStringLiteral("delete from M_Consume where C_Gd=1"));
        QWriteLocker lock(&StateLock());
        Djq_jf = false;
    }
    // Sets the remainder to 7 on both the server and the opening's syje, so till and server start
    // from the same carry. The expected counts fit: 1002 × 14 at 7.5 is 105, which gives 10 points
    // at rate 10, and with 7 carried it is 112, which gives 11.
    void remainderCarried(SaleOpening &o)
    {
        ASSERT_TRUE(SaveSettings(SettingsTable::SysSetup, SettingsRow().flag("AddConsume", true)));
        exec(QStringLiteral("update Member set Remain_Money=7 where M_id='2001'"));
        o.syje = Money("7");
    }
    // A bill of 1002 x 14 hung first and taken back as the cashier frame takes it.
    void takenHungBill(SaleOpening &o)
    {
        // The bill is built from a plain member() opening. The o passed in keeps its own syje and
        // is only replaced at the end.
        SaleBill hung(member(), CurrentSaleSettings(), nullptr);
        ASSERT_EQ(hung.add(goodsRow(QStringLiteral("1002")), 14).kind, AddOutcome::Added);
        hung.refreshTotal();
        hung.choose(PayChoice::Hang);
        FiguresPrompts prompts;
        ASSERT_EQ(hung.checkout(QString(), prompts, false).kind, CheckoutOutcome::Hung) << messages.texts().join('|').toStdString();
        TClientDataSet bill, rows;
        ASSERT_TRUE(Select_SQL(QStringLiteral("select * from M_Consume where C_Gd=1"), bill));
        ASSERT_FALSE(bill.IsEmpty());
        bill.First();
        ASSERT_TRUE(Select_SQL(HungLinesSQL(bill.FieldByName(QStringLiteral("Consume_id")).AsString()), rows));
        // The taken opening replaces o, so the test loop builds its bill from the hung lines. That
        // is why this case lists no goods.
        o = TakeOpening(o, bill, ReadHungLines(rows, QDateTime::currentDateTime()));
    }
};

// One way of building and paying a bill. prepare runs after freshStart and member() but before the
// bill is built, so it can change both the settings and the opening.
struct FiguresCase
{
    const char *what;
    std::vector<std::pair<const char *, double>> goods;   // code, quantity
    PayChoice pay;
    // Expected on savedBill().jf as it is, and in R_Integral negated for a return.
    int points;   // what the rules give the bill
    std::function<void(SaleOpening &)> prepare = {};
    SaleOpening::Mode mode = SaleOpening::Mode::Sale;
    UnionPay joint = {};
};

} // namespace

TEST_F(SaleFigures, TheServerStoresTheFiguresTheTillShowed)
{
    // The four parts add up to 105, the price of 1002 × 14 at the level price, which is what the
    // joint case buys.
    UnionPay withVoucher;
    withVoucher.storedValue = Money("20");
    withVoucher.points = Money("10");
    withVoucher.voucher = Money("20");
    withVoucher.tendered = Money("55");
    const FiguresCase cases[] = {
        {"cash at the level price", {{"1002", 14}}, PayChoice::Cash, 10},
        {"stored value, which earns under the shop's rule", {{"1002", 4}}, PayChoice::StoredValue, 3},
        {"stored value, which earns nothing under the shop's rule", {{"1002", 4}}, PayChoice::StoredValue, 0,
         [](SaleOpening &) { settings(false, true, 0); }},
        {"a remainder carried from earlier bills", {{"1002", 14}}, PayChoice::Cash, 11,
         [this](SaleOpening &o) { remainderCarried(o); }},
        {"double points", {{"1002", 14}}, PayChoice::Cash, 20,
         [](SaleOpening &) {
             // An ASSERT inside a lambda only leaves the lambda, so the loop checks
             // HasFatalFailure after prepare returns.
             ASSERT_TRUE(SaveSettings(SettingsTable::Points, SettingsRow()
                                                                 .flag("Diploid", true)
                                                                 .text("DateTime1", QStringLiteral("2000-01-01"))
                                                                 .text("DateTime2", QStringLiteral("2999-12-31"))));
             // The flag is set on the till's state as well as in the settings table, so both sides
             // count double points.
             QWriteLocker lock(&StateLock());
             Diploid = true;
         }},
        {"special goods and their own points", {{"1003", 2}, {"1002", 4}}, PayChoice::Cash, 13},
        {"a special offer", {{"1004", 4}}, PayChoice::CreditCard, 1},
        {"paid with points", {{"1002", 4}}, PayChoice::Points, 0},
        {"joint with points and a voucher that counts as points", {{"1002", 14}}, PayChoice::Union, 7,
         [](SaleOpening &) {
             // Reset by freshStart and by TearDown, since the base fixture's settings() does not
             // touch Djq_jf.
             ASSERT_TRUE(SaveSettings(SettingsTable::Points, SettingsRow().flag("Djq_jf", true)));
             QWriteLocker lock(&StateLock());
             Djq_jf = true;
         }, SaleOpening::Mode::Sale, withVoucher},
        {"whole yuan: 4.725 shown as 5", {{"1001", 1.5}}, PayChoice::Cash, 0,
         [](SaleOpening &) { settings(false, true, 1, 0); }},
        {"a hung bill taken back, which carries the remainder as a new sale does", {}, PayChoice::Cash, 11,
         [this](SaleOpening &o) {
             remainderCarried(o);
             takenHungBill(o);
         }},
        {"a return in cash", {{"1002", 4}}, PayChoice::Cash, 3, {}, SaleOpening::Mode::Return},
        {"a return paid back in points", {{"1002", 4}}, PayChoice::Points, 0, {}, SaleOpening::Mode::Return},
    };
    for (const FiguresCase &c : cases) {
        // Labels any failure with the case's name, because all cases share one test.
        SCOPED_TRACE(c.what);
        freshStart();
        SaleOpening opening = member(c.mode);
        if (c.prepare)
            c.prepare(opening);
        // Stops at the first case whose prepare failed an ASSERT; going on would test a
        // half-prepared state.
        ASSERT_FALSE(HasFatalFailure());
        SaleBill bill(opening, CurrentSaleSettings(), nullptr);
        for (const auto &[code, quantity] : c.goods)
            ASSERT_EQ(bill.add(goodsRow(QString::fromLatin1(code)), quantity).kind, AddOutcome::Added);
        bill.refreshTotal();
        bill.choose(c.pay);
        // Runs after choose because the stored-value cases show that the payment decides the
        // points: the same goods earn 3 under one rule and 0 under the other.
        bill.recomputePoints();
        FiguresPrompts prompts;
        prompts.jointParts = c.joint;
        messages.clear();
        const CheckoutOutcome out = bill.checkout(QString(), prompts, false);
        ASSERT_EQ(out.kind, CheckoutOutcome::Saved) << messages.texts().join('|').toStdString();
        // Any message means the till had something to tell the cashier, for example that its
        // figures differ from the server's.
        EXPECT_EQ(messages.texts().join(u'|'), QString()) << "nothing to tell the cashier";

        const BillHeader &saved = bill.savedBill();
        EXPECT_EQ(int(saved.jf), c.points);
        const QString id = QuotedStr(out.consumeId);
        // A return is stored with negative points, so 3 points on a cash return read back as -3.
        const int sign = c.mode == SaleOpening::Mode::Return ? -1 : 1;
        EXPECT_EQ(value(QStringLiteral("select R_Integral from M_Consume where Consume_id=%1").arg(id)).toInt(), sign * c.points);
        // Returns skip the remainder and rounding checks, which only apply to sales.
        if (c.mode == SaleOpening::Mode::Return)
            continue;
        // The member's stored remainder must equal the syje the till kept for the bill.
        EXPECT_EQ(Money(qPrintable(value(QStringLiteral("select Remain_Money from Member where M_id='2001'")))), saved.syje);
        Currency lines;
        // Sums quantity × member price over both line sets. The difference from the shown total is
        // the amount rounded off. In the whole-yuan case, 4.725 against 5 gives -0.275.
        for (TClientDataSet *ds : {&bill.lines().ordinary(), &bill.lines().timed()})
            for (ds->First(); !ds->Eof(); ds->Next())
                lines += Currency::fromDouble(ds->FieldByName(QStringLiteral("Amount")).AsFloat())
                       * Currency::fromDouble(ds->FieldByName(QStringLiteral("Member_Price")).AsFloat());
        EXPECT_EQ(Money(qPrintable(value(QStringLiteral("select EraseMoney from M_Consume where Consume_id=%1").arg(id)))),
                  lines - saved.total);
    }
}
