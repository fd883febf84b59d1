// The birthday greeting pass: its windows (year end, lunar calendar), and the pass against a
// real server database with the simulated gateway. (While the main window uses the session
// at the same time: tests/shell.)

#include "birthday_session.h"

#include "core/logic/util/Calendar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include <mutex>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using BirthdayQuery::Range;

namespace BirthdayQuery {
static void PrintTo(const Range &r, std::ostream *os) { *os << r.from.toStdString() << ".." << r.to.toStdString(); }
}

TEST(BirthdayWindow, SolarRangesSplitAtTheYearEnd)
{
    struct Case
    {
        QDate today;
        int days;
        QList<Range> ranges;
    };
    const Case cases[] = {
        {QDate(2026, 3, 10), 0, {{"03-10", "03-10"}}},
        {QDate(2026, 2, 26), 5, {{"02-26", "03-03"}}},   // 02-29 lies inside as text
        {QDate(2026, 12, 28), 7, {{"12-28", "12-31"}, {"01-01", "01-04"}}},
        {QDate(2026, 12, 31), 1, {{"12-31", "12-31"}, {"01-01", "01-01"}}},
        {QDate(2026, 5, 1), -1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BirthdayQuery::solarRanges(c.today, c.days), c.ranges) << c.today.toString().toStdString();
}

TEST(BirthdayWindow, LunarRangesFollowTheLunarCalendar)
{
    // Lunar new year 2027 falls on 2027-02-06: the window from 2027-02-03 crosses it.
    const QDate today(2027, 2, 3);
    const auto across = BirthdayQuery::lunarRanges(today, 7);
    ASSERT_EQ(across.size(), 2);
    EXPECT_EQ(across[0].from, FormatDate(today, 1));
    EXPECT_TRUE(across[0].to.startsWith(QStringLiteral("12-")));
    EXPECT_EQ(across[1].from, QStringLiteral("01-01"));
    EXPECT_EQ(across[1].to, FormatDate(today.addDays(7), 1));

    // Lunar 2025 has a leap sixth month: a window running into it starts a second range at
    // its first day instead of spanning the whole year.
    ASSERT_EQ(GetLeapMonth(2025), 6);
    const auto leap = BirthdayQuery::lunarRanges(QDate(2025, 7, 20), 10);
    ASSERT_EQ(leap.size(), 2);
    EXPECT_EQ(leap[0].from, FormatDate(QDate(2025, 7, 20), 1));
    EXPECT_EQ(leap[1].from, QStringLiteral("06-01"));
    EXPECT_EQ(leap[1].to, FormatDate(QDate(2025, 7, 30), 1));

    // An ordinary window is one range of the lunar texts, never the solar ones.
    const auto plain = BirthdayQuery::lunarRanges(QDate(2026, 12, 28), 7);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].from, FormatDate(QDate(2026, 12, 28), 1));
    EXPECT_NE(plain[0].from, QStringLiteral("12-28"));

    EXPECT_THROW(BirthdayQuery::lunarRanges(QDate(2051, 3, 1), 0), PlatformError);
}

TEST(BirthdayWindow, QueryTexts)
{
    EXPECT_TRUE(BirthdayQuery::selectText({}, {}, 2026).isEmpty());
    const QString sql = BirthdayQuery::selectText({{"12-28", "12-31"}, {"01-01", "01-04"}}, {{"11-20", "11-27"}}, 2026);
    EXPECT_EQ(sql,
              QStringLiteral(
                  "select M_id,M_Name,'生日提醒' as lx,'公历'+M_Birthday as Remind_bz,M_Tel,M_Consume,M_Integral "
                  "from Member where BirState=0 and M_Birthday<>'' and ((M_Birthday>='12-28' and M_Birthday<='12-31') "
                  "or (M_Birthday>='01-01' and M_Birthday<='01-04')) and (SrSMS_ZT<>'2026' or SrSMS_ZT is null) "
                  "union all "
                  "select M_id,M_Name,'生日提醒' as lx,'农历'+M_Birthday as Remind_bz,M_Tel,M_Consume,M_Integral "
                  "from Member where BirState=1 and M_Birthday<>'' and ((M_Birthday>='11-20' and M_Birthday<='11-27')) "
                  "and (SrSMS_ZT<>'2026' or SrSMS_ZT is null)"));
    EXPECT_EQ(BirthdayQuery::markText(QStringLiteral("O'1"), 2026),
              QStringLiteral("update Member set SrSMS_ZT='2026' where M_ID='O''1'"));
}

// --- the pass against the real server ---

TEST_F(BirthdayPass, GreetsTheRightMembersOnceAndMarksOnlyAcceptedOnes)
{
    const QByteArray lunarToday = FormatDate(Today, 1).toUtf8();
    const Member members[] = {
        {"A1", "甲", "13900000001", "12-30", 0, ""},
        {"A2", "乙", "13900000002", "01-03", 0, "2025"},      // across the year end; greeted last year
        {"B1", "丙", "13900000003", "12-29", 0, "2026"},      // greeted this year
        {"C1", "丁", "  ", "12-28", 0, ""},                   // no phone
        {"D1", "违禁者", "13900000004", "12-31", 0, ""},      // the gateway refuses the text
        {"E1", "戊", "13900000005", lunarToday.constData(), 1, ""},
        {"E2", "己", "13900000006", "12-30", 1, ""},          // lunar 12-30 is not in this window
        {"F1", "庚", "13900000007", "01-05", 0, ""},          // past the window
        {"G1", "辛", "13900000008", "12-30", 0, nullptr},     // never greeted (NULL)
    };
    for (const Member &m : members)
        add(m);

    Send_Hysr(Today);

    EXPECT_EQ(sentTo(), (QStringList{"13900000001", "13900000002", "13900000008", "13900000005"}));
    const auto sent = gateway->sent();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].message, QStringLiteral("甲，公历12-30生日快乐"));
    EXPECT_EQ(sent[3].message, QStringLiteral("戊，农历") + FormatDate(Today, 1) + QStringLiteral("生日快乐"));
    const std::pair<const char *, const char *> marks[] = {
        {"A1", "2026"}, {"A2", "2026"}, {"B1", "2026"}, {"C1", ""}, {"D1", ""},
        {"E1", "2026"}, {"E2", ""},     {"F1", ""},     {"G1", "2026"},
    };
    for (const auto &[id, year] : marks)
        EXPECT_EQ(greetedYear(QString::fromUtf8(id)), QString::fromUtf8(year)) << id;

    TClientDataSet log;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select zt,bz from SMS_Record order by id"), log));
    ASSERT_EQ(log.RecordCount(), 5);
    for (log.First(); !log.Eof(); log.Next())
        EXPECT_EQ(log.FieldByName(QStringLiteral("bz")).AsString(), QStringLiteral("生日提醒"));

    // The next pass the same day sends nothing more: the greeted are marked and the refused
    // one waits for another day.
    Send_Hysr(Today);
    EXPECT_EQ(gateway->sent().size(), 4);
    const int checks = int(gateway->checkedTexts().size());
    ForgetBirthdayAttempts();
    Send_Hysr(Today);
    EXPECT_EQ(gateway->checkedTexts().size(), checks + 1);   // only the refused member again
    EXPECT_EQ(greetedYear(QStringLiteral("D1")), QString());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(BirthdayPass, NothingIsSentOrMarkedWithoutAnAccount)
{
    add({"A1", "甲", "13900000001", "12-28", 0, ""});
    {
        QWriteLocker lock(&StateLock());
        SMS_Pass.clear();
    }
    Send_Hysr(Today);
    EXPECT_TRUE(gateway->sent().isEmpty());
    EXPECT_EQ(greetedYear(QStringLiteral("A1")), QString());
}

TEST_F(BirthdayPass, QuittingDuringAPassGreetsNobodyTwiceAtTheNextStart)
{
    add({"Q1", "甲", "13500000001", "12-29", 0, ""});
    add({"Q2", "乙", "13500000002", "12-30", 0, ""});
    add({"Q3", "丙", "13500000003", "12-31", 0, ""});
    SetBirthdaySpacing(60000);
    ASSERT_TRUE(StartBirthdayPass(Today));
    QDeadlineTimer deadline(20000);
    while (gateway->sent().isEmpty() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(gateway->sent().size(), 1);

    // The program ends while the pass waits after its first greeting.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(BirthdayPassRunning());
    EXPECT_EQ(gateway->sent().size(), 1);

    // The next start greets the others, and the first one no more.
    ForgetBirthdayAttempts();
    SetBirthdaySpacing(1);
    ASSERT_TRUE(StartBirthdayPass(Today));
    ASSERT_TRUE(WaitForBirthdayPass(60000));
    EXPECT_EQ(sentTo(), (QStringList{"13500000001", "13500000002", "13500000003"}));
    for (const char *id : {"Q1", "Q2", "Q3"})
        EXPECT_EQ(greetedYear(QString::fromUtf8(id)), QStringLiteral("2026")) << id;
}

TEST_F(BirthdayPass, AFailingServerCallOnTheWorkerShowsNothingAndEndsThePass)
{
    struct Case
    {
        const char *what, *table;
        int sent;              // greetings that went out before the failure
        const char *marked;    // SrSMS_ZT of the first member afterwards
    };
    const Case cases[] = {
        {"the SMS settings cannot be read", "SMS_SYS", 0, ""},
        {"the SMS log cannot be written", "SMS_Record", 1, "2026"},   // the greeting went out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server.changeFile(QStringLiteral("delete from Member")));
        add({"F1", "甲", "13300000001", "12-29", 0, ""});
        add({"F2", "乙", "13300000002", "12-30", 0, ""});
        const QString table = QString::fromUtf8(c.table);
        ASSERT_TRUE(server.changeFile(QStringLiteral("alter table %1 rename to %1_gone").arg(table)));
        const qsizetype before = gateway->sent().size();
        {
            LogRecorder log;
            ASSERT_TRUE(StartBirthdayPass(Today));
            ASSERT_TRUE(WaitForBirthdayPass(60000));
            QCoreApplication::processEvents();   // a box asked for on the worker would come now
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
            EXPECT_EQ(log.lines(QStringLiteral("birthday pass ended:")).size(), 1) << log.lines().join('\n').toStdString();
            EXPECT_TRUE(log.lines(SmsSecret).isEmpty());
            EXPECT_TRUE(log.lines(ServerProcess::password()).isEmpty());
        }
        EXPECT_EQ(gateway->sent().size() - before, c.sent);
        EXPECT_EQ(greetedYear(QStringLiteral("F1")), QString::fromUtf8(c.marked));
        EXPECT_EQ(greetedYear(QStringLiteral("F2")), QString());   // the pass ended before it
        ASSERT_TRUE(server.changeFile(QStringLiteral("alter table %1_gone rename to %1").arg(table)));
    }
}

TEST_F(BirthdayPass, ARefusedGreetingIsLoggedOncePerMemberAndDay)
{
    add({"R1", "违禁者", "13200000001", "12-30", 0, ""});
    add({"R2", "甲", "13200000002", "12-30", 0, ""});
    const QString refusal = QStringLiteral("短信内容含有非法字符：违禁");
    LogRecorder log;

    Send_Hysr(Today);
    Send_Hysr(Today);   // the timer is armed again by every content check
    auto lines = log.lines(QStringLiteral("birthday pass:"));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("R1")));
    EXPECT_TRUE(lines[0].contains(refusal));

    // The next day it is tried and logged again; the log of sends has a row for each try.
    Send_Hysr(Today.addDays(1));
    EXPECT_EQ(log.lines(QStringLiteral("birthday pass:")).size(), 2);
    TClientDataSet rows;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select zt from SMS_Record where Tel='13200000001'"), rows));
    ASSERT_EQ(rows.RecordCount(), 2);
    for (rows.First(); !rows.Eof(); rows.Next())
        EXPECT_EQ(rows.FieldByName(QStringLiteral("zt")).AsString(), refusal);
    EXPECT_EQ(greetedYear(QStringLiteral("R1")), QString());
    EXPECT_EQ(gateway->sent().size(), 1);   // R2, once
    EXPECT_TRUE(messages.texts().isEmpty());
}
