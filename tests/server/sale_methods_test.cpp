// Sales, returns and hung bills against the real server process: everything a save writes
// (bill, lines, stock, member, introducer, log) and what it refuses with nothing written.

#include "SaleTill.h"

#include "server/methods/PurchaseLimit.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>

using namespace SaleTest;

namespace {

// Fixture whose helpers read back what the till's saves left in the database, so each test can
// compare stored rows against figures worked out from the seeded shop.
class SaleMethods : public ShopTest
{
protected:
    // Only the first row of the query is returned; when nothing matches the list is empty, so
    // callers assert its size before indexing and a missing bill fails the assertion instead of
    // reading out of range.
    QVariantList row(const QString &sql, const QVariantList &args = {})
    {
        const auto r = db->rows(sql, args);
        return r.isEmpty() ? QVariantList() : r[0];
    }
    QVariant value(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args); }
    // Six member figures in a fixed order that the tests index: [0] stored balance, [1] points,
    // [2] accumulated consumption, [3] Remain_Money, [4] time of the last bill, [5] level name.
    QVariantList member(const QString &id = QStringLiteral("00001"))
    {
        return row(QStringLiteral("SELECT M_Money, M_Integral, M_Consume, Remain_Money, EndConsume, C_R_Name FROM Member WHERE M_id = ?"), {id});
    }
    // Every row the saves may touch, to show that a refused one wrote nothing.
    QString everything() { return rowsOf(*db, {"M_Consume", "StockChange", "Member", "Goods", "Log_Work", "M_Integral"}); }

};

// Bill for the till's default member: G1 at 5 × 2 with rate 0.9 gives 9, and S1 at 20 × 1 gives
// 20, so 29 in all. It is paid as 20 stored + 5.9 cash + 3 voucher + 0.10 in points = 29.
Sale mixedSale()
{
    Sale s;
    s.lines = {{QStringLiteral("G1"), 5, 2, 0.9}, {QStringLiteral("S1"), 20, 1}};
    s.total = 29;
    s.stored = 20;
    s.cash = 5.9;
    s.voucher = 3;
    s.pointsPaid = 10;   // 0.10 at 100 points a yuan
    s.jf = 29;           // a point a yuan
    return s;
}

// Saves mixedSale and checks every table it writes against figures traced from that bill.
TEST_F(SaleMethods, SaleWritesTheBillItsLinesTheStockAndTheMember)
{
    QString id;
    // A return of 0 means the bill was saved, and the new bill id is written through the pointer.
    ASSERT_EQ(till->consume(mixedSale(), &id), 0);

    // The id has 20 digits, and the first 14 are the bill time's digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{20}$")).match(id).hasMatch()) << id.toStdString();
    const QVariantList bill = row(QStringLiteral("SELECT Date_Time, M_id, Consume_Money, Reserve, Cash, Credit_Card, Integral, "
                                                 "R_Integral, FK_Djq, Debt, C_Gd, del_zt, U_Name, C_Name, Consume_Degree "
                                                 "FROM M_Consume WHERE Consume_id = ?"), {id});
    // The size check also catches a missing bill, because row() then returns an empty list.
    ASSERT_EQ(bill.size(), 15);
    const QString when = bill[0].toString();
    // Removing '-', ' ' and ':' from Date_Time leaves its 14 digits, which must equal the id's
    // prefix.
    EXPECT_EQ(id.left(14), QString(when).remove(QRegularExpression(QStringLiteral("[- :]")))) << "the id starts with the bill's time";
    EXPECT_EQ(bill[1].toString(), QStringLiteral("00001"));
    EXPECT_DOUBLE_EQ(bill[2].toDouble(), 29);
    EXPECT_DOUBLE_EQ(bill[3].toDouble(), 20);
    EXPECT_DOUBLE_EQ(bill[4].toDouble(), 5.9);
    EXPECT_DOUBLE_EQ(bill[5].toDouble(), 0);
    // Integral holds the 10 points paid and R_Integral the 29 points earned; the two are kept
    // apart.
    EXPECT_EQ(bill[6].toInt(), 10);
    EXPECT_EQ(bill[7].toInt(), 29);
    EXPECT_DOUBLE_EQ(bill[8].toDouble(), 3);
    EXPECT_DOUBLE_EQ(bill[9].toDouble(), 0);
    EXPECT_EQ(bill[10].toInt(), 0);
    EXPECT_EQ(bill[11].toInt(), 0);
    EXPECT_EQ(bill[12].toString(), QStringLiteral("admin"));
    EXPECT_EQ(bill[13].toString(), QStringLiteral("总店"));
    EXPECT_EQ(bill[14].toInt(), 0);

    const auto lines = db->rows(QStringLiteral("SELECT G_id, State, StateBz, Amount_OUT, Amount_IN, Price, Rebate, Member_Price, Profit, "
                                               "M_id, Date_Time FROM StockChange WHERE Consume_id = ? ORDER BY id"), {id});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0][0].toString(), QStringLiteral("G1"));
    // State 2 with this StateBz marks a sale line; a return line uses 3, and a hung line also
    // shows 2 but with its own StateBz.
    EXPECT_EQ(lines[0][1].toInt(), 2);
    EXPECT_EQ(lines[0][2].toString(), QStringLiteral("商品销售"));
    EXPECT_DOUBLE_EQ(lines[0][3].toDouble(), 2);
    EXPECT_DOUBLE_EQ(lines[0][4].toDouble(), 0);
    EXPECT_DOUBLE_EQ(lines[0][5].toDouble(), 5);
    EXPECT_DOUBLE_EQ(lines[0][6].toDouble(), 0.9);
    // Member_Price is the unit price after the rate: 5 × 0.9 = 4.5.
    EXPECT_DOUBLE_EQ(lines[0][7].toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(lines[0][8].toDouble(), 1.5) << "the goods' cost, not the till's figure";
    EXPECT_EQ(lines[0][9].toString(), QStringLiteral("00001"));
    EXPECT_EQ(lines[0][10].toString(), when);
    EXPECT_DOUBLE_EQ(lines[1][8].toDouble(), 5);

    // G1 held 10 before the sale, which is the stock the hung-bill test still sees; selling 2
    // leaves 8.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G1'")).toDouble(), 8);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'S1'")).toDouble(), 0) << "services keep no stock";

    const QVariantList m = member();
    // The balance drops by the 20 paid from stored value.
    EXPECT_DOUBLE_EQ(m[0].toDouble(), 80);
    // The member held 50 points, earns 29 and spends 10, which leaves 69; the return test starts
    // from that 69.
    EXPECT_EQ(m[1].toInt(), 50 + 29 - 10);
    EXPECT_DOUBLE_EQ(m[2].toDouble(), 29);
    EXPECT_DOUBLE_EQ(m[3].toDouble(), 0);
    EXPECT_EQ(m[4].toString(), when);

    // Matches a log row whose content starts with the label and the bill id.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE ? AND U_Name = 'admin'"),
                    {QStringLiteral("会员消费：单号") + id + QStringLiteral("%")}).toInt(), 1);
}

// A return after mixedSale is saved with the same figures as a sale, but sale-side amounts and
// points are stored negated.
TEST_F(SaleMethods, ReturnMirrorsTheSale)
{
    ASSERT_EQ(till->consume(mixedSale()), 0);
    // One G1 at 0.9 is 4.5, refunded as 3.48 stored + 1 WeChat + 2 points (0.02), which makes 4.5.
    Sale r;
    r.lines = {{QStringLiteral("G1"), 5, 1, 0.9}};
    r.total = 4.5;
    r.stored = 3.48;
    r.wechat = 1;
    r.pointsPaid = 2;
    r.jf = 4;
    QString id;
    ASSERT_EQ(till->giveBack(r, &id), 0);
    ASSERT_EQ(id.size(), 20);

    const QVariantList bill = row(QStringLiteral("SELECT Consume_Money, Reserve, Cash, Integral, R_Integral, FK_Wx, Debt, C_Gd "
                                                 "FROM M_Consume WHERE Consume_id = ?"), {id});
    ASSERT_EQ(bill.size(), 8);
    EXPECT_DOUBLE_EQ(bill[0].toDouble(), -4.5);
    EXPECT_DOUBLE_EQ(bill[1].toDouble(), -3.48);
    EXPECT_DOUBLE_EQ(bill[2].toDouble(), 0);
    EXPECT_EQ(bill[3].toInt(), -2);
    EXPECT_EQ(bill[4].toInt(), -4);
    EXPECT_DOUBLE_EQ(bill[5].toDouble(), 1) << "the four other tenders stay positive";
    EXPECT_DOUBLE_EQ(bill[6].toDouble(), 0);
    EXPECT_EQ(bill[7].toInt(), 0);
    const QVariantList line = row(QStringLiteral("SELECT State, StateBz, Amount_IN, Amount_OUT FROM StockChange WHERE Consume_id = ?"), {id});
    EXPECT_EQ(line, QVariantList({3, QStringLiteral("销售退货"), 1.0, 0.0}));
    // The returned unit goes back on the shelf: 8 + 1 = 9.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G1'")).toDouble(), 9);

    const QVariantList m = member();
    // Balance 80 + 3.48 refunded; points 69 + 2 given back − 4 earned points withdrawn;
    // consumption 29 − 4.5.
    EXPECT_DOUBLE_EQ(m[0].toDouble(), 80 + 3.48);
    EXPECT_EQ(m[1].toInt(), 69 + 2 - 4);
    EXPECT_DOUBLE_EQ(m[2].toDouble(), 29 - 4.5);
    EXPECT_DOUBLE_EQ(m[3].toDouble(), 0) << "a return leaves the carried remainder";
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE ?"),
                    {QStringLiteral("会员退货：单号") + id + QStringLiteral("%")}).toInt(), 1);
}

// The total is the lines' rounded to the shop's decimals, a half away from zero; with
// ModMoney the cashier may type less. The difference is kept as the amount rounded off.
TEST_F(SaleMethods, AmountRoundedOffTheLinesIsKeptWithTheBill)
{
    // S1 at 2.5 × 5 makes 12.5. With 2 decimals nothing is rounded. With 0 decimals 12.5 rounds
    // away from zero to 13, so −0.5 is kept. With ModMoney the typed 12 keeps 0.5, and a typed 0
    // keeps the whole 12.5.
    const struct { int digits; bool typed; double total; double erased; } cases[] = {
        {2, false, 12.5, 0}, {0, false, 13, -0.5}, {0, true, 12, 0.5}, {2, true, 0, 12.5},
    };
    for (const auto &c : cases) {
        // The cases run one after another on the same database, so each one sets both settings
        // before its sale.
        db->exec(QStringLiteral("UPDATE Sys_Setup SET Decimal_Digits = ?, ModMoney = ?"), {c.digits, c.typed ? 1 : 0});
        Sale s;
        s.lines = {{QStringLiteral("S1"), 2.5, 5}};
        s.total = s.cash = c.total;
        // Points earned follow the whole part of the total: 12, 13, 12 and 0.
        s.jf = std::floor(c.total);
        QString id;
        ASSERT_EQ(till->consume(s, &id), 0) << "total " << c.total;
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT EraseMoney FROM M_Consume WHERE Consume_id = ?"), {id}).toDouble(), c.erased)
            << "total " << c.total;
    }
}

// The member holds only 3 points, while the return would withdraw the 20 points a 20-yuan bill
// earned.
TEST_F(SaleMethods, ReturnTakesBackAtMostThePointsTheMemberHolds)
{
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 3 WHERE M_id = '00001'"));
    Sale r;
    r.lines = {{QStringLiteral("S1"), 20, 1}};
    r.total = 20;
    r.cash = 20;
    r.jf = 20;
    QString id;
    // The points stop at 0 instead of going negative, and the bill records the −3 actually taken.
    ASSERT_EQ(till->giveBack(r, &id), 0);
    EXPECT_EQ(member()[1].toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT R_Integral FROM M_Consume WHERE Consume_id = ?"), {id}).toInt(), -3);
}

// Member 88888888 is the walk-in customer. Its bill earns no points, and its row keeps neither the
// consumption nor the remainder sent.
TEST_F(SaleMethods, WalkInMemberEarnsNothingAndKeepsNoFigures)
{
    const QVariantList before = member(QStringLiteral("88888888"));
    Sale s;
    s.member = QStringLiteral("88888888");
    s.lines = {{QStringLiteral("S1"), 20, 1}};
    s.total = s.cash = 20;
    s.jf = 20;
    s.remainder = 5;
    QString id;
    ASSERT_EQ(till->consume(s, &id), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT R_Integral FROM M_Consume WHERE Consume_id = ?"), {id}).toInt(), 0);
    EXPECT_EQ(member(QStringLiteral("88888888")), before);

    // The same walk-in bill is paid entirely from stored value this time.
    s.cash = 0;
    s.stored = 20;
    const QString all = everything();
    EXPECT_EQ(till->consume(s), -8) << "the walk-in member has no card to pay from";
    EXPECT_EQ(everything(), all);
}

// Both members start at 990; a 20-yuan sale brings them to 1010, and only a member whose level may
// rise automatically moves to the level named.
TEST_F(SaleMethods, AutomaticLevelFollowsTheAccumulatedConsumption)
{
    db->exec(QStringLiteral("UPDATE Member SET M_Consume = 990 WHERE M_id IN ('00001', '00002')"));
    Sale s;
    s.lines = {{QStringLiteral("S1"), 20, 1}};
    s.total = s.cash = 20;
    ASSERT_EQ(till->consume(s), 0);
    EXPECT_EQ(member()[5].toString(), QStringLiteral("银卡会员"));
    s.member = QStringLiteral("00002");
    ASSERT_EQ(till->consume(s), 0);
    EXPECT_EQ(member(QStringLiteral("00002"))[5].toString(), QStringLiteral("普通会员")) << "AutoUp off";

    s.member = QStringLiteral("00001");
    // The return takes 00001 back to 990, below where the level was reached, yet the level name is
    // kept.
    ASSERT_EQ(till->giveBack(s), 0);
    EXPECT_EQ(member()[5].toString(), QStringLiteral("银卡会员")) << "a return never lowers the level";

    // After the reset the sale brings consumption to 1000019, which no level range covers, so the
    // name just set stays.
    db->exec(QStringLiteral("UPDATE Member SET M_Consume = 999999, C_R_Name = '普通会员' WHERE M_id = '00001'"));
    ASSERT_EQ(till->consume(s), 0);
    EXPECT_EQ(member()[5].toString(), QStringLiteral("普通会员")) << "outside every range the level stays";
}

// With Multilayer on and Introducer at 10, 00001 is the introducer of 00002 and earns a point each
// time 00002's earned points pass another multiple of 10.
TEST_F(SaleMethods, IntroducerGetsAPointForEachMultipleTheMemberPasses)
{
    db->exec(QStringLiteral("UPDATE Integral SET Multilayer = 1, Introducer = 10"));
    // Reads the introducer's points, not those of the member buying.
    auto introducerPoints = [&] { return member(QStringLiteral("00001"))[1].toInt(); };
    const int start = introducerPoints();
    Sale s;
    s.member = QStringLiteral("00002");
    s.lines = {{QStringLiteral("S1"), 20, 1}};
    s.total = s.cash = 20;
    // The running totals are 7, 12 and 37: none, one and three multiples of 10, so the
    // introducer's gains are 0, 1 and 3.
    const struct { double jf; int introducerGain; } steps[] = {{7, 0}, {5, 1}, {25, 3}};
    for (const auto &step : steps) {
        s.jf = step.jf;
        ASSERT_EQ(till->consume(s), 0);
        EXPECT_EQ(introducerPoints(), start + step.introducerGain) << "after a bill of " << step.jf << " points";
    }
    s.jf = 12;   // 37 - 12 = 25: back under 30
    ASSERT_EQ(till->giveBack(s), 0);
    EXPECT_EQ(introducerPoints(), start + 2);
    // The two net points must appear as ledger rows summing to 2 for the introducer.
    EXPECT_EQ(value(QStringLiteral("SELECT total(Integral) FROM M_Integral WHERE M_id = '00001'")).toInt(), 2)
        << "every change is a row of the points ledger";

    // With Multilayer off, even 100 points pass no threshold for the introducer.
    db->exec(QStringLiteral("UPDATE Integral SET Multilayer = 0"));
    s.jf = 100;
    ASSERT_EQ(till->consume(s), 0);
    EXPECT_EQ(introducerPoints(), start + 2) << "off: nothing";
}

// G2 holds 3. Selling 4 is refused with −6 and nothing written; returning 4 raises the stock to 7;
// once MinusStock is on, a sale of 20 goes through and leaves −13.
TEST_F(SaleMethods, StockLimitFollowsTheMinusStockSetting)
{
    Sale s;
    s.lines = {{QStringLiteral("G2"), 3, 4}};
    s.total = s.cash = 12;
    const QString all = everything();
    EXPECT_EQ(till->consume(s), -6);
    EXPECT_EQ(everything(), all);
    // The return is saved, and its 4 units count in the stock figure checked at the end.
    EXPECT_EQ(till->giveBack(s), 0) << "a return never asks for stock";

    db->exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 1"));
    s.lines[0].amount = 20;
    s.total = s.cash = 60;
    ASSERT_EQ(till->consume(s), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G2'")).toDouble(), 3 + 4 - 20);
}

// Each bad input is refused with its number and writes nothing: not the bill, not a line,
// not the stock, the member or the log.
TEST_F(SaleMethods, BadInputIsRefusedAndNothingIsWritten)
{
    // Builds a lines packet for one G1 line and lets a case edit its field definitions, so
    // malformed packets reach the server through linesOverride.
    auto withLines = [](const std::function<void(std::vector<FieldDef> &)> &change) {
        return linesPacket({{QStringLiteral("G1"), 5, 1}}, false, change);
    };
    const QString wideUnit = QString(11, QChar(0x74F6));   // 11 Chinese characters: 22 bytes
    // Each case has a label for failure messages, an edit applied to a fresh mixedSale, and the
    // code consume must return.
    const struct Case
    {
        const char *what;
        std::function<void(Sale &)> change;
        int expected;
    } cases[] = {
        {"unknown member", [](Sale &s) { s.member = QStringLiteral("99999"); }, -2},
        {"sub card of another member", [](Sale &s) { s.subCard = QStringLiteral("00002-9"); }, -2},
        {"disabled member", [](Sale &s) { s.member = QStringLiteral("00003"); }, -3},
        {"more stored value than on the card", [](Sale &s) {
             // Six S1 at 20 make 120. Stored 100.0001 exceeds the card's 100 by a ten-thousandth,
             // and cash 19.9999 keeps the tenders summing to 120.
             s.lines = {{QStringLiteral("S1"), 20, 6}};
             s.total = 120;
             s.stored = 100.0001;
             s.cash = 19.9999;
             s.voucher = s.pointsPaid = 0; }, -4},
        {"more points than held", [](Sale &s) { s.pointsPaid = 51; s.cash -= 0.41; }, -5},
        {"negative cash", [](Sale &s) { s.cash = -1; }, -8},
        {"stored value not a number", [](Sale &s) { s.stored = std::nan(""); }, -8},
        {"infinite total", [](Sale &s) { s.total = INFINITY; }, -8},
        {"points paid not whole", [](Sale &s) { s.pointsPaid = 1.5; }, -8},
        {"line without Member_Price", [&](Sale &s) {
             // Removing the Member_Price field definition leaves the packet short one column, and
             // the save is refused with −9.
             s.linesOverride = withLines([](auto &f) { f.erase(f.begin() + 6); }); }, -9},
        {"Amount sent as text", [&](Sale &s) {
             // The Amount field is declared as text of size 10 instead of a number.
             s.linesOverride = withLines([](auto &f) { f[4] = {QStringLiteral("Amount"), FieldType::String, 10}; }); }, -9},
        {"unit wider than its field", [&](Sale &s) {
             // The unit's field is declared 100 wide, so the 22 bytes travel in the packet and the
             // save is still refused with −9.
             s.linesOverride = linesPacket({{QStringLiteral("G1"), 5, 1, 1, -1, wideUnit}}, false,
                                           [](auto &f) { f[2].size = 100; }); }, -9},
        {"negative quantity", [](Sale &s) { s.lines[1].amount = -1; }, -9},
        {"rate above 1", [](Sale &s) { s.lines[1].rebate = 1.5; }, -9},
        {"unknown goods after a good line", [](Sale &s) { s.lines.push_back({QStringLiteral("NOPE"), 1, 1}); }, -10},
        {"remark wider than its column", [](Sale &s) { s.remark = QString(101, QChar(0x5907)); }, -11},
    };
    // Every case must leave the tables exactly as they were, so a single snapshot taken before the
    // loop serves them all.
    const QString all = everything();
    for (const Case &c : cases) {
        // Starting from a fresh mixedSale keeps each case's edits narrow. For example, 51 points
        // cost 0.51 instead of 0.10, and lowering cash by 0.41 keeps the tenders at 29, so only
        // the member's 50 points fall short.
        Sale s = mixedSale();
        c.change(s);
        EXPECT_EQ(till->consume(s), c.expected) << c.what;
        EXPECT_EQ(everything(), all) << c.what;
    }

    // consumeParams gives the raw argument array, so a single numeric position can carry text,
    // which the typed Sale cannot express.
    QCborArray textAmount = consumeParams(mixedSale());
    textAmount[14] = QStringLiteral("十元");
    EXPECT_EQ(till->consume(textAmount), -8) << "a text where an amount belongs";
    EXPECT_EQ(everything(), all);
}

TEST_F(SaleMethods, SavesNeedASignedOnOperator)
{
    // A second till that never signed on. Each save it attempts raises a remote error, not a
    // return code, and nothing reaches the tables.
    Till other(server, QStringLiteral("till-2"));
    const QString all = everything();
    EXPECT_THROW(other.consume(mixedSale()), Rpc::RemoteError);
    EXPECT_THROW(other.giveBack(mixedSale()), Rpc::RemoteError);
    EXPECT_THROW(other.hang(hungHeader(QStringLiteral("00001"), 10, QString()), {{QStringLiteral("G1"), 5, 2}}, {}), Rpc::RemoteError);
    EXPECT_EQ(everything(), all);
}

TEST_F(SaleMethods, HungBillIsKeptTakenBackAndReplaced)
{
    const QVariantList memberBefore = member();
    QString reason;
    // The start time is kept only to the minute, and this same string must come back from
    // Jssp_Kssj.
    const QString started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // An empty id hangs a new bill. The timed line T1 carries the start time, and reason stays
    // empty on success.
    ASSERT_EQ(till->hang(hungHeader(QStringLiteral("00001"), 10, QString()), {{QStringLiteral("G1"), 5, 2}},
                         {{QStringLiteral("T1"), 20, 0, 1, -1, QStringLiteral("小时"), started}}, &reason), 0)
        << reason.toStdString();
    EXPECT_EQ(reason, QString());
    // The query has no WHERE clause, so it relies on the hung bill being the only row in M_Consume
    // at this point.
    const QVariantList hung = row(QStringLiteral("SELECT Consume_id, Consume_Money, Debt, C_Gd, Reserve, Cash, R_Integral, Consume_BZ "
                                                 "FROM M_Consume"));
    ASSERT_EQ(hung.size(), 8);
    const QString hungId = hung[0].toString();
    // A hung bill of 10 is recorded as fully owed with C_Gd set; it takes nothing from stored
    // value or cash and gives no points.
    EXPECT_EQ(hung.mid(1), QVariantList({10.0, 10.0, 1, 0.0, 0.0, 0, QStringLiteral("桌号3")}));
    const auto lines = db->rows(QStringLiteral("SELECT G_id, State, StateBz, Amount_OUT, S_G_Unit, Jssp_Kssj FROM StockChange "
                                               "WHERE Consume_id = ? ORDER BY id"), {hungId});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QVariantList({QStringLiteral("G1"), 2, QStringLiteral("商品挂单"), 2.0, QStringLiteral("个"), QString()}));
    EXPECT_EQ(lines[1][5].toString(), started);
    // G1 still holds the 10 seen before any sale.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G1'")).toDouble(), 10) << "hanging moves no stock";
    EXPECT_EQ(member(), memberBefore);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE ?"),
                    {QStringLiteral("会员挂单：单号") + hungId + QStringLiteral("%")}).toInt(), 1);

    // Hung again with its id: the old one makes room for the new one.
    ASSERT_EQ(till->hang(hungHeader(QStringLiteral("00001"), 15, hungId), {{QStringLiteral("G1"), 5, 3}}, {}, &reason), 0);
    // Hanging again under the old id deletes that bill and its lines and writes a new bill under a
    // new id, which is found by its C_Gd flag.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM M_Consume WHERE Consume_id = ?"), {hungId}).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id = ?"), {hungId}).toInt(), 0);
    const QString rehungId = value(QStringLiteral("SELECT Consume_id FROM M_Consume WHERE C_Gd = 1")).toString();
    ASSERT_FALSE(rehungId.isEmpty());

    // Settling with hungId removes the hung bill and its lines and writes one sale line; G1 drops
    // from 10 to 7.
    Sale settle;
    settle.hungId = rehungId;
    settle.lines = {{QStringLiteral("G1"), 5, 3}};
    settle.total = settle.cash = 15;
    QString settledId;
    ASSERT_EQ(till->consume(settle, &settledId), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM M_Consume WHERE C_Gd = 1")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id = ?"), {rehungId}).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id = ?"), {settledId}).toInt(), 1);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G1'")).toDouble(), 7);

    // Settled once: neither settling nor hanging it again goes through.
    const QString all = everything();
    // Settling the same hung id again, hanging it again, or passing the settled bill's own id as
    // hungId are each refused with −7, and none of them writes anything.
    EXPECT_EQ(till->consume(settle), -7);
    EXPECT_EQ(till->hang(hungHeader(QStringLiteral("00001"), 15, rehungId), {{QStringLiteral("G1"), 5, 3}}, {}, &reason), -7);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("该挂单已结帐"))) << reason.toStdString();
    settle.hungId = settledId;
    EXPECT_EQ(till->consume(settle), -7) << "a settled bill is not a hung one";
    EXPECT_EQ(everything(), all);
}

TEST_F(SaleMethods, BadHungBillIsRefusedWithItsReason)
{
    // Each case pairs a header and lines with the expected code and the start of the reason text.
    const struct Case
    {
        const char *what;
        QByteArray header;
        std::vector<TestLine> lines;
        int expected;
        const char *reason;
    } cases[] = {
        {"header without Debt", hungHeader(QStringLiteral("00001"), 10, QString(), [](auto &f) { f.erase(f.begin() + 2); }),
         {{QStringLiteral("G1"), 5, 2}}, -9, "商品明细不正确"},
        {"no lines", hungHeader(QStringLiteral("00001"), 10, QString()), {}, -9, "商品明细不正确"},
        {"negative amount", hungHeader(QStringLiteral("00001"), -10, QString()), {{QStringLiteral("G1"), 5, 2}}, -8, "单据金额不正确"},
        {"unknown member", hungHeader(QStringLiteral("77777"), 10, QString()), {{QStringLiteral("G1"), 5, 2}}, -2, "会员卡号不存在"},
        {"unknown goods", hungHeader(QStringLiteral("00001"), 10, QString()), {{QStringLiteral("X9"), 5, 2}}, -10, "商品不存在"},
    };
    // As with consume, one snapshot checks that no refused hang wrote anything.
    const QString all = everything();
    for (const Case &c : cases) {
        QString reason;
        EXPECT_EQ(till->hang(c.header, c.lines, {}, &reason), c.expected) << c.what;
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reason))) << c.what << ": " << reason.toStdString();
        EXPECT_EQ(everything(), all) << c.what;
    }
}

// A sale of goods with a purchase limit answers the refusal's text in AMsg and writes nothing.
class PurchaseLimits : public SaleMethods
{
protected:
    void SetUp() override
    {
        SaleMethods::SetUp();
        // G1 holds 10 and the limit tests buy past that, so negative stock is allowed to keep the
        // stock check from refusing first.
        db->exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 1"));   // stock is not what these count
    }
    // SaveConsume of G1 at 5 yuan for `member`, one line per figure of `units`, paid in cash.
    int buy(const QString &member, std::vector<double> units, QString *msg = nullptr, QString *id = nullptr)
    {
        Sale s;
        s.member = member;
        for (double u : units) {
            s.lines.push_back({QStringLiteral("G1"), 5, u});
            // Each unit adds 5 yuan, so {1, 1} makes two lines and a total of 10.
            s.total += 5 * u;
        }
        s.cash = s.total;
        // SaveConsume is called directly so that p can be read after the call. Slot 21 then holds
        // the refusal text and slot 20 the bill id; a reply that is not an integer yields −99.
        QCborArray p = consumeParams(s);
        const int r = int(till->call(QStringLiteral("SaveConsume"), p).toInteger(-99));
        if (msg)
            *msg = RpcValue::toText(p[21]);
        if (id)
            *id = RpcValue::toText(p[20]);
        return r;
    }
    // Xzzt selects the period (0 to 3) and Xzsl the units allowed within it; 0 units means no
    // limit.
    void limit(int period, int units)
    {
        db->exec(QStringLiteral("UPDATE Goods SET Xzzt = ?, Xzsl = ? WHERE G_id = 'G1'"), {period, units});
    }
};

TEST_F(PurchaseLimits, TheMembersLiveBillsOfTheDayCountAndTheWalkInHasNoLimit)
{
    // A limit of 3 per day. The first bill buys 2, so a further 1 + 1 = 4 is refused with −14 and
    // its message states what is left.
    limit(0, 3);
    QString firstId, msg;
    ASSERT_EQ(buy(QStringLiteral("00001"), {2}, &msg, &firstId), 0);
    EXPECT_EQ(msg, QString());

    // Two lines of the same goods count together.
    const QString all = everything();
    EXPECT_EQ(buy(QStringLiteral("00001"), {1, 1}, &msg), -14);
    EXPECT_EQ(msg, QStringLiteral("超过商品的限购数量：商品“矿泉水”每个会员每天限购3件，该会员今天已购买2件，还能购买1件"));
    EXPECT_EQ(everything(), all);

    // Goods brought back no longer count; a full limit is said so.
    Sale back;
    // The return takes 1 off the day's count, 2 − 1 = 1, so buying 2 more reaches exactly 3, and
    // then even half a unit is refused.
    back.lines = {{QStringLiteral("G1"), 5, 1}};
    back.total = back.cash = 5;
    ASSERT_EQ(till->giveBack(back), 0);
    ASSERT_EQ(buy(QStringLiteral("00001"), {2}), 0);
    EXPECT_EQ(buy(QStringLiteral("00001"), {0.5}, &msg), -14);
    EXPECT_TRUE(msg.endsWith(QStringLiteral("今天已购买3件，不能再购买"))) << msg.toStdString();

    // A deleted bill and a hung one do not count.
    QCborArray del{QString(), firstId, QStringLiteral("普通会员"), QStringLiteral("admin"), false};
    ASSERT_EQ(till->call(QStringLiteral("Delete_Consume"), del).toInteger(-99), 0) << RpcValue::toText(del[0]).toStdString();
    ASSERT_EQ(till->hang(hungHeader(QStringLiteral("00001"), 25, QString()), {{QStringLiteral("G1"), 5, 5}}), 0);
    EXPECT_EQ(buy(QStringLiteral("00001"), {2}), 0);

    // Each member has the limit of their own; the walk-in customer has none.
    EXPECT_EQ(buy(QStringLiteral("00002"), {3}), 0);
    // The walk-in customer buys 4, over the limit of 3, and is still accepted.
    EXPECT_EQ(buy(QStringLiteral("88888888"), {4}), 0);
    limit(0, 0);
    EXPECT_EQ(buy(QStringLiteral("00001"), {1}), 0) << "0 units is no limit";
}

TEST_F(PurchaseLimits, APeriodRunsFromItsFirstDayToToday)
{
    // periodStart returns the given day for period 0, the Monday of its week for period 1, the
    // first of its month for 2, and the first of its year for 3. A Monday is its own start, and
    // the Sunday after it maps back six days.
    const QDate wednesday(2026, 12, 16);
    const struct
    {
        int period;
        QDate day, start;
    } starts[] = {
        {0, wednesday, wednesday},           {1, wednesday, QDate(2026, 12, 14)}, {1, QDate(2026, 12, 14), QDate(2026, 12, 14)},
        {1, QDate(2026, 12, 20), QDate(2026, 12, 14)}, {2, wednesday, QDate(2026, 12, 1)}, {3, wednesday, QDate(2026, 1, 1)},
    };
    for (const auto &c : starts)
        EXPECT_EQ(PurchaseLimit::periodStart(c.period, c.day), c.start) << c.period << " " << c.day.toString().toStdString();

    // A bill at the first moment of the period counts, one a second before it does not.
    const QDate today = QDate::currentDate();
    // For each period: earlier bills of 00002 are marked deleted so that only the new one counts.
    // That bill is moved to midnight of the period's first day, where it fills the limit of 1, and
    // then to one second earlier, where it no longer counts.
    for (int period = 0; period < 4; ++period) {
        SCOPED_TRACE(period);
        limit(period, 1);
        // The bill saved at the end of each round is hidden by the next round's update, so rounds
        // do not affect each other.
        db->exec(QStringLiteral("UPDATE M_Consume SET del_zt = 1 WHERE M_id = '00002'"));
        QString id;
        ASSERT_EQ(buy(QStringLiteral("00002"), {1}, nullptr, &id), 0);
        const QDate start = PurchaseLimit::periodStart(period, today);
        db->exec(QStringLiteral("UPDATE M_Consume SET Date_Time = ? WHERE Consume_id = ?"),
                 {start.toString(QStringLiteral("yyyy-MM-dd 00:00:00")), id});
        EXPECT_EQ(buy(QStringLiteral("00002"), {1}), -14);
        db->exec(QStringLiteral("UPDATE M_Consume SET Date_Time = ? WHERE Consume_id = ?"),
                 {start.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 23:59:59")), id});
        EXPECT_EQ(buy(QStringLiteral("00002"), {1}), 0);
    }
}

} // namespace
