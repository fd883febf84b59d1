// The cashier page on the offscreen platform against the real server: the search and what it
// opens, the member panel, the sub-card note, the walk-in sale, the refusals and the
// password prompt before a sale, the refresh after it, and card numbers that arrive from
// outside while a dialog is open.

#include "../members/member_fixture.h"

#include "cashier/ui/HistoryTabs.h"
#include "cashier/ui/P_Consume.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/session/Helpers.h"
#include "members/ui/TF_M_Pass.h"
#include "members/ui/TF_OpenMember.h"
#include "members/ui/TFhyxx.h"
#include "platform/widgets/HouseGrid.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Each test gets a shown cashier frame whose sale dialog is replaced by a recorder. Every opening
// is kept in openings, duringSale runs while the dialog would be open, and saleSaved is what the
// dialog reports back. Permission notices are counted rather than shown.
class CashierPageTest : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        // A failed server start leaves nothing to test against, so no frame is made.
        if (HasFatalFailure())
            return;
        // The previous runner and notice hook are kept so TearDown can put them back after the
        // frame is gone.
        previousRunner = TF_Consume::SetSaleDialogRunner([this](QWidget *, const SaleOpening &o) {
            openings << o;
            if (duringSale)
                duringSale();
            return saleSaved;
        });
        previousNotice = SetPopedomNoticeHook([this] { notices++; });
        frame = std::make_unique<TF_Consume>();
        frame->show();
    }
    void TearDown() override
    {
        // The frame is destroyed before the hooks it was built with are restored and before the
        // server fixture is torn down.
        frame.reset();
        SetPopedomNoticeHook(previousNotice);
        TF_Consume::SetSaleDialogRunner(previousRunner);
        MemberServer::TearDown();
    }
    void search(const QString &text)
    {
        frame->Edit1()->setText(text);
        // Return starts the search, as a cashier would press it.
        QTest::keyClick(frame->Edit1(), Qt::Key_Return);
    }
    // Label 3 holds the card number of the member on the panel. Most tests read an empty text as
    // no member shown.
    QString shown() const { return frame->Label(3)->text(); }
    // Sets the operator to Cashier1 and writes fourteen '1' characters into entry 1 of Qx, with
    // the character at the 1-based pos turned to '0'. The tests pass 3 to take away the sale and 5
    // to take away the return.
    static void withoutConsumeFlag(int pos)
    {
        // The write lock is held because Czy and Qx are shared state the frame reads.
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("Cashier1");
        Qx[1] = QString(14, u'1');
        Qx[1][pos - 1] = u'0';
    }

    std::unique_ptr<TF_Consume> frame;
    QList<SaleOpening> openings;
    // Runs inside the recorder, at the moment the sale dialog would be open, so a test can change
    // the database or send numbers then.
    std::function<void()> duringSale;
    // The recorder's answer. True means a saved bill, after which the frame reads the member
    // again; false means a cancelled dialog, after which the panel stays as it was.
    bool saleSaved = true;
    // Counts permission notices raised by refused actions.
    int notices = 0;
    TF_Consume::SaleDialogRunner previousRunner;
    PopedomNoticeHook previousNotice;
};

TEST_F(CashierPageTest, OneMemberFoundOpensInThePanel)
{
    // Exact search. The spaces around the typed card number must not stop the match.
    searchSettings(false, false, false, QString());
    search(QStringLiteral(" 1001 "));
    // Each pair is a label index and the text that label must show after the search.
    const std::pair<int, const char *> labels[] = {
        {3, "1001"},     {5, "张三"},     {7, "男"},        {9, "农历:03-15"}, {11, "120分"},  {13, "金卡"},
        {15, "储值卡"},  {17, "无"},      {19, "35.00元"},  {21, "0.85折"},    {23, "100.50元"}, {25, "0次"},
        {27, "ID-4401"}, {29, "东街1号"}, {31, "13900001111"}, {33, "可用"},
    };
    for (const auto &[n, text] : labels)
        EXPECT_EQ(frame->Label(n)->text(), QString::fromUtf8(text)) << n;
    EXPECT_EQ(frame->Memo1()->toPlainText(), QStringLiteral("老顾客"));
    // 761 is the memo's width with no sub-card note; with the note it narrows to 619, as the
    // sub-card test checks.
    EXPECT_EQ(frame->Memo1()->width(), 761);
    EXPECT_FALSE(frame->Label(37)->isVisible());
    EXPECT_FALSE(frame->Button(8)->isEnabled());   // no count card
    // The search box is emptied after a hit, ready for the next card.
    EXPECT_TRUE(frame->Edit1()->text().isEmpty());
    EXPECT_EQ(frame->state().knje, Currency::fromRaw(1005000));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // Clearing empties the card number and the status label alike.
    frame->Button(4)->click();   // 清除信息(F10)
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(frame->Label(33)->text().isEmpty());
}

TEST_F(CashierPageTest, AMemberNotFoundClearsThePanelSoTheNextSaleIsNotBookedToTheOneBefore)
{
    searchSettings(false, false, false, QString());
    search(QStringLiteral("S-2001"));   // through a sub card, with its note
    ASSERT_EQ(shown(), QStringLiteral("2001"));

    // A failed search after a found one must clear every value label and hide the note. Otherwise
    // the next sale would be booked to 2001.
    search(QStringLiteral("nobody"));
    EXPECT_EQ(messages.texts(), QStringList{ConsumeText::NotFound});
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统提示"));
    for (int n : {3, 5, 11, 13, 15, 17, 19, 21, 23, 25, 33, 37})
        EXPECT_TRUE(frame->Label(n)->text().isEmpty()) << n;
    EXPECT_FALSE(frame->Label(36)->isVisible());
    EXPECT_EQ(frame->Edit1()->text(), QStringLiteral("nobody"));   // kept for correcting
    EXPECT_FALSE(frame->tabs().CDS_Hyxf.Active());   // the bills tab of the member before is closed

    messages.clear();
    // F4 with no member on the panel refuses with SelectFirst and opens no dialog.
    frame->cashierKey(Qt::Key_F4);
    EXPECT_TRUE(openings.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{ConsumeText::SelectFirst});

    // A search the server could not answer shows no one either (the fuzzy search runs the
    // member query of the start-up).
    search(QStringLiteral("1001"));
    ASSERT_EQ(shown(), QStringLiteral("1001"));
    // Turning fuzzy search on makes the frame run SQL_Member, which now names a missing table, so
    // the server answers with an error rather than an empty result.
    searchSettings(true, false, false, QString());
    {
        QWriteLocker lock(&StateLock());
        SQL_Member = QStringLiteral("select M_id from NoSuchTable");
    }
    messages.clear();
    search(QStringLiteral("1001"));
    EXPECT_FALSE(messages.texts().isEmpty());
    // The error is shown, but not as "not found", and the panel is still emptied.
    EXPECT_FALSE(messages.texts().contains(ConsumeText::NotFound));
    EXPECT_TRUE(shown().isEmpty());
    // F3, which opens a return, opens nothing either.
    frame->cashierKey(Qt::Key_F3);
    EXPECT_TRUE(openings.isEmpty());
}

TEST_F(CashierPageTest, SeveralFoundOpenThePickerAndTheChosenOneOpens)
{
    searchSettings(true, false, false, QString());
    bool searchShown = false;
    // Runs when the picker appears. Moving the frame's CDS_Member to 1002 and pressing the
    // picker's first button opens that member on the panel.
    WhenShown<TF_OpenMember>([&](TF_OpenMember &picker) {
        searchShown = picker.Edit1()->isVisibleTo(&picker);
        // Two records match the fuzzy search for 张.
        EXPECT_EQ(frame->CDS_Member.RecordCount(), 2);
        frame->CDS_Member.Locate(QStringLiteral("M_id"), {QStringLiteral("1002")});
        picker.Button1()->click();
    });
    search(QStringLiteral("张"));
    EXPECT_TRUE(searchShown);
    EXPECT_EQ(shown(), QStringLiteral("1002"));
    // 1002 is the disabled member, as its status label shows.
    EXPECT_EQ(frame->Label(33)->text(), QStringLiteral("禁用"));

    // Exact search with an empty box offers everyone without an inner number, with no search
    // of the picker's own; cancelling keeps the panel.
    searchSettings(false, false, false, QString());
    WhenShown<TF_OpenMember>([&](TF_OpenMember &picker) {
        searchShown = picker.Edit1()->isVisibleTo(&picker);
        // The picker's second button cancels.
        picker.Button2()->click();
    });
    search(QString());
    EXPECT_FALSE(searchShown);
    EXPECT_EQ(shown(), QStringLiteral("1002"));
}

TEST_F(CashierPageTest, SubCardShowsItsNoteAndReachesTheSale)
{
    // Set up before the search so it is ready when the sale asks for the sub card's password.
    WhenShown<TF_M_Pass>([](TF_M_Pass &prompt) {
        prompt.Edit1()->setText(QStringLiteral("Ab1"));
        prompt.Button1()->click();
    });
    search(QStringLiteral("S-2001"));
    EXPECT_EQ(shown(), QStringLiteral("2001"));
    EXPECT_TRUE(frame->Label(36)->isVisible());
    EXPECT_EQ(frame->Label(36)->text(), ConsumeText::SubCardNote);
    EXPECT_EQ(frame->Label(37)->text(), QStringLiteral("S-2001"));
    // The memo narrows while the sub-card note is shown.
    EXPECT_EQ(frame->Memo1()->width(), 619);
    EXPECT_TRUE(frame->Button(8)->isEnabled());   // a count card
    // The frame's state keeps the member's own number, while the sale opening below gets the sub
    // card's number.
    EXPECT_EQ(frame->state().C_M_ID, QStringLiteral("2001"));

    frame->Button(5)->click();
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].C_M_ID, QStringLiteral("S-2001"));
    EXPECT_EQ(frame->Label(37)->text(), QStringLiteral("S-2001"));   // still after the refresh

    // Finding a member by its own number drops the note, widens the memo back and sends an empty
    // sub-card number to the sale.
    search(QStringLiteral("1001"));
    EXPECT_FALSE(frame->Label(37)->isVisible());
    EXPECT_EQ(frame->Memo1()->width(), 761);
    frame->Button(5)->click();
    ASSERT_EQ(openings.size(), 2);
    EXPECT_TRUE(openings[1].C_M_ID.isEmpty());
}

TEST_F(CashierPageTest, SaleAndReturnOpenWithThePanelAndRefreshAfter)
{
    search(QStringLiteral("1001"));
    // A balance changed while the dialog is open shows on the panel only if the frame reads the
    // member again after a saved bill.
    duringSale = [this] { exec(QStringLiteral("update Member set M_Money=80 where M_id='1001'")); };
    frame->Button(5)->click();
    ASSERT_EQ(openings.size(), 1);
    EXPECT_FALSE(openings[0].returnMode());
    // The opening carries the panel's texts as they were before the sale.
    EXPECT_EQ(openings[0].balanceText, QStringLiteral("100.50元"));
    EXPECT_EQ(openings[0].rateText, QStringLiteral("0.85折"));
    EXPECT_EQ(frame->Label(23)->text(), QStringLiteral("80.00元"));   // read again after the bill

    // A cancelled dialog changes nothing; a return opens in return mode.
    duringSale = [this] { exec(QStringLiteral("update Member set M_Money=60 where M_id='1001'")); };
    // With the dialog reporting a cancel, the 60 written meanwhile must not show, because no
    // refresh happens.
    saleSaved = false;
    frame->cashierKey(Qt::Key_F3);
    ASSERT_EQ(openings.size(), 2);
    EXPECT_TRUE(openings[1].returnMode());
    EXPECT_EQ(frame->Label(23)->text(), QStringLiteral("80.00元"));

    // With Clear_Member on the panel is emptied after a bill.
    {
        QWriteLocker lock(&StateLock());
        // Clear_Member is shared session state, so it is written under the lock.
        Clear_Member = true;
    }
    saleSaved = true;
    frame->cashierKey(Qt::Key_F4);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(CashierPageTest, SaleIsRefusedWithoutAnEnabledMemberOrTheRight)
{
    // With no member the sale is refused with SelectFirst. Then 1002, a disabled member, is
    // refused with Disabled for a return too, and stays on the panel.
    frame->Button(5)->click();
    search(QStringLiteral("1002"));
    frame->Button(15)->click();
    EXPECT_EQ(messages.texts(), (QStringList{ConsumeText::SelectFirst, ConsumeText::Disabled}));
    EXPECT_EQ(messages.boxes()[1].caption, QStringLiteral("系统信息"));
    EXPECT_EQ(shown(), QStringLiteral("1002"));

    search(QStringLiteral("1001"));
    // Taking away flag 3 stops the sale with one notice, but the return still opens.
    withoutConsumeFlag(3);
    frame->Button(5)->click();
    EXPECT_EQ(notices, 1);
    frame->Button(15)->click();   // the return has a flag of its own
    EXPECT_EQ(openings.size(), 1);
    // The whole string is rewritten, so flag 3 is back. Flag 5 now stops the return with a second
    // notice, and no new opening is recorded.
    withoutConsumeFlag(5);
    frame->Button(15)->click();
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(openings.size(), 1);
}

TEST_F(CashierPageTest, PasswordIsAskedBeforeTheSale)
{
    search(QStringLiteral("2001"));
    // Cancelling the password prompt stops the sale and leaves the member on the panel.
    WhenShown<TF_M_Pass>([](TF_M_Pass &prompt) { prompt.Button2()->click(); });
    frame->Button(5)->click();
    EXPECT_TRUE(openings.isEmpty());
    EXPECT_EQ(shown(), QStringLiteral("2001"));

    WhenShown<TF_M_Pass>([](TF_M_Pass &prompt) {
        prompt.Edit1()->setText(QStringLiteral("Ab1"));
        prompt.Button1()->click();
    });
    // A return also asks for the password first; the right answer opens it in return mode.
    frame->Button(15)->click();
    ASSERT_EQ(openings.size(), 1);
    EXPECT_TRUE(openings[0].returnMode());
}

TEST_F(CashierPageTest, WalkInSaleAndTheWalkInMemberCannotBeEdited)
{
    search(QStringLiteral("1001"));
    // F2 sells to the walk-in member even with 1001 on the panel.
    frame->cashierKey(Qt::Key_F2);
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].cardNo, ConsumeText::WalkInMember);

    {
        QStringList captions;
        ModalCloser closer([&](QDialog &d) { captions << d.windowTitle(); });
        // After the walk-in sale the walk-in member is on the panel, so F9 refuses editing with
        // WalkInFixed and opens no editor.
        frame->cashierKey(Qt::Key_F9);
        EXPECT_EQ(messages.texts(), QStringList{ConsumeText::WalkInFixed});
        EXPECT_TRUE(closer.opened.isEmpty());
        search(QStringLiteral("1001"));
        // F9 edits and F8 adds. Both open the Fhyxx editor, told apart by caption, and the closer
        // cancels each.
        frame->cashierKey(Qt::Key_F9);
        frame->cashierKey(Qt::Key_F8);
        EXPECT_EQ(closer.opened, (QStringList{QStringLiteral("Fhyxx"), QStringLiteral("Fhyxx")}));
        EXPECT_EQ(captions, (QStringList{QStringLiteral("修改会员信息"), QStringLiteral("增加会员信息")}));
        EXPECT_EQ(shown(), QStringLiteral("1001"));   // cancelled: the panel stays
    }

    // On a cleared panel, End brings up the walk-in member without opening a sale.
    frame->ClearMember();
    frame->cashierKey(Qt::Key_End);   // the walk-in member, without a sale
    EXPECT_EQ(shown(), ConsumeText::WalkInMember);
    EXPECT_EQ(openings.size(), 1);
}

TEST_F(CashierPageTest, NumberArrivingDuringADialogWaitsUntilItCloses)
{
    search(QStringLiteral("1001"));
    QStringList during;
    // Two numbers arrive during the dialog, one from the caller-ID box and one from another
    // program. Only the last is applied, and only after the dialog closes.
    duringSale = [&] {
        frame->findMember(QStringLiteral("1002"));     // the caller-ID box
        frame->WMCOPYDATA(QStringLiteral("2002"));     // another program: the last one waits
        QTest::qWait(250);
        during << shown();
    };
    frame->Button(5)->click();
    // Even 250 ms into the dialog, the panel still shows 1001.
    EXPECT_EQ(during, QStringList{QStringLiteral("1001")});
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].cardNo, QStringLiteral("1001"));
    EXPECT_EQ(shown(), QStringLiteral("1001"));   // the refresh of the member sold to
    // After the refresh of 1001, the waiting 2002 is applied. The 60 s bound caps the wait on a
    // slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("2002"); }, 60000)) << shown().toStdString();

    // The same number from another program again does nothing until the panel is cleared.
    search(QStringLiteral("1001"));
    frame->WMCOPYDATA(QStringLiteral("2002"));
    EXPECT_EQ(shown(), QStringLiteral("1001"));
    frame->ClearMember();
    frame->WMCOPYDATA(QStringLiteral("2002"));
    EXPECT_EQ(shown(), QStringLiteral("2002"));
}

TEST_F(CashierPageTest, SwipeOnlyEmptiesSlowTypingAndBlocksPaste)
{
    // Fuzzy search with swipe-only mode on. Typing slowly starts Timer1, and when it fires the box
    // is emptied.
    searchSettings(true, true, false, QString());
    QTest::keyClicks(frame->Edit1(), QStringLiteral("10"));
    EXPECT_TRUE(frame->Timer1()->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Edit1()->text().isEmpty(); }, 60000));

    frame->Edit1()->setText(QStringLiteral("1001"));
    // A number put in at once and searched with Return stops the timer and is found.
    QTest::keyClick(frame->Edit1(), Qt::Key_Return);
    EXPECT_FALSE(frame->Timer1()->isActive());
    EXPECT_EQ(shown(), QStringLiteral("1001"));

    QGuiApplication::clipboard()->setText(QStringLiteral("2001"));
    // Pasting is blocked in swipe-only mode, so the box stays empty.
    QTest::keySequence(frame->Edit1(), QKeySequence::Paste);
    EXPECT_TRUE(frame->Edit1()->text().isEmpty());

    searchSettings(true, false, false, QString());
    QTest::keyClicks(frame->Edit1(), QStringLiteral("10"));
    // Without swipe-only mode, typing starts no timer.
    EXPECT_FALSE(frame->Timer1()->isActive());
}

TEST_F(CashierPageTest, PhotoOfTheMemberShows)
{
    // An 8×8 red picture is stored for 1001. 1002 has none, so its panel shows no picture.
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::red);
    Update_Image(photo, QStringLiteral("1001"));
    search(QStringLiteral("1001"));
    EXPECT_FALSE(frame->Image1()->pixmap().isNull());
    search(QStringLiteral("1002"));
    EXPECT_TRUE(frame->Image1()->pixmap().isNull());
    EXPECT_EQ(frame->RzPageControl1()->count(), 4);
    EXPECT_EQ(frame->grids().size(), 5);
}

TEST_F(CashierPageTest, AddedMemberIsShownWithTheEditorsPhoto)
{
    // The picture is loaded into the editor from a real file.
    const QString picture = folder.filePath(QStringLiteral("face.png"));
    QImage face(12, 12, QImage::Format_RGB32);
    face.fill(Qt::green);
    ASSERT_TRUE(face.save(picture));
    WhenShown<TFhyxx>([&](TFhyxx &e) {
        e.Edit(2)->setText(QStringLiteral("新顾客"));
        e.ComboBox(1)->setCurrentIndex(e.ComboBox(1)->findText(QStringLiteral("金卡")));
        e.loadPhotoFile(picture);
        e.Button(1)->click();
    });
    frame->cashierKey(Qt::Key_F8);
    // If the new member is not on the panel, the messages shown are printed to explain why.
    EXPECT_EQ(shown(), QStringLiteral("00001")) << messages.texts().join('|').toStdString();
    EXPECT_EQ(frame->Label(5)->text(), QStringLiteral("新顾客"));
    ASSERT_FALSE(frame->Image1()->pixmap().isNull());
    // The pixel colour shows the panel uses the editor's green photo, not some other image.
    EXPECT_EQ(frame->Image1()->pixmap().toImage().pixelColor(1, 1), QColor(Qt::green));

    // Edited: the panel shows the change.
    WhenShown<TFhyxx>([](TFhyxx &e) {
        e.Edit(2)->setText(QStringLiteral("老顾客"));
        e.Button(1)->click();
    });
    // F9 edits the member on the panel, and the panel shows the new name after saving.
    frame->cashierKey(Qt::Key_F9);
    EXPECT_EQ(frame->Label(5)->text(), QStringLiteral("老顾客"));
}
