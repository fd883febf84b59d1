// The member picker and the member password prompt on the offscreen platform against the
// real server: the picker's live search over the cashier's own dataset and its keys, the
// password checked by the server with a pause after each wrong entry.

#include "member_fixture.h"

#include "members/logic/MemberSearch.h"
#include "core/logic/session/Folders.h"
#include "members/ui/TFhint.h"
#include "members/ui/TF_M_Pass.h"
#include "members/ui/TF_OpenMember.h"
#include "platform/widgets/HouseGrid.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class MemberDialogs : public MemberServer
{
protected:
    // The cashier's matches for "张" (1001 and the disabled 1002).
    void SetUp() override
    {
        MemberServer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Select_SQL(PickerSearchSQL(SQL_Member, QStringLiteral("张")), members));
        ASSERT_EQ(members.RecordCount(), 2);
    }
    QString current() { return members.FieldByName(QStringLiteral("M_id")).AsString(); }
    TClientDataSet members;
};

TEST_F(MemberDialogs, PickerSearchFindsByEveryFieldAndQuotesTheText)
{
    const struct
    {
        const char *text;
        QStringList found;
    } cases[] = {
        {"", everyone()},                                              // every member, disabled ones too
        {"   ", everyone()},
        {"0002222", {QStringLiteral("1002")}},                         // phone fragment of a disabled member
        {"4401", {QStringLiteral("1001")}},                            // document number
        {"zxs", {QStringLiteral("1002")}},                             // shorthand
        {"O'Bri", {QStringLiteral("2002")}},                           // a quote is text
        {"x' or '1'='1", {}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        TClientDataSet cds;
        ASSERT_TRUE(Select_SQL(PickerSearchSQL(SQL_Member, text), cds)) << c.text;
        EXPECT_EQ(ids(cds), c.found) << c.text;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberDialogs, PickerShowsTheCashiersRowsAndReloadsThemAsTheCashierTypes)
{
    TF_OpenMember picker(members);
    EXPECT_EQ(picker.size(), QSize(623, 346));
    EXPECT_EQ(picker.DBGridEh1()->dataSet(), &members);
    EXPECT_EQ(picker.DBGridEh1()->columnTitle(0), QStringLiteral("会员卡号"));
    EXPECT_EQ(picker.DBGridEh1()->model()->rowCount(), 2);

    QTest::keyClicks(picker.Edit1(), QStringLiteral("7702"));
    EXPECT_EQ(ids(members), QStringList{QStringLiteral("1002")});   // the cashier's own dataset
    picker.Edit1()->clear();
    EXPECT_EQ(ids(members), everyone());
}

TEST_F(MemberDialogs, PickerKeysMoveChooseAndCancel)
{
    {
        TF_OpenMember picker(members);
        picker.show();
        picker.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        members.First();
        const QString first = current();
        QTest::keyClick(picker.Edit1(), Qt::Key_Down);
        EXPECT_NE(current(), first);
        QTest::keyClick(picker.Edit1(), Qt::Key_Up);
        EXPECT_EQ(current(), first);
        // Several rows: Enter goes to the grid, where Enter chooses.
        picker.Edit1()->setFocus();
        QTest::keyClick(picker.Edit1(), Qt::Key_Return);
        EXPECT_TRUE(picker.isVisible());
        EXPECT_TRUE(picker.DBGridEh1()->hasFocus());
        QTest::keyClick(picker.DBGridEh1(), Qt::Key_Return);
        EXPECT_EQ(picker.result(), QDialog::Accepted);
    }
    {
        TF_OpenMember picker(members);
        picker.show();
        picker.Edit1()->setText(QStringLiteral("李四"));
        QTest::keyClick(picker.Edit1(), Qt::Key_Return);   // one row: chosen at once
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(current(), QStringLiteral("2001"));
    }
    {
        TF_OpenMember picker(members);
        picker.show();
        picker.Edit1()->setText(QStringLiteral("nobody"));
        QTest::keyClick(picker.Edit1(), Qt::Key_Return);   // none: stays
        EXPECT_TRUE(picker.isVisible());
        picker.Button1()->click();                         // 选择 has nothing to choose
        EXPECT_TRUE(picker.isVisible());
        QTest::keyClick(&picker, Qt::Key_Escape);
        EXPECT_EQ(picker.result(), QDialog::Rejected);
    }
}

TEST_F(MemberDialogs, PickerWithoutFuzzySearchHasNoSearchField)
{
    TF_OpenMember picker(members);
    picker.show();
    picker.setSearchVisible(false);
    EXPECT_FALSE(picker.Edit1()->isVisible());
    EXPECT_FALSE(picker.Label1()->isVisible());

    QPushButton anchor(QStringLiteral("查询"));
    anchor.move(400, 200);
    anchor.show();
    picker.placeUnder(anchor);
    const QPoint corner = anchor.mapToGlobal(QPoint(0, anchor.height()));
    EXPECT_EQ(picker.pos(), QPoint(corner.x() - picker.width() / 2, corner.y()));
}

TEST_F(MemberDialogs, PasswordIsCheckedByTheServerSlowlyWhenWrong)
{
    bool stayed = false;
    qint64 wrongMs = 0;
    QStringList shown;
    WhenShown<TF_M_Pass>([&](TF_M_Pass &prompt) {
        EXPECT_EQ(prompt.windowTitle(), MemberText::PasswordTitle);
        EXPECT_EQ(prompt.Edit1()->echoMode(), QLineEdit::Password);
        QElapsedTimer t;
        t.start();
        prompt.Edit1()->setText(QStringLiteral("ab1"));   // case counts
        prompt.Button1()->click();
        wrongMs = t.elapsed();
        stayed = prompt.isVisible();
        EXPECT_EQ(prompt.Edit1()->selectedText(), QStringLiteral("ab1"));
        shown = messages.texts();
        prompt.Edit1()->setText(QStringLiteral("  Ab1 "));   // spaces around do not count
        QTest::keyClick(prompt.Edit1(), Qt::Key_Return);
    });
    EXPECT_TRUE(AskMemberPass(nullptr, QStringLiteral("2001")));
    EXPECT_TRUE(stayed);
    EXPECT_GE(wrongMs, 10);   // the first pause of a wrong password (fail_pause_ms of the test servers)
    EXPECT_EQ(shown, QStringList{MemberText::WrongPassword});
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
}

TEST_F(MemberDialogs, CancelledOrRefusedPromptDoesNotLetTheCashierOn)
{
    WhenShown<TF_M_Pass>([](TF_M_Pass &prompt) { prompt.Button2()->click(); });
    EXPECT_FALSE(AskMemberPass(nullptr, QStringLiteral("2001")));

    // A member the server does not know: its reason, and the prompt stays.
    WhenShown<TF_M_Pass>([](TF_M_Pass &prompt) {
        prompt.Edit1()->setText(QStringLiteral("x"));
        prompt.Button1()->click();
        EXPECT_TRUE(prompt.isVisible());
        QTest::keyClick(&prompt, Qt::Key_Escape);
    });
    EXPECT_FALSE(AskMemberPass(nullptr, QStringLiteral("9999")));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("服务器返回提示！会员卡号不存在")});
}

// The payment confirmation: its question, and the print tick remembered across dialogs.
TEST(PaymentConfirmation, AsksForTheAmountAndRemembersThePrintTick)
{
    QTemporaryDir folder;
    SetDataFolder(folder.path());
    EXPECT_EQ(PaymentQuestion(Currency::fromRaw(123450)), QStringLiteral("交费金额为：12.35元。是否确定本次收费？"));
    {
        TFhint first(QStringLiteral("q"));
        EXPECT_FALSE(first.CheckBox1()->isChecked());
        first.CheckBox1()->setChecked(true);
    }
    TFhint second(QStringLiteral("q"));
    EXPECT_TRUE(second.CheckBox1()->isChecked());
    EXPECT_TRUE(second.printTicket());
    SetDataFolder(QString());
}
