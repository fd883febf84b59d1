// Wrong passwords against the real server: the operator sign-on and the member password
// check answer each wrong try in a row after a longer pause (fail_pause_ms, doubling), a good
// password starts the count again, and another till signs on and works meanwhile without
// waiting for the one being paused.

#include "SaleTill.h"

#include "../platform/RawPeer.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

using namespace SaleTest;

namespace {

class PasswordPause : public ::testing::Test
{
protected:
    void start(int baseMs, int capMs)
    {
        server.setSetting(QStringLiteral("fail_pause_ms"), QString::number(baseMs));
        server.setSetting(QStringLiteral("fail_pause_max_ms"), QString::number(capMs));
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        makeShop(*db);
        db->exec(QStringLiteral("UPDATE Member SET M_Pass = 'x1' WHERE M_id = '00001'"));
        till = std::make_unique<Till>(server);
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
    std::unique_ptr<Till> till;
};

struct Check
{
    const char *label;
    std::function<int(Till &, bool right)> call;
    int wrongResult;
};

const Check Checks[] = {
    {"operator sign-on",
     [](Till &t, bool right) { return t.signOn(QStringLiteral("admin"), right ? QStringLiteral("secret") : QStringLiteral("guess")); }, 2},
    {"member password",
     [](Till &t, bool right) {
         QCborArray p{QString(), QStringLiteral("00001"), right ? QStringLiteral("x1") : QStringLiteral("guess")};
         return int(t.call(QStringLiteral("CheckMemberPass"), p).toInteger(-99));
     },
     1},
};

qint64 timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}

TEST_F(PasswordPause, EachWrongTryInARowWaitsLongerUntilAGoodOne)
{
    constexpr int Base = 250;
    start(Base, 16 * Base);
    ASSERT_EQ(till->signOn(), 0);
    for (const Check &c : Checks) {
        SCOPED_TRACE(c.label);
        // The pauses are the least each answer waits: base, twice, four, eight, sixteen times.
        qint64 last = 0;
        for (int k = 0; k < 5; ++k) {
            last = timed([&] { EXPECT_EQ(c.call(*till, false), c.wrongResult); });
            EXPECT_GE(last, qint64(Base) << k) << "try " << k + 1;
        }
        EXPECT_EQ(c.call(*till, true), 0);
        // Counted from the start again: the next wrong try waits the first pause, a sixteenth
        // of the last one (a ratio wide enough for a loaded machine).
        const qint64 afterGood = timed([&] { EXPECT_EQ(c.call(*till, false), c.wrongResult); });
        EXPECT_GE(afterGood, Base);
        EXPECT_LT(afterGood, last);
        EXPECT_EQ(c.call(*till, true), 0);
    }
}

TEST_F(PasswordPause, ConnectionsAtOnceTakeTurnsOnOneOperator)
{
    // Three tills guessing one operator's password at once are no quicker than one. After a
    // first failure, the third to take its turn starts after the pauses of the two before it
    // (1 + 1 bases at least) and then waits its own (8 bases): 10 bases in all, where tills
    // that did not take turns would all be answered after the longest pause alone (8).
    constexpr int Base = 400;
    start(Base, 16 * Base);
    std::vector<std::unique_ptr<Till>> tills;
    for (int i = 0; i < 3; ++i)
        tills.push_back(std::make_unique<Till>(server, QStringLiteral("till-%1").arg(i)));
    ASSERT_EQ(tills[0]->signOn(QStringLiteral("admin"), QStringLiteral("guess")), 2);   // the count starts
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> threads;
    std::vector<qint64> answered(3);
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            EXPECT_EQ(tills[i]->signOn(QStringLiteral("admin"), QStringLiteral("guess")), 2);
            answered[i] = t.elapsed();
        });
    for (std::thread &th : threads)
        th.join();
    EXPECT_GE(*std::max_element(answered.begin(), answered.end()), qint64(Base) * 9);
}

TEST_F(PasswordPause, AnotherTillSignsOnWhileOneIsPaused)
{
    constexpr int Pause = 6000;
    start(Pause, Pause);
    ASSERT_EQ(till->signOn(), 0);
    QCborArray op{QStringLiteral("7"), QStringLiteral("小李"), QStringLiteral("pw"), QString(), QString(),
                  QString(), QString(), QString(), QString(), QString()};
    ASSERT_EQ(till->call(QStringLiteral("AddOperator"), op).toInteger(-99), 0);

    std::atomic<bool> pausedAnswered{false};
    Till guesser(server, QStringLiteral("till-guess"));
    std::thread guessing([&] {
        const qint64 took = timed([&] { EXPECT_EQ(guesser.signOn(QStringLiteral("admin"), QStringLiteral("guess")), 2); });
        EXPECT_GE(took, Pause);
        pausedAnswered = true;
    });

    // From another address, as another operator: signed on, twice, while the guess waits.
    rawpeer::RawPeer other = rawpeer::RawPeer::connectTo(server.port(), "127.0.0.2");
    other.authenticate(QStringLiteral("till-other"), ServerProcess::password());
    for (int seq = 1; seq <= 2; ++seq) {
        other.send(rawpeer::framed(QCborArray{seq, QStringLiteral("TServerMethods1.czydl"),
                                              QCborArray{QString(), QStringLiteral("小李"), QStringLiteral("till"), 0, QStringLiteral("pw")}}));
        const QCborArray reply = other.readFrame().toArray();
        ASSERT_EQ(reply.size(), 4) << reply.toCborValue().toDiagnosticNotation().toStdString();
        EXPECT_EQ(reply.at(3).toInteger(-99), 0);
    }
    EXPECT_FALSE(pausedAnswered) << "the other till waited for the paused one";
    guessing.join();
}

TEST_F(PasswordPause, AGuessThatHangsUpGivesBackItsTurn)
{
    // Eight guesses from one address wait for their turns and hang up. The next check from
    // that address waits only for the pauses of the failures there were, not for eight turns
    // nobody takes (which would be 16 s here).
    constexpr int Cap = 2000;
    server.setSetting(QStringLiteral("max_not_signed_on_per_address"), QStringLiteral("64"));
    start(Cap, Cap);
    ASSERT_EQ(till->signOn(QStringLiteral("admin"), QStringLiteral("guess")), 2);   // the count starts
    {
        std::vector<rawpeer::RawPeer> guesses;
        for (int i = 0; i < 8; ++i) {
            guesses.push_back(rawpeer::RawPeer::connectTo(server.port(), "127.0.0.1"));
            guesses.back().authenticate(QStringLiteral("till-guess-%1").arg(i), ServerProcess::password());
            guesses.back().send(rawpeer::framed(QCborArray{1, QStringLiteral("TServerMethods1.czydl"),
                                                           QCborArray{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0,
                                                                      QStringLiteral("guess%1").arg(i)}}));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }   // all hung up
    const qint64 took = timed([&] { EXPECT_EQ(till->signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0); });
    EXPECT_LT(took, Cap + 5000) << "answered after " << took << " ms";
}

TEST_F(PasswordPause, GuessersFromOneAddressHoldNoOneElseUp)
{
    // Eight connections from one address keep guessing admin's password, each hanging up
    // before its answer and trying again. Admin's own password from another address is
    // answered once admin's pause is over (the cap at most), not after every guess that
    // waited or hung up: a till that took no turns would wait 8 caps, one whose turns were
    // never given back far longer. The bound leaves seconds for a loaded machine.
    constexpr int Cap = 2000;
    server.setSetting(QStringLiteral("max_not_signed_on"), QStringLiteral("256"));
    server.setSetting(QStringLiteral("max_not_signed_on_per_address"), QStringLiteral("256"));
    start(250, Cap);
    std::atomic<bool> done{false};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 8; ++i)
        guessers.emplace_back([&, i] {
            for (int k = 0; !done; ++k) {
                rawpeer::RawPeer g = rawpeer::RawPeer::connectTo(server.port(), "127.0.0.1");
                g.authenticate(QStringLiteral("till-guess-%1").arg(i), ServerProcess::password());
                g.send(rawpeer::framed(QCborArray{1, QStringLiteral("TServerMethods1.czydl"),
                                                  QCborArray{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0,
                                                             QStringLiteral("guess%1").arg(k)}}));
                for (int waited = 0; waited < 600 && !done; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }   // hung up
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * Cap));   // the guesses pile up

    rawpeer::RawPeer admin = rawpeer::RawPeer::connectTo(server.port(), "127.0.0.2");
    admin.authenticate(QStringLiteral("till-admin"), ServerProcess::password());
    QElapsedTimer t;
    t.start();
    admin.send(rawpeer::framed(QCborArray{1, QStringLiteral("TServerMethods1.czydl"),
                                          QCborArray{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")}}));
    const QCborArray reply = admin.readFrame().toArray();
    const qint64 took = t.elapsed();
    done = true;
    for (std::thread &g : guessers)
        g.join();
    ASSERT_EQ(reply.size(), 4) << reply.toCborValue().toDiagnosticNotation().toStdString();
    EXPECT_EQ(reply.at(3).toInteger(-99), 0);
    EXPECT_LT(took, Cap + 6000) << "answered after " << took << " ms";
}

} // namespace
