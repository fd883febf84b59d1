// The server's write path on the real server and its SQLite file: writes take turns across
// connections (a peer looping a runaway statement holds up nobody for long), packets over
// max_packet_lines are refused before anything is opened, a write past write_seconds is
// rolled back whole, and commits that share a sync to the disk are each whole, each answered
// only once done, and survive a killed server.

#include "RawTill.h"
#include "SaleTill.h"

#include "server/methods/Password.h"
#include "server/store/Store.h"
#include "server/store/WriteGate.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace SaleTest;

namespace {

const QString Runaway = QStringLiteral(
    "update Member set SrSMS_ZT = (with recursive c(x) as (select 1 union all select x+1 from c) "
    "select count(*) from c) where 1 = 1");

// Every row of every table of the file, to show that a refused call changed nothing.
QString wholeFile(Store &db)
{
    QString s;
    for (const QVariantList &t : db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        s += rowsOf(db, {t[0].toString().toUtf8().constData()});
    return s;
}

// True while some connection holds the file's write lock (seen from outside the server).
bool writeLockHeld(const QString &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const bool held = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return held;
}

class WritePath : public ::testing::Test
{
protected:
    void start(std::initializer_list<std::pair<const char *, const char *>> settings = {})
    {
        for (const auto &[key, value] : settings)
            server.setSetting(QLatin1String(key), QLatin1String(value));
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        makeShop(*db);
        db->exec(QStringLiteral("UPDATE Member SET M_Money = 1000000 WHERE M_id = '00001'"));
        db->exec(QStringLiteral("UPDATE Goods SET S_Amount = 1000000 WHERE G_id IN ('G1', 'G2')"));
    }
    std::unique_ptr<Till> till(const QString &user)
    {
        auto t = std::make_unique<Till>(server, user);
        EXPECT_EQ(t->signOn(), 0);
        return t;
    }
    // A peer signed on as admin that sends the till's SQL text.
    std::unique_ptr<RawTill> attacker(const QString &user)
    {
        auto t = std::make_unique<RawTill>(server, user);
        EXPECT_EQ(t->signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
        return t;
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
};

// Each bill of the file has all of its three lines and its log line; none has lines alone.
void expectWholeBills(Store &db, int bills)
{
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM M_Consume")).toInt(), bills);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM M_Consume c WHERE (SELECT count(*) FROM StockChange s "
                                       "WHERE s.Consume_id = c.Consume_id) <> 3")).toInt(), 0) << "no bill without all its lines";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM StockChange WHERE Consume_id NOT IN (SELECT Consume_id FROM M_Consume)")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE '会员消费：%'")).toInt(), bills);
}

// --- turns ---

// Two peers loop a runaway UPDATE at full speed (no pause), each statement stopped by its
// limit and sent again at once. Honest tills keep saving and an operator signs on: each waits
// for the statements ahead of it, never for SQLite's lock to fall free by chance.
TEST_F(WritePath, HonestTillsSaveAndSignOnWhilePeersLoopARunawayUpdate)
{
    start({{"sql_write_seconds", "1"}, {"sql_limit_pause_ms", "0"}});
    std::vector<std::unique_ptr<RawTill>> attackers;
    for (int i = 0; i < 2; ++i)
        attackers.push_back(attacker(QStringLiteral("attacker-%1").arg(i)));
    std::vector<std::unique_ptr<Till>> honest;
    for (int i = 0; i < 4; ++i)
        honest.push_back(till(QStringLiteral("till-%1").arg(i)));

    std::atomic<bool> attacking{true};
    std::atomic<int> stopped{0};
    std::vector<std::thread> loops;
    for (auto &a : attackers)
        loops.emplace_back([&, a = a.get()] {
            while (attacking) {
                QString reason;
                if (a->exec(Runaway, &reason) != 0 && reason.contains(QStringLiteral("时限")))
                    ++stopped;
            }
        });
    for (QDeadlineTimer deadline(60000); stopped == 0 && !deadline.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(stopped.load(), 0) << "the runaway statement runs into its limit";

    const int perTill = 3;
    std::atomic<int> saved{0};
    std::mutex failuresLock;
    QStringList failures;
    std::thread signer([&] {
        for (int k = 0; k < 2; ++k) {
            Till t(server, QStringLiteral("signing-%1").arg(k));
            const int r = t.signOn();
            if (r != 0) {
                std::lock_guard lock(failuresLock);
                failures << QStringLiteral("czydl answered %1").arg(r);
            }
        }
    });
    atOnce(int(honest.size()), [&](int i) {
        for (int k = 0; k < perTill; ++k) {
            try {
                if (honest[i]->consume(threeLineBill()) == 0)
                    ++saved;
            } catch (const PlatformError &e) {
                std::lock_guard lock(failuresLock);
                failures << e.message();
            }
        }
    });
    signer.join();
    attacking = false;
    for (auto &t : loops)
        t.join();

    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(saved.load(), int(honest.size()) * perTill);
    expectWholeBills(*db, int(honest.size()) * perTill);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Member WHERE SrSMS_ZT > 1")).toInt(), 0)
        << "no runaway statement changed anything";
}

// The turn is given in the order asked for; one who gives up leaves the queue to the next.
TEST(WriteGateTurns, AreGivenInArrivalOrderAndAGiveUpLeavesTheQueue)
{
    WriteGate gate;
    ASSERT_TRUE(gate.enter(WriteGate::Clock::now()));
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            ASSERT_TRUE(gate.enter(WriteGate::Clock::now() + std::chrono::minutes(5)));
            {
                std::lock_guard lock(orderLock);
                order.push_back(i);
            }
            gate.leave();
        });
        while (gate.waiting() < i + 1)
            std::this_thread::yield();
        if (i == 2) {   // one that gives up while queued between the others
            EXPECT_FALSE(gate.enter(WriteGate::Clock::now() + std::chrono::milliseconds(1)));
        }
    }
    gate.leave();
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(gate.enter(WriteGate::Clock::now()));
}

// Told that the turn comes soon, the first waiter still gets it only when the holder leaves,
// and a waiter told so gives up at its deadline as any other.
TEST(WriteGateTurns, AWaiterToldTheTurnComesSoonGetsItOnlyWhenItIsLeft)
{
    using namespace std::chrono_literals;
    WriteGate gate;
    ASSERT_TRUE(gate.enter(WriteGate::Clock::now()));
    std::atomic<bool> entered{false};
    std::thread first([&] {
        ASSERT_TRUE(gate.enter(WriteGate::Clock::now() + 5min));
        entered = true;
        gate.leave();
    });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    gate.leavingSoon();
    std::this_thread::sleep_for(WriteGate::WatchAtMost * 3);   // past its watch: asleep again
    EXPECT_FALSE(entered.load());
    gate.leavingSoon();
    EXPECT_FALSE(entered.load());
    gate.leave();
    first.join();
    EXPECT_TRUE(entered.load());

    ASSERT_TRUE(gate.enter(WriteGate::Clock::now()));
    gate.leavingSoon();   // nobody waits
    std::thread late([&] {
        const auto deadline = WriteGate::Clock::now() + 20ms;
        EXPECT_FALSE(gate.enter(deadline));
        EXPECT_GE(WriteGate::Clock::now(), deadline);
    });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    gate.leavingSoon();
    late.join();
    EXPECT_EQ(gate.waiting(), 0);
    gate.leave();
    EXPECT_TRUE(gate.enter(WriteGate::Clock::now())) << "the gate is free again";
}

// A long turn that held another writer up puts its holder's next turn off by three times its
// length; a long one that held up nobody does not.
TEST(WriteGateTurns, ALongTurnThatHeldOthersUpPutsItsHoldersNextTurnOff)
{
    using namespace std::chrono_literals;
    WriteGate gate;
    WriteGate::Clock::time_point next{};
    ASSERT_TRUE(gate.enter(WriteGate::Clock::now()));
    {
        WriteTurn alone(gate, &next);
        std::this_thread::sleep_for(WriteTurn::LongTurn + 50ms);
    }
    EXPECT_EQ(next, WriteGate::Clock::time_point{});

    ASSERT_TRUE(gate.enter(WriteGate::Clock::now()));
    const auto since = WriteGate::Clock::now();
    auto turn = std::make_unique<WriteTurn>(gate, &next);
    std::thread other([&] {
        ASSERT_TRUE(gate.enter(WriteGate::Clock::now() + 5min));
        gate.leave();
    });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(WriteTurn::LongTurn + 50ms);
    turn.reset();
    other.join();
    EXPECT_GE(next - since, (WriteTurn::LongTurn + 50ms) * (WriteTurn::YieldFactor + 1));
}

// A sync covers the commits counted before it began; one counted while it runs waits for the
// next. Commits counted together share one sync.
TEST(WriteGateTurns, ACommitIsDurableOnlyAfterASyncThatBeganAfterIt)
{
    WriteGate gate;
    std::atomic<int> syncs{0};
    std::promise<void> syncStarted, releaseSync;
    std::shared_future<void> release = releaseSync.get_future().share();
    const uint64_t first = gate.committed();
    std::thread firstWaiter([&] {
        gate.waitDurable(first, [&] {
            ++syncs;
            syncStarted.set_value();
            release.wait();
        });
    });
    syncStarted.get_future().wait();
    const uint64_t second = gate.committed(), third = gate.committed();   // while the first sync runs
    std::atomic<bool> secondDurable{false};
    std::thread secondWaiter([&] {
        gate.waitDurable(second, [&] { ++syncs; });
        secondDurable = true;
    });
    std::thread thirdWaiter([&] { gate.waitDurable(third, [&] { ++syncs; }); });
    releaseSync.set_value();
    firstWaiter.join();
    secondWaiter.join();
    thirdWaiter.join();
    EXPECT_TRUE(secondDurable.load());
    EXPECT_EQ(syncs.load(), 2) << "the second and third commits share the second sync";

    // A failed sync fails its waiter; the next waiter tries again.
    const uint64_t fourth = gate.committed();
    EXPECT_THROW(gate.waitDurable(fourth, [] { throw StoreError(QStringLiteral("disk")); }), StoreError);
    EXPECT_NO_THROW(gate.waitDurable(fourth, [&] { ++syncs; }));
    EXPECT_EQ(syncs.load(), 3);
}

// --- sizes ---

// Every write that takes a packet counts its rows before it opens anything: over
// max_packet_lines it is refused with the limit named, and the file is as it was.
TEST_F(WritePath, PacketsOverMaxPacketLinesAreRefusedBeforeAnyWrite)
{
    start({{"max_packet_lines", "3"}, {"sql_write_seconds", "5"}});
    auto t = till(QStringLiteral("till-1"));
    RawTill raw(server, QStringLiteral("till-2"));
    ASSERT_EQ(raw.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    const QByteArray four = stockPacket({{QStringLiteral("G1"), 1, 1}, {QStringLiteral("G1"), 1, 1},
                                         {QStringLiteral("G2"), 1, 1}, {QStringLiteral("G2"), 1, 1}});
    const QCborValue p4 = RpcValue::fromPacket(four);
    const QCborValue header = RpcValue::fromPacket(hungHeader(QStringLiteral("00001"), 9, QString()));
    const QCborValue none = RpcValue::fromPacket(linesPacket({}, true));
    struct Case
    {
        const char *method;
        QCborArray params;
    };
    const Case withResultStr[] = {
        {"Update_Good_Cgjh", {QString(), p4}},
        {"Update_Good_Cgth", {QString(), p4, false}},
        {"Update_Good", {QString(), p4}},
        {"Update_Good_Sort", {QString(), p4}},
        {"Update_Sptj", {QString(), RpcValue::fromPacket(stockPacket({{QStringLiteral("G1"), 1, 1}})), p4}},
        {"Import_WxUser", {QString(), p4}},
        {"Update_Member_PC", {QString(), p4}},
        {"Update_Member_Money_PC", {QString(), p4}},
        {"Save_Gd", {QString(), header, p4, none}},
    };
    const std::string before = wholeFile(*db).toStdString();
    for (const Case &c : withResultStr) {
        QCborArray p = c.params;
        EXPECT_EQ(t->call(QLatin1String(c.method), p).toInteger(-99), 1) << c.method;
        const QString reason = RpcValue::toText(p[0]);
        EXPECT_TRUE(reason.contains(QStringLiteral("max_packet_lines")) && reason.contains(QStringLiteral("3 行")))
            << c.method << ": " << reason.toStdString();
    }
    // The bills answer with a number: their reason comes as the call's error.
    Sale bigBill = threeLineBill();
    bigBill.lines.push_back({QStringLiteral("S1"), 1, 1});
    bigBill.total = bigBill.cash = 10;
    bigBill.stored = 0;
    EXPECT_TRUE(raw.refusal(QStringLiteral("SaveConsume"), consumeParams(bigBill)).contains(QStringLiteral("max_packet_lines")));
    EXPECT_TRUE(raw.refusal(QStringLiteral("SaveExchange"), {QStringLiteral("00001"), QString(), p4}).contains(QStringLiteral("max_packet_lines")));
    EXPECT_EQ(wholeFile(*db).toStdString(), before) << "nothing written, nothing logged";

    // At the limit the packet goes through.
    QCborArray three{QString(), RpcValue::fromPacket(stockPacket({{QStringLiteral("G1"), 1, 1}, {QStringLiteral("G1"), 1, 1},
                                                                   {QStringLiteral("G2"), 1, 1}}))};
    EXPECT_EQ(t->call(QStringLiteral("Update_Good_Cgjh"), three).toInteger(-99), 0) << RpcValue::toText(three[0]).toStdString();

    // The count comes before the write turn: refused while a runaway statement holds it.
    auto holder = attacker(QStringLiteral("holder"));
    auto running = std::async(std::launch::async, [&] { return holder->exec(Runaway); });
    for (QDeadlineTimer deadline(60000); !writeLockHeld(server.databaseFile()) && !deadline.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCborArray p{QString(), p4};
    EXPECT_EQ(t->call(QStringLiteral("Update_Good_Cgjh"), p).toInteger(-99), 1);
    EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "answered while the runaway statement still held the turn";
    EXPECT_NE(running.get(), 0);
}

// --- time ---

// A write transaction open longer than write_seconds stops in its statement and is rolled
// back whole, with what it wrote before; the next one runs as usual.
TEST(WriteTimeLimit, StopsTheTransactionAndRollsItBackWhole)
{
    QTemporaryDir dir;
    Store s(dir.filePath(QStringLiteral("limit.db")));
    s.ensureSchema(QStringLiteral("x"));
    const int logsBefore = s.scalar(QStringLiteral("SELECT count(*) FROM Log_Work")).toInt();
    try {
        Store::Transaction t(s, Store::Transaction::Begin::Now, 1);
        s.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-01', 'first', 'a')"));
        s.exec(QStringLiteral("UPDATE Log_Work SET Content = (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                              "SELECT count(*) FROM c)"));
        t.commit();
        ADD_FAILURE() << "the runaway statement finished";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("1 秒的时限"))) << e.message().toStdString();
    }
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM Log_Work")).toInt(), logsBefore) << "the first insert went too";

    Store::Transaction next(s, Store::Transaction::Begin::Now, 1);
    s.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-01', 'next', 'a')"));
    next.commit();
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM Log_Work")).toInt(), logsBefore + 1);
}

// On the server: a write remembered by its request id runs a statement whose own limit is
// long; the transaction's limit stops it, nothing stays, not even the kept answer, and the
// same id runs again later.
TEST_F(WritePath, AWritePastWriteSecondsIsRefusedAndLeavesNothing)
{
    start({{"write_seconds", "1"}, {"sql_write_seconds", "600"}, {"sql_limit_pause_ms", "0"}});
    RawTill raw(server, QStringLiteral("till-1"));
    ASSERT_EQ(raw.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    const QString before = rowsOf(*db, {"Member", "Call_Reply"});
    QString reason;
    EXPECT_NE(raw.exec(Runaway, &reason, QStringLiteral("req-1")), 0);
    EXPECT_TRUE(reason.contains(QStringLiteral("1 秒的时限"))) << reason.toStdString();
    EXPECT_EQ(rowsOf(*db, {"Member", "Call_Reply"}), before);
    EXPECT_EQ(raw.exec(QStringLiteral("update Member set SrSMS_ZT = 1 where M_id = '00001'"), &reason, QStringLiteral("req-1")), 0)
        << reason.toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT SrSMS_ZT FROM Member WHERE M_id = '00001'")).toInt(), 1);
}

// --- commits together ---

// Tills saving at once share their syncs; each bill is still its own unit: the till whose
// member runs out of stored value has its later bills refused, whole, and the others' bills
// all saved, whole.
TEST_F(WritePath, BillsSavedTogetherAreEachWholeAndARefusedOneTakesNoOtherDown)
{
    start();
    db->exec(QStringLiteral("UPDATE Member SET M_Money = 20 WHERE M_id = '00002'"));
    const int tillsAtOnce = 6, perTill = 8;
    std::vector<std::unique_ptr<Till>> tills;
    for (int i = 0; i < tillsAtOnce; ++i)
        tills.push_back(till(QStringLiteral("till-%1").arg(i)));
    std::atomic<int> saved{0}, short_{0}, other{0};
    atOnce(tillsAtOnce, [&](int i) {
        for (int k = 0; k < perTill; ++k) {
            Sale bill = threeLineBill();
            if (i == 0) {   // 00002 holds 20: two bills of 9 paid by stored value, then no more
                bill.member = QStringLiteral("00002");
                bill.stored = 9;
                bill.cash = 0;
            }
            const int r = tills[i]->consume(bill);
            (r == 0 ? saved : (r == -4 && i == 0) ? short_ : other)++;
        }
    });
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(short_.load(), perTill - 2);
    EXPECT_EQ(saved.load(), (tillsAtOnce - 1) * perTill + 2);
    expectWholeBills(*db, saved);
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00002'")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")).toDouble(),
                     1000000 - 4.0 * (tillsAtOnce - 1) * perTill);
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT S_Amount FROM Goods WHERE G_id = 'G2'")).toDouble(), 1000000 - 2.0 * saved);
}

// Several tills save without a pause while the server is killed (SIGKILL) at a random moment,
// again and again: every bill a till was told was saved is there, whole; nothing is half there.
TEST_F(WritePath, KilledServerKeepsEveryAnsweredBillOfTillsSavingTogether)
{
    start();
    db->exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE U_Name = 'admin'"), {Password::hash(QStringLiteral("secret"), 1000)});
    db.reset();
#ifdef QZORIN_SANITIZED
    const int kills = 8;
#else
    const int kills = 20;
#endif
    const int tillsAtOnce = 4;
    std::mutex answeredLock;
    QStringList answered;
    QRandomGenerator random(20261216);
    for (int k = 0; k < kills; ++k) {
        if (k > 0) {
            ASSERT_TRUE(server.start()) << server.log().toStdString();
        }
        const quint16 port = server.port();
        std::atomic<bool> running{true};
        std::atomic<int> answers{0}, ready{0};
        std::vector<std::thread> savers;
        for (int i = 0; i < tillsAtOnce; ++i)
            savers.emplace_back([&, port, i] {
                try {
                    Rpc::Client c;
                    c.open(QStringLiteral("127.0.0.1"), port, QStringLiteral("till-%1").arg(i), ServerProcess::password());
                    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")};
                    c.call(QStringLiteral("czydl"), signOn);
                    ++ready;
                    while (running) {
                        QCborArray p = consumeParams(threeLineBill());
                        if (c.call(QStringLiteral("SaveConsume"), p).toInteger(-99) == 0) {
                            std::lock_guard lock(answeredLock);
                            answered << RpcValue::toText(p[20]);
                            ++answers;
                        }
                    }
                } catch (const PlatformError &) {
                    // the server is gone: this till's stream ends here
                }
            });
        const int before = int(random.bounded(0, 12));
        for (QDeadlineTimer deadline(60000); (ready < tillsAtOnce || answers < before) && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(answers.load(), before) << "round " << k;
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(0, 5000)));
        server.kill();
        running = false;
        for (auto &t : savers)
            t.join();
    }

    ASSERT_TRUE(server.start()) << server.log().toStdString();
    db = std::make_unique<Store>(server.databaseFile());
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    for (const QString &id : answered)
        ASSERT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM M_Consume WHERE Consume_id = ?"), {id}).toInt(), 1) << id.toStdString();
    const int bills = db->scalar(QStringLiteral("SELECT count(*) FROM M_Consume")).toInt();
    EXPECT_GE(bills, answered.size());
    EXPECT_LE(bills, answered.size() + kills * tillsAtOnce) << "at most one unanswered bill a till and kill";
    expectWholeBills(*db, bills);
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")).toDouble(), 1000000 - 4.0 * bills);
}

} // namespace
