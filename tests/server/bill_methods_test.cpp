// Deleting bills and points exchanges against the real server: a deleted bill of each kind
// leaves the members and the stock as they were before it, once; what no longer allows the
// reversal, a second delete and an unknown id change nothing; two tills deleting one bill
// at once reverse it once.

#include "SaleTill.h"

#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>

using namespace SaleTest;

namespace {

class BillMethods : public ShopTest
{
protected:
    // Sends Delete_Consume for one bill id through the given till and returns its integer result,
    // or -99 when the answer is not an integer. The first slot of the array starts empty and is
    // read back after the call as the reason text, so refusals can be checked word for word.
    int deleteBill(Till &t, const QString &id, QString *reason = nullptr)
    {
        QCborArray p{QString(), id, QStringLiteral("钻石会员"), QStringLiteral("somebody"), false};
        const int r = int(t.call(QStringLiteral("Delete_Consume"), p).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    // Same delete through the fixture's own till. The concurrency test uses the first overload to
    // drive two other tills.
    int deleteBill(const QString &id, QString *reason = nullptr) { return deleteBill(*till, id, reason); }
    // Sends Delete_Exchange with just the exchange id, reading the result and reason back the same
    // way as a bill delete.
    int deleteExchange(const QString &id, QString *reason = nullptr)
    {
        QCborArray p{QString(), id};
        const int r = int(till->call(QStringLiteral("Delete_Exchange"), p).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    // What a bill may change and its deletion gives back: the members' balances, points,
    // consumption, uses and earned points, and the stock.
    QString shop()
    {
        // Goods rows are padded with four zeros so UNION ALL gets six columns from each side.
        // Money is rounded to four places so tiny floating differences after a reversal don't make
        // equal shops compare unequal. Ordering by id keeps the string stable between snapshots.
        QString s;
        for (const QVariantList &r : db->rows(QStringLiteral(
                 "SELECT M_id, round(M_Money, 4), M_Integral, round(M_Consume, 4), M_Degree, Intro_Integral FROM Member "
                 "UNION ALL SELECT G_id, S_Amount, 0, 0, 0, 0 FROM Goods ORDER BY 1")))
            for (const QVariant &v : r)
                s += v.toString() + QLatin1Char('|');
        return s;
    }
    // The members' levels, which a deletion never lowers.
    QStringList levels()
    {
        // Each entry reads "id:level" in id order, so a changed level shows which member moved.
        QStringList l;
        for (const QVariantList &r : db->rows(QStringLiteral("SELECT M_id || ':' || C_R_Name FROM Member ORDER BY 1")))
            l << r[0].toString();
        return l;
    }
    // Every row, to show that a refusal wrote nothing.
    QString everything() { return rowsOf(*db, {"M_Consume", "StockChange", "Member", "Goods", "Log_Work", "M_Integral", "ExchangeGoods"}); }
    // The points ledger lists deleted bills too: with the other points rows it must still add
    // up to what the member holds.
    qint64 ledgerPoints(const QString &m)
    {
        // Adds three sums for one member: R_Integral minus Integral over all its M_Consume rows,
        // deleted bills included; plus its M_Integral rows; minus the points it spent in
        // ExchangeGoods. coalesce turns a member with no rows into 0 instead of NULL.
        return db->scalar(QStringLiteral("SELECT coalesce(sum(R_Integral - Integral), 0) FROM M_Consume WHERE M_id = ?"), {m}).toLongLong()
             + db->scalar(QStringLiteral("SELECT coalesce(sum(Integral), 0) FROM M_Integral WHERE M_id = ?"), {m}).toLongLong()
             - db->scalar(QStringLiteral("SELECT coalesce(sum(Exchange_Integral), 0) FROM ExchangeGoods WHERE M_id = ?"), {m}).toLongLong();
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. On failure the id stays empty, and the delete test stops on that.
    QString saleOf(const Sale &s)
    {
        QString id;
        EXPECT_EQ(till->consume(s, &id), 0);
        return id;
    }
};

Sale bigSale()
{
    // Enough to lift 00001 (AutoUp) to 银卡会员; stored value, points paid and earned, stock.
    Sale s;
    s.lines = {{QStringLiteral("G1"), 5, 2}, {QStringLiteral("S1"), 990, 1}};
    // Worked sum: 2 × 5 for G1 plus 990 for S1 makes 1000, paid as 40 stored + 959.7 cash + 0.30
    // in points.
    s.total = 1000;
    s.stored = 40;
    s.cash = 959.7;
    s.pointsPaid = 30;   // 0.30 at 100 points a yuan
    s.jf = 1000;
    return s;
}

struct DeleteCase
{
    // Passed to SCOPED_TRACE so a failure names its case.
    const char *name;
    // Makes what comes before the bill (its state is the one a delete must give back) and
    // then the bill; returns the bill's id.
    std::function<void()> before;
    // May return the marker "hung" instead of an id. The loop swaps it for the open hung bill's
    // id, because hanging a bill hands back no id.
    std::function<QString()> bill;
};

TEST_F(BillMethods, DeletingEachKindOfBillGivesBackExactlyWhatItChanged)
{
    // Introducer points are switched on for every case, so the introducer sale below earns points
    // that its delete must take back.
    db->exec(QStringLiteral("UPDATE Integral SET Multilayer = 1, Introducer = 10"));
    // Starts 00002 at 8, so the 25 earned in the introducer case gives the 8 -> 33 step counted
    // there.
    db->exec(QStringLiteral("UPDATE Member SET Intro_Integral = 8 WHERE M_id = '00002'"));
    const std::vector<DeleteCase> cases = {
        {"sale with stored value, points and a level change", {},
         [this] { return saleOf(bigSale()); }},
        {"sale of a member with an introducer", {},
         [this] {
             Sale s;
             s.member = QStringLiteral("00002");
             s.lines = {{QStringLiteral("G2"), 3, 2}};
             s.total = 6;
             s.stored = 6;
             s.jf = 25;   // 8 -> 33 earned: the introducer gets 3 points
             return saleOf(s);
         }},
        {"return", [this] { saleOf(bigSale()); },
         [this] {
             // The big sale runs in before, so the snapshot already holds it and only this return
             // must be undone.
             Sale s;
             s.lines = {{QStringLiteral("G1"), 5, 1}};
             s.total = 5;
             // 4.97 stored plus 3 points, which are 0.03 at 100 points a yuan, pay the 5 returned.
             s.stored = 4.97;
             s.pointsPaid = 3;
             s.jf = 5;
             QString id;
             EXPECT_EQ(till->giveBack(s, &id), 0);
             return id;
         }},
        {"hung bill", {},
         [this] {
             // hang answers only with a result, so the loop finds the bill afterwards by its hung
             // flag.
             EXPECT_EQ(till->hang(hungHeader(QStringLiteral("00001"), 10, QString()), {{QStringLiteral("G1"), 5, 2}}), 0);
             return QStringLiteral("hung");
         }},
        {"count-card use", {},
         [this] {
             // Written straight to the database: two uses are taken from 00001 and a bill records
             // them, so deleting that bill must put the two uses back.
             db->exec(QStringLiteral("UPDATE Member SET M_Degree = M_Degree - 2 WHERE M_id = '00001'"));
             db->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Degree, U_Name) "
                                    "VALUES ('C1', '2024-05-01 10:00:00', '00001', 2, 'admin')"));
             return QStringLiteral("C1");
         }},
        {"walk-in sale", {},
         [this] {
             Sale s;
             s.member = QStringLiteral("88888888");
             s.lines = {{QStringLiteral("G1"), 5, 3}};
             // Cash only, 3 × 5 = 15, with no stored value or points.
             s.total = s.cash = 15;
             return saleOf(s);
         }},
    };
    // Cases run in order on one database. Each before snapshot already includes every earlier
    // case, deleted by then.
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets 00001 to 5 uses in every round, so the count-card case has two to take and each
        // snapshot starts from the same count.
        db->exec(QStringLiteral("UPDATE Member SET M_Degree = 5 WHERE M_id = '00001'"));
        if (c.before)
            c.before();
        const QString before = shop();
        QString id = c.bill();
        if (id == QLatin1String("hung"))
            id = db->scalar(QStringLiteral("SELECT Consume_id FROM M_Consume WHERE C_Gd = 1 AND del_zt = 0")).toString();
        ASSERT_FALSE(id.isEmpty());
        // Counted now so the delete must add exactly one log entry, made as admin.
        const int logs = db->scalar(QStringLiteral("SELECT count(*) FROM Log_Work")).toInt();
        const QStringList levelsAfterTheBill = levels();

        QString reason;
        // On a refusal the server's reason is printed with the failure.
        ASSERT_EQ(deleteBill(id, &reason), 0) << reason.toStdString();
        // The whole shop must match, not only the member billed, so the introducer's points and
        // the stock are covered too.
        EXPECT_EQ(shop(), before);
        // Compared with the levels after the bill, not before: a sale that lifted 00001 a level
        // leaves that level in place after its deletion.
        EXPECT_EQ(levels(), levelsAfterTheBill);
        // The bill row stays, flagged deleted, while its stock movements are removed.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT del_zt FROM M_Consume WHERE Consume_id = ?"), {id}).toInt(), 1);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id = ?"), {id}).toInt(), 0);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Log_Work")).toInt(), logs + 1);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT U_Name FROM Log_Work ORDER BY rowid DESC LIMIT 1")).toString(),
                  QStringLiteral("admin"));
        // Checks that the points ledger still adds up with the deleted bill in it. 00001 holds 50
        // points more than its ledger rows show, so that offset is added for it alone.
        for (const char *m : {"00001", "00002"})
            EXPECT_EQ(ledgerPoints(QLatin1String(m)) + (QLatin1String(m) == QLatin1String("00001") ? 50 : 0),
                      db->scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = ?"), {QLatin1String(m)}).toLongLong())
                << m;

        // Once only: a second delete is refused and changes nothing.
        const QString all = everything();
        // Result 3 with this text marks a bill that is already deleted.
        EXPECT_EQ(deleteBill(id, &reason), 3);
        EXPECT_EQ(reason, QStringLiteral("该单据已经删除"));
        EXPECT_EQ(everything(), all);
    }
}

TEST_F(BillMethods, WhatTheMemberNoLongerHoldsRefusesTheDeleteAndChangesNothing)
{
    // The refund of a return spent since; the points of a sale redeemed since; uses taken.
    Sale sale;
    // Paid from stored value and earning 20 points. A return of it refunds 20, and deleting the
    // sale would take the 20 points back.
    sale.lines = {{QStringLiteral("S1"), 20, 1}};
    sale.total = sale.stored = 20;
    sale.jf = 20;
    const QString sold = saleOf(sale);
    QString returned;
    ASSERT_EQ(till->giveBack(sale, &returned), 0);
    // Deleting this bill of -3 uses would take 3 uses, more than the 1 that 00001 is left with
    // below.
    db->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, M_id, Consume_Degree) VALUES ('C1', '00001', -3)"));
    // Leaves 00001 short for each reversal: 5 against the 20 refunded, 10 points against the 20
    // earned, and 1 use against the 3.
    db->exec(QStringLiteral("UPDATE Member SET M_Money = 5, M_Integral = 10, M_Degree = 1 WHERE M_id = '00001'"));
    // With G1 at 0, a cash return of two units is taken in. Stock is then set to 1, fewer than the
    // two units that deleting that return must take out again.
    db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 0 WHERE G_id = 'G1'"));
    Sale giveBackG1;
    giveBackG1.lines = {{QStringLiteral("G1"), 5, 2}};
    giveBackG1.total = giveBackG1.cash = 10;
    QString stockReturn;
    ASSERT_EQ(till->giveBack(giveBackG1, &stockReturn), 0);
    db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 1 WHERE G_id = 'G1'"));

    // Pairs each bill with the result and exact text its delete must give. An id that matches no
    // bill gets 2.
    const struct
    {
        QString id;
        int result;
        const char *text;
    } refusals[] = {
        {returned, 4, "卡内金额不足，不能删除该单据"},
        {sold, 5, "会员剩余积分不足，不能删除该单据"},
        {QStringLiteral("C1"), 6, "会员剩余次数不足，不能删除该单据"},
        {stockReturn, 7, "商品“G1”库存不足，不能删除该单据"},
        {QStringLiteral("20240101000000000001"), 2, "单据“20240101000000000001”不存在"},
    };
    // The whole database is compared around each refusal, so a partly applied reversal would show.
    for (const auto &r : refusals) {
        const QString all = everything();
        QString reason;
        EXPECT_EQ(deleteBill(r.id, &reason), r.result) << r.text;
        EXPECT_EQ(reason, QString::fromUtf8(r.text));
        EXPECT_EQ(everything(), all) << r.text;
    }
}

TEST_F(BillMethods, TwoTillsDeletingTheSameBillReverseItOnce)
{
    // Five rounds give the two tills several chances to race.
    for (int round = 0; round < 5; ++round) {
        const QString before = shop();
        const QString id = saleOf(bigSale());
        // bigSale takes 40 from the balance. Setting the balance to 100 makes the expected balance
        // after the delete 140 in every round.
        db->exec(QStringLiteral("UPDATE Member SET M_Money = 100 WHERE M_id = '00001'"));   // allow the next round
        std::vector<std::unique_ptr<Till>> tills;
        for (int i = 0; i < 2; ++i) {
            // Two more tills, each with its own name and sign-on.
            tills.push_back(std::make_unique<Till>(server, QStringLiteral("till-%1").arg(i + 2)));
            ASSERT_EQ(tills.back()->signOn(), 0);
        }
        int results[2] = {-1, -1};
        // Both threads wait at the barrier and then call delete together, so the two deletes
        // overlap rather than run one after the other.
        std::barrier start(2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                results[i] = deleteBill(*tills[i], id);
            });
        for (auto &t : threads)
            t.join();
        // Exactly one delete succeeds, and the other gets 3, the already-deleted result.
        EXPECT_EQ(std::min(results[0], results[1]), 0);
        EXPECT_EQ(std::max(results[0], results[1]), 3);
        // The stored value went back once: 100 + 40.
        EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")).toDouble(), 140);
        // A double reversal would put G1 two units above this.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G1'")).toDouble(), 10);
        // Undoes the balance set after the sale and the 40 given back, so the whole shop must
        // match the start of the round.
        db->exec(QStringLiteral("UPDATE Member SET M_Money = 100 WHERE M_id = '00001'"));
        EXPECT_EQ(shop(), before);
    }
}

TEST_F(BillMethods, DeletingAnExchangeGivesItsPointsBack)
{
    // One exchange of 2 × G1 for 30 points, with 00001 then set to 20 points, so a delete must
    // bring it to 50.
    db->exec(QStringLiteral("INSERT INTO ExchangeGoods (id, M_id, G_id, Date_Time, Exchange_Amount, Exchange_Integral, U_Name) "
                            "VALUES (7, '00001', 'G1', '2024-05-01 10:00:00', 2, 30, 'admin')"));
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 20 WHERE M_id = '00001'"));
    // An id with no row, one that is not a number and an empty one are each refused with 2 and a
    // text quoting the id, and nothing is written.
    for (const char *bad : {"8", "x7", ""}) {
        const QString all = everything();
        QString reason;
        EXPECT_EQ(deleteExchange(QLatin1String(bad), &reason), 2) << bad;
        EXPECT_EQ(reason, QStringLiteral("兑换记录“%1”不存在").arg(QLatin1String(bad)));
        EXPECT_EQ(everything(), all);
    }
    QString reason;
    // Spaces around the id are accepted.
    ASSERT_EQ(deleteExchange(QStringLiteral(" 7 "), &reason), 0) << reason.toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")).toInt(), 50);
    // The exchange row is removed, not flagged as a deleted bill is.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM ExchangeGoods")).toInt(), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Content FROM Log_Work ORDER BY rowid DESC LIMIT 1")).toString(),
              QStringLiteral("删除兑换商品：卡号00001，商品G1，数量2，积分30"));
    // A second delete finds no row, and the points stay at 50.
    EXPECT_EQ(deleteExchange(QStringLiteral("7")), 2);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")).toInt(), 50);
}

} // namespace
