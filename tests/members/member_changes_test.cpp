// Transfer, card change and manual points on the offscreen platform against the real server:
// each dialog opened through its entry point shows the member as the server holds it, stops
// on the checks before any call, and leaves the server to refuse what another till changed
// meanwhile.

#include "member_fixture.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Folders.h"
#include "members/logic/MemberChanges.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/TF_Integral.h"
#include "members/ui/TF_M_Change.h"
#include "members/ui/TF_M_Transfer.h"
#include "platform/rpc/Rpc.h"
#include "platform/widgets/HouseGrid.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

// Fixture that adds three stored-value-card members to the server's data on top of the base member
// set: 3001 with a balance of 10, 3002 with 0, and 3003 with M_State 1. The tests below use them
// as transfer targets and as the disabled member that must never be offered. The closing
// `messages.clear()` drops any text the inserts produced, so each test sees only its own boxes.
class MemberChangeDialogs : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        // The base SetUp may stop on a fatal assertion, and the inserts below would then run
        // against a server that never started.
        if (HasFatalFailure())
            return;
        // Targets: two with stored-value cards found by "王", one disabled.
        exec(QStringLiteral("insert into Member (M_id,M_Name,M_Shorthand,C_B_Name,M_Money) values ('3001','王五','WW','储值卡',10)"));
        exec(QStringLiteral("insert into Member (M_id,M_Name,M_Shorthand,C_B_Name,M_Money) values ('3002','王小五','WXW','储值卡',0)"));
        exec(QStringLiteral("insert into Member (M_id,M_Name,C_B_Name,M_State) values ('3003','王禁用','储值卡',1)"));
        messages.clear();
    }
    // Reads the balance straight from the server's table rather than from the dialog, so a check
    // sees what was committed. The id is placed into the SQL as is, which suits the fixed literal
    // ids the tests pass.
    static double money(const char *mId) { return value(QStringLiteral("select M_Money from Member where M_id='%1'").arg(QLatin1String(mId))).toDouble(); }
    // Reads the points the same way as money(): straight from the server's table.
    static int points(const char *mId) { return value(QStringLiteral("select M_Integral from Member where M_id='%1'").arg(QLatin1String(mId))).toInt(); }
    // Turns the inner (ID card) number feature on or off for the next dialog opened. The
    // card-change tests use it to show or hide the ID panel.
    static void setUseId(bool on)
    {
        // Use_ID is shared session state, so it is written under the write side of StateLock, the
        // same lock other code takes to read it.
        QWriteLocker lock(&StateLock());
        Use_ID = on;
    }
};

// Runs TransferTargetsSQL for several search texts with 1001 as the source and compares the ids
// found. The rules checked are that the source, members without a stored-value card and disabled
// members are left out, that the shorthand matches regardless of case, and that a quote stays part
// of the searched text.
TEST_F(MemberChangeDialogs, TransferTargetsAreOtherUsableMembersWithAStoredValueCard)
{
    const struct
    {
        const char *text;
        QStringList found;
    } cases[] = {
        {"", {QStringLiteral("3001"), QStringLiteral("3002")}},   // not 1001 itself, not 2001 (no card), not 3003
        {"王", {QStringLiteral("3001"), QStringLiteral("3002")}},
        {"wxw", {QStringLiteral("3002")}},                         // shorthand
        {"100", {}},                                               // only the source matches
        {"x' or '1'='1", {}},                                      // a quote is text
    };
    for (const auto &c : cases) {
        TClientDataSet cds;
        // The streamed text is the case's search string, so a failure names the input that broke.
        ASSERT_TRUE(Select_SQL(TransferTargetsSQL(QString::fromUtf8(c.text), QStringLiteral("1001")), cds)) << c.text;
        EXPECT_EQ(ids(cds), c.found) << c.text;
    }
}

TEST_F(MemberChangeDialogs, TransferChecksConfirmsAndMovesTheAmount)
{
    exec(QStringLiteral("update Member set M_Money=80.5 where M_id='1001'"));   // after any list was read
    QStringList checks, question;
    bool stayedAfterNo = false;
    WhenShown<TF_M_Transfer>([&](TF_M_Transfer &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("会员转帐"));
        // The source labels come in order: card number, name, card type, then two amount labels
        // that both hold the balance while nothing has been moved.
        EXPECT_EQ(d.sourceLabel(0)->text(), QStringLiteral("1001"));
        EXPECT_EQ(d.sourceLabel(1)->text(), QStringLiteral("张三"));
        EXPECT_EQ(d.sourceLabel(2)->text(), QStringLiteral("储值卡"));
        EXPECT_EQ(d.sourceLabel(3)->text(), QStringLiteral("80.50元"));
        EXPECT_EQ(d.sourceLabel(4)->text(), QStringLiteral("80.50元"));
        EXPECT_DOUBLE_EQ(d.dxCurrencyEdit1()->value(), 80.5);

        // With no target chosen, the check sends focus back to the card field, and its text is the
        // first of the three collected checks.
        d.Button1()->click();   // no target yet
        EXPECT_EQ(d.focusWidget(), d.Edit1());

        d.Edit1()->setText(QStringLiteral("王"));
        QTest::keyClick(d.Edit1(), Qt::Key_Return);   // two matches: the chooser
        ASSERT_TRUE(d.Panel1()->isVisible());
        EXPECT_EQ(d.DBGridEh1()->model()->rowCount(), 2);
        QTest::keyClick(d.DBGridEh1(), Qt::Key_Return);
        EXPECT_FALSE(d.Panel1()->isVisible());
        // Either 3001 or 3002 may be first in the chooser, so the test keeps whichever was taken
        // and checks the fields against it.
        const QString target = d.hykh();
        ASSERT_FALSE(target.isEmpty());
        EXPECT_EQ(d.Edit1()->text(), target);
        EXPECT_EQ(d.targetLabel(1)->text(), QStringLiteral("储值卡"));

        // 80.51 is above the 80.50 balance, which gives AmountAboveBalance. The 0 that follows
        // gives NoAmount and puts focus on the amount.
        d.dxCurrencyEdit1()->setValue(80.51);
        d.Button1()->click();
        d.dxCurrencyEdit1()->setValue(0);
        d.Button1()->click();
        EXPECT_EQ(d.focusWidget(), d.dxCurrencyEdit1());
        checks = messages.texts();
        messages.clear();

        d.dxCurrencyEdit1()->setValue(30);
        QTest::keyClick(d.dxCurrencyEdit1(), Qt::Key_Return);   // to the remark
        EXPECT_EQ(d.focusWidget(), d.Edit2());
        d.Edit2()->setText(QStringLiteral("合卡"));
        // Return in the remark field goes straight to the confirmation. The first answer is No, so
        // the dialog must still be shown and exactly one question recorded. The answer Yes is set
        // before the final click.
        messages.answer(Msg::Button::No);
        QTest::keyClick(d.Edit2(), Qt::Key_Return);
        stayedAfterNo = d.isVisible();
        question = messages.texts();
        messages.answer(Msg::Button::Yes);
        d.Button1()->click();
    });
    EXPECT_TRUE(OpenTransfer(nullptr, QStringLiteral("1001")));
    EXPECT_EQ(checks, (QStringList{MemberChangeText::NoTarget, MemberChangeText::AmountAboveBalance, MemberChangeText::NoAmount}));
    EXPECT_TRUE(stayedAfterNo);
    ASSERT_EQ(question.size(), 1);
    // The target is known only up to its prefix "30", because the chooser's order decided whether
    // 3001 or 3002 was taken.
    EXPECT_TRUE(question[0].startsWith(QStringLiteral("转出的会员卡为1001，转入的会员卡为30")));
    EXPECT_TRUE(question[0].endsWith(QStringLiteral("，转入金额为30.00元\r确认本次转帐吗？")));
    EXPECT_DOUBLE_EQ(money("1001"), 50.5);
    EXPECT_DOUBLE_EQ(money("3001") + money("3002"), 40);
    // The remark typed in the dialog ends the work-log line, so the LIKE pattern proves the remark
    // reached the server.
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("Content like '会员转帐%合卡'")), 1);
}

// The dialog shows 100.50 on 1001, and another till then lowers the balance to 10 on the server.
// The send still carries 100.50, the server refuses it with the same AmountAboveBalance text the
// local check uses, and neither balance changes.
TEST_F(MemberChangeDialogs, TransferOfABalanceSpentMeanwhileIsRefusedByTheServer)
{
    bool stayed = false;
    WhenShown<TF_M_Transfer>([&](TF_M_Transfer &d) {
        d.Edit1()->setText(QStringLiteral("3001"));
        d.Button3()->click();   // one match: taken at once
        EXPECT_FALSE(d.Panel1()->isVisible());
        EXPECT_EQ(d.hykh(), QStringLiteral("3001"));
        // 3001 is the only match, so Button3 takes it without showing the chooser, and its balance
        // of 10 appears in the target labels.
        EXPECT_EQ(d.targetLabel(2)->text(), QStringLiteral("10.00元"));
        exec(QStringLiteral("update Member set M_Money=10 where M_id='1001'"));   // another till spent it
        d.Button1()->click();   // 100.50 as shown
        stayed = d.isVisible();
        // Typing over the target drops it: nothing goes to a card that is not shown.
        QTest::keyClicks(d.Edit1(), QStringLiteral("2"));
        EXPECT_TRUE(d.hykh().isEmpty());
        EXPECT_TRUE(d.targetLabel(0)->text().isEmpty());
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // Esc closes the dialog, so OpenTransfer reports that nothing was done, even though the
    // confirmation was asked.
    EXPECT_FALSE(OpenTransfer(nullptr, QStringLiteral("1001")));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.texts().size(), 2);   // the question, then the refusal
    // The refusal is prefixed with GatewayText::ServerRefused, which tells it apart from the
    // identical local check.
    EXPECT_EQ(messages.texts()[1], GatewayText::ServerRefused + MemberChangeText::AmountAboveBalance);
    EXPECT_DOUBLE_EQ(money("1001"), 10);
    EXPECT_DOUBLE_EQ(money("3001"), 10);
}

// An operator signs on while he still holds the transfer right, and admin then takes the right
// away through the server. SendTransfer is called directly: the server refuses it, and the refusal
// comes back in the outcome's failure text instead of a message box. No money moves.
TEST_F(MemberChangeDialogs, ARightTakenAwayOnTheServerIsShownAsItsRefusal)
{
    // 小张 may transfer when he signs on; admin takes the right away meanwhile on another till.
    auto powers = [](bool transfer) {
        // Five rights strings of lengths 14, 17, 9, 8 and 10. Only the transfer position in the
        // second one, the member area, is changed.
        QStringList p{QString(14, u'0'), QString(17, u'0'), QString(9, u'0'), QString(8, u'0'), QString(10, u'0')};
        // Rights positions are counted from 1, so Transfer.pos − 1 is the string index.
        p[1][Rights::Member::Transfer.pos - 1] = transfer ? u'1' : u'0';
        return p;
    };
    auto save = [&](Rpc::Client &c, const char *method, bool transfer) {
        // A change of the rights alone leaves the password as it is (a new one signs the operator off).
        const bool add = QByteArray(method) == "AddOperator";
        // Operator id, name, then the password. Only AddOperator sends one.
        QCborArray p{QStringLiteral("77"), QStringLiteral("小张"), add ? QStringLiteral("pw") : QString()};
        for (const QString &s : powers(transfer))
            p.append(s);
        p.append(QString());
        p.append(QStringLiteral("总店"));
        // toInteger(-99) turns a reply that is not an integer into −99, which can never pass the
        // `== 0` checks.
        return c.call(QString::fromLatin1(method), p).toInteger(-99);
    };
    Rpc::Client admin;
    admin.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("till-admin"), ServerProcess::password());
    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QStringLiteral("secret")};
    // Admin signs on first, because adding or updating an operator is done through this signed-on
    // client.
    ASSERT_EQ(admin.call(QStringLiteral("czydl"), signOn).toInteger(-99), 0);
    ASSERT_EQ(save(admin, "AddOperator", true), 0);
    // The operator list is reloaded so that LogIn can find the operator that was just added.
    LoadOperators();
    ASSERT_EQ(LogIn(QStringLiteral("小张"), QStringLiteral("pw")), LoginStep::SignedOn) << messages.texts().join('|').toStdString();
    // Silent means the local check raises no notice. This line only proves the right was held at
    // sign-on.
    ASSERT_TRUE(HasPopedom(Rights::Member::Transfer, PopedomNotice::Silent));
    ASSERT_EQ(save(admin, "UpdateOperatorByID", false), 0);
    messages.clear();

    const CallOutcome refused = SendTransfer(QStringLiteral("1001"), QStringLiteral("3001"), QString(), Currency::fromInt(1));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.failure.text, GatewayText::ServerRefused + QStringLiteral("您没有权限操作该功能！"));
    EXPECT_TRUE(messages.texts().isEmpty()) << "the window shows it";
    EXPECT_DOUBLE_EQ(money("1001"), 100.5);
    EXPECT_DOUBLE_EQ(money("3001"), 10);
}

// Checks the three ways the transfer chooser closes: Button5 (cancel), focus moving out of the
// grid, and a search with no match. None of them picks a target, and Button2 then leaves the
// dialog with no message at all.
TEST_F(MemberChangeDialogs, TransferChooserClosesWhenLeftOrCancelled)
{
    WhenShown<TF_M_Transfer>([&](TF_M_Transfer &d) {
        d.Button3()->click();   // empty text: every candidate
        ASSERT_TRUE(d.Panel1()->isVisible());
        d.Button5()->click();
        EXPECT_FALSE(d.Panel1()->isVisible());
        EXPECT_TRUE(d.hykh().isEmpty());
        d.Button3()->click();
        ASSERT_TRUE(d.Panel1()->isVisible());
        // The focus-out close depends on real focus changes, which happen only once the window is
        // active on the offscreen platform.
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.DBGridEh1()->setFocus();
        d.Edit2()->setFocus();   // leaving the chooser
        EXPECT_FALSE(d.Panel1()->isVisible());
        d.Edit1()->setText(QStringLiteral("nobody"));
        d.Button3()->click();   // nothing found: back to the card field
        EXPECT_FALSE(d.Panel1()->isVisible());
        EXPECT_EQ(d.focusWidget(), d.Edit1());
        d.Button2()->click();
    });
    EXPECT_FALSE(OpenTransfer(nullptr, QStringLiteral("1001")));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// 9999 is not on the server. Each of the three entry points shows NoSuchMember and opens no
// dialog; the ModalCloser records any dialog that does open.
TEST_F(MemberChangeDialogs, AMemberGoneSinceTheListWasReadOpensNoDialog)
{
    ModalCloser closer;
    EXPECT_FALSE(OpenTransfer(nullptr, QStringLiteral("9999")));
    EXPECT_FALSE(OpenCardChange(nullptr, QStringLiteral("9999")));
    EXPECT_FALSE(OpenPointsAdd(nullptr, QStringLiteral("9999")));
    EXPECT_TRUE(closer.opened.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList(3, MemberChangeText::NoSuchMember));
}

// A card change with inner numbers on. The check refuses blanks before any call, and the server
// refuses a number that is already a sub card. The ID panel forgets an entry on cancel and keeps
// it on Return. The member moves from 1001 to C1001 with inner number IN-9, and the photo file is
// renamed to match.
TEST_F(MemberChangeDialogs, CardChangeTakesTheNewNumberInnerNumberAndPhoto)
{
    setUseId(true);
    // The Picture folder is created under the data folder, and a file named after the card stands
    // in as its photo.
    CreatePicture(QStringLiteral("Picture"));
    {
        QFile photo(DataFile(QStringLiteral("Picture/1001.jpg")));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("jpeg");
    }
    QStringList refused;
    WhenShown<TF_M_Change>([&](TF_M_Change &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("会员换卡"));
        const QStringList shown{d.infoLabel(0)->text(), d.infoLabel(1)->text(), d.infoLabel(2)->text(),
                                d.infoLabel(3)->text(), d.infoLabel(4)->text()};
        // Card number, name, balance, points, and the inner number, which is 1001 in the fixture's
        // data.
        EXPECT_EQ(shown, (QStringList{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("100.50元"),
                                      QStringLiteral("120分"), QStringLiteral("1001")}));
        EXPECT_TRUE(d.Button3()->isVisible());
        EXPECT_EQ(d.Button3()->toolTip(), QStringLiteral("输入ID卡号"));

        // Three spaces count as empty, which gives NewCardEmpty and sends focus back to the
        // new-card field.
        d.Edit1()->setText(QStringLiteral("   "));
        d.Button1()->click();
        EXPECT_EQ(d.focusWidget(), d.Edit1());
        // The server answers −10, and the expected text is built by MemberChangeRefusalText(-10)
        // behind the ServerRefused prefix.
        d.Edit1()->setText(QStringLiteral("S-2001"));   // a sub card's number
        d.Button1()->click();
        EXPECT_TRUE(d.isVisible());
        refused = messages.texts();

        // The ID panel: cancel forgets the entry, 保存 (or Enter) keeps it.
        d.Button3()->click();
        ASSERT_TRUE(d.Panel1()->isVisible());
        d.Edit3()->setText(QStringLiteral("WRONG"));
        d.Button5()->click();
        EXPECT_FALSE(d.Panel1()->isVisible());
        EXPECT_TRUE(d.Edit3()->text().isEmpty());
        d.Button3()->click();
        // Typed with spaces around it, yet stored as "IN-9", so the inner number is trimmed before
        // it is sent.
        QTest::keyClicks(d.Edit3(), QStringLiteral(" IN-9 "));
        QTest::keyClick(d.Edit3(), Qt::Key_Return);
        EXPECT_FALSE(d.Panel1()->isVisible());
        EXPECT_EQ(d.focusWidget(), d.Edit1());

        // " C1001 " is stored and returned as "C1001", trimmed in the same way.
        d.Edit1()->setText(QStringLiteral(" C1001 "));
        QTest::keyClick(d.Edit1(), Qt::Key_Return);   // to the remark
        EXPECT_EQ(d.focusWidget(), d.Edit2());
        d.Edit2()->setText(QStringLiteral("旧卡遗失"));
        QTest::keyClick(d.Edit2(), Qt::Key_Return);
    });
    QString newId;
    // newId receives the new card number only on success. The next test checks that it is
    // untouched after Esc.
    EXPECT_TRUE(OpenCardChange(nullptr, QStringLiteral("1001"), &newId));
    EXPECT_EQ(newId, QStringLiteral("C1001"));
    EXPECT_EQ(refused, (QStringList{MemberChangeText::NewCardEmpty,
                                    GatewayText::ServerRefused + MemberChangeRefusalText(-10)}));
    EXPECT_EQ(value(QStringLiteral("select Use_ID from Member where M_id='C1001'")), QStringLiteral("IN-9"));
    // No row remains under 1001, so the member was moved to the new number rather than copied.
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='1001'")), 0);
    EXPECT_FALSE(QFile::exists(DataFile(QStringLiteral("Picture/1001.jpg"))));
    EXPECT_TRUE(QFile::exists(DataFile(QStringLiteral("Picture/C1001.jpg"))));
}

// With inner numbers off, the ID button is hidden and the old card's inner number is not carried
// to C1001. Esc after typing "X" changes nothing: OpenCardChange returns false, newId keeps its
// value and no member "X" exists.
TEST_F(MemberChangeDialogs, CardChangeWithoutIdCardsSendsNoInnerNumber)
{
    WhenShown<TF_M_Change>([&](TF_M_Change &d) {
        EXPECT_FALSE(d.Button3()->isVisible());
        d.Edit1()->setText(QStringLiteral("C1001"));
        d.Button1()->click();
    });
    EXPECT_TRUE(OpenCardChange(nullptr, QStringLiteral("1001")));
    EXPECT_EQ(value(QStringLiteral("select Use_ID from Member where M_id='C1001'")), QString()) << "the old card's inner number went";
    WhenShown<TF_M_Change>([&](TF_M_Change &d) {
        d.Edit1()->setText(QStringLiteral("X"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QString newId = QStringLiteral("unchanged");
    EXPECT_FALSE(OpenCardChange(nullptr, QStringLiteral("C1001"), &newId));
    EXPECT_EQ(newId, QStringLiteral("unchanged"));
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='X'")), 0);
}

// The member area shows 100 points and the dialog shows the total after the addition, 100 + 30 =
// 130. A sale then adds 5 on the server, and F5 saves. The server adds the 30 to what it holds
// now, which gives 135, and logs one M_Integral row with the amount, the operator and the remark.
TEST_F(MemberChangeDialogs, PointsAddShowsTheRemainderAndSavesWithF5)
{
    exec(QStringLiteral("update Member set M_Integral=100 where M_id='1001'"));   // after any list was read
    WhenShown<TF_Integral_Add>([&](TF_Integral_Add &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("会员积分增加"));
        const QStringList shown{d.infoLabel(0)->text(), d.infoLabel(1)->text(), d.infoLabel(2)->text(), d.infoLabel(3)->text()};
        EXPECT_EQ(shown, (QStringList{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("35.00元"), QStringLiteral("100分")}));
        EXPECT_EQ(d.hyjf(), 100);
        EXPECT_EQ(d.SpinEdit1()->value(), 0);
        EXPECT_EQ(d.Edit1()->text(), QStringLiteral("100"));
        d.SpinEdit1()->setValue(30);
        EXPECT_EQ(d.Edit1()->text(), QStringLiteral("130"));
        d.Edit2()->setText(QStringLiteral("活动赠送"));
        exec(QStringLiteral("update Member set M_Integral=M_Integral+5 where M_id='1001'"));   // a sale meanwhile
        // F5 is a window shortcut, so it reaches the dialog only once the window is active. The
        // check after it rejects the dialog so the test cannot hang on a missed save.
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.Edit2(), Qt::Key_F5);
        if (d.isVisible()) {
            ADD_FAILURE() << "F5 did not save";
            d.reject();
        }
    });
    EXPECT_TRUE(OpenPointsAdd(nullptr, QStringLiteral("1001")));
    EXPECT_EQ(points("1001"), 135) << "a difference on the current points";
    EXPECT_EQ(count(QStringLiteral("M_Integral"), QStringLiteral("M_id='1001' and Integral=30 and U_Name='admin' and Integral_bz='活动赠送'")), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The dialog shows 120 points. A decrease of 121 makes the remainder field read 120 − 121 = −1 and
// is stopped locally with PointsShort and no call. The server is then set to 100 points, so 120 is
// refused there with the same text behind the ServerRefused prefix. The final 100 takes the member
// to 0 and logs one row of −100.
TEST_F(MemberChangeDialogs, PointsDecreaseStopsAtWhatTheMemberHolds)
{
    QStringList local;
    WhenShown<TF_Integral_Dec>([&](TF_Integral_Dec &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("会员积分减少"));
        d.SpinEdit1()->setValue(121);
        EXPECT_EQ(d.Edit1()->text(), QStringLiteral("-1"));
        d.Button1()->click();   // more than the 120 shown: no call
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.SpinEdit1());
        // The local refusal is kept apart and cleared, so the later list can hold only the
        // server's refusal.
        local = messages.texts();
        messages.clear();
        exec(QStringLiteral("update Member set M_Integral=100 where M_id='1001'"));   // spent meanwhile
        d.SpinEdit1()->setValue(120);
        d.Button1()->click();   // the server refuses on what is held now
        EXPECT_TRUE(d.isVisible());
        d.SpinEdit1()->setValue(100);
        d.Button1()->click();
    });
    EXPECT_TRUE(OpenPointsDec(nullptr, QStringLiteral("1001")));
    EXPECT_EQ(local, QStringList{MemberChangeText::PointsShort});
    EXPECT_EQ(messages.texts(), QStringList{GatewayText::ServerRefused + MemberChangeText::PointsShort});
    EXPECT_EQ(points("1001"), 0);
    // The refused 120 wrote no row, so only the accepted decrease is logged.
    EXPECT_EQ(count(QStringLiteral("M_Integral"), QStringLiteral("M_id='1001'")), 1);
    EXPECT_EQ(value(QStringLiteral("select Integral from M_Integral where M_id='1001'")).toInt(), -100);

    // Esc leaves without a change.
    WhenShown<TF_Integral_Dec>([&](TF_Integral_Dec &d) {
        d.SpinEdit1()->setValue(0);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // Esc returns false even with a value of 0 typed, and the row count stays at the one accepted
    // decrease.
    EXPECT_FALSE(OpenPointsDec(nullptr, QStringLiteral("1001")));
    EXPECT_EQ(count(QStringLiteral("M_Integral"), QStringLiteral("M_id='1001'")), 1);
}

// The server is stopped while the points dialog is open. Saving fails with a message that starts
// with GatewayText::LocalPrefix instead of the server-refusal prefix, and the dialog stays open
// with the 7 points and the remark as typed, so nothing has to be entered again.
TEST_F(MemberChangeDialogs, ALostServerKeepsTheDialogOpenWithItsFields)
{
    bool stayed = false;
    QString kept;
    WhenShown<TF_Integral_Add>([&](TF_Integral_Add &d) {
        server.stop();
        d.SpinEdit1()->setValue(7);
        d.Edit2()->setText(QStringLiteral("补录"));
        d.Button1()->click();
        stayed = d.isVisible();
        kept = QString::number(d.SpinEdit1()->value()) + u'|' + d.Edit2()->text();
        d.reject();
    });
    EXPECT_FALSE(OpenPointsAdd(nullptr, QStringLiteral("1001")));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, QStringLiteral("7|补录"));
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().startsWith(GatewayText::LocalPrefix)) << messages.texts().last().toStdString();
}
