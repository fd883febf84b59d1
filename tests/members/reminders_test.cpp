// Member reminders against the real server: what falls due on a table of days (month and
// year ends, the 31st and 29 February in shorter months, lunar birthdays on the landed
// calendar), the due list's windows, the editor's round trip and its refusals, the reminders
// window's member tab with deletion only on success, and the daily list at start.

#include "member_fixture.h"

#include "GridClicks.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/util/Calendar.h"
#include "core/logic/util/NotAvailable.h"
#include "core/ui/GridServices.h"
#include "members/logic/Reminders.h"
#include "members/ui/RemindDialogs.h"
#include "members/ui/TF_Everyday.h"
#include "members/ui/TF_M_Remind.h"
#include "members/ui/TF_M_RemindSet.h"
#include "platform/report/Report.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

// Lets googletest print a QString as quoted UTF-8 text when an EXPECT_EQ on QString or QStringList
// fails, instead of printing raw bytes.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds one VALUES tuple in the column order that reminders() inserts: card, date-time text,
// type, an empty Remind_bz, content. The card goes in between plain quotes, so callers pass only
// plain card numbers. The date-time and content go through QuotedStr.
QString remindRow(const char *card, const QString &dateTime, int type, const char *content)
{
    return QStringLiteral("('%1',%2,%3,'',%4)")
        .arg(QLatin1String(card), QuotedStr(dateTime), QString::number(type), QuotedStr(QString::fromUtf8(content)));
}

} // namespace

// Fixture over the real member server. Eight members carry birthdays around month and year ends,
// and popedom notices are counted. Its helpers insert reminders, reduce a due query to sorted
// labels, set the birthday lead and withdraw a single right.
class Reminders : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        // If the base setup failed fatally, there is no server to write to, so the rest is
        // skipped.
        if (HasFatalFailure())
            return;
        // Only the birthdays of the members below.
        exec(QStringLiteral("update Member set M_Birthday=''"));
        // S-cards have BirState 0 with solar month-day birthdays, and L-cards have BirState 1 with
        // dates that the tests compare against FormatDate(...,1). The dates fall on 01-02, 12-31,
        // 02-29, 02-28 and the lunar 12-29, 12-30, 01-02 and 01-03.
        exec(QStringLiteral("insert into Member (M_id,M_Name,M_Tel,BirState,M_Birthday) values "
                            "('S0102','元二','131',0,'01-02'),('S1231','除夕','132',0,'12-31'),"
                            "('S0229','闰日','133',0,'02-29'),('S0228','二八','134',0,'02-28'),"
                            "('L1229','腊廿九','135',1,'12-29'),('L1230','腊三十','136',1,'12-30'),"
                            "('L0102','正初二','137',1,'01-02'),('L0103','正初三','138',1,'01-03')"));
        // Keeps the hook that was installed before, so TearDown can put it back.
        // ChangingRemindersNeedsItsRight expects one notice per refused click.
        previousNotice = SetPopedomNoticeHook([this] { ++notices; });
        // Drops whatever the base setup reported, so each test sees only its own messages.
        messages.clear();
    }
    void TearDown() override
    {
        // The previous hook is restored before the base teardown, so no later test counts into
        // this fixture's field.
        SetPopedomNoticeHook(previousNotice);
        {
            QWriteLocker lock(&StateLock());
            // Resets the global lead that lead() may have set, so it cannot leak into the next
            // test.
            Birthday = 0;
        }
        MemberServer::TearDown();
    }
    void reminders(const QStringList &rows)
    {
        // All rows go in as one multi-row insert, so callers pass at least one row.
        exec(QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values ") + rows.join(u','));
    }
    // A due list as labels: "B:" + card for a birthday, the content for a reminder; sorted.
    static QStringList labels(TClientDataSet &cds)
    {
        QStringList out;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const QString lx = cds.FieldByName(QStringLiteral("lx")).AsString();
            out << (lx == RemindText::Birthday ? QStringLiteral("B:") + cds.FieldByName(QStringLiteral("M_id")).AsString()
                                               : cds.FieldByName(QStringLiteral("Remind_Content")).AsString());
        }
        out.sort();
        return out;
    }
    QStringList due(const QString &sql)
    {
        TClientDataSet cds;
        // The server's messages are the failure text. On a failed select the labels of whatever
        // cds holds are still returned.
        EXPECT_TRUE(Select_SQL(sql, cds)) << sql.toStdString() << messages.texts().join('|').toStdString();
        return labels(cds);
    }
    // Only these members have a birthday, on these dates.
    void birthdays(const QList<std::pair<const char *, QString>> &dates)
    {
        // Clears every member first, so only the listed cards have a birthday afterwards.
        exec(QStringLiteral("update Member set M_Birthday=''"));
        for (const auto &[card, date] : dates)
            exec(QStringLiteral("update Member set M_Birthday=%1 where M_id='%2'").arg(QuotedStr(date), QLatin1String(card)));
    }
    static void lead(int days)
    {
        QWriteLocker lock(&StateLock());
        // Birthday is the global lead in days, written under the state lock. The reminders
        // window's birthday kind starts from this value, and TearDown sets it back to 0.
        Birthday = days;
    }
    static void takeFlag(int area, int pos)
    {
        QWriteLocker lock(&StateLock());
        // Every area string becomes twenty '1's. Then the one flag is set to '0', with pos counted
        // from 1. For example, takeFlag(PopedomArea::Member, 11) clears Qx[Member][10].
        Czy = QStringLiteral("Cashier1");
        for (QString &s : Qx)
            s = QString(20, u'1');
        Qx[area][pos - 1] = u'0';
    }
    // The row of M_Remind as "type|Remind_DateTime|Remind_bz|Remind_Content".
    QString stored(const QString &where)
    {
        TClientDataSet cds;
        // The columns are read in a fixed order, so the result compares as
        // "type|Remind_DateTime|Remind_bz|Remind_Content".
        EXPECT_TRUE(Select_SQL(QStringLiteral("select Remind_Type,Remind_DateTime,Remind_bz,Remind_Content from M_Remind where ") + where, cds));
        // No matching row gives an empty string. Several matching rows give only the first.
        if (cds.IsEmpty())
            return QString();
        cds.First();
        QStringList parts;
        for (int i = 0; i < 4; ++i)
            parts << cds.Fields(i).AsString();
        return parts.join(u'|');
    }

    // The hook that was in place before SetUp, put back by TearDown.
    PopedomNoticeHook previousNotice;
    // How many times the popedom notice hook fired during the test.
    int notices = 0;
};

TEST_F(Reminders, WhatFallsDueOnADayCarriesOverMonthAndYearEnds)
{
    // The stored forms by type: 1 daily is "HH:mm", 0 once is "yyyy-MM-dd HH:mm", 2 monthly is "dd
    // HH:mm", and 3 yearly is "MM-dd HH:mm".
    reminders({remindRow("1001", "09:00", 1, "每天"),
               remindRow("1001", "2025-02-28 09:00", 0, "一次0228"),
               remindRow("1001", "2024-12-31 23:00", 0, "一次1231"),
               remindRow("1001", "27 08:00", 2, "月27"), remindRow("1001", "28 08:00", 2, "月28"),
               remindRow("1001", "29 08:00", 2, "月29"), remindRow("1001", "30 08:00", 2, "月30"),
               remindRow("1001", "31 08:00", 2, "月31"), remindRow("1001", "01 08:00", 2, "月01"),
               remindRow("1001", "02-28 08:00", 3, "年0228"), remindRow("1001", "02-29 08:00", 3, "年0229"),
               remindRow("1001", "12-31 08:00", 3, "年1231"), remindRow("1001", "01-01 08:00", 3, "年0101"),
               remindRow("1001", "03-05 08:30", 3, "年0305")});
    // Each case gives a day, the birthday lead, and the sorted labels due. The lead widens only
    // the birthday window. For 2025-02-26 with a lead of 2, 月28 is absent but S0228 is due. On
    // 2024-04-30, April's last day also carries 月31. On 2024-12-30 a lead of 3 reaches 01-02 and
    // S0102, while a lead of 2 stops at 01-01.
    const struct
    {
        QDate day;
        int lead;
        QStringList due;
    } cases[] = {
        // A common year's February ends on the 28th: the 29th to the 31st fall due with it.
        {QDate(2025, 2, 28), 0, {"B:S0228", "B:S0229", "一次0228", "年0228", "年0229", "月28", "月29", "月30", "月31", "每天"}},
        // In a leap year each keeps its own day.
        {QDate(2024, 2, 28), 0, {"B:S0228", "年0228", "月28", "每天"}},
        {QDate(2024, 2, 29), 0, {"B:S0229", "年0229", "月29", "月30", "月31", "每天"}},
        {QDate(2024, 4, 30), 0, {"月30", "月31", "每天"}},
        {QDate(2024, 5, 30), 0, {"月30", "每天"}},
        // The year end: birthdays three days ahead reach into January.
        {QDate(2024, 12, 31), 3, {"B:S0102", "B:S1231", "一次1231", "年1231", "月31", "每天"}},
        {QDate(2024, 12, 30), 3, {"B:S0102", "B:S1231", "月30", "每天"}},
        {QDate(2024, 12, 30), 2, {"B:S1231", "月30", "每天"}},
        {QDate(2025, 1, 1), 0, {"年0101", "月01", "每天"}},
        // A window ending on a month's last day also holds the days that month lacks.
        {QDate(2025, 2, 26), 2, {"B:S0228", "B:S0229", "每天"}},
        {QDate(2025, 3, 5), 0, {"年0305", "每天"}},
    };
    for (const auto &c : cases) {
        // Names the day in any failure inside the loop.
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(due(DueTodaySQL(c.day, c.lead)), c.due);
    }
    // A negative lead finds no birthday at all.
    EXPECT_EQ(due(BirthdaysDueSQL(QDate(2025, 2, 28), -1)), QStringList());
}

TEST_F(Reminders, LunarBirthdaysFollowTheLandedCalendarOverTheLunarYearEnd)
{
    // The landed calendar: lunar 2024 ends with a month of 29 days on 2025-01-28.
    ASSERT_EQ(FormatDate(QDate(2025, 1, 27), 1), QStringLiteral("12-28"));
    // These pins on the lunar table make the cases below fail here first if the calendar data
    // differs.
    ASSERT_EQ(FormatDate(QDate(2025, 1, 28), 1), QStringLiteral("12-29"));
    ASSERT_EQ(FormatDate(QDate(2025, 1, 29), 1), QStringLiteral("01-01"));
    // Traced on the pinned table: 2025-01-27 with a lead of 3 covers lunar 12-28, 12-29, 01-01 and
    // 01-02. 12-29 ends a 29-day month, so L1230 comes with it, but L0103 lies outside. 2025-01-29
    // with a lead of 2 covers 01-01 to 01-03.
    const struct
    {
        QDate day;
        int lead;
        QStringList due;
    } cases[] = {
        {QDate(2025, 1, 27), 0, {}},
        // The short month's last day also holds the 30th.
        {QDate(2025, 1, 28), 0, {"B:L1229", "B:L1230"}},
        // Carried over the lunar new year, the 30th with the short month's end: 12-28 .. 01-02.
        {QDate(2025, 1, 27), 3, {"B:L0102", "B:L1229", "B:L1230"}},
        {QDate(2025, 1, 29), 2, {"B:L0102", "B:L0103"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(due(BirthdaysDueSQL(c.day, c.lead)), c.due);
    }
    // Rows of a birthday: which calendar and the member's date, the days ahead.
    TClientDataSet cds;
    // With the third argument true, the birthday rows carry the display columns checked below.
    ASSERT_TRUE(Select_SQL(BirthdaysDueSQL(QDate(2025, 1, 29), 2, true), cds));
    ASSERT_TRUE(cds.Locate(QStringLiteral("M_id"), {QStringLiteral("L0103")}));
    // Remind_bz joins the calendar name and the member's stored date.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Remind_bz")).AsString(), QStringLiteral("农历01-03"));
    // The lead of 2 days appears in the content text.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Remind_Content")).AsString(), QStringLiteral("会员生日提前2天提醒"));
    // The phone number comes from the fixture's insert of L0103.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("M_Tel")).AsString(), QStringLiteral("138"));
    // Beyond the lunar table there are only solar birthdays.
    EXPECT_EQ(due(BirthdaysDueSQL(QDate(2060, 1, 1), 1)), QStringList{QStringLiteral("B:S0102")});
}

TEST_F(Reminders, TheDueListsWindowsCarryOverTheirCyclesEnd)
{
    // The last row's content holds a quote, a semicolon and a comment marker. The count of 13 at
    // the end shows it stayed one stored value and left the table whole.
    reminders({remindRow("1001", "23:30", 1, "d2330"), remindRow("1001", "00:30", 1, "d0030"), remindRow("1001", "12:00", 1, "d1200"),
               remindRow("1001", "30 08:00", 2, "m30"), remindRow("1001", "02 08:00", 2, "m02"), remindRow("1001", "15 08:00", 2, "m15"),
               remindRow("1001", "12-30 08:00", 3, "y1230"), remindRow("1001", "01-02 08:00", 3, "y0102"), remindRow("1001", "06-01 08:00", 3, "y0601"),
               remindRow("1001", "2024-12-31 08:00", 0, "o1231"), remindRow("1001", "2025-01-01 08:00", 0, "o0101"),
               remindRow("1001", "2025-02-01 08:00", 0, "o0201"), remindRow("1001", "2025-01-01 08:00", 0, "x'; drop table M_Remind;--")});
    // Each window wraps past its cycle's end. 23:00 to 01:00 takes 23:30 and 00:30 but not 12:00.
    // Days 28 to 3 take 30 and 02. 12-01 to 01-31 takes 12-30 and 01-02. The once window includes
    // both of its end days and leaves out 2025-02-01.
    const struct
    {
        QString sql;
        QStringList due;
    } cases[] = {
        {DailyDueSQL(QTime(23, 0), QTime(1, 0)), {"d0030", "d2330"}},
        {DailyDueSQL(QTime(0, 0), QTime(23, 59)), {"d0030", "d1200", "d2330"}},
        {MonthlyDueSQL(QStringLiteral("28"), QStringLiteral("3")), {"m02", "m30"}},
        {MonthlyDueSQL(QStringLiteral("10"), QStringLiteral("20")), {"m15"}},
        {YearlyDueSQL(QStringLiteral("12-01"), QStringLiteral("01-31")), {"y0102", "y1230"}},
        {YearlyDueSQL(QStringLiteral("05-01"), QStringLiteral("06-30")), {"y0601"}},
        {OnceDueSQL(QDate(2024, 12, 31), QDate(2025, 1, 1)), {"o0101", "o1231", "x'; drop table M_Remind;--"}},
    };
    for (const auto &c : cases) {
        // Prints the query text on failure.
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(due(c.sql), c.due);
    }
    EXPECT_EQ(count(QStringLiteral("M_Remind")), 13);
}

// --- the editor ---

TEST_F(Reminders, TheEditorStoresEachTypeInItsFormAndReadsItBackUnchanged)
{
    // Card, name, points text and balance text, which the editor shows unchanged in its four
    // labels.
    const RemindMember member{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("120分"), QStringLiteral("100.50元")};
    // Each case gives the type index, how to fill that type's page, and the stored row before the
    // content. The monthly day "7" is stored padded as "07 00:00", with the display form
    // "07号00:00" in Remind_bz. For a once reminder, Remind_bz repeats the date-time.
    const struct
    {
        int type;
        std::function<void(TF_M_RemindSet &)> set;
        const char *row;
    } cases[] = {
        {0, [](TF_M_RemindSet &d) { d.DateTimePicker1()->setDate(QDate(2025, 7, 4)); d.DateTimePicker2()->setTime(QTime(6, 5)); },
         "0|2025-07-04 06:05|2025-07-04 06:05|"},
        {1, [](TF_M_RemindSet &d) { d.DateTimePicker3()->setTime(QTime(23, 59)); }, "1|23:59|23:59|"},
        {2, [](TF_M_RemindSet &d) { d.ComboBox2()->setCurrentText(QStringLiteral("7")); d.DateTimePicker4()->setTime(QTime(0, 0)); },
         "2|07 00:00|07号00:00|"},
        {3, [](TF_M_RemindSet &d) {
             d.ComboBox3()->setCurrentText(QStringLiteral("03"));
             d.ComboBox4()->setCurrentText(QStringLiteral("05"));
             // Month 03, day 05 and 08:30 give "03-05 08:30" and "03月05号08:30".
             d.DateTimePicker5()->setTime(QTime(8, 30));
         },
         "3|03-05 08:30|03月05号08:30|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The content has a quote, a semicolon and "--", and the type number makes it unique per
        // case. That way the where clause below matches exactly the row this case wrote.
        const QString content = QStringLiteral("回访 O'Brien; --%1").arg(c.type);
        // Queued before OpenRemindEditor, so it drives the dialog that call opens.
        WhenShown<TF_M_RemindSet>([&](TF_M_RemindSet &d) {
            EXPECT_EQ(d.cardLabel()->text() + d.nameLabel()->text() + d.pointsLabel()->text() + d.balanceLabel()->text(),
                      QStringLiteral("1001张三120分100.50元"));
            d.ComboBox1()->setCurrentIndex(c.type);
            // Choosing a type in ComboBox1 turns PageControl1 to the page with the same index.
            EXPECT_EQ(d.PageControl1()->currentIndex(), c.type);
            c.set(d);
            d.Memo1()->setPlainText(content);
            d.Button1()->click();
        });
        // True only when the dialog saved.
        ASSERT_TRUE(OpenRemindEditor(nullptr, member));
        const QString where = QStringLiteral("Remind_Content=%1 and M_id='1001'").arg(QuotedStr(content));
        const QString row = stored(where);
        EXPECT_EQ(row, QString::fromUtf8(c.row) + content);

        // Opened again on the stored row and saved unchanged: the same texts.
        TClientDataSet cds;
        ASSERT_TRUE(Select_SQL(QStringLiteral("select * from M_Remind where ") + where, cds));
        // Reads the stored row back into the form the editor takes for editing.
        const std::optional<StoredRemind> s = StoredRemindOf(cds);
        ASSERT_TRUE(s);
        WhenShown<TF_M_RemindSet>([&](TF_M_RemindSet &d) {
            // Given a stored row, the editor opens with the change title.
            EXPECT_EQ(d.windowTitle(), QStringLiteral("修改提醒"));
            EXPECT_EQ(d.ComboBox1()->currentIndex(), c.type);
            EXPECT_EQ(d.PageControl1()->currentIndex(), c.type);
            EXPECT_EQ(d.Memo1()->toPlainText(), content);
            d.Button1()->click();
        });
        ASSERT_TRUE(OpenRemindEditor(nullptr, member, s));
        // Saving without edits rewrites the same id with identical texts, which proves the form
        // round-trips.
        EXPECT_EQ(stored(QStringLiteral("id=%1").arg(s->id)), row);
    }
    // One row per type, so the edits updated rows rather than inserting new ones.
    EXPECT_EQ(count(QStringLiteral("M_Remind")), 4);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(Reminders, TheEditorRefusesWhatItCannotStoreAndStaysOpen)
{
    const RemindMember member{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("0分"), QStringLiteral("0.00元")};
    // A day the list does not hold: the reason, nothing written, the dialog still open.
    bool stayed = false;
    // Day 32 is not in the monthly list. OK must report BadDay and keep the dialog open.
    WhenShown<TF_M_RemindSet>([&](TF_M_RemindSet &d) {
        d.ComboBox1()->setCurrentIndex(2);
        d.ComboBox2()->setCurrentText(QStringLiteral("32"));
        d.Button1()->click();
        stayed = d.isVisible();
        // Left empty, a list becomes "01"; one digit gets its "0".
        QApplication::setActiveWindow(&d);
        d.ComboBox2()->setFocus();
        d.ComboBox2()->setCurrentText(QString());
        d.DateTimePicker4()->setFocus();
        EXPECT_EQ(d.ComboBox2()->currentText(), QStringLiteral("01"));
        d.ComboBox2()->setFocus();
        d.ComboBox2()->setCurrentText(QStringLiteral("7"));
        d.DateTimePicker4()->setFocus();
        EXPECT_EQ(d.ComboBox2()->currentText(), QStringLiteral("07"));
        // Escape closes the dialog without saving, so OpenRemindEditor returns false.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(OpenRemindEditor(nullptr, member));
    EXPECT_TRUE(stayed);
    // Exactly one message, the reason for the refusal.
    EXPECT_EQ(messages.texts(), QStringList{RemindText::BadDay});
    EXPECT_EQ(count(QStringLiteral("M_Remind")), 0);

    // A statement the server refuses: its message, no OK, what was typed kept.
    changeFile(QStringLiteral("create trigger no_reminders before insert on M_Remind begin select raise(abort,'locked'); end"));
    // The trigger above aborts every insert, and the message check below must count only the
    // server's refusal.
    messages.clear();
    QString kept;
    WhenShown<TF_M_RemindSet>([&](TF_M_RemindSet &d) {
        d.Memo1()->setPlainText(QStringLiteral("留着"));
        d.Button1()->click();
        // A refused save keeps the dialog open.
        stayed = d.isVisible();
        // The text that was typed must survive the refusal.
        kept = d.Memo1()->toPlainText();
        // Closes without saving, which ends the modal call below.
        d.reject();
    });
    EXPECT_FALSE(OpenRemindEditor(nullptr, member));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, QStringLiteral("留着"));
    // One message, the server's.
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(count(QStringLiteral("M_Remind")), 0);
}

TEST_F(Reminders, AStoredTimeThatDoesNotReadLeavesTheDefaults)
{
    // Built directly and never shown, so ShowStored is tested without a modal loop.
    TF_M_RemindSet d;
    const QString today = QDate::currentDate().toString(QStringLiteral("dd"));
    const QTime before = d.DateTimePicker5()->time();
    // The first value ends up in Remind_ZT and the second picks the type. "13-xx 25:61" has no
    // readable month, day or time, so the yearly page keeps today's month and day and the default
    // time.
    d.ShowStored({5, 3, QStringLiteral("13-xx 25:61"), QStringLiteral("坏的")});
    EXPECT_EQ(d.Remind_ZT, 5);
    EXPECT_EQ(d.ComboBox1()->currentIndex(), 3);
    EXPECT_EQ(d.ComboBox3()->currentText(), QDate::currentDate().toString(QStringLiteral("MM")));
    EXPECT_EQ(d.ComboBox4()->currentText(), today);
    EXPECT_EQ(d.DateTimePicker5()->time(), before);
    // A readable part is taken even when the rest is not.
    d.ShowStored({5, 2, QStringLiteral("09 nonsense"), QString()});
    EXPECT_EQ(d.ComboBox2()->currentText(), QStringLiteral("09"));
    EXPECT_EQ(d.DateTimePicker4()->time(), before);
}

// --- the reminders window ---

class RemindWindow : public Reminders
{
protected:
    void SetUp() override
    {
        Reminders::SetUp();
        if (HasFatalFailure())
            return;
        // Three daily reminders: two for 1001 and one for 2001, which the tab must keep apart.
        reminders({remindRow("1001", "09:00", 1, "第一"), remindRow("1001", "10:00", 1, "第二"), remindRow("2001", "11:00", 1, "别人")});
        w = std::make_unique<TF_M_Remind>();
        w->show();
        // Index 1 is the member tab.
        w->PageControl1()->setCurrentIndex(1);
        w->Edit1()->setText(QStringLiteral("张三"));
        // Return runs the name search.
        QTest::keyClick(w->Edit1(), Qt::Key_Return);
        // Makes 1001 the current member, whose reminders then fill CDS_Tx.
        ASSERT_TRUE(w->CDS_Hyxx.Locate(QStringLiteral("M_id"), {QStringLiteral("1001")}));
        // Drops messages produced while the window loaded.
        messages.clear();
    }
    void TearDown() override
    {
        // The window is destroyed before the base teardown restores hooks and stops the server it
        // reads from.
        w.reset();
        Reminders::TearDown();
    }
    QStringList shown()
    {
        QStringList out;
        // Contents in CDS_Tx row order, the order the grid shows.
        for (int r = 0; r < w->CDS_Tx.RecordCount(); ++r)
            out << w->CDS_Tx.TextAt(r, w->CDS_Tx.FieldIndex(QStringLiteral("Remind_Content")));
        return out;
    }
    std::unique_ptr<TF_M_Remind> w;
};

TEST_F(RemindWindow, TheMemberTabKeepsEachMembersReminders)
{
    // The search finds usable members only, and the reminders follow the member.
    EXPECT_EQ(ids(w->CDS_Hyxx), QStringList{QStringLiteral("1001")});
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("第一"), QStringLiteral("第二")}));
    // The grid's type column carries the stored type number, 1 for daily.
    EXPECT_EQ(w->RemindGrid()->model()->index(0, w->CDS_Tx.FieldIndex(QStringLiteral("Remind_Type"))).data().toInt(), 1);
    w->Edit1()->setText(QStringLiteral("李四"));
    // Button 5 reruns the member search. 李四 is card 2001, so only its reminder shows.
    w->Button(5)->click();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("别人")});
    w->Edit1()->setText(QStringLiteral("张三"));
    w->Button(5)->click();

    // Added: the member's figures in the editor, the new reminder the current row.
    WhenShown<TF_M_RemindSet>([](TF_M_RemindSet &d) {
        // The editor shows the current member's points and balance as the fixture set them for
        // 1001.
        EXPECT_EQ(d.pointsLabel()->text(), QStringLiteral("120分"));
        EXPECT_EQ(d.balanceLabel()->text(), QStringLiteral("100.50元"));
        d.Memo1()->setPlainText(QStringLiteral("第三"));
        d.Button1()->click();
    });
    // Button 6 adds a reminder for the current member.
    w->Button(6)->click();
    EXPECT_EQ(shown().size(), 3);
    // After the reload, the new reminder is the current row.
    EXPECT_EQ(w->CDS_Tx.FieldByName(QStringLiteral("Remind_Content")).AsString(), QStringLiteral("第三"));

    // Changed: the same row number after the reload.
    w->CDS_Tx.SetRecNo(2);
    // RecNo counts from 1, so row 2 is 第二 at 10:00.
    WhenShown<TF_M_RemindSet>([](TF_M_RemindSet &d) {
        EXPECT_EQ(d.DateTimePicker3()->time(), QTime(10, 0));
        d.Memo1()->setPlainText(QStringLiteral("第二改"));
        d.Button1()->click();
    });
    // Button 7 changes the current reminder. Its row number survives the reload.
    w->Button(7)->click();
    EXPECT_EQ(w->CDS_Tx.RecNo(), 2);
    EXPECT_EQ(w->CDS_Tx.FieldByName(QStringLiteral("Remind_Content")).AsString(), QStringLiteral("第二改"));

    // Deleted after the question, on the server and in the grid.
    w->CDS_Tx.First();
    // Button 8 deletes the current row after asking. The messages stub answers the question so
    // that the deletion goes ahead.
    w->Button(8)->click();
    // The question is the only message.
    EXPECT_EQ(messages.texts(), QStringList{RemindText::DeleteQuestion});
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("第二改"), QStringLiteral("第三")}));
    EXPECT_EQ(count(QStringLiteral("M_Remind"), QStringLiteral("Remind_Content='第一'")), 0);
    // Answered No: nothing goes.
    messages.answer(Msg::Button::No);
    // With the answer set to No, Button 8 removes nothing.
    w->Button(8)->click();
    EXPECT_EQ(shown().size(), 2);
    // Three rows are left: 2001's reminder, 第二改 and 第三.
    EXPECT_EQ(count(QStringLiteral("M_Remind")), 3);
}

// The reminder the user clicks is the one changed or deleted, not the one just added.
TEST_F(RemindWindow, ChangeAndDeleteActOnTheClickedRow)
{
    WhenShown<TF_M_RemindSet>([](TF_M_RemindSet &d) {
        d.Memo1()->setPlainText(QStringLiteral("第三"));
        d.Button1()->click();
    });
    // Adding leaves 第三 as the current row.
    w->Button(6)->click();
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("第三")}));
    // Clicking a row must move CDS_Tx's current row, otherwise the change would hit 第三.
    clickRow(w->RemindGrid(), 0);
    QString opened;
    WhenShown<TF_M_RemindSet>([&](TF_M_RemindSet &d) {
        opened = d.Memo1()->toPlainText();
        d.Memo1()->setPlainText(QStringLiteral("第一改"));
        d.Button1()->click();
    });
    w->Button(7)->click();
    // The editor opened on the clicked row, not on the one just added.
    EXPECT_EQ(opened, QStringLiteral("第一"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("第一改"), QStringLiteral("第二"), QStringLiteral("第三")}));

    // Row 1 is 第二. The delete must remove that row, not 第三.
    clickRow(w->RemindGrid(), 1);
    w->Button(8)->click();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("第一改"), QStringLiteral("第三")}));
    EXPECT_EQ(count(QStringLiteral("M_Remind"), QStringLiteral("Remind_Content='第二'")), 0);
}

TEST_F(RemindWindow, ADeleteTheServerDidNotDoLeavesTheRow)
{
    changeFile(QStringLiteral("create trigger keep_reminders before delete on M_Remind begin select raise(abort,'locked'); end"));
    // The trigger aborts the delete. The grid must keep the row, since it is removed only when the
    // server removes it.
    w->Button(8)->click();
    // The question first, then the server's refusal.
    EXPECT_EQ(messages.texts().size(), 2) << messages.texts().join('|').toStdString();   // the question, the refusal
    EXPECT_EQ(shown().size(), 2);
    EXPECT_EQ(count(QStringLiteral("M_Remind")), 3);
    // With the server gone, the same click must again ask, report the failure and keep the row.
    server.kill();
    messages.clear();
    w->Button(8)->click();
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(RemindWindow, ChangingRemindersNeedsItsRight)
{
    // Clears flag 11 of the Member area, which guards adding, changing and deleting.
    takeFlag(PopedomArea::Member, 11);
    // Records any dialog opened while it lives.
    ModalCloser closer;
    w->Button(6)->click();
    w->Button(7)->click();
    w->Button(8)->click();
    // No editor opens without the right.
    EXPECT_TRUE(closer.opened.isEmpty());
    // One notice per refused button.
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(messages.texts().isEmpty());
    // Nothing was deleted.
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(RemindWindow, TheDueListRunsTheChosenKindAndPrintsAndExportsItsGrid)
{
    // A birthday lead of 1 day, which the Birthdays kind later shows in SpinEdit1.
    lead(1);
    // S0102's birthday becomes tomorrow, so it falls inside the lead of 1 but not inside a lead of
    // 0.
    birthdays({{"S0102", TextFormat::monthDayText(QDate::currentDate().addDays(1))}});
    w->PageControl1()->setCurrentIndex(0);
    // Nothing printed before a query; then the window's template over the due list.
    QList<QStringList> previewed;
    // Captures the first page's texts of every report sent to output, instead of showing a
    // preview.
    const ReportOutputHook previousHook = setReportOutputHook([&](const Report &r, ReportOutput kind) {
        EXPECT_EQ(kind, ReportOutput::Preview);
        previewed << r.pageTexts(0);
        return true;
    });
    // Printing before any query sends no report.
    w->Button(2)->click();
    EXPECT_TRUE(previewed.isEmpty());

    w->Button(1)->click();
    // The all-kinds query returns the birthday plus every daily reminder, whichever member owns
    // it.
    EXPECT_EQ(labels(w->CDS_Txcx), (QStringList{"B:S0102", "别人", "第一", "第二"}));
    w->Button(2)->click();
    // The hook is restored before the asserts that may return early.
    setReportOutputHook(previousHook);
    ASSERT_EQ(previewed.size(), 1);
    const QStringList page = previewed[0];
    // Three title lines, five column headers, then four rows of five cells each.
    ASSERT_EQ(page.size(), 3 + 5 + 4 * 5) << page.join(u'|').toStdString();
    EXPECT_EQ(page.mid(0, 2), (QStringList{"提醒查询", "查询类型:所有提醒"}));
    // The print time starts with a four-digit year beginning "20".
    EXPECT_TRUE(page[2].startsWith(QStringLiteral("打印时间:20"))) << page[2].toStdString();
    EXPECT_EQ(page.mid(3, 5), (QStringList{"会员卡号", "会员姓名", "提醒类型", "提醒时间", "提醒内容"}));
    QStringList firstRow;
    w->CDS_Txcx.First();
    for (const char *f : {"M_id", "M_Name", "lx", "Remind_bz", "Remind_Content"})
        firstRow << w->CDS_Txcx.FieldByName(QLatin1String(f)).AsString();
    // The first printed row is the first dataset row, in the column order of the headers.
    EXPECT_EQ(page.mid(8, 5), firstRow);

    // Choosing a kind fills its bounds: the lead for birthdays, the whole day for daily ones.
    w->ComboBox1()->setCurrentIndex(TF_M_Remind::Birthdays);
    // The kind starts from the global lead set above.
    EXPECT_EQ(w->SpinEdit1()->value(), 1);
    w->SpinEdit1()->setValue(0);
    w->Button(1)->click();
    // A lead of 0 covers only today, and the birthday is tomorrow.
    EXPECT_TRUE(labels(w->CDS_Txcx).isEmpty());
    w->ComboBox1()->setCurrentIndex(TF_M_Remind::Daily);
    EXPECT_EQ(w->PageControl2()->currentIndex(), TF_M_Remind::Daily);
    // The daily kind defaults to the whole day, ending at 23:59.
    EXPECT_EQ(w->TimePicker(6)->time(), QTime(23, 59));
    // From 09:30 on, 第一 at 09:00 drops out and 别人 at 11:00 and 第二 at 10:00 remain.
    w->TimePicker(5)->setTime(QTime(9, 30));
    w->Button(1)->click();
    EXPECT_EQ(labels(w->CDS_Txcx), (QStringList{"别人", "第二"}));

    QString chosen;
    // Replaces the save dialog with a path in the test folder.
    const GridSaveDialog previousSave = SetGridSaveDialog([&](QWidget *, const QString &) {
        chosen = folder.filePath(QStringLiteral("due.xlsx"));
        return chosen;
    });
    // Button 3 exports the due grid to the chosen file.
    w->Button(3)->click();
    EXPECT_TRUE(QFileInfo::exists(chosen));
    SetGridSaveDialog(previousSave);

    // The member grid's 查询 is the advanced member query.
    {
        ModalCloser closer;
        // Button 9 opens the advanced member query form.
        w->Button(9)->click();
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_M_Query")});
    }
}

// --- the daily list ---

TEST_F(Reminders, TheDailyListShowsTodaysBirthdaysAndRemindersAtStart)
{
    const QDate today = QDate::currentDate();
    // S0102 has today's solar month-day. L0103 has today's lunar date from the same FormatDate the
    // list uses.
    birthdays({{"S0102", TextFormat::monthDayText(today)}, {"L0103", FormatDate(today, 1)}});
    // A monthly reminder on today's day-of-month is due, and a once reminder for tomorrow is not.
    reminders({remindRow("2001", today.toString(QStringLiteral("dd")) + QStringLiteral(" 08:00"), 2, "今日每月"),
               remindRow("2001", TextFormat::dateText(today.addDays(1)) + QStringLiteral(" 08:00"), 0, "明天一次")});

    // The list loads as the dialog is built, with no call needed.
    TF_Everyday d;
    EXPECT_EQ(labels(d.CDS), (QStringList{"B:L0103", "B:S0102", "今日每月"}));
    ASSERT_TRUE(d.CDS.Locate(QStringLiteral("M_id"), {QStringLiteral("2001")}));
    EXPECT_EQ(d.CDS.FieldByName(QStringLiteral("M_Name")).AsString(), QStringLiteral("李四"));
    // lx shows the kind as text, 每月提醒 for type 2.
    EXPECT_EQ(d.CDS.FieldByName(QStringLiteral("lx")).AsString(), QStringLiteral("每月提醒"));
    EXPECT_EQ(d.DBGridEh1()->columnTitle(2), QStringLiteral("联系电话"));
    EXPECT_EQ(d.DBGridEh1()->footerValue(0), RemindText::RowCount);

    // Every change of the tick is the stored setting.
    d.CheckBox1()->setChecked(true);
    // Each toggle writes Sys_Setup at once. No OK is needed.
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("Everyday=1")), 1);
    d.CheckBox1()->setChecked(false);
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("Everyday=0")), 1);

    // Opened by the main window, the tick shows the setting as stored now.
    exec(EverydayWriteSQL(true));
    bool ticked = false;
    WhenShown<TF_Everyday>([&](TF_Everyday &e) {
        ticked = e.CheckBox1()->isChecked();
        // Closes the dialog so OpenEveryday returns.
        QTest::keyClick(&e, Qt::Key_Escape);
    });
    OpenEveryday(nullptr);
    EXPECT_TRUE(ticked);
    // Opening and closing left the setting unchanged.
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("Everyday=1")), 1);
}

// The filter bar is one line over the due list, and every kind's page keeps the kind list and
// its own controls whole, on a screen 1024 pixels wide.
TEST_F(Reminders, TheFilterBarIsOneLineThatFitsEachKind)
{
    TF_M_Remind w;
    // Clears any window state, so that the 1024-pixel width set next is the one measured.
    w.setWindowState(Qt::WindowNoState);
    w.resize(1024, 500);
    w.show();
    for (int kind = 0; kind < w.ComboBox1()->count(); ++kind) {
        SCOPED_TRACE(kind);
        w.ComboBox1()->setCurrentIndex(kind);
        // Lets the layout settle after the page switch, before sizes are read.
        QCoreApplication::processEvents();
        EXPECT_LE(w.minimumSizeHint().width(), 1024);
        // The kind list gets at least the width it asks for.
        EXPECT_GE(w.ComboBox1()->width(), w.ComboBox1()->sizeHint().width());
        QWidget *page = w.PageControl2()->currentWidget();
        EXPECT_GE(page->width(), page->sizeHint().width());
        // The due grid begins within three combo heights of the kind list's top, so the filter bar
        // takes one line.
        EXPECT_LT(w.DueGrid()->y(), w.ComboBox1()->y() + 3 * w.ComboBox1()->height()) << "no empty band above the list";
    }
}
