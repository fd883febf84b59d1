// The daily member update against the real server process: what it changes, and that it
// runs once per day however many tills call it at once.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "platform/text/TextFormat.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QDate>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Today's date shifted by `offset` days, in the server's date text; day(-1) is yesterday, used
// both as an expired card end and as the day of a last run.
QString day(int offset) { return TextFormat::dateText(QDate::currentDate().addDays(offset)); }

// Each test gets a freshly started server and opens its database file directly, so tests can put
// rows in and read back what the server changed.
class Dqhy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server log is shown if the start fails, and the failed assert stops the test before
        // any call is made.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
    }

    // A new client on each call, so the one-argument update() below always talks over a connection
    // of its own, as a separate till would.
    std::unique_ptr<Rpc::Client> till()
    {
        auto c = std::make_unique<Rpc::Client>();
        c->open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("qzorin-dqhy-test"), ServerProcess::password());
        return c;
    }
    static int update(Rpc::Client &c, QString *reason = nullptr)
    {
        // The one in/out argument starts as "stale" so that a reply that leaves it untouched shows
        // up; on success the tests expect it to come back empty, on failure it holds the reason.
        QCborArray p{QString(QStringLiteral("stale"))};
        // -1 when the reply is not an integer, kept apart from the 0 (done) and 1 (failed) the
        // tests expect.
        const int r = int(c.call(QStringLiteral("Update_Dqhy"), p).toInteger(-1));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    int update(QString *reason = nullptr) { return update(*till(), reason); }

    // Written on the file as an older program left it: an end date may carry a time, wider
    // than the column the server writes.
    void addMember(const QString &id, const QString &endData, int state = 0)
    {
        ASSERT_TRUE(server.changeFile(QStringLiteral("INSERT INTO Member (M_id, M_Name, End_Data, M_State) VALUES ('%1', 'x', '%2', %3)")
                                          .arg(id, endData).arg(state)));
    }
    // The tests read 0 as usable and 1 as disabled; other states must pass through unchanged.
    int state(const QString &id) { return db->scalar(QStringLiteral("SELECT M_State FROM Member WHERE M_id = ?"), {id}).toInt(); }
    int runsLogged()
    {
        // One matching log line per run that did its work, so this counts the runs.
        return db->scalar(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE '每日会员更新%'")).toInt();
    }
    // As if the last run had been yesterday.
    void newDay() { db->exec(QStringLiteral("UPDATE Daily_Task SET Run_Date = ?"), {day(-1)}); }

    ServerProcess server;
    std::unique_ptr<Store> db;
};

TEST_F(Dqhy, DisablesUsableMembersWhoseCardExpiredBeforeToday)
{
    // The state a member is written with and the state expected after the update.
    struct Row { const char *id; QString endData; int before, after; };
    const Row rows[] = {
        {"E1", day(-1), 0, 1},
        {"E2", QStringLiteral("2000-01-01"), 0, 1},
        {"E3", day(-1) + QStringLiteral(" 23:59:59"), 0, 1},   // a time after the date
        {"T1", day(0), 0, 0},                                  // good until the end of today
        {"F1", day(1), 0, 0},
        {"N1", QString(), 0, 0},                               // never expires
        {"X1", QStringLiteral("abc"), 0, 0},                   // not a date: left alone
        {"X2", QStringLiteral("2000/01/01"), 0, 0},
        {"D1", day(-1), 1, 1},
        {"D2", day(-1), 2, 2},                                 // any other state is left as it is
    };
    for (const Row &r : rows)
        addMember(QLatin1String(r.id), r.endData, r.before);
    // The walk-in member is given an expired end date too, to show that the date alone does not
    // disable it.
    db->exec(QStringLiteral("UPDATE Member SET End_Data = ? WHERE M_id = '88888888'"), {day(-1)});

    QString reason;
    EXPECT_EQ(update(&reason), 0);
    EXPECT_EQ(reason, QString());
    for (const Row &r : rows)
        EXPECT_EQ(state(QLatin1String(r.id)), r.after) << r.id;
    EXPECT_EQ(state(QStringLiteral("88888888")), 0) << "the walk-in member stays usable";
    // Three were disabled: E1, E2 and E3. T1 and F1 are not yet expired, N1, X1 and X2 have no
    // date the update reads, and D1, D2 and the walk-in member are not counted.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Content FROM Log_Work")).toString(),
              QStringLiteral("每日会员更新：3 个到期会员已禁用"));
}

TEST_F(Dqhy, RunsOncePerDay)
{
    // Today's run happens here, before E1 exists, so the second call the same day must leave E1
    // usable.
    ASSERT_EQ(update(), 0);
    addMember(QStringLiteral("E1"), day(-1));
    QString reason;
    EXPECT_EQ(update(&reason), 0) << "a later till of the same day is told it is done";
    EXPECT_EQ(reason, QString());
    EXPECT_EQ(state(QStringLiteral("E1")), 0);
    EXPECT_EQ(runsLogged(), 1);

    // Rewinding the recorded day to yesterday makes the next call a new day's run, which now
    // disables E1.
    newDay();
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(state(QStringLiteral("E1")), 1);
    EXPECT_EQ(runsLogged(), 2);
}

TEST_F(Dqhy, TillsStartingAtOnceRunItOnce)
{
    constexpr int Tills = 4;
    std::vector<std::unique_ptr<Rpc::Client>> tills;
    for (int i = 0; i < Tills; ++i)
        tills.push_back(till());

    // Each round adds an expired member; from round 1 on, the day is rewound, so every round is a
    // new day that must run exactly once.
    for (int round = 0; round < 5; ++round) {
        const QString member = QStringLiteral("R%1").arg(round);
        addMember(member, day(-1));
        if (round > 0)
            newDay();
        std::atomic<int> ready{0};
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (auto &c : tills) {
            // Each thread uses a raw pointer into `tills`, which outlives the threads because they
            // are all joined before the round ends.
            threads.emplace_back([&, client = c.get()] {
                // A spin barrier: no thread calls until all four have arrived, so the calls reach
                // the server as close together as possible.
                ++ready;
                while (ready < Tills) { }
                if (update(*client) == 0)
                    ++done;
            });
        }
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(done, Tills) << "every till is told the update is done, round " << round;
        // Only one run is logged for the round even though every till was answered 0, so after
        // round r the total is r + 1.
        EXPECT_EQ(runsLogged(), round + 1) << "round " << round;
        EXPECT_EQ(state(member), 1);
    }
}

TEST_F(Dqhy, FailureGivesTheReasonAndLeavesTheDayToRun)
{
    addMember(QStringLiteral("E1"), day(-1));
    // The trigger aborts any change to Member with this message, so the run fails partway.
    db->exec(QStringLiteral("CREATE TRIGGER block_member BEFORE UPDATE ON Member "
                            "BEGIN SELECT RAISE(ABORT, 'member file is locked'); END;"));
    QString reason;
    EXPECT_EQ(update(&reason), 1);
    EXPECT_TRUE(reason.contains(QStringLiteral("member file is locked"))) << reason.toStdString();
    EXPECT_EQ(state(QStringLiteral("E1")), 0);
    // Neither a disabled member nor a log line is left behind by the failed run.
    EXPECT_EQ(runsLogged(), 0);

    db->exec(QStringLiteral("DROP TRIGGER block_member"));
    EXPECT_EQ(update(), 0) << "the failed run did not count as today's";
    EXPECT_EQ(state(QStringLiteral("E1")), 1);
}

// A database from before the server kept the days of its tasks: the table is made at the
// start, and the till's SQL text cannot move the day of the last run.
TEST_F(Dqhy, AnOlderDatabaseGetsTheTaskTableAtTheStartAndTheTillCannotWriteIt)
{
    // The server is stopped first so that the table is dropped while it is not running; the next
    // start must make it again.
    server.stop();
    db->exec(QStringLiteral("DROP TABLE Daily_Task"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Daily_Task'")).toInt(), 1);

    auto c = till();
    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
    // The tests expect 5 from this sign-on as admin.
    ASSERT_EQ(c->call(QStringLiteral("czydl"), signOn).toInteger(-1), 5);
    QCborArray p{QString(), QStringLiteral("update Daily_Task set Run_Date = '9999-12-31'")};
    // The till's SQL on Daily_Task is refused with 1, and the reason names the table.
    EXPECT_EQ(c->call(QStringLiteral("Exe_SQL"), p).toInteger(-1), 1);
    EXPECT_TRUE(RpcValue::toText(p[0]).contains(QStringLiteral("表 Daily_Task"))) << RpcValue::toText(p[0]).toStdString();
    addMember(QStringLiteral("E1"), day(-1));
    // The update still runs today and disables E1, so the refused write did not move the day.
    EXPECT_EQ(update(*c), 0);
    EXPECT_EQ(state(QStringLiteral("E1")), 1);
    EXPECT_EQ(runsLogged(), 1);
}

} // namespace
