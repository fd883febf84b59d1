// Transfer, card change and manual points against the real server process: what each
// stores, what each refuses with nothing written, two tills taking the same balance at once,
// and a card change that takes every row referring to the card with it.

#include "SaleTill.h"

#include "server/store/Schema.h"

#include <QDate>
#include <QSet>

#include <atomic>
#include <barrier>
#include <thread>

using namespace SaleTest;

namespace {

// Adds to the ShopTest fixture, which supplies server, till and db. It seeds members and wraps the
// Transfer, ChangeCardNo and UpdateMemberIntegral calls so each test reads the server's integer
// result directly.
class MemberChanges : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        // A fatal failure in the base setup leaves no usable database, so the inserts below must
        // not run.
        if (HasFatalFailure())
            return;
        // Stored-value cards for the shop's members, 00004 without one, and 00007 expired
        // yesterday (the daily update has not marked it yet).
        db->exec(QStringLiteral("UPDATE Member SET C_B_Name = '储值卡'"));
        // 00004 has a balance but no C_B_Name, so a transfer to it can only be refused for lacking
        // a stored-value card (-9), not for being empty.
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, M_Money) VALUES ('00004', '赵六', 5)"));
        // End_Data is bound as yesterday in yyyy-MM-dd form, so the server has to judge expiry
        // from the date itself rather than from any status column.
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_B_Name, M_Money, End_Data) VALUES ('00007', '孙八', '储值卡', 5, ?)"),
                 {QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))});
    }

    // Parameter order is from, to, operator text, remark, branch, amount. A reply that is not an
    // integer becomes -99, which no expected code uses.
    int transfer(Till &t, const QString &from, const QString &to, double amount, const QString &remark = QString())
    {
        QCborArray p{from, to, QStringLiteral("someone"), remark, QStringLiteral("总店"), amount};
        return int(t.call(QStringLiteral("Transfer"), p).toInteger(-99));
    }
    // Same call through the fixture's own signed-on till.
    int transfer(const QString &from, const QString &to, double amount, const QString &remark = QString())
    {
        return transfer(*till, from, to, amount, remark);
    }
    // The new card number goes first and the old one second. The fixed reason text reappears in
    // the Log_Work line checked by CardChangeTakesEveryReferringRowAlong.
    int changeCard(const QString &newId, const QString &oldId, const QString &innerNo = QString(), Till *t = nullptr)
    {
        QCborArray p{newId, oldId, QStringLiteral("卡丢失"), QStringLiteral("someone"), innerNo};
        return int((t ? t : till.get())->call(QStringLiteral("ChangeCardNo"), p).toInteger(-99));
    }
    // The amount is a signed difference, not a new total. On success the result is the member's
    // points afterwards. The remaining fixed values are not varied by any test here.
    int points(const QString &mId, qint64 amount, const QString &remark = QStringLiteral("手工调整"), Till *t = nullptr)
    {
        QCborArray p{mId, QStringLiteral("张三"), QStringLiteral("someone"), remark, amount, 999, false};
        return int((t ? t : till.get())->call(QStringLiteral("UpdateMemberIntegral"), p).toInteger(-99));
    }
    double money(const char *mId) { return db->scalar(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = ?"), {QLatin1String(mId)}).toDouble(); }
    qint64 memberPoints(const char *mId)
    {
        return db->scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = ?"), {QLatin1String(mId)}).toLongLong();
    }
    // Reads the first column of the first row as an int; every use here is a count(*).
    int rows(const QString &sql) { return db->scalar(sql).toInt(); }
    // Everything the methods may write, to show that a refusal wrote nothing.
    QString snapshot()
    {
        QStringList out;
        // Rows are ordered by M_id so two snapshots of the same data give the same string.
        for (const auto &r : db->rows(QStringLiteral("SELECT M_id, M_Money, M_Integral, Use_ID FROM Member ORDER BY M_id")))
            out << r[0].toString() + u':' + r[1].toString() + u':' + r[2].toString() + u':' + r[3].toString();
        // Row counts cover the work log, the points ledger, the transfer ledger and 00001's sub
        // cards, so a stray insert by any of the three methods changes the string.
        out << QString::number(rows(QStringLiteral("SELECT count(*) FROM Log_Work")))
            << QString::number(rows(QStringLiteral("SELECT count(*) FROM M_Integral")))
            << QString::number(rows(QStringLiteral("SELECT count(*) FROM M_Transfer")))
            << QString::number(rows(QStringLiteral("SELECT count(*) FROM Child_Member WHERE M_ID = '00001'")));
        // Joined into one string so a failing EXPECT_EQ prints the whole before and after.
        return out.join(u'|');
    }
};

TEST_F(MemberChanges, TransferMovesTheAmountAndLogsIt)
{
    // 00001 starts with 100, so 100 - 30.25 = 69.75. 00002 ends at 50.25, so it held 20 before the
    // transfer.
    EXPECT_EQ(transfer(QStringLiteral("00001"), QStringLiteral("00002"), 30.25, QStringLiteral("合并")), 0);
    EXPECT_DOUBLE_EQ(money("00001"), 69.75);
    EXPECT_DOUBLE_EQ(money("00002"), 50.25);
    // The log text carries source, target, amount and remark.
    const auto log = db->rows(QStringLiteral("SELECT Content, U_Name FROM Log_Work WHERE Content LIKE '会员转帐%'"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toString(), QStringLiteral("会员转帐：卡号00001转入卡号00002，金额30.25，备注：合并"));
    EXPECT_EQ(log[0][1].toString(), QStringLiteral("admin"));   // the signed-on operator, not ACzy
    // Its ledger: a row for each member, the signed change of its balance, in one transfer.
    const auto ledger = db->rows(QStringLiteral(
        "SELECT Transfer_No = (SELECT min(id) FROM M_Transfer), M_id, Other_M_id, Transfer_Money, Transfer_Bz, U_Name, C_Name, "
        "Transfer_DateTime FROM M_Transfer ORDER BY id"));
    // The first column is a comparison: it is 1 when the row's Transfer_No equals the smallest id
    // in M_Transfer. Both rows reading 1 shows they share one transfer number.
    ASSERT_EQ(ledger.size(), 2);
    // Transfer_DateTime must begin with today's date in yyyy-MM-dd form.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ledger[i][0].toInt(), 1) << "both rows carry the transfer's number";
        EXPECT_EQ(ledger[i][4].toString(), QStringLiteral("合并"));
        EXPECT_EQ(ledger[i][5].toString(), QStringLiteral("admin"));
        EXPECT_EQ(ledger[i][6].toString(), QStringLiteral("总店")) << "the operator's branch";
        EXPECT_TRUE(ledger[i][7].toString().startsWith(day));
        // Both rows carry the identical timestamp, not two separate clock readings.
        EXPECT_EQ(ledger[i][7], ledger[0][7]);
    }
    // Ordered by id, the source row comes first with the negative amount, and the target row
    // follows with the positive one.
    EXPECT_EQ(ledger[0][1].toString() + u'>' + ledger[0][2].toString() + u':' + ledger[0][3].toString(), QStringLiteral("00001>00002:-30.25"));
    EXPECT_EQ(ledger[1][1].toString() + u'>' + ledger[1][2].toString() + u':' + ledger[1][3].toString(), QStringLiteral("00002>00001:30.25"));

    // The whole balance goes; a cent more than what is left does not.
    EXPECT_EQ(transfer(QStringLiteral("00002"), QStringLiteral("00001"), 50.26), -5);
    // 50.26 was refused with -5 just above, while the exact 50.25 empties 00002, so 00001 has
    // 69.75 + 50.25 = 120.
    EXPECT_EQ(transfer(QStringLiteral("00002"), QStringLiteral("00001"), 50.25), 0);
    EXPECT_DOUBLE_EQ(money("00002"), 0);
    EXPECT_DOUBLE_EQ(money("00001"), 120);
}

// A file of the version before the transfer ledger gets it when the server starts on it, with
// its rows kept, and records its transfers from then on.
TEST_F(MemberChanges, AnOlderFileGetsTheTransferLedgerWhenTheServerStarts)
{
    // The till and the Store are released before the server stops, so the file is changed with no
    // connection to it left open.
    till.reset();
    db.reset();
    server.stop();
    QString error;
    // Removes the ledger table and sets schema_version to 3, so the server sees a file without
    // M_Transfer.
    ASSERT_TRUE(server.changeFile(QStringLiteral("DROP TABLE M_Transfer; UPDATE schema_version SET version = 3"), &error))
        << error.toStdString();
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // Opened after the start so it reads the upgraded file.
    db = std::make_unique<Store>(server.databaseFile());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT version FROM schema_version")).toInt(), Schema::version());
    // The member rows survive the upgrade; 00001 still has its 100.
    EXPECT_DOUBLE_EQ(money("00001"), 100);
    // A fresh till that signs on again, since the previous one was dropped along with the server.
    till = std::make_unique<Till>(server);
    ASSERT_EQ(till->signOn(), 0);
    EXPECT_EQ(transfer(QStringLiteral("00001"), QStringLiteral("00002"), 12.5), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT group_concat(M_id || ':' || Transfer_Money, ' ') FROM M_Transfer")).toString(),
              QStringLiteral("00001:-12.5 00002:12.5"));
}

TEST_F(MemberChanges, TransferRefusalsWriteNothing)
{
    // This till never signs on; it is used to show the method raises a remote error instead of
    // returning a code.
    Till anonymous(server, QStringLiteral("till-anonymous"));
    // Every case below must leave this snapshot unchanged (checked at the end).
    const QString before = snapshot();
    struct Case { const char *from, *to; double amount; int result; };
    // " 00001 " is refused as self-transfer (-7), so ids are trimmed before being compared. An
    // empty source is treated like an unknown member (-2).
    const Case cases[] = {
        {"00001", "00001", 1, -7},      // to itself
        {"00001", " 00001 ", 1, -7},
        {"00001", "88888888", 1, -8},   // the walk-in member either way
        {"88888888", "00001", 1, -8},
        {"00001", "09999", 1, -2},      // unknown
        {"", "00002", 1, -2},
        {"00001", "00003", 1, -3},      // disabled target
        {"00003", "00001", 1, -3},      // disabled source
        {"00001", "00007", 1, -3},      // expired target, not yet marked by the daily update
        {"00007", "00001", 1, -3},      // expired source
        {"00001", "00004", 1, -9},      // no stored-value card
        {"00001", "00002", 0, -4},
        {"00001", "00002", -5, -4},
        {"00001", "00002", 0.00001, -4},   // nothing at four decimals
        {"00001", "00002", 0.0049, -4},    // not a whole cent
        {"00001", "00002", 12.345, -4},
        {"00001", "00002", std::nan(""), -4},
        {"00001", "00002", 1e300, -4},
        {"00001", "00002", 100.01, -5},
    };
    // The message names source, target and amount so a failing row can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(transfer(QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.amount), c.result) << c.from << "->" << c.to << " " << c.amount;
    EXPECT_THROW(transfer(anonymous, QStringLiteral("00001"), QStringLiteral("00002"), 1), Rpc::RemoteError);
    // A 201-character remark is refused with -12 even though the amount is valid.
    EXPECT_EQ(transfer(QStringLiteral("00001"), QStringLiteral("00002"), 1, QString(201, u'x')), -12);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MemberChanges, TillsTransferringOutOfOneBalanceAtOnceNeverOverdrawIt)
{
    // Two tills move 7 yuan at a time out of 00001 (100 yuan) to two members while a third
    // spends from it: never below 0, and no money made or lost.
    std::vector<std::unique_ptr<Till>> t;
    // Each till signs on under its own name, so the server sees three separate sessions.
    for (int i = 0; i < 3; ++i) {
        t.push_back(std::make_unique<Till>(server, QStringLiteral("till-%1").arg(i)));
        ASSERT_EQ(t.back()->signOn(), 0);
    }
    // Indexed by thread number: thread 0 pays 00002 and thread 1 pays 00005, while thread 2 spends
    // instead.
    const QString targets[] = {QStringLiteral("00002"), QStringLiteral("00005")};
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_B_Name, M_Money) VALUES ('00005', '钱七', '储值卡', 0)"));
    int logged = 0;
    // Each round resets 00001 to 100 and both targets to 0, and clears M_Consume so "spent" covers
    // this round only.
    for (int round = 0; round < 5; ++round) {
        db->exec(QStringLiteral("UPDATE Member SET M_Money = CASE M_id WHEN '00001' THEN 100 ELSE 0 END "
                                "WHERE M_id IN ('00001', '00002', '00005')"));
        db->exec(QStringLiteral("DELETE FROM M_Consume"));
        // Atomic because all three threads increment them.
        std::atomic<int> moved{0}, refused{0}, other{0};
        // All three threads wait here, so their calls overlap instead of running one after
        // another.
        std::barrier start(3);
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                for (int k = 0; k < 10; ++k) {
                    // Thread 2 makes ten sales of 3 paid from the stored balance. Only 0 and -4
                    // are accepted results; anything else counts as other.
                    if (i == 2) {
                        Sale s;
                        s.lines = {{QStringLiteral("S1"), 3, 1}};
                        s.total = s.stored = 3;
                        const int r = t[i]->consume(s);
                        if (r != 0 && r != -4)
                            ++other;
                        continue;
                    }
                    // -5 is the insufficient-balance refusal seen in
                    // TransferMovesTheAmountAndLogsIt; any other nonzero code counts as other.
                    const int r = transfer(*t[i], QStringLiteral("00001"), targets[i], 7);
                    (r == 0 ? moved : r == -5 ? refused : other)++;
                }
            });
        for (auto &th : threads)
            th.join();
        EXPECT_EQ(other.load(), 0);
        // Example: 9 transfers and 10 sales give in = 63 and spent = 30, which leaves 100 - 63 -
        // 30 = 7 in 00001.
        const double left = money("00001"), in = money("00002") + money("00005");
        // SQLite's total() gives 0.0 when there are no rows, where sum() would give NULL.
        const double spent = db->scalar(QStringLiteral("SELECT total(Reserve) FROM M_Consume")).toDouble();
        EXPECT_GE(left, 0) << "round " << round;
        EXPECT_DOUBLE_EQ(in, moved * 7.0) << "round " << round;
        EXPECT_DOUBLE_EQ(left + in + spent, 100) << "round " << round;
        // Log_Work is not cleared between rounds, so the expected count of transfer lines
        // accumulates.
        logged += moved;
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE '会员转帐%'")), logged);
    }
}

// Every column of the schema that holds a member's card number, and a row that refers to
// the member in it. The check below finds any table added later without a row here.
struct Referrer
{
    // insert is an SQL template whose %1 is replaced by the card number.
    const char *table, *column, *insert;
};
// M_Transfer appears twice, once for each column that holds a card number.
const Referrer Referrers[] = {
    {"Member", "M_Introducer", "INSERT INTO Member (M_id, M_Name, M_Introducer) VALUES ('00009', '介绍的', '%1')"},
    {"Child_Member", "M_ID", "INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('00001-2', '%1')"},
    {"M_Consume", "M_id", "INSERT INTO M_Consume (Consume_id, M_id) VALUES ('B1', '%1')"},
    {"StockChange", "M_id", "INSERT INTO StockChange (Consume_id, M_id) VALUES ('B1', '%1')"},
    {"M_Money", "M_id", "INSERT INTO M_Money (M_id, M_Money) VALUES ('%1', 10)"},
    {"M_Integral", "M_id", "INSERT INTO M_Integral (M_id, Integral) VALUES ('%1', 5)"},
    {"M_Remind", "M_id", "INSERT INTO M_Remind (M_id, Remind_bz) VALUES ('%1', '生日')"},
    {"ExchangeGoods", "M_id", "INSERT INTO ExchangeGoods (M_id, G_id) VALUES ('%1', 'G1')"},
    {"Tel_Record", "M_id", "INSERT INTO Tel_Record (M_id, Tel_HM) VALUES ('%1', '139')"},
    {"M_Transfer", "M_id", "INSERT INTO M_Transfer (M_id, Other_M_id, Transfer_Money) VALUES ('%1', '00004', -1)"},
    {"M_Transfer", "Other_M_id", "INSERT INTO M_Transfer (M_id, Other_M_id, Transfer_Money) VALUES ('00004', '%1', 1)"},
};

TEST_F(MemberChanges, CardChangeTakesEveryReferringRowAlong)
{
    // Keys are lower-cased "table.column", matching how the schema walk below builds them.
    QSet<QString> covered;
    for (const Referrer &r : Referrers) {
        covered << QStringLiteral("%1.%2").arg(QLatin1String(r.table), QLatin1String(r.column)).toLower();
        // One referring row for 00001.
        db->exec(QString::fromUtf8(r.insert).arg(QStringLiteral("00001")));
        // A twin row for 00002, with the template's other fixed ids changed so it does not repeat
        // the first row's values.
        db->exec(QString::fromUtf8(r.insert).arg(QStringLiteral("00002")).replace(QStringLiteral("00009"), QStringLiteral("00008"))
                     .replace(QStringLiteral("00001-2"), QStringLiteral("00002-2")).replace(QStringLiteral("'B1'"), QStringLiteral("'B2'")));
    }
    // Tables marked serverOwn are skipped. Every other column named M_id in any case, or
    // M_Introducer, outside Member.M_id itself must appear in Referrers.
    for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
        if (d.serverOwn)
            continue;
        for (const QString &c : d.columns) {
            const QString name = Schema::columnName(c);
            const QString key = (d.name + u'.' + name).toLower();
            // M_id is compared without case because Child_Member spells it M_ID.
            const bool cardColumn = name.compare(QLatin1String("M_id"), Qt::CaseInsensitive) == 0 || name == QLatin1String("M_Introducer");
            if (cardColumn && key != QLatin1String("member.m_id")) {
                EXPECT_TRUE(covered.contains(key)) << key.toStdString() << " holds card numbers: give it a row here";
            }
        }
    }
    // A picture and an old inner number are set so the test can show the picture moves and Use_ID
    // is replaced.
    db->exec(QStringLiteral("UPDATE Member SET M_Picture = x'FFD8FFD9', Use_ID = 'OLD-INNER' WHERE M_id = '00001'"));

    // Table and column come only from the fixed Referrers list; the card number is bound as a
    // parameter.
    auto referring = [&](const Referrer &r, const char *mId) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(QLatin1String(r.table), QLatin1String(r.column)),
                          {QLatin1String(mId)}).toInt();
    };
    // Counts are taken after the inserts, so the change must carry exactly these rows.
    std::vector<std::pair<int, int>> before;   // rows of 00001 and of 00002 in each
    for (const Referrer &r : Referrers)
        before.emplace_back(referring(r, "00001"), referring(r, "00002"));

    // Both the new number and the inner number are sent with spaces; the checks below look for
    // "A0001" and "NEW-INNER", so both are trimmed.
    ASSERT_EQ(changeCard(QStringLiteral(" A0001 "), QStringLiteral("00001"), QStringLiteral(" NEW-INNER ")), 0);
    for (size_t i = 0; i < std::size(Referrers); ++i) {
        const Referrer &r = Referrers[i];
        // Each table had at least one row for 00001, so none of the checks below passes on
        // nothing.
        EXPECT_GE(before[i].first, 1) << r.table;
        EXPECT_EQ(referring(r, "A0001"), before[i].first) << r.table;
        EXPECT_EQ(referring(r, "00001"), 0) << r.table;
        EXPECT_EQ(referring(r, "00002"), before[i].second) << r.table << ": another member's rows stay";
    }
    // The member row keeps name, balance 100, points 50 and picture bytes under the new number.
    const auto m = db->rows(QStringLiteral("SELECT M_Name, M_Money, M_Integral, Use_ID, hex(M_Picture) FROM Member WHERE M_id = 'A0001'"));
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0][0].toString(), QStringLiteral("张三"));
    EXPECT_DOUBLE_EQ(m[0][1].toDouble(), 100);
    EXPECT_EQ(m[0][2].toInt(), 50);
    EXPECT_EQ(m[0][3].toString(), QStringLiteral("NEW-INNER"));
    EXPECT_EQ(m[0][4].toString(), QStringLiteral("FFD8FFD9"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Member WHERE M_id = '00001'")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content = '会员换卡：原卡号00001，新卡号A0001，备注：卡丢失'")), 1);

    // Without an inner number the old card's one goes: it must not find the member any more.
    ASSERT_EQ(changeCard(QStringLiteral("A0002"), QStringLiteral("a0001")), 0);
    // The old number was given as "a0001" and still found. With no inner number sent, Use_ID ends
    // up empty.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Use_ID FROM Member WHERE M_id = 'A0002'")).toString(), QString());
}

TEST_F(MemberChanges, CardChangeRefusalsWriteNothing)
{
    Till anonymous(server, QStringLiteral("till-anonymous"));
    // 00002 gets an inner number, so a new card whose inner number clashes with another member's
    // can be refused.
    db->exec(QStringLiteral("UPDATE Member SET Use_ID = 'INNER-2' WHERE M_id = '00002'"));
    const QString before = snapshot();
    struct Case { const char *newId, *oldId, *inner; int result; };
    const Case cases[] = {
        {"", "00001", "", -11},
        {"   ", "00001", "", -11},
        {"00002", "00001", "", -10},      // another member's number
        {"00001-1", "00001", "", -10},    // a sub card's number
        {"00001", "00001", "", -10},      // its own number
        {"0000A", "00001", "INNER-2", -10},   // another member's inner number
        {"0000A", "09999", "", -2},
        {"0000A", "88888888", "", -8},
        {"88888888", "00001", "", -10},
    };
    // The message shows the new number so a failing row can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(changeCard(QString::fromUtf8(c.newId), QString::fromUtf8(c.oldId), QString::fromUtf8(c.inner)), c.result) << c.newId;
    // A 51-character number is refused with -11, the same code as an empty one.
    EXPECT_EQ(changeCard(QString(51, u'9'), QStringLiteral("00001")), -11);
    EXPECT_THROW(changeCard(QStringLiteral("0000A"), QStringLiteral("00001"), QString(), &anonymous), Rpc::RemoteError);
    EXPECT_EQ(snapshot(), before);
    // 00001 still has its single sub card, which the "00001-1" case relied on existing.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Child_Member WHERE M_ID = '00001'")), 1);

    // A disabled card may be given a new number.
    EXPECT_EQ(changeCard(QStringLiteral("0000A"), QStringLiteral("00003")), 0);
}

TEST_F(MemberChanges, ManualPointsChangeByDifferenceWithALedgerRow)
{
    // 00001 starts this test at 50 points.
    db->exec(QStringLiteral("UPDATE Member SET M_Integral = 50 WHERE M_id = '00001'"));
    EXPECT_EQ(points(QStringLiteral("00001"), 30, QStringLiteral("活动奖励")), 80) << "the result is the points afterwards";
    EXPECT_EQ(points(QStringLiteral("00001"), -80), 0) << "all of them may go";
    EXPECT_EQ(memberPoints("00001"), 0);
    // length(Date_Time) of 19 matches a stamp of the form yyyy-MM-dd hh:mm:ss.
    const auto ledger = db->rows(QStringLiteral("SELECT M_id, Integral, U_Name, Integral_bz, length(Date_Time) FROM M_Integral ORDER BY id"));
    ASSERT_EQ(ledger.size(), 2);
    EXPECT_EQ(ledger[0][0].toString(), QStringLiteral("00001"));
    EXPECT_EQ(ledger[0][1].toInt(), 30);
    // Recorded under the signed-on operator, not the name the till sent.
    EXPECT_EQ(ledger[0][2].toString(), QStringLiteral("admin"));
    EXPECT_EQ(ledger[0][3].toString(), QStringLiteral("活动奖励"));
    EXPECT_EQ(ledger[0][4].toInt(), 19);
    EXPECT_EQ(ledger[1][1].toInt(), -80);
    // The log uses separate increase and decrease wording and writes the amount without its sign.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content IN "
                                  "('会员积分增加：卡号00001，积分30', '会员积分减少：卡号00001，积分80')")), 2);

    // A change of nothing is done and writes nothing.
    const QString before = snapshot();
    EXPECT_EQ(points(QStringLiteral("00001"), 0), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MemberChanges, ManualPointsRefusalsWriteNothing)
{
    Till anonymous(server, QStringLiteral("till-anonymous"));
    const QString before = snapshot();   // 00001 holds 50
    // 50 - 51 would go below zero, so it is refused with -6.
    EXPECT_EQ(points(QStringLiteral("00001"), -51), -6);
    EXPECT_EQ(points(QStringLiteral("09999"), 5), -2);
    EXPECT_EQ(points(QStringLiteral("88888888"), 5), -8);
    EXPECT_EQ(points(QStringLiteral("00001"), qint64(1) << 40), -4);
    // 50 + 2147483647 would go past 2147483647, the largest 32-bit int.
    EXPECT_EQ(points(QStringLiteral("00001"), 2147483647), -4) << "past what a till can hold";
    // A 201-character remark is refused with -12, as for transfers.
    EXPECT_EQ(points(QStringLiteral("00001"), 5, QString(201, u'x')), -12);
    EXPECT_THROW(points(QStringLiteral("00001"), 5, QString(), &anonymous), Rpc::RemoteError);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MemberChanges, TwoTillsTakingPointsAtOnceNeverGoBelowZero)
{
    Till second(server, QStringLiteral("till-2"));
    ASSERT_EQ(second.signOn(), 0);
    // Each round resets 00001 to 50 points; two takings of 30 cannot both fit.
    for (int round = 0; round < 10; ++round) {
        db->exec(QStringLiteral("UPDATE Member SET M_Integral = 50 WHERE M_id = '00001'"));
        // 99 is a sentinel that neither expected result uses.
        int results[2] = {99, 99};
        // The main thread and the other thread meet here so the two calls overlap.
        std::barrier start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            results[1] = points(QStringLiteral("00001"), -30, QString(), &second);
        });
        start.arrive_and_wait();
        results[0] = points(QStringLiteral("00001"), -30);
        other.join();
        // Exactly one call must win and leave 50 - 30 = 20, while the other is refused with -6.
        // Two wins would show the second reading a stale 50.
        EXPECT_EQ(std::min(results[0], results[1]), -6) << "round " << round;
        EXPECT_EQ(std::max(results[0], results[1]), 20) << "round " << round;
        EXPECT_EQ(memberPoints("00001"), 20);
    }
}

} // namespace
