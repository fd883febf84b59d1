// Count-card uses and points exchanges against the real server: tills spending one card's
// uses or points at once never take it below 0 and exactly what it can afford succeeds; the
// daily limit counts live bills only; what a refusal is refused for writes nothing; deleting
// a count bill or an exchange line gives back exactly what it took.

#include "SaleTill.h"

#include "platform/text/TextFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

using namespace SaleTest;

namespace {

// Fixture for count-card uses and points exchanges. Each test works on the shared database `db`
// through the signed-on `till`, or through extra tills on the same `server`. The helpers turn each
// method's integer reply into an int. A reply that is not an integer reads as -99, so a broken
// reply fails a comparison instead of passing as some code.
class CountExchange : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        // A fatal failure in the base setup leaves no database to seed, so the inserts below are
        // skipped.
        if (HasFatalFailure())
            return;
        // 00001 holds a count card with 10 uses; G1 (stocked) and S1 (a service) are offered
        // for 10 and 5 points a unit.
        db->exec(QStringLiteral("INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree) VALUES ('1', '洗车卡', 100, 10)"));
        // Both 00001 and 00003 get the card with 10 uses. The refusal cases later rely on 00003
        // being the disabled member and on 00002 having no count card.
        db->exec(QStringLiteral("UPDATE Member SET C_D_Name = '洗车卡', M_Degree = 10 WHERE M_id IN ('00001', '00003')"));
        db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 10 WHERE G_id = 'G1'"));
        db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 5 WHERE G_id = 'S1'"));
    }
    int use(Till &t, const Use &u)
    {
        // The packet is built by `useParams` from the `Use` fields. Cases change one field of a
        // default `Use` and keep the rest.
        QCborArray p = useParams(u);
        return int(t.call(QStringLiteral("SaveCountConsume"), p).toInteger(-99));
    }
    int use(const Use &u) { return use(*till, u); }
    int exchange(Till &t, const QByteArray &packet, const QString &member = QStringLiteral("00001"))
    {
        // The second element is an operator name that differs from the signed-on "admin". The
        // exchange row checked later still records "admin".
        QCborArray p{member, QStringLiteral("somebody"), RpcValue::fromPacket(packet)};
        return int(t.call(QStringLiteral("SaveExchange"), p).toInteger(-99));
    }
    int exchange(const QByteArray &packet, const QString &member = QStringLiteral("00001"))
    {
        return exchange(*till, packet, member);
    }
    int deleteBill(const QString &id)
    {
        QCborArray p{QString(), id, QString(), QString(), false};
        return int(till->call(QStringLiteral("Delete_Consume"), p).toInteger(-99));
    }
    int deleteExchange(const QVariant &id)
    {
        QCborArray p{QString(), id.toString()};
        return int(till->call(QStringLiteral("Delete_Exchange"), p).toInteger(-99));
    }
    // Reads the first column of the query's first row as a 64-bit integer. The `coalesce` in the
    // callers makes an empty sum read as 0.
    qint64 number(const QString &sql) { return db->scalar(sql).toLongLong(); }
    qint64 uses() { return number(QStringLiteral("SELECT M_Degree FROM Member WHERE M_id = '00001'")); }
    qint64 points() { return number(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")); }
    double stock(const char *g)
    {
        return db->scalar(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = ?"), {QLatin1String(g)}).toDouble();
    }
    // Every row a refusal might have touched.
    QString everything() { return rowsOf(*db, {"M_Consume", "Member", "Goods", "Log_Work", "ExchangeGoods"}); }
    QString lastLog() { return db->scalar(QStringLiteral("SELECT Content FROM Log_Work ORDER BY rowid DESC LIMIT 1")).toString(); }
};

TEST_F(CountExchange, AUseIsABillWithItsUsesAndTheServersOperator)
{
    Use u;
    u.uses = 3;
    u.subCard = QStringLiteral("00001-1");
    // The card starts with 10 uses, so taking 3 leaves 7. The reply is that count, not 0.
    EXPECT_EQ(use(u), 7) << "the uses left";
    EXPECT_EQ(uses(), 7);
    const QList<QVariantList> b = db->rows(QStringLiteral(
        "SELECT Consume_Degree, Consume_Money, C_M_ID, Consume_BZ, U_Name, C_Name, C_Gd, del_zt, length(Consume_id) FROM M_Consume"));
    ASSERT_EQ(b.size(), 1);
    // The expected row holds the 3 uses and no money. The remark and operator are those the
    // default `Use` and the signed-on till bring. The 0 in `del_zt` marks the bill live, and the
    // bill id is 20 characters long.
    EXPECT_EQ(b[0], (QVariantList{3, 0, QStringLiteral("00001-1"), QStringLiteral("周末"), QStringLiteral("admin"),
                                  QStringLiteral("总店"), 0, 0, 20}));
    EXPECT_TRUE(lastLog().startsWith(QStringLiteral("计次消费："))) << lastLog().toStdString();
    EXPECT_TRUE(lastLog().endsWith(QStringLiteral("卡号00001，消费3次，剩余7次"))) << lastLog().toStdString();

    // All that is left may go in one use; deleting the bill gives its uses back, once.
    u.uses = 7;
    // The sub card was set for the first use only. This second use goes on the main card.
    u.subCard.clear();
    EXPECT_EQ(use(u), 0);
    // The highest `Consume_id` is taken as the bill just made.
    const QString last = db->scalar(QStringLiteral("SELECT max(Consume_id) FROM M_Consume")).toString();
    ASSERT_EQ(deleteBill(last), 0);
    EXPECT_EQ(uses(), 7);
    // A second delete of the same bill is refused. The uses checked below stay at 7, so they are
    // given back once only.
    EXPECT_NE(deleteBill(last), 0);
    EXPECT_EQ(uses(), 7);
}

TEST_F(CountExchange, ARefusedUseWritesNothing)
{
    // 00002 is left with 0 uses. The "no count card" case still expects -4 for it, not the -6 of
    // too few uses.
    db->exec(QStringLiteral("UPDATE Member SET M_Degree = 0 WHERE M_id = '00002'"));
    struct Case
    {
        const char *what;
        Use use;
        int result;
    };
    // Builds a default `Use` and applies one change, so each case differs from a valid use in a
    // single field.
    auto with = [](std::function<void(Use &)> change) {
        Use u;
        change(u);
        return u;
    };
    const Case cases[] = {
        {"no uses", with([](Use &u) { u.uses = 0; }), -5},
        {"a part of a use", with([](Use &u) { u.uses = 1.5; }), -5},
        {"negative uses", with([](Use &u) { u.uses = -2; }), -5},
        {"more than are left", with([](Use &u) { u.uses = 11; }), -6},
        {"unknown card", with([](Use &u) { u.member = QStringLiteral("nobody"); }), -2},
        {"blank card", with([](Use &u) { u.member = QStringLiteral("  "); }), -2},
        {"disabled member", with([](Use &u) { u.member = QStringLiteral("00003"); }), -3},
        {"no count card", with([](Use &u) { u.member = QStringLiteral("00002"); }), -4},
        {"a sub card that is not his", with([](Use &u) { u.subCard = QStringLiteral("00002-9"); }), -2},
        {"remark too wide", with([](Use &u) { u.remark = QString(101, QChar(0x4e2d)); }), -8},
    };
    for (const Case &c : cases) {
        const QString before = everything();
        EXPECT_EQ(use(c.use), c.result) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }

    // A second till that never signs on. Its call must throw, and no row may change.
    Till stranger(server, QStringLiteral("till-2"));
    const QString before = everything();
    EXPECT_THROW(use(stranger, Use{}), Rpc::RemoteError) << "not signed on";
    EXPECT_EQ(everything(), before);
}

// Tills swiping one card together: never below 0, and exactly the uses it holds are taken.
TEST_F(CountExchange, ConcurrentUsesOfOneCardTakeExactlyWhatItHolds)
{
    std::vector<std::unique_ptr<Till>> tills;
    for (int i = 0; i < 4; ++i) {
        tills.push_back(std::make_unique<Till>(server, QStringLiteral("till-%1").arg(i + 2)));
        ASSERT_EQ(tills.back()->signOn(), 0);
    }
    for (int round = 0; round < 3; ++round) {
        db->exec(QStringLiteral("UPDATE Member SET M_Degree = 10 WHERE M_id = '00001'"));
        db->exec(QStringLiteral("DELETE FROM M_Consume"));
        std::atomic<int> stored{0}, refused{0}, other{0};
        // The barrier holds all four threads until each has arrived, so their swipes overlap
        // instead of running one after another.
        std::barrier start(int(tills.size()));
        std::vector<std::thread> threads;
        for (auto &t : tills)
            threads.emplace_back([&, till = t.get()] {
                start.arrive_and_wait();
                for (int k = 0; k < 5; ++k) {
                    Use u;
                    u.uses = 2;
                    // Twenty swipes of 2 uses against a card of 10 uses. Exactly 5 can be stored
                    // and the other 15 must be refused with -6. Any other code counts as `other`.
                    const int r = use(*till, u);
                    (r >= 0 ? stored : r == -6 ? refused : other)++;
                }
            });
        for (auto &th : threads)
            th.join();
        EXPECT_EQ(other.load(), 0) << "round " << round;
        EXPECT_EQ(stored.load(), 5) << "round " << round;
        EXPECT_EQ(refused.load(), 15) << "round " << round;
        EXPECT_EQ(uses(), 0) << "round " << round;
        EXPECT_EQ(number(QStringLiteral("SELECT sum(Consume_Degree) FROM M_Consume")), 10) << "round " << round;
    }
}

TEST_F(CountExchange, TheDailyLimitCountsTodaysLiveBillsOnly)
{
    // Sets `jckxz` to 2. The checks below expect two uses a day to go through and the third to be
    // refused with -7.
    db->exec(QStringLiteral("UPDATE Sys_Setup SET jckxz = 2"));
    // Yesterday's use, a deleted one and a sale of today do not count.
    db->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Degree, del_zt) VALUES "
                            "('old', '2000-01-01 10:00:00', '00001', 1, 0), ('gone', ?, '00001', 1, 1)"),
             QVariantList{TextFormat::dateTimeText(QDateTime::currentDateTime())});
    // A sale of S1 made today on the same card. It is a bill of today with no uses, and the two
    // uses after it still pass.
    Sale s;
    s.lines = {{QStringLiteral("S1"), 3, 1}};
    s.total = s.cash = 3;
    ASSERT_EQ(till->consume(s), 0);
    EXPECT_GE(use(Use{}), 0);
    EXPECT_GE(use(Use{}), 0);
    const QString before = everything();
    // Today's live use bills are now two, against the limit of 2. Counting the old, deleted or
    // sale rows would have refused an earlier use.
    EXPECT_EQ(use(Use{}), -7);
    EXPECT_EQ(everything(), before);

    // One of today's deleted: its uses come back and the card may be swiped again.
    const QString last = db->scalar(QStringLiteral("SELECT max(Consume_id) FROM M_Consume WHERE Consume_Degree > 0 AND del_zt = 0 AND Date_Time > '2001'")).toString();
    ASSERT_EQ(deleteBill(last), 0);
    // Two default uses took 10 to 8. Deleting one gives back 1, so 9 are left. The next use brings
    // it to 8 and reaches the limit again.
    EXPECT_EQ(uses(), 9);
    EXPECT_EQ(use(Use{}), 8);
    EXPECT_EQ(use(Use{}), -7);
}

TEST_F(CountExchange, AnExchangeTakesPointsAndStockAndItsDeletionGivesThemBack)
{
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 40 WHERE M_id = '00001'"));
    // With S1 sold by the kilogram, a quantity of 1.5 is allowed. Its 7.5 points round up to the 8
    // sent in the basket.
    db->exec(QStringLiteral("UPDATE Goods SET G_Unit = '公斤' WHERE G_id = 'S1'"));
    // 1.5 kg of a service at 5 points are 7.5, rounded up to 8; the same goods twice are two rows.
    ASSERT_EQ(exchange(basket({{QStringLiteral("G1"), 2, 20, QStringLiteral("赠品")}, {QStringLiteral("S1"), 1.5, 8},
                               {QStringLiteral("G1"), 1, 10}})),
              0);
    // The basket costs 20 + 8 + 10 = 38 of the 40 points, leaving 2. G1 loses 2 + 1 units, from 10
    // to 7.
    EXPECT_EQ(points(), 2);
    EXPECT_DOUBLE_EQ(stock("G1"), 7);
    EXPECT_DOUBLE_EQ(stock("S1"), 0) << "a service keeps no stock";
    const QList<QVariantList> rows = db->rows(QStringLiteral(
        "SELECT id, M_id, G_id, Exchange_Amount, Exchange_Integral, Exchange_Bz, U_Name, length(Date_Time) FROM ExchangeGoods ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].mid(1), (QVariantList{QStringLiteral("00001"), QStringLiteral("G1"), 2.0, 20, QStringLiteral("赠品"),
                                            QStringLiteral("admin"), 19}));
    EXPECT_EQ(rows[1][4].toInt(), 8);
    EXPECT_EQ(lastLog(), QStringLiteral("兑换商品：卡号00001，3种商品，积分38"));

    // Each line is deleted on its own. The total coming back to 40 and 10 shows every line returns
    // exactly its own points and units.
    for (const QVariantList &r : rows)
        ASSERT_EQ(deleteExchange(r[0]), 0);
    EXPECT_EQ(points(), 40);
    EXPECT_DOUBLE_EQ(stock("G1"), 10);
    EXPECT_DOUBLE_EQ(stock("S1"), 0);
}

TEST_F(CountExchange, ARefusedExchangeWritesNothing)
{
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 30 WHERE M_id = '00001'"));
    // G2 is offered at 1 point but with `G_State` 0. It must be refused with -4 like goods that
    // are not offered at all.
    db->exec(QStringLiteral("UPDATE Goods SET Exchange_State = 1, E_Integral = 1, G_State = 0 WHERE G_id = 'G2'"));
    struct Case
    {
        const char *what;
        QByteArray packet;
        int result;
        QString member = QStringLiteral("00001");
    };
    // "more points than held" asks for 20 + 15 = 35 of 30 points. "more than in stock" also asks
    // for 115 points. It is still expected to fail with -7, so the stock refusal is expected ahead
    // of the points one.
    const Case cases[] = {
        {"empty basket", basket({}), -3},
        {"no quantity", basket({{QStringLiteral("G1"), 0, 0}}), -3},
        {"negative points", basket({{QStringLiteral("G1"), 1, -10}}), -3},
        {"unreadable packet", QByteArray("not a packet"), -3},
        {"goods not offered", basket({{QStringLiteral("T1"), 1, 0}}), -4},
        {"goods out of use", basket({{QStringLiteral("G2"), 1, 1}}), -4},
        {"unknown goods", basket({{QStringLiteral("X9"), 1, 0}}), -4},
        {"points the till made up", basket({{QStringLiteral("G1"), 2, 2}}), -5},
        {"more points than held", basket({{QStringLiteral("G1"), 2, 20}, {QStringLiteral("S1"), 3, 15}}), -6},
        {"more than in stock", basket({{QStringLiteral("S1"), 1, 5}, {QStringLiteral("G1"), 11, 110}}), -7},
        {"unknown member", basket({{QStringLiteral("G1"), 1, 10}}), -2, QStringLiteral("nobody")},
    };
    for (const Case &c : cases) {
        const QString before = everything();
        EXPECT_EQ(exchange(c.packet, c.member), c.result) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }
    // Exactly the member's points are enough.
    EXPECT_EQ(exchange(basket({{QStringLiteral("G1"), 3, 30}})), 0);
    EXPECT_EQ(points(), 0);
}

// Exchanges on one till while another pays with the same points: never below 0, and every
// point and every unit of stock is accounted for.
TEST_F(CountExchange, ExchangesAndPointPaymentsTogetherKeepPointsAndStock)
{
    Till other(server, QStringLiteral("till-2"));
    ASSERT_EQ(other.signOn(), 0);
    // Each sale below pays its 1 yuan total with 10 points, the same price in points as one G1
    // exchange.
    db->exec(QStringLiteral("UPDATE Sys_Setup SET Integral = 10"));   // 10 points pay a yuan
    for (int round = 0; round < 3; ++round) {
        // Each round resets the points, the G1 stock and both bill tables. The sums below then
        // count this round's work only.
        db->exec(QStringLiteral("UPDATE Member SET M_Integral = 95 WHERE M_id = '00001'"));
        db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 20 WHERE G_id = 'G1'"));
        db->exec(QStringLiteral("DELETE FROM ExchangeGoods"));
        db->exec(QStringLiteral("DELETE FROM M_Consume"));
        std::atomic<int> exchanged{0}, paid{0}, unexpected{0};
        // Two parties: the payer thread and this thread. Both leave the barrier together.
        std::barrier start(2);
        std::thread payer([&] {
            start.arrive_and_wait();
            for (int k = 0; k < 8; ++k) {
                Sale s;
                s.lines = {{QStringLiteral("S1"), 1, 1}};
                s.total = 1;
                s.pointsPaid = 10;
                const int r = other.consume(s);
                // A refused payment must answer -5. Any other nonzero reply counts as unexpected.
                if (r == 0)
                    ++paid;
                else if (r != -5)
                    ++unexpected;
            }
        });
        start.arrive_and_wait();
        for (int k = 0; k < 8; ++k) {
            const int r = exchange(basket({{QStringLiteral("G1"), 1, 10}}));
            if (r == 0)
                ++exchanged;
            else if (r != -6)
                ++unexpected;
        }
        payer.join();
        EXPECT_EQ(unexpected.load(), 0) << "round " << round;
        const qint64 spentOnGoods = number(QStringLiteral("SELECT coalesce(sum(Exchange_Integral), 0) FROM ExchangeGoods"));
        const qint64 spentOnBills = number(QStringLiteral("SELECT coalesce(sum(Integral), 0) FROM M_Consume"));
        // Sixteen attempts at 10 points each ask for 160 of 95. At most 9 can succeed, so 5 points
        // remain: never negative, and below the price of one more.
        EXPECT_GE(points(), 0) << "round " << round;
        EXPECT_LT(points(), 10) << "round " << round << ": whatever could be spent was";
        // Every point is in the balance, an exchange row or a bill. None is lost or taken twice
        // when the two tills race.
        EXPECT_EQ(points() + spentOnGoods + spentOnBills, 95) << "round " << round;
        EXPECT_EQ(spentOnGoods, exchanged * 10) << "round " << round;
        EXPECT_EQ(spentOnBills, paid * 10) << "round " << round;
        const double out = db->scalar(QStringLiteral("SELECT coalesce(sum(Exchange_Amount), 0) FROM ExchangeGoods")).toDouble();
        // Exchanged units plus the remaining stock must make up the 20 set at the round's start.
        EXPECT_DOUBLE_EQ(stock("G1") + out, 20) << "round " << round;
    }
}

} // namespace
