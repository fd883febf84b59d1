// The send log tab against a real server: the query by days and condition, rows as tall as
// their texts, and 清除, which asks before the whole log goes.

#include "sms_centre_fixture.h"

#include "platform/widgets/HouseGrid.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

class SmsLog : public SmsCentre
{
protected:
    void SetUp() override
    {
        SmsCentre::SetUp();
        if (HasFatalFailure())
            return;
        // The first row is a second before 1 March and the last a second after 9 March ends, so
        // only the two middle rows fall in the picked range; O''Neil is how SQL stores the quote
        // of O'Neil.
        ASSERT_TRUE(Exec_SQL(QStringLiteral(
            "insert into SMS_Record (Date_Time,Tel,nr,M_Name,zt,U_Name,sl,bz) values "
            "('2026-02-28 23:59:59','13800000001','二月','','发送完成！','a',1,'会员消费'),"
            "('2026-03-01 00:00:00','13800000002','O''Neil 生日快乐','','发送完成！','a',1,'生日提醒'),"
            "('2026-03-09 23:30:00','13800000003','三月','','余额不足！','b',1,'自定义发送'),"
            "('2026-03-10 00:00:01','13800000004','以后','','发送完成！','b',1,'自定义发送')")));
        w = std::make_unique<TF_SMS>();
        child<QDateEdit>(*w, "DateTimePicker1")->setDate(QDate(2026, 3, 1));
        child<QDateEdit>(*w, "DateTimePicker2")->setDate(QDate(2026, 3, 9));
        // Each test then sees only the messages its own steps bring up.
        messages.clear();
    }
    void TearDown() override
    {
        w.reset();
        SmsCentre::TearDown();
    }
    // Walks CDS_Record from its first row, so the list keeps the order shown; an inactive dataset,
    // as after clearing, gives an empty list.
    QStringList shownTel()
    {
        QStringList out;
        if (!w->CDS_Record.Active())
            return out;
        for (w->CDS_Record.First(); !w->CDS_Record.Eof(); w->CDS_Record.Next())
            out << w->CDS_Record.FieldByName(QStringLiteral("Tel")).AsString();
        return out;
    }
    // Replaces the rights string the fixture set, for the rest of the test; TearDown clears it.
    static void rights(const QString &sysSetup)
    {
        QWriteLocker lock(&StateLock());
        Qx[PopedomArea::Sys_Setup] = sysSetup;
    }
    std::unique_ptr<TF_SMS> w;
};

TEST_F(SmsLog, QueryTakesWholeDaysAndTheConditionAsTyped)
{
    click(*w, "Button12");
    // Newest first: only the rows of 1 March 00:00:00 and 9 March 23:30:00 fall inside the whole
    // days from 1 to 9 March.
    EXPECT_EQ(shownTel(), (QStringList{QStringLiteral("13800000003"), QStringLiteral("13800000002")}));
    auto *condition = child<QLineEdit>(*w, "Edit2");
    condition->setText(QStringLiteral("O'Neil"));
    // Enter in the condition runs the query, and the quote in the typed text finds the stored
    // O'Neil row.
    QTest::keyClick(condition, Qt::Key_Return);
    EXPECT_EQ(shownTel(), QStringList{QStringLiteral("13800000002")});
    // The condition also matches part of a phone number.
    condition->setText(QStringLiteral("0003"));
    click(*w, "Button12");
    EXPECT_EQ(shownTel(), QStringList{QStringLiteral("13800000003")});
    EXPECT_TRUE(messages.texts().isEmpty());
}

// A long text or number list is drawn in full: its row grows to hold it.
TEST_F(SmsLog, ARowIsAsTallAsItsText)
{
    QStringList numbers;
    // Thirty numbers from 13900000000 to 13900000029, eleven characters each; joined by CRLF they
    // make a Tel of 30 × 11 + 29 × 2 = 388 characters.
    for (int i = 0; i < 30; ++i)
        numbers << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    ASSERT_TRUE(Exec_SQL(QStringLiteral("insert into SMS_Record (Date_Time,Tel,nr,M_Name,zt,U_Name,sl,bz) values "
                                        "('2026-03-05 10:00:00','%1','%2','','发送完成！','a',1,'自定义发送')")
                             .arg(numbers.join(QStringLiteral("\r\n")), QString(120, QChar(u'好')))));
    w->resize(900, 600);
    w->show();
    click(*w, "Button12");
    QApplication::processEvents();
    HouseGrid *grid = w->DBGridEh2();
    ASSERT_EQ(shownTel().size(), 3);
    int tall = -1, plain = -1;
    for (int r = 0; r < 3; ++r) {
        const int h = grid->rowHeight(r);
        // Only the row with the 388-character number list passes 20, so it is the tall one; the
        // two seeded rows in range hold one eleven-digit number each.
        if (w->CDS_Record.TextAt(r, w->CDS_Record.FieldIndex(QStringLiteral("Tel"))).size() > 20)
            tall = h;
        else
            plain = h;
    }
    EXPECT_GT(tall, 4 * plain) << "thirty numbers on their lines";
}

// 清除 asks, and on Yes the whole log goes whatever the operator's rights.
TEST_F(SmsLog, ClearingAsksFirst)
{
    click(*w, "Button12");
    // Withdraws the rights the fixture set, so clearing runs with none.
    rights(QStringLiteral("0000000000"));
    messages.answer(Msg::Button::No);
    click(*w, "Button14");
    ASSERT_EQ(messages.boxes().size(), 1);
    const Msg::Shown ask = messages.boxes()[0];
    EXPECT_EQ(ask.text, QStringLiteral("是否要清除所有的短信记录?"));
    EXPECT_EQ(ask.caption, QStringLiteral("系统提示"));
    EXPECT_EQ(ask.icon, Msg::Icon::Question);
    EXPECT_EQ(ask.defaultButton, Msg::Button::No);
    EXPECT_EQ(row(QStringLiteral("select count(*) from SMS_Record")), QStringLiteral("4"));
    // No still leaves the two queried rows on show.
    EXPECT_EQ(shownTel().size(), 2);

    // Yes: the whole log goes, not only the rows shown, and the list closes.
    messages.answer(Msg::Button::Yes);
    click(*w, "Button14");
    EXPECT_EQ(row(QStringLiteral("select count(*) from SMS_Record")), QStringLiteral("0"));
    EXPECT_FALSE(w->CDS_Record.Active());
    // No rights notice was raised through the fixture's hook in either pass.
    EXPECT_EQ(notices, 0);
}
