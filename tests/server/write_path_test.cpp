// The server's write path on the real server and its SQLite file: writes take turns between
// peers, not connections (a peer looping a runaway statement on many connections, or several
// such peers, hold up nobody for long), packets over
// max_packet_lines are refused before anything is opened, a write past write_seconds is
// rolled back whole, and commits that share a sync to the disk are each whole, each answered
// only once done, and survive a killed server.

#include "../platform/RawPeer.h"
#include "RawTill.h"
#include "SaleTill.h"

#include "server/methods/Password.h"
#include "server/store/Store.h"
#include "server/store/WriteGate.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSet>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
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

// A hostile peer holding the session password and an operator's: connections from the given
// addresses (one each), all at once, each signed on as admin, sending the runaway UPDATE and
// hanging up as soon as it is answered, then opening again at once.
class RunawayLoops
{
public:
    RunawayLoops(quint16 port, const std::vector<const char *> &addresses)
    {
        for (const char *from : addresses)
            m_threads.emplace_back([=, this] { loop(port, from); });
    }
    ~RunawayLoops()
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
    }
    // Addresses one of whose statements has run into its limit.
    size_t stoppedAddresses()
    {
        std::lock_guard lock(m_mutex);
        return m_stoppedFrom.size();
    }

private:
    static QByteArray call(const QString &method, const QCborArray &params)
    {
        return rawpeer::framed(QCborArray{1, QStringLiteral("TServerMethods1.") + method, params});
    }
    void loop(quint16 port, const char *from)
    {
        while (!m_stop) {
            rawpeer::RawPeer peer = rawpeer::RawPeer::connectTo(port, from);
            peer.authenticate(QStringLiteral("attacker"), ServerProcess::password());
            peer.send(call(QStringLiteral("czydl"), {QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")}));
            if (peer.readFrame().toArray().at(3).toInteger(-1) != 0)
                continue;
            peer.send(call(QStringLiteral("Exe_SQL"), {QString(), Runaway}));
            pollfd p{peer.fd(), POLLIN, 0};
            while (!m_stop && ::poll(&p, 1, 50) == 0) {
            }
            if (m_stop)
                return;   // hangs up in the middle
            if (peer.readFrame().toArray().at(2).toArray().at(0).toString().contains(QStringLiteral("时限"))) {
                std::lock_guard lock(m_mutex);
                m_stoppedFrom.insert(QLatin1String(from));
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QSet<QString> m_stoppedFrom;
    std::vector<std::thread> m_threads;
};

// Bills the tills save, all at once and each one after another, in the time.
int billsIn(std::vector<std::unique_ptr<Till>> &tills, std::chrono::milliseconds span)
{
    std::atomic<int> saved{0};
    const auto until = std::chrono::steady_clock::now() + span;
    atOnce(int(tills.size()), [&](int i) {
        while (std::chrono::steady_clock::now() < until)
            if (tills[size_t(i)]->consume(threeLineBill()) == 0)
                ++saved;
    });
    return saved;
}

// A hostile peer loops the runaway UPDATE on four connections at once, hanging up and opening
// again as each is answered, from one address or from four. Once its statements are seen to
// be long, its turns keep no more than a quarter of the time however many connections it
// opens, and honest tills elsewhere keep saving at a good share of their rate alone.
TEST_F(WritePath, HonestTillsKeepTheirShareWhileAPeerLoopsRunawayWritesOnManyConnections)
{
    start({{"sql_write_seconds", "1"}, {"sql_limit_pause_ms", "0"}});   // the turns alone, without the pause
    std::vector<std::unique_ptr<Till>> honest;
    for (int i = 0; i < 4; ++i)
        honest.push_back(till(QStringLiteral("till-%1").arg(i)));
    const auto span = std::chrono::milliseconds(3000);
    const int alone = billsIn(honest, span);
    ASSERT_GT(alone, 0);
    const struct
    {
        const char *what;
        std::vector<const char *> addresses;
        size_t peers;
    } cases[] = {
        {"four connections from one address", {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2"}, 1},
        {"one connection from each of four addresses", {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, 4},
    };
    for (const auto &c : cases) {
        RunawayLoops attack(server.port(), c.addresses);
        // Nobody can tell a statement is long before it has run once.
        ASSERT_TRUE(rawpeer::waitUntil([&] { return attack.stoppedAddresses() == c.peers; })) << c.what;
        const int attacked = billsIn(honest, span);
        // A share, not a speed: without the turns by peer the honest tills saved about 1 in 80.
        EXPECT_GE(attacked, alone / 10) << c.what << ": " << attacked << " bills, " << alone << " without the peer";
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Member WHERE SrSMS_ZT > 1")).toInt(), 0)
        << "no runaway statement changed anything";
}

// --- the gate on its own ---

using Gate = WriteGate;
using namespace std::chrono_literals;

// Threads asking a gate for turns, each as one connection of a peer; the order the turns were
// given in, and when.
struct Writers
{
    explicit Writers(Gate &g) : gate(g) {}
    ~Writers() { join(); }
    // Asks for a turn as `peer`, holds it `hold`, and leaves; waits until it is queued.
    void ask(const QString &peer, Gate::Clock::duration hold = 0ms, Gate::Clock::duration patience = 5min)
    {
        const int before = gate.waiting();
        threads.emplace_back([=, this] {
            const Gate::Entry e = gate.enter(peer, patience);
            {
                std::lock_guard lock(m);
                given.push_back({peer, Gate::Clock::now(), e});
            }
            if (e != Gate::Entry::Given)
                return;
            std::this_thread::sleep_for(hold);
            gate.leave();
        });
        while (gate.waiting() == before && !answered(peer))
            std::this_thread::yield();
    }
    size_t count()
    {
        std::lock_guard lock(m);
        return given.size();
    }
    bool answered(const QString &peer)
    {
        std::lock_guard lock(m);
        return std::any_of(given.begin(), given.end(), [&](const Turn &t) { return t.peer == peer; });
    }
    void join()
    {
        for (auto &t : threads)
            t.join();
        threads.clear();
    }
    QStringList order()
    {
        QStringList o;
        for (const Turn &t : given)
            o << t.peer;
        return o;
    }
    struct Turn
    {
        QString peer;
        Gate::Clock::time_point at;
        Gate::Entry entry;
    };
    Gate &gate;
    std::mutex m;
    std::vector<Turn> given;
    std::vector<std::thread> threads;
};

// Peers get turns in the order they asked; the connections of one peer stand in line as one,
// so that a peer with three connections has one turn in each round of the others; one who
// gives up leaves its place.
TEST(WriteGateTurns, AreSharedBetweenPeersNotConnections)
{
    Gate gate;
    ASSERT_EQ(gate.enter(QStringLiteral("holder"), 0ms), Gate::Entry::Given);
    Writers w(gate);
    for (const char *peer : {"a", "a", "a", "b", "c"})
        w.ask(QLatin1String(peer));
    EXPECT_EQ(gate.enter(QStringLiteral("quitter"), 1ms), Gate::Entry::TimedOut);
    w.ask(QStringLiteral("d"));
    gate.leave();
    w.join();
    EXPECT_EQ(w.order().join(u' '), QStringLiteral("a b c d a a"));
    ASSERT_EQ(gate.enter(QStringLiteral("late"), 0ms), Gate::Entry::Given) << "the gate is free again";
    gate.leave();
}

// A long turn that held another peer up keeps its peer, every connection of it, away three
// times as long, and that time is not counted against its patience; the peer held up is not
// kept away. A long turn that held up nobody keeps nobody away.
TEST(WriteGateTurns, ALongTurnThatHeldOthersUpKeepsItsPeerAway)
{
    const auto hold = Gate::LongTurn + 50ms;
    Gate gate;
    ASSERT_EQ(gate.enter(QStringLiteral("import"), 0ms), Gate::Entry::Given);
    std::this_thread::sleep_for(hold);
    gate.leave();
    EXPECT_EQ(gate.enter(QStringLiteral("import"), 0ms), Gate::Entry::Given) << "it held up nobody";
    gate.leave();

    Writers w(gate);
    ASSERT_EQ(gate.enter(QStringLiteral("long"), 0ms), Gate::Entry::Given);
    w.ask(QStringLiteral("other"));
    std::this_thread::sleep_for(hold);
    const auto ended = Gate::Clock::now();
    gate.leave();
    w.ask(QStringLiteral("long"), 0ms, 10ms);   // another connection of the peer, with little patience
    w.ask(QStringLiteral("other"));
    w.join();
    ASSERT_EQ(w.order().join(u' '), QStringLiteral("other other long"));
    EXPECT_EQ(w.given[2].entry, Gate::Entry::Given) << "its time away is not waiting for others";
    EXPECT_GE(w.given[2].at - ended, hold * Gate::YieldFactor);
}

// Peers that took long turns lately take them one at a time and together keep no more than a
// quarter of the time: two peers in relay each wait for the other's time away as well.
TEST(WriteGateTurns, PeersWithLongTurnsShareOneQuarterOfTheTime)
{
    const auto hold = Gate::LongTurn + 50ms;
    Gate gate;
    ASSERT_EQ(gate.enter(QStringLiteral("holder"), 0ms), Gate::Entry::Given);
    Writers w(gate);
    w.ask(QStringLiteral("a"), hold);
    w.ask(QStringLiteral("b"), hold);
    w.ask(QStringLiteral("till"));   // held up by both
    gate.leave();
    while (w.count() < 3)
        std::this_thread::sleep_for(1ms);
    w.ask(QStringLiteral("a"), hold);
    w.ask(QStringLiteral("b"), hold);
    w.join();
    ASSERT_EQ(w.order().mid(0, 3).join(u' '), QStringLiteral("a b till"));
    ASSERT_EQ(w.given.size(), 5u);
    // Alone, a's next turn would come three times its turn after it ended; in relay it also
    // waits out b's time away.
    const auto first = std::min(w.given[3].at, w.given[4].at), second = std::max(w.given[3].at, w.given[4].at);
    EXPECT_GE(first - w.given[0].at, hold * (1 + 2 * Gate::YieldFactor));
    EXPECT_GE(second - first, hold) << "one at a time";
}

// A waiter kept away ends its wait when its call is interrupted.
TEST(WriteGateTurns, AWaiterKeptAwayStopsWhenInterrupted)
{
    Gate gate;
    ASSERT_EQ(gate.enter(QStringLiteral("long"), 0ms), Gate::Entry::Given);
    Writers w(gate);
    w.ask(QStringLiteral("other"));
    std::this_thread::sleep_for(Gate::LongTurn + 50ms);
    gate.leave();
    w.join();
    std::atomic<bool> interrupted{false};
    std::thread stop([&] {
        std::this_thread::sleep_for(50ms);
        interrupted = true;
    });
    EXPECT_EQ(gate.enter(QStringLiteral("long"), 5min, &interrupted), Gate::Entry::Interrupted);
    stop.join();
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
