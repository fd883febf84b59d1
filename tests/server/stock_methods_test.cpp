// Purchases and returns to suppliers on the real server: the movement rows, the stock and the
// moving-average cost exactly; every refusal leaves stock, cost, movements and log as they
// were; and tills selling the same goods meanwhile never make stock appear or vanish.

#include "SaleTill.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

using namespace SaleTest;

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

int purchase(Till &t, const QByteArray &packet, QString *why = nullptr)
{
    QCborArray p{QString(), RpcValue::fromPacket(packet)};
    const int r = int(t.call(QStringLiteral("Update_Good_Cgjh"), p).toInteger(-99));
    if (why)
        *why = RpcValue::toText(p[0]);
    return r;
}

int giveBackToSupplier(Till &t, const QByteArray &packet, bool minusStock = false, QString *why = nullptr)
{
    QCborArray p{QString(), RpcValue::fromPacket(packet), minusStock};
    const int r = int(t.call(QStringLiteral("Update_Good_Cgth"), p).toInteger(-99));
    if (why)
        *why = RpcValue::toText(p[0]);
    return r;
}

class StockMethods : public ShopTest
{
protected:
    QString text(const QString &sql) { return db->scalar(sql).toString(); }
    // Stock and cost of a goods as "stock|cost", four decimals.
    QString goods(const char *id)
    {
        const QVariantList r = db->rows(QStringLiteral("SELECT printf('%.4f', S_Amount), printf('%.4f', Cost_Price) FROM Goods "
                                                       "WHERE G_id = ?"),
                                        {QString::fromLatin1(id)})
                                   .value(0);
        return r.isEmpty() ? QStringLiteral("<none>") : r[0].toString() + u'|' + r[1].toString();
    }
    int rows(const char *table) { return db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(); }
};

} // namespace

TEST_F(StockMethods, PurchasesAverageTheCostAndReturnsKeepIt)
{
    const int logs = rows("Log_Work");
    // G1: 10 in stock at a cost of 1.5. Each step: the call, then stock|cost.
    const struct
    {
        bool isPurchase;
        double price, amount;
        const char *after;
    } steps[] = {
        {true, 4, 3, "13.0000|2.0769"},            // (10×1.5 + 3×4) / 13
        {true, 3.33, 0.333, "13.3330|2.1082"},     // (13×2.0769 + 0.333×3.33) / 13.333
        {false, 2.5, 1, "12.3330|2.1082"},         // goods go back at the cost they stand at
        {true, 9, -0.333, "12.0000|2.1082"},       // a negative line corrects a purchase
        {false, 1, -2, "14.0000|2.1082"},          // and a return
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.after);
        QString why;
        const QByteArray packet = stockPacket({{QStringLiteral("G1"), s.price, s.amount}});
        ASSERT_EQ(s.isPurchase ? purchase(*till, packet, &why) : giveBackToSupplier(*till, packet, false, &why), 0)
            << why.toStdString();
        EXPECT_EQ(goods("G1"), QString::fromLatin1(s.after));
    }
    // One movement per line: the type, its text, the quantity in its own column, the price as
    // both prices, the signed-on operator and the line's branch.
    const QList<QVariantList> moves = db->rows(QStringLiteral(
        "SELECT State, StateBz, Amount_IN, Amount_OUT, Price, Member_Price, U_Name, C_Name, G_id, length(Date_Time) "
        "FROM StockChange ORDER BY id"));
    ASSERT_EQ(moves.size(), 5);
    EXPECT_EQ(moves[0], (QVariantList{0, QStringLiteral("商品进货"), 3.0, 0.0, 4.0, 4.0, QStringLiteral("admin"),
                                      QStringLiteral("总店"), QStringLiteral("G1"), 19}));
    EXPECT_EQ(moves[2], (QVariantList{1, QStringLiteral("商品退货"), 0.0, 1.0, 2.5, 2.5, QStringLiteral("admin"),
                                      QStringLiteral("总店"), QStringLiteral("G1"), 19}));
    EXPECT_EQ(moves[4][3].toDouble(), -2.0);
    EXPECT_EQ(rows("Log_Work"), logs + 5) << "one log row per save";

    // Bought into an empty (or short) stock, the goods cost what they were bought for.
    db->exec(QStringLiteral("UPDATE Goods SET S_Amount = -2 WHERE G_id = 'G2'"));
    ASSERT_EQ(purchase(*till, stockPacket({{QStringLiteral("G2"), 7, 5}})), 0);
    EXPECT_EQ(goods("G2"), QStringLiteral("3.0000|7.0000"));
    // The same goods twice in one save: each line on the stock the line before left.
    ASSERT_EQ(purchase(*till, stockPacket({{QStringLiteral("G2"), 1, 3}, {QStringLiteral("G2"), 10, 6}})), 0);
    EXPECT_EQ(goods("G2"), QStringLiteral("12.0000|7.0000"));   // (3×7+3×1)/6 = 4, then (6×4+6×10)/12
}

TEST_F(StockMethods, RefusalsWriteNothing)
{
    db->exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name, Stock_State, G_State, S_Amount) VALUES ('D1', '停用', 0, 0, 5)"));
    const QString longBranch(101, QChar(u'店'));
    const struct
    {
        const char *what;
        bool isPurchase;
        QByteArray packet;
        bool minusStock;
        const char *reason;
    } cases[] = {
        {"return beyond stock", false, stockPacket({{"G1", 1, 1}, {"G2", 1, 3.001}}), false, "库存数量不足"},
        {"the till allows, the server not", false, stockPacket({{"G1", 1, 1}, {"G2", 1, 4}}), true, "库存数量不足"},
        {"negative purchase beyond stock", true, stockPacket({{"G1", 1, 1}, {"G2", 1, -4}}), false, "库存数量不足"},
        {"no such goods", true, stockPacket({{"G1", 1, 1}, {"NONE", 1, 1}}), false, "不存在"},
        {"service goods", true, stockPacket({{"G1", 1, 1}, {"S1", 1, 1}}), false, "不是库存商品"},
        {"disabled goods", true, stockPacket({{"G1", 1, 1}, {"D1", 1, 1}}), false, "已经禁用"},
        {"quantity 0", true, stockPacket({{"G1", 1, 1}, {"G2", 1, 0}}), false, "数量不能为0"},
        {"negative price", true, stockPacket({{"G1", 1, 1}, {"G2", -1, 1}}), false, "价格不正确"},
        {"no lines", true, stockPacket({}), false, "请先选择商品"},
        {"branch too wide", true,
         stockPacket({{"G1", 1, 1}}, longBranch,
                     [](std::vector<FieldDef> &f) {
                         for (FieldDef &d : f)
                             if (d.name == "C_Name")
                                 d = {d.name, FieldType::Memo, 0};
                     }),
         false, "超过200个字节"},
        {"no quantity field", true,
         stockPacket({{"G1", 1, 1}}, QStringLiteral("总店"),
                     [](std::vector<FieldDef> &f) { std::erase_if(f, [](const FieldDef &d) { return d.name == "Amount"; }); }),
         false, "缺少字段“Amount”"},
        {"not a packet", true, QByteArray("\xff\x00garbage", 9), false, "商品明细不正确"},
    };
    const QString g1 = goods("G1"), before = g1 + goods("G2");
    const int moves = rows("StockChange"), logs = rows("Log_Work");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const int r = c.isPurchase ? purchase(*till, c.packet, &why) : giveBackToSupplier(*till, c.packet, c.minusStock, &why);
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        EXPECT_EQ(goods("G1") + goods("G2"), before);
        EXPECT_EQ(rows("StockChange"), moves);
        EXPECT_EQ(rows("Log_Work"), logs);
    }
    // A till that has not signed on moves nothing.
    Till stranger(server, QStringLiteral("till-9"));
    EXPECT_THROW(purchase(stranger, stockPacket({{"G1", 1, 1}})), Rpc::RemoteError);
    EXPECT_EQ(goods("G1"), g1);
}

TEST_F(StockMethods, MinusStockLetsAReturnTakeStockBelowZeroOnlyWhenBothAllowIt)
{
    db->exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 1"));
    EXPECT_EQ(giveBackToSupplier(*till, stockPacket({{"G2", 1, 4}}), false), 1) << "the till's setting is off";
    EXPECT_EQ(giveBackToSupplier(*till, stockPacket({{"G2", 1, 4}}), true), 0);
    EXPECT_EQ(goods("G2"), QStringLiteral("-1.0000|2.0000"));
    // Stock below zero may still be raised, and a purchase never needs stock.
    db->exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 0"));
    EXPECT_EQ(purchase(*till, stockPacket({{"G2", 2, 0.5}})), 0);
    EXPECT_EQ(goods("G2"), QStringLiteral("-0.5000|2.0000"));
}

// Two tills sell G1 while a third buys it in and gives some back, all at once: whatever
// order the server takes them in, the stock is the start, plus what was bought, less what
// went back and was sold; no call is lost and none counted twice.
TEST_F(StockMethods, StockIsConservedUnderConcurrentSales)
{
    constexpr int Rounds = 40;
    std::vector<std::unique_ptr<Till>> tills;
    for (int i = 0; i < 3; ++i) {
        tills.push_back(std::make_unique<Till>(server, QStringLiteral("till-%1").arg(i + 2)));
        ASSERT_EQ(tills.back()->signOn(), 0);
    }
    std::atomic<int> sold{0}, bought{0}, returned{0}, failures{0};
    std::barrier start(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int n = 0; n < Rounds; ++n) {
                if (i < 2) {
                    Sale s;
                    s.lines = {{QStringLiteral("G1"), 5, 1}};
                    s.total = s.cash = 5;
                    const int r = tills[i]->consume(s);
                    if (r == 0)
                        ++sold;
                    else if (r != -6)   // out of stock is the one refusal expected here
                        ++failures;
                } else if (n % 2 == 0) {
                    if (purchase(*tills[i], stockPacket({{QStringLiteral("G1"), 1.5, 2}})) == 0)
                        bought += 2;
                    else
                        ++failures;
                } else if (giveBackToSupplier(*tills[i], stockPacket({{QStringLiteral("G1"), 1.5, 1}})) == 0) {
                    ++returned;
                }
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(sold, 0);
    EXPECT_GT(bought, 0);
    const double stock = db->scalar(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G1'")).toDouble();
    EXPECT_EQ(stock, 10 + bought - returned - sold);
    EXPECT_GE(stock, 0) << "MinusStock is off";
    // The movements tell the same story, and the cost bought at the cost price stays exact.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT sum(Amount_IN) FROM StockChange WHERE State = 0")).toDouble(), bought.load());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT coalesce(sum(Amount_OUT), 0) FROM StockChange WHERE State = 1")).toDouble(),
              returned.load());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT sum(Amount_OUT) FROM StockChange WHERE State = 2")).toDouble(), sold.load());
    EXPECT_EQ(goods("G1").section(u'|', 1), QStringLiteral("1.5000"));
}
