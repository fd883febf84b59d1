// Bills under pressure, on the real server and its SQLite file: many tills spending the same
// balance at once, two tills settling the same hung bill, bill numbers made at the same
// moment, tills saving without a pause, and a server killed in the middle of a stream of saves.

#include "SaleTill.h"

#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <barrier>
#include <memory>
#include <mutex>
#include <thread>

using namespace SaleTest;

namespace {

class SaleReliability : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        makeShop(*db);
    }

    std::vector<std::unique_ptr<Till>> tills(int n)
    {
        std::vector<std::unique_ptr<Till>> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(std::make_unique<Till>(server, QStringLiteral("till-%1").arg(i)));
            EXPECT_EQ(out.back()->signOn(), 0);
        }
        return out;
    }

    double value(const QString &sql) { return db->scalar(sql).toDouble(); }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
};

Sale storedValueSale(double amount)
{
    Sale s;
    s.lines = {{QStringLiteral("S1"), amount, 1}};
    s.total = s.stored = amount;
    return s;
}

TEST_F(SaleReliability, TillsSpendingTheSameBalanceSaveExactlyTheAffordableBills)
{
    const double balance = 100, price = 7;
    const int affordable = int(balance / price);   // 14
    for (int connections : {2, 4, 8, 16}) {
        auto t = tills(connections);
        const int perTill = (affordable + connections) / connections + 1;   // always more than affordable
        for (int round = 0; round < 5; ++round) {
            db->exec(QStringLiteral("UPDATE Member SET M_Money = ? WHERE M_id = '00001'"), {balance});
            db->exec(QStringLiteral("DELETE FROM M_Consume"));
            std::atomic<int> saved{0}, refused{0}, other{0};
            atOnce(connections, [&](int i) {
                for (int k = 0; k < perTill; ++k) {
                    const int r = t[i]->consume(storedValueSale(price));
                    (r == 0 ? saved : r == -4 ? refused : other)++;
                }
            });
            const QString where = QStringLiteral(" (%1 tills, round %2)").arg(connections).arg(round);
            EXPECT_EQ(saved.load(), affordable) << where.toStdString();
            EXPECT_EQ(other.load(), 0) << where.toStdString();
            EXPECT_EQ(saved + refused, connections * perTill);
            const double left = value(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'"));
            EXPECT_GE(left, 0);
            EXPECT_DOUBLE_EQ(left + value(QStringLiteral("SELECT total(Reserve) FROM M_Consume WHERE M_id = '00001'")), balance)
                << "balance and stored-value parts together keep the money" << where.toStdString();
        }
    }
}

TEST_F(SaleReliability, TwoTillsSettlingOneHungBillSettleItOnce)
{
    auto t = tills(2);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(t[0]->hang(hungHeader(QStringLiteral("00001"), 10, QString()), {{QStringLiteral("G1"), 5, 2}}), 0);
        const QString hungId = db->scalar(QStringLiteral("SELECT Consume_id FROM M_Consume WHERE C_Gd = 1")).toString();
        Sale settle;
        settle.hungId = hungId;
        settle.lines = {{QStringLiteral("G1"), 5, 2}};
        settle.total = settle.cash = 10;
        int results[2] = {99, 99};
        atOnce(2, [&](int i) { results[i] = t[i]->consume(settle); });
        EXPECT_EQ(std::min(results[0], results[1]), -7) << "round " << round;
        EXPECT_EQ(std::max(results[0], results[1]), 0) << "round " << round;
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM M_Consume WHERE C_Gd = 1")), 0);
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM M_Consume")), round + 1) << "one settled bill a round";
        db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 10 WHERE G_id = 'G1'"));
    }
}

TEST_F(SaleReliability, BillNumbersMadeAtOnceAreUniqueAndFollowTheTime)
{
    const int connections = 8, perTill = 25;
    auto t = tills(connections);
    std::mutex m;
    QStringList ids;
    atOnce(connections, [&](int i) {
        Sale s;
        s.lines = {{QStringLiteral("S1"), 1, 1}};
        s.total = s.cash = 1;
        for (int k = 0; k < perTill; ++k) {
            QString id;
            EXPECT_EQ(t[i]->consume(s, &id), 0);
            std::lock_guard lock(m);
            ids << id;
        }
    });
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), connections * perTill);
    QString previousTime;
    for (const QVariantList &r : db->rows(QStringLiteral("SELECT Consume_id, Date_Time FROM M_Consume ORDER BY Consume_id"))) {
        EXPECT_EQ(r[0].toString().size(), 20);
        EXPECT_GE(r[1].toString(), previousTime) << "ordered by number is ordered by time";
        previousTime = r[1].toString();
    }
}

// Tills that save one bill after another leave the write lock no pause: the log (WAL) must
// still be copied back into the file and begun again, or it grows with every bill (and every
// commit copies all of it again) until the disk is full.
TEST_F(SaleReliability, TillsSavingWithoutPauseKeepTheLogShort)
{
    const int connections = 8, perTill = 200;
    auto t = tills(connections);
    std::atomic<int> failed{0};
    Sale s;
    s.lines = {{QStringLiteral("S1"), 1, 1}, {QStringLiteral("S1"), 2, 1}, {QStringLiteral("T1"), 3, 1}};
    s.total = s.cash = 6;
    const qint64 pagesBefore = db->scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    atOnce(connections, [&](int i) {
        for (int k = 0; k < perTill; ++k)
            if (t[i]->consume(s) != 0)
                ++failed;
    });
    EXPECT_EQ(failed.load(), 0);
    ASSERT_EQ(value(QStringLiteral("SELECT count(*) FROM M_Consume")), connections * perTill);
    const qint64 pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 logPages = QFileInfo(server.databaseFile() + QStringLiteral("-wal")).size() / pageSize;
    // The server copies the log back at 4000 pages; the bills wrote several times that.
    EXPECT_LT(logPages, 4800) << "the log holds " << logPages << " pages; the file grew by "
                              << db->scalar(QStringLiteral("PRAGMA page_count")).toLongLong() - pagesBefore;
}

// The server is killed (SIGKILL) at a random moment of a stream of saves, again and again.
// Whatever a till was told was saved is there whole; nothing is there in part.
TEST_F(SaleReliability, KilledServerKeepsEveryAnsweredBillWholeAndNothingHalf)
{
    const double startBalance = 1000000, startStock = 1000000;
    db->exec(QStringLiteral("UPDATE Member SET M_Money = ?, M_Integral = 0 WHERE M_id = '00001'"), {startBalance});
    db->exec(QStringLiteral("UPDATE Goods SET S_Amount = ? WHERE G_id IN ('G1', 'G2')"), {startStock});
    // A sign-on every round: admin's password kept with a light hash, so that the rounds go
    // on saves and kills rather than on hashing.
    db->exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE U_Name = 'admin'"), {Password::hash(QStringLiteral("secret"), 1000)});
    db.reset();

    const Sale bill = threeLineBill();

    // Each round lets the signed-on till have a few answers first (none in some rounds), then
    // kills the server a moment later: the kill falls in a save, between two, or in the first,
    // whatever the machine's pace.
    // A round costs a start of the server, some half a second on a busy machine (a second
    // or more sanitized).
#ifdef QZORIN_SANITIZED
    const int kills = 40;
#else
    const int kills = 100;
#endif
    std::mutex answeredLock;
    QStringList answered;
    int roundsWithAnswers = 0;
    QRandomGenerator random(20240501);
    for (int k = 0; k < kills; ++k) {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        const quint16 port = server.port();
        std::atomic<bool> running{true}, signedOn{false}, ended{false};
        std::atomic<int> answers{0};
        std::thread saver([&, port] {
            try {
                Rpc::Client c;
                c.open(QStringLiteral("127.0.0.1"), port, QStringLiteral("till-k"), ServerProcess::password());
                QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")};
                c.call(QStringLiteral("czydl"), signOn);
                signedOn = true;
                while (running) {
                    QCborArray p = consumeParams(bill);
                    if (c.call(QStringLiteral("SaveConsume"), p).toInteger(-99) == 0) {
                        std::lock_guard lock(answeredLock);
                        answered << RpcValue::toText(p[20]);
                        ++answers;
                    }
                }
            } catch (const PlatformError &) {
                // the server is gone: this till's stream ends here
            }
            ended = true;
        });
        const int before = int(random.bounded(0, 4));
        for (QDeadlineTimer deadline(60000); (!signedOn || answers < before) && !ended && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(ended) << "the till's saves stopped before the kill in round " << k;
        EXPECT_GE(answers, before) << "round " << k;
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(0, 5000)));
        server.kill();
        running = false;
        saver.join();
        roundsWithAnswers += answers > 0;
    }
    std::printf("%d kills, %d of them after an answer; %lld bills answered\n", kills, roundsWithAnswers,
                static_cast<long long>(answered.size()));

    ASSERT_TRUE(server.start()) << server.log().toStdString();
    db = std::make_unique<Store>(server.databaseFile());
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    for (const QString &id : answered) {
        ASSERT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM M_Consume WHERE Consume_id = ?"), {id}).toInt(), 1) << id.toStdString();
    }
    const int bills = db->scalar(QStringLiteral("SELECT count(*) FROM M_Consume")).toInt();
    EXPECT_GE(bills, answered.size());
    EXPECT_LE(bills, answered.size() + kills) << "at most one unanswered bill a kill";
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM M_Consume c WHERE (SELECT count(*) FROM StockChange s "
                                        "WHERE s.Consume_id = c.Consume_id) <> 3")).toInt(), 0) << "no bill without all its lines";
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id NOT IN (SELECT Consume_id FROM M_Consume)")).toInt(), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE '会员消费：%'")).toInt(), bills);
    const QVariantList m = db->rows(QStringLiteral("SELECT M_Money, M_Integral, M_Consume FROM Member WHERE M_id = '00001'"))[0];
    EXPECT_DOUBLE_EQ(m[0].toDouble(), startBalance - 4.0 * bills);
    EXPECT_EQ(m[1].toInt(), 9 * bills);
    EXPECT_DOUBLE_EQ(m[2].toDouble(), 9.0 * bills);
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G2'")).toDouble(), startStock - 2.0 * bills);

    Till after(server);
    ASSERT_EQ(after.signOn(), 0);
    QString id;
    EXPECT_EQ(after.consume(bill, &id), 0) << "the next save after the restart";
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id = ?"), {id}).toInt(), 3);
}

} // namespace
