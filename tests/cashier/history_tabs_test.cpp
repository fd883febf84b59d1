// The cashier's history tabs on the offscreen platform against the real server: what the
// four tabs show, the walk-in member's day, taking back a hung bill through the real sale
// dialog, deleting a bill or an exchange, the reprints, today's reminders and the column
// chooser's layout.

#include "sale_fixture.h"

#include "../support/GridClicks.h"
#include "../support/ModalDialogs.h"
#include "../support/QueryPlan.h"

#include "cashier/logic/HistoryTabs.h"
#include "cashier/ui/HistoryTabs.h"
#include "cashier/ui/P_Consume.h"
#include "cashier/ui/TF_C_Consume.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/Xtcs.h"
#include "core/ui/GridServices.h"
#include "members/ui/TF_M_RemindSet.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"
#include "server/methods/Password.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

class HistoryTabsTest : public SaleServer
{
protected:
    // The base server setup can fail fatally; returning here keeps the rest of the setup from
    // running against a server that never started.
    void SetUp() override
    {
        SaleServer::SetUp();
        if (HasFatalFailure())
            return;
        // Each later step reads settings that Load_Xtcs brings in, so a failure stops the test
        // here with every captured message joined by '|'.
        ASSERT_TRUE(Load_Xtcs()) << messages.texts().join('|').toStdString();
        settings(false, true);
        // The hook only counts calls, so a test can see that a rights check refused an action
        // without a dialog. The previous hook is kept for TearDown to put back.
        previousNotice = SetPopedomNoticeHook([this] { notices++; });
        // A fixed size and a shown frame give the grids a real layout, which the check that the
        // bill time column is not cut relies on.
        frame = std::make_unique<TF_Consume>();
        frame->resize(1000, 700);
        frame->show();
        // Loading the frame may already have recorded messages; clearing them lets each test
        // compare only what its own steps produced.
        messages.clear();
    }
    void TearDown() override
    {
        // The frame is destroyed before the hook is restored and the shared state is reset, so
        // nothing it does while closing lands in the next test's hook.
        frame.reset();
        SetPopedomNoticeHook(previousNotice);
        {
            // Tests change the member query, the Birthday window and AddConsume under this lock;
            // resetting all three keeps one test's settings from leaking into the next.
            QWriteLocker lock(&StateLock());
            SQL_Member.clear();
            Birthday = 0;
            AddConsume = false;
        }
        SaleServer::TearDown();
    }
    HistoryTabs &tabs() { return frame->tabs(); }
    void open(const QString &card)
    {
        // Typing the card and pressing Return is how a cashier opens a member. The label check
        // proves the member loaded before any tab is inspected.
        frame->Edit1()->setText(card);
        QTest::keyClick(frame->Edit1(), Qt::Key_Return);
        ASSERT_EQ(frame->Label(3)->text(), card);
    }
    // A bill of 2001 made with the sale dialog: paid from the stored value or hung.
    QString bill(const QStringList &codes, bool hang = false)
    {
        // The real sale dialog is used, so bills carry whatever the server computes for member
        // 2001, such as the 7.50 line total seen for goods 1002.
        TF_C_Consume d(member());
        d.show();
        for (const QString &c : codes) {
            d.Edit1()->setText(c);
            QTest::keyClick(d.Edit1(), Qt::Key_Return);
        }
        // Left alone, the sale is paid from the stored value; choosing Hang leaves the bill open,
        // with C_Gd=1 on the server.
        if (hang)
            d.radio(PayChoice::Hang)->click();
        QTest::keyClick(&d, Qt::Key_F5);
        // EXPECT rather than ASSERT: a refused sale is reported with its messages, but the id is
        // still returned so the test can go on.
        EXPECT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
        messages.clear();
        // The newest bill is taken as the largest Consume_id, which holds only while ids grow with
        // each sale.
        return value(QStringLiteral("select max(Consume_id) from M_Consume"));
    }
    void file(const QString &sql) { changeFile(sql); }
    static void select(TClientDataSet &ds, const QVariant &key, const char *field = "Consume_id")
    {
        // Locate moves the dataset's current record, which the tab actions then act on. An ASSERT
        // failure here returns only from this helper, not from the calling test.
        ASSERT_TRUE(ds.Locate(QLatin1String(field), {key})) << key.toString().toStdString();
    }
    // Takes one cashier right away on this till only (0: every right back).
    static void withoutConsumeFlag(int pos)
    {
        QWriteLocker lock(&StateLock());
        Czy = pos > 0 ? QStringLiteral("Cashier1") : QStringLiteral("admin");   // admin passes every check
        // Qx[1] becomes fourteen '1' characters and then has position pos turned to '0'; for pos 6
        // that gives 11111011111111. With pos 0 every character stays '1'.
        Qx[1] = QString(14, u'1');
        if (pos > 0)
            Qx[1][pos - 1] = u'0';
    }
    // Read as text, so the values compared are the server's own formatting, such as "100" after a
    // bill is deleted.
    QString money2001() { return value(QStringLiteral("select M_Money from Member where M_id='2001'")); }

    // Owned here and reset in TearDown, so every test gets a fresh frame with nothing selected.
    std::unique_ptr<TF_Consume> frame;
    PopedomNoticeHook previousNotice;
    // Counts the calls to the notice hook from SetUp; tests compare it with 1 after one refused
    // action.
    int notices = 0;
};

TEST_F(HistoryTabsTest, TheTabsShowWhatTheServerHoldsForTheMember)
{
    const QString sold = bill({QStringLiteral("1002")});
    const QString hung = bill({QStringLiteral("1001")}, true);
    // The hung bill is given the later time so the newest-first order puts it on the first row.
    file(QStringLiteral("update M_Consume set Date_Time='2024-05-01 09:00:00' where Consume_id='%1'").arg(sold));
    file(QStringLiteral("update M_Consume set Date_Time='2024-05-01 10:00:00' where Consume_id='%1'").arg(hung));
    // Two top-ups with kinds 1 and 2. The kind-2 one is newer, so it comes first and shows the
    // kind-2 text on row 0.
    file(QStringLiteral("insert into M_Money (M_id,Money_State,M_Money,Preferential_Money,M_Degree,Money_DateTime) values "
                        "('2001',1,50,5,0,'2024-01-02 10:00:00'),('2001',2,90,0,10,'2024-01-03 10:00:00')"));
    // The second reminder belongs to card 1001; only member 2001's single reminder may reach the
    // tab.
    file(QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values "
                        "('2001','09:00',1,'每天09:00','回访'),('1001','09:00',1,'','别人的')"));
    file(QStringLiteral("insert into ExchangeGoods (M_id,G_id,Date_Time,Exchange_Amount,Exchange_Integral) values "
                        "('2001','1002','2024-02-01 10:00:00',1,30)"));
    open(QStringLiteral("2001"));

    // Bills, newest first, the hung one in red; the lower grid follows the current bill.
    ASSERT_EQ(tabs().CDS_Hyxf.RecordCount(), 2);
    // The lower lines dataset follows the current bill, so moving to First loads the hung bill's
    // single line, goods 1001.
    tabs().CDS_Hyxf.First();
    EXPECT_EQ(tabs().CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString(), hung);
    HouseGrid *bills = frame->grids()[0];
    auto *shows = dynamic_cast<HistoryDelegate *>(bills->itemDelegate());
    ASSERT_NE(shows, nullptr);
    // The delegate colours by row: the hung bill on row 0 gets red text and the paid bill on row 1
    // does not.
    EXPECT_EQ(shows->optionFor(bills->model()->index(0, 0)).palette.color(QPalette::Text), QColor(Qt::red));
    EXPECT_NE(shows->optionFor(bills->model()->index(1, 0)).palette.color(QPalette::Text), QColor(Qt::red));
    ASSERT_EQ(tabs().CDS_Hyxf_Mx.RecordCount(), 1);
    EXPECT_EQ(tabs().CDS_Hyxf_Mx.FieldByName(QStringLiteral("G_id")).AsString(), QStringLiteral("1001"));
    tabs().CDS_Hyxf.Next();
    EXPECT_EQ(tabs().CDS_Hyxf_Mx.FieldByName(QStringLiteral("G_id")).AsString(), QStringLiteral("1002"));
    EXPECT_EQ(tabs().CDS_Hyxf_Mx.FieldByName(QStringLiteral("zje")).AsFloat(), 7.5);
    // The lines grid shows zje with two decimals, so the stored 7.5 appears as 7.50.
    EXPECT_EQ(frame->grids()[4]->model()->index(0, tabs().CDS_Hyxf_Mx.FieldIndex(QStringLiteral("zje"))).data().toString(),
              QStringLiteral("7.50"));
    EXPECT_EQ(bills->footerValue(bills->findGridColumn(QStringLiteral("Consume_BZ"))), HistoryText::HungNote);
    EXPECT_EQ(bills->footerValue(0), QStringLiteral("记录数：2"));
    // The money footer adds both bills: 7.50 paid plus the 3.15 hung bill gives 10.65.
    EXPECT_EQ(bills->footerValue(bills->findGridColumn(QStringLiteral("Consume_Money"))), QStringLiteral("10.65"));
    EXPECT_GE(bills->shownWidth(0), bills->fontMetrics().horizontalAdvance(QStringLiteral("2024-05-01 10:00:00")))
        << "the time is not cut";
    EXPECT_FALSE(bills->gridColumn(bills->findGridColumn(QStringLiteral("Consume_Degree"))).visible) << "no count card";

    // The menu offers count use only as its button does.
    emit tabs().billsMenu()->aboutToShow();
    for (QAction *a : tabs().billsMenu()->actions()) {
        if (a->text() == QStringLiteral("计次消费")) {
            EXPECT_FALSE(a->isEnabled());
        }
    }

    // Top-ups with their kinds, the member's own reminders, the exchanges with the goods' names.
    ASSERT_EQ(tabs().CDS_Hycz.RecordCount(), 2);
    HouseGrid *topUps = frame->grids()[1];
    auto *kinds = dynamic_cast<HistoryDelegate *>(topUps->itemDelegate());
    const int kind = tabs().CDS_Hycz.FieldIndex(QStringLiteral("Money_State"));
    EXPECT_EQ(kinds->optionFor(topUps->model()->index(0, kind)).text, QStringLiteral("计次卡交费"));
    EXPECT_EQ(kinds->optionFor(topUps->model()->index(1, kind)).text, QStringLiteral("储值卡交费"));
    EXPECT_EQ(tabs().CDS_Tx.RecordCount(), 1);
    ASSERT_EQ(tabs().CDS_Dhsp.RecordCount(), 1);
    EXPECT_EQ(tabs().CDS_Dhsp.FieldByName(QStringLiteral("G_Name")).AsString(), QStringLiteral("薯片"));

    // The hung amount is summed below the bills until the frame is cleared, and not after.
    const int debt = bills->findGridColumn(QStringLiteral("Debt"));
    // Only the hung bill's 3.15 counts toward the debt footer.
    EXPECT_EQ(bills->footerValue(debt), QStringLiteral("3.15"));
    frame->ClearMember();
    for (TClientDataSet *ds : {&tabs().CDS_Hyxf, &tabs().CDS_Hyxf_Mx, &tabs().CDS_Hycz, &tabs().CDS_Tx, &tabs().CDS_Dhsp})
        EXPECT_FALSE(ds->Active());
    // After reopening, the debt footer stays empty while the money footer is 10.65 again, which
    // pins down that only the debt sum is not rebuilt.
    open(QStringLiteral("2001"));
    EXPECT_EQ(bills->footerValue(debt), QString());
    EXPECT_EQ(bills->footerValue(bills->findGridColumn(QStringLiteral("Consume_Money"))), QStringLiteral("10.65"));
}

// Every column, its kind and every cell of two datasets alike.
static void expectSameRows(TClientDataSet &shown, TClientDataSet &own, const char *what)
{
    // Shape mismatches stop the comparison early, because walking datasets of different widths or
    // lengths would index past one of them.
    ASSERT_TRUE(shown.Active()) << what;
    ASSERT_EQ(shown.FieldCount(), own.FieldCount()) << what;
    ASSERT_EQ(shown.RecordCount(), own.RecordCount()) << what;
    for (int c = 0; c < own.FieldCount(); ++c) {
        EXPECT_EQ(shown.FieldDefAt(c).name, own.FieldDefAt(c).name) << what;
        EXPECT_EQ(shown.FieldDefAt(c).type, own.FieldDefAt(c).type) << what << " " << own.FieldDefAt(c).name.toStdString();
    }
    // The walk moves the shown dataset's cursor, and with it any grid or detail that follows it.
    // Saving RecNo and restoring it leaves the caller's current row as it was.
    const int at = shown.RecNo();
    // Both cursors step together. Since the record counts already match, testing Eof on one of
    // them ends both walks.
    for (shown.First(), own.First(); !own.Eof(); shown.Next(), own.Next()) {
        for (int c = 0; c < own.FieldCount(); ++c) {
            EXPECT_EQ(shown.Fields(c).IsNull(), own.Fields(c).IsNull()) << what << " " << own.FieldDefAt(c).name.toStdString();
            EXPECT_EQ(shown.Fields(c).AsString(), own.Fields(c).AsString()) << what << " " << own.FieldDefAt(c).name.toStdString();
        }
    }
    shown.SetRecNo(at);
}

// The member and his tabs come in one call: the same as the panel's and each tab's own
// query read, a return bill's lines included.
TEST_F(HistoryTabsTest, OneLookupShowsWhatTheTabsOwnQueriesRead)
{
    const QString sold = bill({QStringLiteral("1002")});
    file(QStringLiteral("update M_Consume set Date_Time='2024-05-01 09:00:00' where Consume_id='%1'").arg(sold));
    // A return bill: negative money, dated after the sale so it is the newest row, with one
    // StockChange line of state 3 below it.
    file(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,Consume_Money,Cash) values "
                        "('R1','2024-05-02 09:00:00','2001',-2.5,-2.5)"));
    file(QStringLiteral("insert into StockChange (State,G_id,Price,Member_Price,Rebate,Amount_IN,Amount_OUT,Consume_id,M_id) "
                        "values (3,'1002',3,2.5,1,1,0,'R1','2001')"));
    file(QStringLiteral("insert into M_Money (M_id,Money_State,M_Money,Preferential_Money,M_Degree,Money_DateTime) values "
                        "('2001',1,50,5,0,'2024-01-02 10:00:00')"));
    file(QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values "
                        "('2001','09:00',1,'每天09:00','回访')"));
    file(QStringLiteral("insert into ExchangeGoods (M_id,G_id,Date_Time,Exchange_Amount,Exchange_Integral) values "
                        "('2001','1002','2024-02-01 10:00:00',1,30)"));
    open(QStringLiteral("2001"));
    // The newest bill is current after opening, so the lines dataset holds R1's return line. The
    // separate read below asks for return lines with the second argument set to true.
    ASSERT_EQ(tabs().CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString(), QStringLiteral("R1"));

    TClientDataSet member, bills, lines, topUps, reminders, exchanges;
    ASSERT_TRUE(Select_SQL(MemberByIdSQL(SQL_Member, QStringLiteral("2001")), member));
    ASSERT_TRUE(Select_SQL(BillsSQL(QStringLiteral("2001"), QDate::currentDate()), bills));
    ASSERT_TRUE(Select_SQL(BillLinesSQL(QStringLiteral("R1"), true), lines));
    ASSERT_TRUE(Select_SQL(TopUpsSQL(QStringLiteral("2001")), topUps));
    ASSERT_TRUE(Select_SQL(RemindersSQL(QStringLiteral("2001")), reminders));
    ASSERT_TRUE(Select_SQL(ExchangesSQL(QStringLiteral("2001")), exchanges));
    ASSERT_EQ(lines.RecordCount(), 1);
    expectSameRows(frame->CDS_Member, member, "member");
    expectSameRows(tabs().CDS_Hyxf, bills, "bills");
    expectSameRows(tabs().CDS_Hyxf_Mx, lines, "lines");
    expectSameRows(tabs().CDS_Hycz, topUps, "top-ups");
    expectSameRows(tabs().CDS_Tx, reminders, "reminders");
    expectSameRows(tabs().CDS_Dhsp, exchanges, "exchanges");

    // The panel as the separate reads made it, the level's rate included.
    member.First();
    // ReadMember builds the panel from the separately read member row, giving a reference for
    // every field the single lookup filled in.
    const OpenedMember before = ReadMember(member, QString());
    const MemberPanel &now = frame->panel();
    EXPECT_EQ(now.rate, before.panel.rate);
    EXPECT_EQ(now.rate, QStringLiteral("0.90折"));
    for (const auto &[a, b] : {std::pair{now.cardNo, before.panel.cardNo}, {now.name, before.panel.name},
                               {now.points, before.panel.points}, {now.level, before.panel.level},
                               {now.balance, before.panel.balance}, {now.consume, before.panel.consume},
                               {now.tel, before.panel.tel}})
        EXPECT_EQ(a, b);
    EXPECT_EQ(frame->state().dzl, before.state.dzl);

    // Moving to the older bill reads its lines as before.
    tabs().CDS_Hyxf.Next();
    // Moving the cursor must still fetch the older bill's lines by themselves, and must do so
    // without raising any message.
    EXPECT_EQ(tabs().CDS_Hyxf_Mx.FieldByName(QStringLiteral("G_id")).AsString(), QStringLiteral("1002"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(HistoryTabsTest, TheWalkInMemberShowsTodaysBillsOnly)
{
    const QString today = TextFormat::dateText(QDate::currentDate());
    const QString yesterday = TextFormat::dateText(QDate::currentDate().addDays(-1));
    // A1 falls one second before today's midnight and A2 one second after it. A3 is also today but
    // is then marked deleted, so only A2 may show.
    file(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,Consume_Money) values "
                        "('A1','%1 23:59:59','88888888',5),('A2','%2 00:00:01','88888888',6),('A3','%2 08:00:00','88888888',7)")
             .arg(yesterday, today));
    file(QStringLiteral("update M_Consume set del_zt=1 where Consume_id='A3'"));
    open(QStringLiteral("88888888"));
    ASSERT_EQ(tabs().CDS_Hyxf.RecordCount(), 1);
    EXPECT_EQ(tabs().CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString(), QStringLiteral("A2"));
}

TEST_F(HistoryTabsTest, AHungBillIsTakenBackCancelledAndThenSettled)
{
    const QString settled = bill({QStringLiteral("1001")});
    const QString hung = bill({QStringLiteral("1002"), QStringLiteral("3001")}, true);
    // Rounded to the minute and set 100 minutes back, so the timed line has run long enough to be
    // billed in whole hours.
    const QString start = QDateTime::currentDateTime().addSecs(-100 * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    file(QStringLiteral("update StockChange set Jssp_Kssj='%1' where Consume_id='%2' and G_id='3001'").arg(start, hung));
    file(QStringLiteral("update M_Consume set Consume_BZ='3号桌' where Consume_id='%1'").arg(hung));
    open(QStringLiteral("2001"));
    const QString before = money2001();

    // A paid bill cannot be taken back: F6 shows the NotHung text in a box and opens no dialog.
    select(tabs().CDS_Hyxf, settled);
    frame->cashierKey(Qt::Key_F6);
    EXPECT_EQ(messages.texts(), QStringList{HistoryText::NotHung});
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));

    // Taken by a double click and cancelled: the lines as they were hung, the timed one billed
    // up to now (100 minutes by the hour: 2), and the bill still hung.
    select(tabs().CDS_Hyxf, hung);
    HouseGrid *bills = frame->grids()[0];
    // RecNo counts from 1 while model rows count from 0, hence the minus one.
    const QModelIndex row = bills->model()->index(tabs().CDS_Hyxf.RecNo() - 1, 0);
    SaleOpening seen;
    // The handler runs once the sale dialog is shown. It copies the opening the dialog was given
    // and then cancels with Button(5), so nothing is settled.
    WhenShown<TF_C_Consume>([&](TF_C_Consume &d) {
        seen = d.bill().opening();
        d.Button(5)->click();
    });
    emit bills->doubleClicked(row);
    EXPECT_EQ(seen.hungId, hung);
    EXPECT_EQ(seen.hungRemark, QStringLiteral("3号桌"));
    EXPECT_EQ(seen.cardNo, QStringLiteral("2001"));
    ASSERT_EQ(seen.lines.size(), 1);
    EXPECT_EQ(seen.lines[0].G_id, QStringLiteral("1002"));
    EXPECT_EQ(seen.lines[0].Amount, 1);
    EXPECT_EQ(seen.lines[0].zje, 7.5);
    ASSERT_EQ(seen.timedLines.size(), 1);
    EXPECT_EQ(seen.timedLines[0].kssj, start);
    EXPECT_EQ(seen.timedLines[0].Amount, 2);
    // The timed line is billed at two hours, so its total is twice its member price.
    EXPECT_DOUBLE_EQ(seen.timedLines[0].zje, 2 * seen.timedLines[0].Member_Price);
    EXPECT_FALSE(seen.timedLines[0].jssj.isEmpty());
    // Cancelling leaves the bill hung on the server, and the member's balance below is untouched.
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("Consume_id='%1' and C_Gd=1").arg(hung)), 1);
    EXPECT_EQ(money2001(), before);

    // Taken on two tills: the other one settles first, this one is refused and stays open.
    select(tabs().CDS_Hyxf, hung);
    bool stayedOpen = false;
    WhenShown<TF_C_Consume>([&](TF_C_Consume &d) {
        // A second dialog built from the same opening stands in for another till holding the same
        // hung bill. It settles first, so the server refuses this dialog's F5.
        TF_C_Consume other(d.bill().opening());
        other.show();
        QTest::keyClick(&other, Qt::Key_F5);
        EXPECT_EQ(other.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
        messages.clear();
        QTest::keyClick(&d, Qt::Key_F5);
        stayedOpen = d.isVisible();
        d.reject();
    });
    frame->cashierKey(Qt::Key_F6);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("服务器返回提示！该挂单已结帐")});
    // No hung bill is left and member 2001 still has just two bills, so the refused settle created
    // no extra bill.
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("C_Gd=1")), 0);
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("M_id='2001'")), 2);
    // Settled once: the taken lines at their price of now.
    EXPECT_DOUBLE_EQ(money2001().toDouble(), before.toDouble() - 7.5 - seen.timedLines[0].zje);
}

// The member carries 8 below one point; a 7.50 bill at 10 yuan a point then earns 1 and
// leaves 5.50, whether it is a new sale or a hung bill taken back.
TEST_F(HistoryTabsTest, ATakenBillEarnsWithTheRemainderTheMemberCarries)
{
    const QString hung = bill({QStringLiteral("1002")}, true);
    file(QStringLiteral("update Sys_Setup set AddConsume=1"));
    // Worked numbers: the member's 8 plus the bill's 7.50 makes 15.50. One point per 10 gives 1
    // point and leaves 5.50.
    file(QStringLiteral("update Member set Remain_Money=8 where M_id='2001'"));
    {
        QWriteLocker lock(&StateLock());
        // The frame reads AddConsume from shared state, so it is set there as well as in
        // Sys_Setup.
        AddConsume = true;
    }
    open(QStringLiteral("2001"));
    select(tabs().CDS_Hyxf, hung);
    double jf = -1;
    Currency left;
    WhenShown<TF_C_Consume>([&](TF_C_Consume &d) {
        jf = d.bill().jf();
        left = d.bill().syje();
        d.radio(PayChoice::CreditCard)->click();
        QTest::keyClick(&d, Qt::Key_F5);
        // The dialog is closed by hand only if the settle failed, so a failed settle cannot leave
        // a modal dialog blocking the test.
        if (d.isVisible())
            d.reject();
    });
    frame->cashierKey(Qt::Key_F6);
    EXPECT_EQ(jf, 1);
    EXPECT_EQ(left, Money("5.5"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("C_Gd=1")), 0);
    EXPECT_EQ(value(QStringLiteral("select R_Integral from M_Consume where M_id='2001'")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("select Remain_Money from Member where M_id='2001'")).toDouble(), 5.5);
}

TEST_F(HistoryTabsTest, TakingTheBillBackAndSettlingItRefreshesTheFrame)
{
    const QString hung = bill({QStringLiteral("1002")}, true);
    open(QStringLiteral("2001"));
    select(tabs().CDS_Hyxf, hung);
    WhenShown<TF_C_Consume>([](TF_C_Consume &d) { QTest::keyClick(&d, Qt::Key_F5); });
    tabs().billsMenu()->actions().at(5)->trigger();   // 取单
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("C_Gd=1")), 0);
    // Settling the 7.50 bill from the balance of 100 leaves 92.50, and the frame shows this
    // without being reopened.
    EXPECT_EQ(frame->Label(23)->text(), QStringLiteral("92.50元"));
    ASSERT_EQ(tabs().CDS_Hyxf.RecordCount(), 1);
    EXPECT_EQ(tabs().CDS_Hyxf.FieldByName(QStringLiteral("C_Gd")).AsInteger(), 0);
}

TEST_F(HistoryTabsTest, DeletingABillGivesTheMemberBackAndRefusalsLeaveTheRow)
{
    const QString sold = bill({QStringLiteral("1002")});
    open(QStringLiteral("2001"));
    ASSERT_EQ(frame->Label(23)->text(), QStringLiteral("92.50元"));

    // Answering No shows only the question and marks nothing deleted.
    messages.answer(Msg::Button::No);
    tabs().deleteBill();
    EXPECT_EQ(messages.texts(), QStringList{HistoryText::DeleteBillQuestion});
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("del_zt=1")), 0);
    // With position 6 of Qx[1] set to '0', the refusal goes through the notice hook and is counted
    // once.
    withoutConsumeFlag(6);
    tabs().deleteBill();
    EXPECT_EQ(notices, 1);

    withoutConsumeFlag(0);
    messages.answer(Msg::Button::Yes);
    messages.clear();
    tabs().deleteBill();
    EXPECT_EQ(messages.texts(), QStringList{HistoryText::DeleteBillQuestion});
    EXPECT_EQ(value(QStringLiteral("select del_zt from M_Consume where Consume_id='%1'").arg(sold)), QStringLiteral("1"));
    // Deleting gives back the 7.50, the stock of goods 1002 returns to 100, and the deleted bill
    // drops out of the tab.
    EXPECT_EQ(money2001(), QStringLiteral("100"));
    EXPECT_EQ(value(QStringLiteral("select S_Amount from Goods where G_id='1002'")), QStringLiteral("100"));
    EXPECT_EQ(frame->Label(23)->text(), QStringLiteral("100.00元"));
    EXPECT_EQ(frame->Label(11)->text(), QStringLiteral("380分"));
    EXPECT_TRUE(tabs().CDS_Hyxf.IsEmpty());

    // Deleted on another till in the meantime: the server's reason, the row stays.
    const QString other = bill({QStringLiteral("1002")});
    open(QStringLiteral("2001"));
    // The row is marked deleted straight on the server, so the frame's row is out of date when the
    // delete is attempted.
    file(QStringLiteral("update M_Consume set del_zt=1 where Consume_id='%1'").arg(other));
    messages.clear();
    tabs().deleteBill();
    EXPECT_EQ(messages.texts().last(), QStringLiteral("服务器返回提示！该单据已经删除"));
    EXPECT_EQ(tabs().CDS_Hyxf.RecordCount(), 1);
}

TEST_F(HistoryTabsTest, ReprintsUseTheBillAndTheMembersFiguresOfNow)
{
    // The simulator keeps every document sent to it. The previous driver is restored at the end so
    // later tests print as before.
    auto printer = std::make_shared<RawPrinterSimulator>();
    const auto previous = RawPrinter::setDriver(printer);
    IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    // These three settings in the data folder's Sys_Setup.ini are what the reprint reads before it
    // sends anything.
    ini.writeString(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("printer"), QStringLiteral("dyfs"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("printer"), QStringLiteral("printer_name"), QStringLiteral("POS58"));
    file(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,Consume_Money,R_Integral,FK_Zfb,U_Name,Consume_BZ) "
                        "values ('B1','2024-05-01 10:00:00','2001',20,2,20,'收银员2','包装')"));
    // B2 records only a count (Consume_Degree 2) and no money, so its reprint takes the count
    // layout.
    file(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,Consume_Degree,U_Name) "
                        "values ('B2','2024-05-02 10:00:00','2001',2,'收银员3')"));
    // Top-up 1 has kind 1 and top-up 2 has kind 3; the last check expects the kind-3 one to print
    // nothing.
    file(QStringLiteral("insert into M_Money (id,M_id,Money_State,M_Money,Preferential_Money,Money_DateTime) values "
                        "(1,'2001',1,50,5,'2024-01-02'),(2,'2001',3,50,0,'2024-01-01')"));
    open(QStringLiteral("2001"));
    auto printed = [&] {
        const auto docs = printer->documents();
        printer->clear();
        // Only the latest document is decoded, from GB18030. Clearing the simulator means each
        // later check sees only its own output, and an empty string stands for nothing printed.
        return docs.isEmpty() ? QString() : QStringDecoder("GB18030").decode(docs.last().bytes);
    };

    select(tabs().CDS_Hyxf, QStringLiteral("B1"));
    tabs().billsMenu()->actions().last()->trigger();   // 补打小票
    const QString sale = printed();
    for (const char *line : {"流水单号:B1", "付款方式:现金付款", "支付宝支付:20.00元", "本次积分:2", "操作员:收银员2", "消费备注:包装"})
        EXPECT_TRUE(sale.contains(QString::fromUtf8(line))) << line << "\n" << sale.toStdString();

    select(tabs().CDS_Hyxf, QStringLiteral("B2"));
    tabs().reprintBill();
    const QString count = printed();
    for (const char *line : {"消费次数:2", "剩余次数:0", "操作员:收银员3", "消费时间:2024-05-02 10:00:00"})
        EXPECT_TRUE(count.contains(QString::fromUtf8(line))) << line << "\n" << count.toStdString();

    select(tabs().CDS_Hycz, 1, "id");
    tabs().topUpsMenu()->actions().last()->trigger();
    const QString topUp = printed();
    for (const char *line : {"交费方式:储值卡充值", "交费金额:50.00元", "优惠金额:5.00元", "卡内余额:100.00元"})
        EXPECT_TRUE(topUp.contains(QString::fromUtf8(line))) << line << "\n" << topUp.toStdString();
    select(tabs().CDS_Hycz, 2, "id");
    tabs().reprintTopUp();
    EXPECT_TRUE(printed().isEmpty()) << "a kind other than 1 or 2";
    RawPrinter::setDriver(previous);
}

TEST_F(HistoryTabsTest, TodaysRemindersAndWhatBirthdayRowsRefuse)
{
    {
        QWriteLocker lock(&StateLock());
        // A three-day birthday window. With the birthday set to tomorrow and BirState 0 below, one
        // generated birthday row heads the filtered list.
        Birthday = 3;
    }
    const QDate today = QDate::currentDate();
    const QString dd = today.toString(QStringLiteral("dd")), md = TextFormat::monthDayText(today);
    // Three days away but inside the same month, so it never matches today's day: the 20th gives
    // the 17th and the 5th gives the 8th.
    const QString otherDay = today.addDays(today.day() > 15 ? -3 : 3).toString(QStringLiteral("dd"));
    file(QStringLiteral("update Member set M_Birthday='%1',BirState=0 where M_id='2001'").arg(TextFormat::monthDayText(today.addDays(1))));
    // Six stored rows: a one-off today and one in the past, a daily one, a monthly one on today's
    // day and one on another day, and a yearly one on today's month and day.
    file(QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values "
                        "('2001','%1 09:00',0,'','今天一次'),('2001','2000-01-01 09:00',0,'','过去一次'),"
                        "('2001','09:00',1,'','每天'),('2001','%2 09:00',2,'','本日每月'),('2001','%3 09:00',2,'','别日每月'),"
                        "('2001','%4 09:00',3,'','每年')")
             .arg(TextFormat::dateText(today), dd, otherDay, md));
    open(QStringLiteral("2001"));
    ASSERT_EQ(tabs().CDS_Tx.RecordCount(), 6);

    // The tick keeps what is due today: the birthday row plus four stored rows. The past one-off
    // and the other-day monthly row drop out.
    tabs().todayTick()->click();
    QStringList contents;
    for (tabs().CDS_Tx.First(); !tabs().CDS_Tx.Eof(); tabs().CDS_Tx.Next())
        contents << tabs().CDS_Tx.FieldByName(QStringLiteral("Remind_Content")).AsString();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("会员生日提前3天提醒"), QStringLiteral("今天一次"), QStringLiteral("每天"),
                                     QStringLiteral("本日每月"), QStringLiteral("每年")}));
    tabs().CDS_Tx.First();
    // The generated birthday row is first; editing and deleting it are refused with one message
    // each, and the list keeps its five rows.
    tabs().editReminder();
    tabs().deleteReminder();
    EXPECT_EQ(messages.texts(), (QStringList{HistoryText::BirthdayNoEdit, HistoryText::BirthdayNoDelete}));
    EXPECT_EQ(tabs().CDS_Tx.RecordCount(), 5);

    // Unticked: all of them again; one deleted on the server and from the list.
    tabs().todayTick()->click();
    // Unticked, the tab shows the six stored rows again, without the generated birthday row.
    ASSERT_EQ(tabs().CDS_Tx.RecordCount(), 6);
    select(tabs().CDS_Tx, QStringLiteral("过去一次"), "Remind_Content");
    messages.clear();
    tabs().deleteReminder();
    EXPECT_EQ(messages.texts(), QStringList{HistoryText::DeleteReminderQuestion});
    EXPECT_EQ(tabs().CDS_Tx.RecordCount(), 5);
    EXPECT_EQ(count(QStringLiteral("M_Remind"), QStringLiteral("Remind_Content='过去一次'")), 0);

    // The editor opens for the member at the till: a new reminder saved shows in the tab, and
    // the row changed is the current one after the reload.
    WhenShown<TF_M_RemindSet>([](TF_M_RemindSet &d) {
        EXPECT_EQ(d.cardLabel()->text(), QStringLiteral("2001"));
        // Remind_ZT 0 marks a new reminder; the editing case below expects the row's id in it.
        EXPECT_EQ(d.Remind_ZT, 0);
        d.ComboBox1()->setCurrentIndex(1);
        d.DateTimePicker3()->setTime(QTime(7, 5));
        d.Memo1()->setPlainText(QStringLiteral("新的"));
        d.Button1()->click();
    });
    // Saved for 07:05 as a time alone, the same form the daily rows above use, and the tab reloads
    // to six rows.
    tabs().addReminder();
    EXPECT_EQ(tabs().CDS_Tx.RecordCount(), 6);
    EXPECT_EQ(count(QStringLiteral("M_Remind"), QStringLiteral("Remind_Content='新的' and Remind_DateTime='07:05' and M_id='2001'")), 1);
    select(tabs().CDS_Tx, QStringLiteral("每天"), "Remind_Content");
    const qint64 id = tabs().CDS_Tx.FieldByName(QStringLiteral("id")).AsInteger();
    WhenShown<TF_M_RemindSet>([id](TF_M_RemindSet &d) {
        EXPECT_EQ(d.Remind_ZT, id);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("修改提醒"));
        EXPECT_EQ(d.DateTimePicker3()->time(), QTime(9, 0));
        d.Memo1()->setPlainText(QStringLiteral("每天改"));
        d.Button1()->click();
    });
    // Moving away first and then locating again makes sure the edited row is current because it
    // was selected, not because it was left there.
    tabs().CDS_Tx.First();
    select(tabs().CDS_Tx, QStringLiteral("每天"), "Remind_Content");
    tabs().editReminder();
    // After the reload the changed row is current, with its new text and the same id.
    EXPECT_EQ(tabs().CDS_Tx.FieldByName(QStringLiteral("Remind_Content")).AsString(), QStringLiteral("每天改"));
    EXPECT_EQ(tabs().CDS_Tx.FieldByName(QStringLiteral("id")).AsInteger(), id);
}

TEST_F(HistoryTabsTest, TodaysBirthdayWindowCarriesOverTheYearEnd)
{
    file(QStringLiteral("insert into Member (M_id,M_Name,M_Birthday,BirState) values ('3001','王五','01-02',0),('3002','赵六','12-29',0)"));
    for (const char *card : {"3001", "3002"}) {
        TClientDataSet cds;
        // On 2024-12-30 with a five-day window, 01-02 lies three days ahead across the year end
        // and counts. 12-29 has already passed and does not.
        ASSERT_TRUE(Select_SQL(TodayRemindersSQL(QLatin1String(card), QDate(2024, 12, 30), 5), cds));
        EXPECT_EQ(cds.RecordCount(), QLatin1String(card) == QLatin1String("3001") ? 1 : 0) << card;
    }
}

TEST_F(HistoryTabsTest, TodaysMonthlyReminderOnADayTheMonthLacksIsDueOnItsLastDay)
{
    // A monthly reminder on the 31st and a yearly one on 02-29, both for member 2001.
    file(QStringLiteral("insert into M_Remind (M_id,Remind_Type,Remind_DateTime,Remind_Content) values "
                        "('2001',2,'31 10:00','月底'),('2001',3,'02-29 09:00','闰日')"));
    const struct
    {
        QDate today;
        int due;
    } cases[] = {{QDate(2025, 2, 28), 2}, {QDate(2025, 2, 27), 0}, {QDate(2024, 2, 28), 0}, {QDate(2024, 2, 29), 2},
                 {QDate(2025, 4, 30), 1}, {QDate(2025, 5, 31), 1}};
    for (const auto &c : cases) {
        TClientDataSet cds;
        // The window is 0, so no birthday row is added and only stored reminders are counted.
        ASSERT_TRUE(Select_SQL(TodayRemindersSQL(QStringLiteral("2001"), c.today, 0), cds));
        EXPECT_EQ(cds.RecordCount(), c.due) << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(HistoryTabsTest, DeletingAnExchangeGivesItsPointsBackToThePanel)
{
    file(QStringLiteral("insert into ExchangeGoods (id,M_id,G_id,Date_Time,Exchange_Amount,Exchange_Integral) values "
                        "(7,'2001','1002','2024-02-01 10:00:00',1,30),(8,'2001','1001','2024-02-02 10:00:00',1,5)"));
    open(QStringLiteral("2001"));
    select(tabs().CDS_Dhsp, 7, "id");
    // Deleting exchange 7 hands back its 30 points. The label, the frame state and the server all
    // show 410 afterwards.
    tabs().deleteExchange();
    EXPECT_EQ(messages.texts(), QStringList{HistoryText::DeleteExchangeQuestion});
    EXPECT_EQ(frame->Label(11)->text(), QStringLiteral("410分"));
    EXPECT_EQ(frame->state().hyjf, 410);
    EXPECT_EQ(value(QStringLiteral("select M_Integral from Member where M_id='2001'")), QStringLiteral("410"));
    ASSERT_EQ(tabs().CDS_Dhsp.RecordCount(), 1);

    // Gone on the server already: the reason, the row and the points stay.
    file(QStringLiteral("delete from ExchangeGoods where id=8"));
    messages.clear();
    tabs().deleteExchange();
    EXPECT_EQ(messages.texts().last(), QStringLiteral("服务器返回提示！兑换记录“8”不存在"));
    EXPECT_EQ(tabs().CDS_Dhsp.RecordCount(), 1);
    EXPECT_EQ(frame->Label(11)->text(), QStringLiteral("410分"));
}

// The reminder or exchange the cashier clicks is the one deleted, not the current one.
TEST_F(HistoryTabsTest, DeletesGoByTheClickedRow)
{
    file(QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values "
                        "('2001','09:00',1,'每天09:00','一'),('2001','10:00',1,'每天10:00','二'),('2001','11:00',1,'每天11:00','三')"));
    file(QStringLiteral("insert into ExchangeGoods (id,M_id,G_id,Date_Time,Exchange_Amount,Exchange_Integral) values "
                        "(7,'2001','1002','2024-02-01 10:00:00',1,30),(8,'2001','1001','2024-02-02 10:00:00',1,5),"
                        "(9,'2001','1001','2024-02-03 10:00:00',1,7)"));
    open(QStringLiteral("2001"));
    // Reads one column from every row by index, without moving the cursor, so comparing rows
    // cannot change the current record.
    auto column = [](TClientDataSet &ds, const char *field) {
        QStringList out;
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.TextAt(r, ds.FieldIndex(QLatin1String(field)));
        return out;
    };
    // Each case pairs a dataset with its grid, the delete method to call, a column that identifies
    // rows, and the tab page to show.
    struct Case { TClientDataSet *ds; HouseGrid *grid; void (HistoryTabs::*remove)(); const char *field; int tab; };
    const Case cases[] = {
        {&tabs().CDS_Tx, frame->grids()[2], &HistoryTabs::deleteReminder, "Remind_Content", 2},
        {&tabs().CDS_Dhsp, frame->grids()[3], &HistoryTabs::deleteExchange, "id", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // The tab page is switched first so its grid is the visible one that the click reaches.
        frame->RzPageControl1()->setCurrentIndex(c.tab);
        QStringList rows = column(*c.ds, c.field);
        ASSERT_EQ(rows.size(), 3);
        // The cursor is put on the last row and the second row is clicked, so the current row and
        // the clicked row differ.
        c.ds->Last();
        clickRow(c.grid, 1);
        (tabs().*c.remove)();
        rows.removeAt(1);
        EXPECT_EQ(column(*c.ds, c.field), rows);
    }
    EXPECT_EQ(count(QStringLiteral("M_Remind"), QStringLiteral("Remind_Content='二'")), 0);
    // Of exchanges 7, 8 and 9 only the clicked one, 8, is removed; the grid footer is updated to
    // the new count.
    EXPECT_EQ(count(QStringLiteral("ExchangeGoods")), 2);
    EXPECT_EQ(frame->grids()[3]->footerValue(0), QStringLiteral("记录数：2"));
}

TEST_F(HistoryTabsTest, TopUpNeedsAStoredValueOrCountCard)
{
    // Inserted with only a card and a name, so the member has no stored value and no count card.
    exec(QStringLiteral("insert into Member (M_id,M_Name) values ('3001','王五')"));
    open(QStringLiteral("3001"));
    frame->Button(9)->click();
    EXPECT_EQ(messages.texts(), QStringList{HistoryText::NoCards});
    // With position 8 turned off, the rights check refuses before the card check runs: the hook
    // counts one notice and no message box appears.
    withoutConsumeFlag(8);
    messages.clear();
    tabs().topUpsMenu()->actions().first()->trigger();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(HistoryTabsTest, TheColumnChooserSavesTheBillsLayoutAtOnce)
{
    // The runner accepts the dialog without showing it, so the test cannot block. The previous
    // runner is put back right after.
    const auto previous = SetGridDialogRunner([](QDialog &) { return int(QDialog::Accepted); });
    tabs().billsMenu()->actions().first()->trigger();
    SetGridDialogRunner(previous);
    // Accepting must have written the bills grid's columns to the grid ini under section
    // F_Consume1 already; the key is matched without regard to case.
    const QStringList keys = IniFile(GridIniFile()).keys(QStringLiteral("F_Consume1"));
    EXPECT_TRUE(keys.contains(QStringLiteral("dxDBGrid1.Columns"), Qt::CaseInsensitive)) << keys.join(',').toStdString();
}

TEST(HistoryQueryPlans, TheTabsReadThroughIndexes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Store store(dir.filePath(QStringLiteral("plans.db")));
    // A fresh store with its schema, so the plans are those of the shipped indexes and not of any
    // test data.
    store.ensureSchema(Password::hash(QStringLiteral("x"), 1));
    const QString card = QStringLiteral("2001"), bill = QStringLiteral("20240501100000000001");
    const QDate today(2024, 12, 30);
    // Each query the tabs use, for a member and for the walk-in card, both kinds of bill lines,
    // hung lines and today's reminders with a five-day window, must be planned without a full
    // table scan.
    ExpectNoTableScan(store, {BillsSQL(card, today), BillsSQL(ConsumeText::WalkInMember, today), TopUpsSQL(card),
                              RemindersSQL(card), ExchangesSQL(card), BillLinesSQL(bill, false), BillLinesSQL(bill, true),
                              HungLinesSQL(bill), TodayRemindersSQL(card, today, 5)});
}
