// The sale dialog and its small dialogs on the offscreen platform against the real server:
// what it shows when it opens, the goods search and picker, timed goods, the line editor,
// the pole display, and checkout through the cash, points and joint dialogs.

#include "sale_fixture.h"

#include "../support/GridClicks.h"
#include "../support/Relay.h"

#include "cashier/logic/PoleDisplay.h"
#include "cashier/ui/TF_C_Charge.h"
#include "cashier/ui/TF_C_Consume.h"
#include "cashier/ui/TF_C_Integral.h"
#include "cashier/ui/TF_C_Modify.h"
#include "cashier/ui/TF_C_Union.h"
#include "platform/text/TextFormat.h"
#include "core/logic/login/Popedom.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/HouseGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Display that records each call as text, so the tests can check the order of open, total, clear
// and close.
class RecordingDisplay final : public PoleDisplay
{
public:
    QStringList calls;
    void open(int port, unsigned baud) override { calls << QStringLiteral("open %1 %2").arg(port).arg(baud); }
    // The amount goes through QString::arg, so 7.5 is recorded as "total 7.5".
    void showTotal(double amount) override { calls << QStringLiteral("total %1").arg(amount); }
    void clear() override { calls << QStringLiteral("clear"); }
    void close() override { calls << QStringLiteral("close"); }
};

} // namespace

// Fixture that installs the recording display and a counter for the no-permission notice, and
// restores both previous hooks after each test.
class SaleDialog : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        previousDisplay = SetPoleDisplay(display);
        // Each notice the rights check would show is counted instead. Tests expect a notice only
        // when a right has been taken away.
        previousNotice = SetPopedomNoticeHook([this] { notices++; });
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(previousNotice);
        SetPoleDisplay(previousDisplay);
        SaleServer::TearDown();
    }
    // Types the text into the search field and presses Return, as the cashier does to look up
    // goods.
    static void search(TF_C_Consume &d, const QString &text)
    {
        d.Edit1()->setText(text);
        QTest::keyClick(d.Edit1(), Qt::Key_Return);
    }
    // Takes the cashier's rights away from the operator on this till only.
    static void withoutConsumeFlag(int pos)
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("Cashier1");
        // All fourteen flags are granted first, then one is taken away.
        Qx[1] = QString(14, u'1');
        // pos counts from one, so flag 4 is character index 3.
        Qx[1][pos - 1] = u'0';
    }
    // The dialog reaches this same object through SetPoleDisplay, so the test reads the calls it
    // made.
    std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
    std::shared_ptr<PoleDisplay> previousDisplay;
    PopedomNoticeHook previousNotice;
    int notices = 0;
};

// Labels in order: card, name, points, rate, balance and consumption, as taken from the opening.
TEST_F(SaleDialog, OpensWithTheMemberAndThePayChoicesOfTheMode)
{
    TF_C_Consume d(member());
    EXPECT_EQ(d.objectName(), QStringLiteral("F_C_Consume"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("会员消费"));
    const QStringList labels = {d.Label(2)->text(), d.Label(4)->text(), d.Label(6)->text(),
                                d.Label(8)->text(), d.Label(10)->text(), d.Label(12)->text()};
    EXPECT_EQ(labels.join(u'|'), QStringLiteral("2001|李四|380分|0.90折|100.00元|35.00元"));
    EXPECT_TRUE(d.radio(PayChoice::StoredValue)->isChecked());
    EXPECT_TRUE(d.radio(PayChoice::Points)->isEnabled());
    EXPECT_TRUE(d.radio(PayChoice::Hang)->isEnabled());
    EXPECT_EQ(d.dxCurrencyEdit1()->decimals(), 2);
    EXPECT_TRUE(d.dxCurrencyEdit1()->isReadOnly());
    EXPECT_FALSE(d.dxCurrencyEdit2()->isReadOnly());
    // The points rate edit holds the opening's rate and stays editable while the operator keeps
    // flag 4.
    EXPECT_DOUBLE_EQ(d.dxCurrencyEdit2()->value(), 10);
    EXPECT_EQ(d.Label(18)->text(), QStringLiteral("本次消费共积0分"));
    EXPECT_TRUE(d.Panel1()->isHidden());
    EXPECT_TRUE(d.CheckBox1()->isHidden());   // receipts are off

    // A member without a stored-value card pays cash; a return hangs nothing; no points
    // payment without the setting; without flag 4 the points rate is fixed.
    settings(false, false, 1, 0);
    // With flag 4 taken, the points rate edit becomes read-only and no notice is shown.
    withoutConsumeFlag(4);
    SaleOpening noCard = member(SaleOpening::Mode::Return);
    noCard.storedValueName = QStringLiteral("无");
    TF_C_Consume r(noCard);
    EXPECT_EQ(r.windowTitle(), QStringLiteral("会员退货"));
    EXPECT_EQ(r.Label(18)->text(), QStringLiteral("本次退货共退0分"));
    EXPECT_TRUE(r.radio(PayChoice::Cash)->isChecked());
    EXPECT_FALSE(r.radio(PayChoice::Hang)->isEnabled());
    EXPECT_FALSE(r.radio(PayChoice::Points)->isEnabled());
    EXPECT_EQ(r.dxCurrencyEdit1()->decimals(), 0);
    EXPECT_TRUE(r.dxCurrencyEdit2()->isReadOnly());
    // Opening the dialog with a flag taken away never counts a notice.
    EXPECT_EQ(notices, 0);
}

// The receipt tick shows only with the shop's printer setting on. Its state is read from and
// written back to the session ini.
TEST_F(SaleDialog, TheReceiptTickShowsWithReceiptsAndKeepsItsState)
{
    IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).writeBool(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), true);
    IniFile(SessionConfig::iniFile()).writeBool(QStringLiteral("F_C_Consume"), QStringLiteral("CheckBox1"), true);
    {
        TF_C_Consume d(member());
        EXPECT_FALSE(d.CheckBox1()->isHidden());
        EXPECT_TRUE(d.CheckBox1()->isChecked());
        // The untick is written by the time the dialog is destroyed, so the next dialog opens
        // unticked.
        d.CheckBox1()->click();
    }
    EXPECT_FALSE(IniFile(SessionConfig::iniFile()).readBool(QStringLiteral("F_C_Consume"), QStringLiteral("CheckBox1"), true));
    TF_C_Consume again(member());
    EXPECT_FALSE(again.CheckBox1()->isChecked());
}

// With the server killed, opening still raises no message, so the dialog is built from the
// SaleOpening alone.
TEST_F(SaleDialog, OpeningTheDialogAsksTheServerNothing)
{
    server.kill();
    TF_C_Consume d(member());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(SaleDialog, ASearchAddsOneGoodsAtOnceOrOffersThePicker)
{
    TF_C_Consume d(member());
    d.show();
    // One usable goods is added at once at the member's level price of 7.5, and the search field
    // is cleared.
    search(d, QStringLiteral("1002"));
    TClientDataSet &lines = d.bill().lines().ordinary();
    ASSERT_EQ(lines.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(lines.FieldByName(QStringLiteral("Member_Price")).AsFloat(), 7.5);
    EXPECT_TRUE(d.Edit1()->text().isEmpty());
    EXPECT_TRUE(d.Panel1()->isHidden());
    EXPECT_DOUBLE_EQ(d.dxCurrencyEdit1()->value(), 7.5);

    // "可乐" finds two usable goods (the disabled one is left out): the picker.
    search(d, QStringLiteral("可乐"));
    ASSERT_FALSE(d.Panel1()->isHidden());
    EXPECT_EQ(d.goods().RecordCount(), 2);
    EXPECT_EQ(lines.RecordCount(), 1);
    // Down in the search field moves the picker's cursor to the second goods.
    QTest::keyClick(d.Edit1(), Qt::Key_Down);
    EXPECT_EQ(d.goods().RecNo(), 2);
    const QString picked = d.goods().FieldByName(QStringLiteral("G_id")).AsString();
    // F8, a quantity and Return add the goods under the picker's cursor with quantity 2, and hide
    // the picker.
    QTest::keyClick(&d, Qt::Key_F8);
    d.dxCurrencyEdit3()->setValue(2);
    QTest::keyClick(d.dxCurrencyEdit3(), Qt::Key_Return);
    ASSERT_EQ(lines.RecordCount(), 2);
    lines.Last();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("G_id")).AsString(), picked);
    EXPECT_DOUBLE_EQ(lines.FieldByName(QStringLiteral("Amount")).AsFloat(), 2);
    EXPECT_TRUE(d.Panel1()->isHidden());

    // Too many of a stocked goods: refused, the picker stays with the quantity in focus.
    search(d, QStringLiteral("可乐"));
    // Goods 1001 is chosen in the picker. A quantity of 3 exceeds its stock, so the button refuses
    // and adds no line.
    ASSERT_TRUE(d.goods().Locate(QStringLiteral("G_id"), {QStringLiteral("1001")}));
    d.dxCurrencyEdit3()->setValue(3);
    d.Button(6)->click();
    EXPECT_EQ(messages.texts().last(), QStringLiteral("销售数量大于库存量，不能销售！"));
    EXPECT_FALSE(d.Panel1()->isHidden());
    EXPECT_EQ(lines.RecordCount(), 2);

    // Esc hides the picker first, then closes the dialog.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.Panel1()->isHidden());
    EXPECT_TRUE(d.isVisible());
    // An unknown text shows the not-found box under the system caption and clears the field.
    search(d, QStringLiteral("没有这种商品"));
    EXPECT_EQ(messages.boxes().last().text, QStringLiteral("找不到相应的商品信息,请重新输入！"));
    EXPECT_EQ(messages.boxes().last().caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(d.Edit1()->text().isEmpty());
    // With the picker already hidden, Escape rejects the dialog.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

// A timed goods forces hanging: every other payment is disabled until its line is deleted.
TEST_F(SaleDialog, ATimedGoodsCanOnlyBeHungUntilItsLineIsDeleted)
{
    TF_C_Consume d(member());
    d.show();
    search(d, QStringLiteral("3001"));
    ASSERT_EQ(d.bill().lines().timed().RecordCount(), 1);
    EXPECT_TRUE(d.radio(PayChoice::Hang)->isChecked());
    for (PayChoice c : {PayChoice::StoredValue, PayChoice::Cash, PayChoice::CreditCard, PayChoice::Points, PayChoice::Union})
        EXPECT_FALSE(d.radio(c)->isEnabled()) << int(c);
    d.PageControl1()->setCurrentIndex(1);
    // On the timed lines' page the modify button is disabled.
    EXPECT_FALSE(d.Button(2)->isEnabled());
    d.Button(3)->click();   // the recorder answers Yes
    EXPECT_EQ(messages.boxes().last().text, QStringLiteral("是否要删除该商品[台球]?"));
    // The delete question defaults to No, so a stray Enter keeps the line.
    EXPECT_EQ(messages.boxes().last().defaultButton, Msg::Button::No);
    EXPECT_TRUE(d.bill().lines().timed().IsEmpty());
    // Once the timed line is gone, the choice falls back to cash and the other payments come back.
    EXPECT_TRUE(d.radio(PayChoice::Cash)->isChecked());
    for (PayChoice c : {PayChoice::StoredValue, PayChoice::CreditCard, PayChoice::Points, PayChoice::Union})
        EXPECT_TRUE(d.radio(c)->isEnabled()) << int(c);
    d.PageControl1()->setCurrentIndex(0);
    EXPECT_TRUE(d.Button(2)->isEnabled());
}

// Five tries go through one editor. Each bad value is refused with its own message, and only the
// last try is taken.
TEST_F(SaleDialog, TheLineEditorRefusesBadValuesAndChangesTheLine)
{
    TF_C_Consume d(member());
    search(d, QStringLiteral("1001"));
    ASSERT_EQ(d.bill().lines().ordinary().RecordCount(), 1);
    QStringList seen;
    WhenShown<TF_C_Modify>([&](TF_C_Modify &m) {
        seen << m.windowTitle() << m.Label(2)->text() << m.Label(8)->text() << m.Label(10)->text() << m.Label(12)->text();
        // Tries in order: negative price, rate above 1, negative quantity, quantity above stock,
        // then price 4 at rate 0.5 for 2.
        const std::tuple<double, double, double> tries[] = {{-1, 0.5, 1}, {4, 1.5, 1}, {4, 0.5, -1}, {4, 0.5, 3}, {4, 0.5, 2}};
        for (const auto &[price, rate, quantity] : tries) {
            m.dxCurrencyEdit1()->setValue(price);
            m.dxCurrencyEdit2()->setValue(rate);
            m.dxCurrencyEdit3()->setValue(quantity);
            // Label 17 is the line total before OK is pressed. On the last try it reads 4.00元,
            // from 4 × 0.5 × 2.
            seen << m.Label(17)->text();
            // A refused try leaves the editor open, so the next try runs in the same window.
            m.Button1()->click();
        }
    });
    d.Button(2)->click();
    EXPECT_EQ(seen.mid(0, 5).join(u'|'), QStringLiteral("修改消费商品|1001|3.50元|0.90折|1"));
    EXPECT_EQ(seen.last(), QStringLiteral("4.00元"));
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("单价不能小于0，请重新输入！"), QStringLiteral("请输入正确的折扣率"),
                                             QStringLiteral("数量不能小于0，请重新输入！"),
                                             QStringLiteral("销售数量大于库存量，不能销售！")}));
    // The line keeps price 4 and rate 0.5. Member_Price is 4 × 0.5 = 2 and zje is 2 × 2 = 4.
    const SaleLine l = SaleLines::At(d.bill().lines().ordinary());
    EXPECT_DOUBLE_EQ(l.Price, 4);
    EXPECT_DOUBLE_EQ(l.Rebate, 0.5);
    EXPECT_DOUBLE_EQ(l.Amount, 2);
    EXPECT_DOUBLE_EQ(l.Member_Price, 2);
    EXPECT_DOUBLE_EQ(l.zje, 4);
    EXPECT_DOUBLE_EQ(d.dxCurrencyEdit1()->value(), 4);

    // Without flag 13 the no-permission notice comes instead of the editor.
    withoutConsumeFlag(13);
    // ModalCloser records every modal window. None opens, so the editor is never shown.
    ModalCloser closer;
    d.Button(2)->click();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(closer.opened.isEmpty());
}

// A quantity change alone keeps the level price: the editor opens at 7.5 and rate 1. The total
// becomes 7.5 × 2 = 15, while Price keeps the goods' 10.
TEST_F(SaleDialog, TheLineEditorKeepsTheLevelPriceWhenOnlyTheQuantityChanges)
{
    TF_C_Consume d(member());
    search(d, QStringLiteral("1002"));   // 10.00 a bag, 7.50 for the member's level
    QStringList seen;
    WhenShown<TF_C_Modify>([&](TF_C_Modify &m) {
        seen << m.Label(8)->text() << m.Label(10)->text() << QString::number(m.dxCurrencyEdit1()->value())
             << QString::number(m.dxCurrencyEdit2()->value());
        m.dxCurrencyEdit3()->setValue(2);
        seen << m.Label(17)->text();
        m.Button1()->click();
    });
    d.Button(2)->click();
    EXPECT_EQ(seen.join(u'|'), QStringLiteral("7.50元|1.00折|7.5|1|15.00元"));
    const SaleLine l = SaleLines::At(d.bill().lines().ordinary());
    EXPECT_DOUBLE_EQ(l.Member_Price, 7.5);
    EXPECT_DOUBLE_EQ(l.zje, 15);
    EXPECT_DOUBLE_EQ(l.Price, 10);   // the goods' own price stays on the line
    EXPECT_DOUBLE_EQ(l.Amount, 2);
    EXPECT_DOUBLE_EQ(d.dxCurrencyEdit1()->value(), 15);
}

// Return moves focus one field at a time, and only Enter on OK accepts.
TEST_F(SaleDialog, EnterWalksTheLineEditorToItsOkAndPressesIt)
{
    TF_C_Consume d(member());
    search(d, QStringLiteral("1002"));
    TF_C_Modify m(d.bill());
    m.show();
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    // price -> rate -> quantity -> 确定, a value typed on the way
    QWidget *const chain[] = {m.dxCurrencyEdit1(), m.dxCurrencyEdit2(), m.dxCurrencyEdit3(), m.Button1()};
    // Stops before OK. The quantity 2 is typed while focus passes over its edit.
    for (int i = 0; i + 1 < 4; ++i) {
        ASSERT_EQ(QApplication::focusWidget(), chain[i]) << i;
        if (chain[i] == m.dxCurrencyEdit3()) {
            m.dxCurrencyEdit3()->selectAll();
            QTest::keyClicks(m.dxCurrencyEdit3(), QStringLiteral("2"));
        }
        QTest::keyClick(chain[i], Qt::Key_Return);
    }
    ASSERT_EQ(QApplication::focusWidget(), m.Button1());
    EXPECT_TRUE(m.isVisible()) << "moving to 确定 presses nothing";
    // Enter on OK accepts. The line becomes quantity 2 and total 15 at the 7.5 level price.
    QTest::keyClick(m.Button1(), Qt::Key_Enter);
    EXPECT_EQ(m.result(), QDialog::Accepted);
    EXPECT_FALSE(m.isVisible());
    EXPECT_DOUBLE_EQ(SaleLines::At(d.bill().lines().ordinary()).Amount, 2);
    EXPECT_DOUBLE_EQ(SaleLines::At(d.bill().lines().ordinary()).zje, 15);
}

// max_quantity 50 in the session ini bounds quantities, and the messages show prices and totals
// are bounded at 1000000.00.
TEST_F(SaleDialog, FiguresAboveTheShopsBoundsAreRefusedAndNothingIsBooked)
{
    ASSERT_TRUE(IniFile(SessionConfig::iniFile()).writeString(QStringLiteral("user"), QStringLiteral("max_quantity"),
                                                              QStringLiteral("50")));
    TF_C_Consume d(member());
    d.show();
    TClientDataSet &lines = d.bill().lines().ordinary();

    // In the picker a quantity typed below zero or above the bound adds nothing.
    search(d, QStringLiteral("可乐"));
    ASSERT_FALSE(d.Panel1()->isHidden());
    // Both typed values are refused with their own messages, and the picker stays open.
    for (const char *typed : {"-2", "51"}) {
        d.dxCurrencyEdit3()->selectAll();
        QTest::keyClicks(d.dxCurrencyEdit3(), QString::fromLatin1(typed));
        QTest::keyClick(d.dxCurrencyEdit3(), Qt::Key_Return);
    }
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("数量不能小于0，请重新输入！"), QStringLiteral("数量不能大于50，请重新输入！")}));
    EXPECT_TRUE(lines.IsEmpty());
    EXPECT_FALSE(d.Panel1()->isHidden());
    QTest::keyClick(&d, Qt::Key_Escape);

    // The line editor: the price typed for 9.99 is refused; the bound itself is taken.
    search(d, QStringLiteral("1002"));
    ASSERT_EQ(lines.RecordCount(), 1);
    messages.clear();
    WhenShown<TF_C_Modify>([](TF_C_Modify &m) {
        // 999999999 is refused. 1000000 is the bound itself and is taken, so with quantity 2 the
        // total becomes 2000000.
        m.dxCurrencyEdit1()->setValue(999999999);
        m.Button1()->click();
        m.dxCurrencyEdit1()->setValue(1000000);
        m.dxCurrencyEdit3()->setValue(2);
        m.Button1()->click();
    });
    d.Button(2)->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("单价不能大于1000000.00，请重新输入！")});
    EXPECT_DOUBLE_EQ(d.dxCurrencyEdit1()->value(), 2000000);

    // A total that one tender may not carry: refused by card and by cash, no bill made.
    messages.clear();
    d.radio(PayChoice::CreditCard)->click();
    d.Button(4)->click();
    // Both buttons of the card charge window are pressed, and neither books a bill.
    WhenShown<TF_C_Charge>([](TF_C_Charge &c) {
        c.Button1()->click();
        c.Button2()->click();
    });
    d.radio(PayChoice::Cash)->click();
    d.Button(4)->click();
    const QString over = QStringLiteral("金额不能大于1000000.00，请重新输入！");
    EXPECT_EQ(messages.texts(), (QStringList{over, over}));
    EXPECT_TRUE(d.isVisible());
    // No consume row reached the server.
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 0);
}

// The line the cashier clicks is the one deleted or changed, not the last one added.
TEST_F(SaleDialog, DeleteAndModifyActOnTheClickedLine)
{
    TF_C_Consume d(member());
    d.show();
    TClientDataSet &lines = d.bill().lines().ordinary();
    // Lists each line as name x amount, in row order from the grid's data set.
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < lines.RecordCount(); ++r)
            out << lines.TextAt(r, lines.FieldIndex(QStringLiteral("g_name"))) + u'x'
                       + lines.TextAt(r, lines.FieldIndex(QStringLiteral("Amount")));
        return out;
    };
    search(d, QStringLiteral("1001"));
    search(d, QStringLiteral("1002"));
    EXPECT_EQ(d.DBGridEh1()->currentIndex().row(), 1) << "the line just added is the one highlighted";
    // Row 0, the first goods added, is deleted, not the highlighted last line.
    clickRow(d.DBGridEh1(), 0);
    d.Button(3)->click();   // the recorder answers Yes
    EXPECT_EQ(messages.boxes().last().text, QStringLiteral("是否要删除该商品[可乐]?"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("薯片x1")});

    // 1001 is added again as the second line. Clicking row 0 opens the editor on 1002.
    search(d, QStringLiteral("1001"));
    clickRow(d.DBGridEh1(), 0);
    QString edited, shown;
    WhenShown<TF_C_Modify>([&](TF_C_Modify &m) {
        edited = m.Label(2)->text();
        m.dxCurrencyEdit1()->setValue(3.5);
        m.dxCurrencyEdit2()->setValue(0.95);
        m.dxCurrencyEdit3()->setValue(1);
        shown = m.Label(17)->text();
        m.Button1()->click();
    });
    d.Button(2)->click();
    EXPECT_EQ(edited, QStringLiteral("1002"));
    // 3.5 × 0.95 = 3.325 is shown as 3.33, and the dialog total becomes 3.33 + 3.15 = 6.48.
    EXPECT_EQ(shown, QStringLiteral("3.33元")) << "3.5 x 0.95 as the bill counts it";
    EXPECT_EQ(names(), (QStringList{QStringLiteral("薯片x1"), QStringLiteral("可乐x1")}));
    const int zje = lines.FieldIndex(QStringLiteral("zje"));
    EXPECT_EQ(d.DBGridEh1()->model()->index(0, zje).data().toString(), QStringLiteral("3.33"));
    EXPECT_EQ(d.dxCurrencyEdit1()->text(), QStringLiteral("6.48")) << "3.33 + 3.15";
}

// Amounts show two decimals, the rows stay in the order they were added with no sort
// marker, and the total column is in sight beside the scroll bar.
TEST_F(SaleDialog, TheLinesShowAmountsInSightAndUnsorted)
{
    TF_C_Consume d(member());
    d.show();
    // Thirteen lines, twelve at 7.50 and one at 3.15: 12 × 7.5 + 3.15 = 93.15, enough rows to need
    // the vertical scroll bar.
    for (int i = 0; i < 12; ++i)
        search(d, QStringLiteral("1002"));
    search(d, QStringLiteral("1001"));
    HouseGrid *g = d.DBGridEh1();
    const TClientDataSet &lines = d.bill().lines().ordinary();
    const int price = lines.FieldIndex(QStringLiteral("Price")), zje = lines.FieldIndex(QStringLiteral("zje"));
    EXPECT_EQ(g->model()->index(0, price).data().toString(), QStringLiteral("10.00"));
    EXPECT_EQ(g->model()->index(12, zje).data().toString(), QStringLiteral("3.15"));
    EXPECT_EQ(g->footerValue(g->findGridColumn(QStringLiteral("zje"))), QStringLiteral("93.15"));
    EXPECT_EQ(g->footerValue(0), QStringLiteral("记录数："));
    EXPECT_EQ(g->footerValue(1), QStringLiteral("13"));
    // -1 means no section carries a sort marker.
    EXPECT_EQ(g->horizontalHeader()->sortIndicatorSection(), -1);
    // Lets pending layout events run, so the scroll bar and column widths are settled before they
    // are measured.
    QCoreApplication::processEvents();
    ASSERT_TRUE(g->verticalScrollBar()->isVisible()) << "enough lines for the scroll bar";
    const int total = g->findGridColumn(QStringLiteral("zje"));
    // The total column must end inside the viewport and be at least as wide as its header text.
    EXPECT_LE(g->horizontalHeader()->sectionViewportPosition(zje) + g->shownWidth(total), g->viewport()->width());
    EXPECT_GE(g->shownWidth(total), g->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("总金额")));
}

// With port 3 stored, the dialog opens it at 2400, shows 7.5 after the search, and clears then
// closes when rejected.
TEST_F(SaleDialog, ThePoleDisplayShowsEachTotalWhileTheDialogIsOpen)
{
    IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).writeInteger(QStringLiteral("F_Set_KX"), QStringLiteral("COM_KX"), 3);
    {
        TF_C_Consume d(member());
        d.show();
        search(d, QStringLiteral("1002"));
        d.radio(PayChoice::Cash)->click();
        d.reject();
        EXPECT_EQ(display->calls.first(), QStringLiteral("open 3 2400"));
        EXPECT_TRUE(display->calls.contains(QStringLiteral("total 7.5")));
        EXPECT_EQ(display->calls.mid(display->calls.size() - 2), (QStringList{QStringLiteral("clear"), QStringLiteral("close")}));
    }
    // Close is still called only once after the dialog is destroyed.
    EXPECT_EQ(display->calls.count(QStringLiteral("close")), 1);
    display->calls.clear();
    // With port 0 nothing is opened, yet clear and close are still called when the dialog goes.
    IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).writeInteger(QStringLiteral("F_Set_KX"), QStringLiteral("COM_KX"), 0);
    {
        TF_C_Consume d(member());
    }
    EXPECT_FALSE(display->calls.join(u'|').contains(QStringLiteral("open")));
    EXPECT_EQ(display->calls.mid(display->calls.size() - 2), (QStringList{QStringLiteral("clear"), QStringLiteral("close")}));
}

TEST_F(SaleDialog, CheckoutGoesThroughTheCashPointsAndJointDialogs)
{
    TF_C_Consume d(member());
    d.show();
    search(d, QStringLiteral("1002"));   // 7.50
    messages.clear();

    // Cash: the tendered amount must cover the total.
    QStringList seen;
    // Tendering 5 is refused. Tendering 10 shows change of 2.5, and the second press saves.
    WhenShown<TF_C_Charge>([&](TF_C_Charge &c) {
        seen << c.windowTitle() << c.Label2()->text();
        c.dxCurrencyEdit1()->setValue(5);
        c.Button1()->click();
        c.dxCurrencyEdit1()->setValue(10);
        seen << QString::number(c.dxCurrencyEdit2()->value());
        c.Button1()->click();
    });
    d.radio(PayChoice::Cash)->click();
    // F5 checks out with the chosen payment.
    QTest::keyClick(&d, Qt::Key_F5);
    EXPECT_EQ(seen.join(u'|'), QStringLiteral("现金消费|￥7.50|2.5"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收费金额不能小于消费金额")});
    // Saved as a cash bill: the cash part only, the balance untouched.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.bill().pay().xjsf, Money("10"));
    EXPECT_EQ(d.bill().pay().zl, Money("2.5"));
    // The bill stores the 7.5 sale as cash, while the payment keeps the 10 tendered and 2.5
    // change.
    EXPECT_EQ(value(QStringLiteral("select Cash from M_Consume where M_id='2001'")), QStringLiteral("7.5"));
    EXPECT_EQ(value(QStringLiteral("select Reserve from M_Consume where M_id='2001'")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='2001'")), QStringLiteral("100"));

    // Points: what the payment needs against what the member holds.
    messages.clear();
    seen.clear();
    SaleOpening poor = member();
    // At 10 points to a yuan, 7.50 needs 75 points, so a member holding 74 is one short.
    poor.hyjf = 74;
    TF_C_Consume p(poor);
    p.show();
    search(p, QStringLiteral("1002"));
    WhenShown<TF_C_Integral>([&](TF_C_Integral &i) {
        seen << i.windowTitle() << i.Label2()->text() << i.Label4()->text() << i.Label6()->text() << i.Label8()->text();
        i.Button1()->click();
    });
    p.radio(PayChoice::Points)->click();
    p.Edit2()->setText(QStringLiteral("积分付"));
    QTest::keyClick(p.Edit2(), Qt::Key_Return);
    // The points window shows the total, the points needed, the points held and the rate.
    EXPECT_EQ(seen.join(u'|'), QStringLiteral("积分消费|￥7.50|75分|74分|10积分等价于1元"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("会员剩余积分不够本次消费，请选择其它结帐方式")});
    EXPECT_TRUE(p.isVisible());

    // Joint: cancelled, the sale dialog stays open.
    messages.clear();
    // Button 2 of the joint window cancels. There is no message, and the sale dialog stays open.
    WhenShown<TF_C_Union>([](TF_C_Union &u) { u.Button2()->click(); });
    p.radio(PayChoice::Union)->click();
    p.Button(4)->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(p.isVisible());
}

// Button 5 closes the dialog without a bill, so runSaleDialog returns false.
TEST_F(SaleDialog, RunSaleDialogTellsWhetherABillWasMade)
{
    WhenShown<TF_C_Consume>([](TF_C_Consume &d) { d.Button(5)->click(); });
    EXPECT_FALSE(runSaleDialog(nullptr, member()));
    // Lines of a taken hung bill that do not fit are refused before the dialog shows.
    SaleOpening taken = member();
    taken.hungId = QStringLiteral("GD1");
    SaleLine wide;
    // A G_id of 51 characters does not fit, so the dialog is refused before showing, with one
    // local message.
    wide.G_id = QString(51, u'9');
    taken.lines << wide;
    EXPECT_FALSE(runSaleDialog(nullptr, taken));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("本地提示：\r")));
}

// With ModMoney on, the total edit is writable, and a typed total counts for points until a line
// changes.
TEST_F(SaleDialog, ATypedTotalCountsUntilTheNextLineChange)
{
    {
        QWriteLocker lock(&StateLock());
        ModMoney = true;
    }
    TF_C_Consume d(member());
    EXPECT_FALSE(d.dxCurrencyEdit1()->isReadOnly());
    search(d, QStringLiteral("1002"));   // 7.50 at 10 yuan a point
    EXPECT_EQ(d.Label(18)->text(), QStringLiteral("本次消费共积0分"));
    d.dxCurrencyEdit1()->setValue(95);
    EXPECT_EQ(d.bill().total(), Money("95"));
    // 95 at 10 a point gives 9 points, and the rest is dropped.
    EXPECT_EQ(d.Label(18)->text(), QStringLiteral("本次消费共积9分"));
    search(d, QStringLiteral("1002"));
    // A new line recomputes the total: 2 × 7.5 = 15 replaces the typed 95 and gives 1 point.
    EXPECT_EQ(d.bill().total(), Money("15"));
    EXPECT_DOUBLE_EQ(d.dxCurrencyEdit1()->value(), 15);
    EXPECT_EQ(d.Label(18)->text(), QStringLiteral("本次消费共积1分"));
    // The points rate edit counts at once too.
    d.dxCurrencyEdit2()->setValue(5);
    // At rate 5, 15 / 5 = 3 points.
    EXPECT_EQ(d.Label(18)->text(), QStringLiteral("本次消费共积3分"));
}

// --- bills saved from the dialog through the real server ---

namespace {

// Copies every line in order, moving the data set's cursor from first to end.
QList<SaleLine> linesOf(TClientDataSet &ds)
{
    QList<SaleLine> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << SaleLines::At(ds);
    return out;
}

} // namespace

// Stored value sale of 7.5 + 3.15 = 10.65.
TEST_F(SaleDialog, AStoredValueSaleChangesTheMemberOnTheServer)
{
    TF_C_Consume d(member());
    d.show();
    search(d, QStringLiteral("1002"));   // 7.50 at the level price
    search(d, QStringLiteral("1001"));   // 3.15
    ASSERT_EQ(d.bill().total(), Money("10.65"));
    EXPECT_EQ(d.Label(18)->text(), QStringLiteral("本次消费共积1分"));
    QTest::keyClick(&d, Qt::Key_F5);
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    auto memberValue = [](const char *column) {
        return value(QStringLiteral("select %1 from Member where M_id='2001'").arg(QLatin1String(column)));
    };
    // Balance 100 − 10.65 = 89.35, points 380 + 1 = 381, consumption 35 + 10.65 = 45.65. The 0.65
    // left under the 10-yuan step becomes Remain_Money.
    EXPECT_EQ(memberValue("M_Money"), QStringLiteral("89.35"));
    EXPECT_EQ(memberValue("M_Integral"), QStringLiteral("381"));
    EXPECT_EQ(memberValue("Remain_Money"), QStringLiteral("0.65"));
    EXPECT_EQ(memberValue("M_Consume"), QStringLiteral("45.65"));
    const QString id = value(QStringLiteral("select Consume_id from M_Consume where M_id='2001'"));
    ASSERT_FALSE(id.isEmpty());
    auto bill = [&id](const char *column) {
        return value(QStringLiteral("select %1 from M_Consume where Consume_id='%2'").arg(QLatin1String(column), id));
    };
    EXPECT_EQ(bill("Reserve"), QStringLiteral("10.65"));
    EXPECT_EQ(bill("R_Integral"), QStringLiteral("1"));
    EXPECT_EQ(bill("C_Gd"), QStringLiteral("0"));
    // One State 2 stock row per line, and 1001's stock drops by the one sold.
    EXPECT_EQ(count(QStringLiteral("StockChange"), QStringLiteral("Consume_id='%1' and State=2").arg(id)), 2);
    EXPECT_EQ(value(QStringLiteral("select S_Amount from Goods where G_id='1001'")), QStringLiteral("1"));
}

TEST_F(SaleDialog, AHungBillIsSavedAndItsSettlingReplacesIt)
{
    TF_C_Consume d(member());
    d.show();
    search(d, QStringLiteral("1002"));
    search(d, QStringLiteral("3001"));   // a timed line: only hanging
    d.Edit2()->setText(QStringLiteral("等朋友"));
    QTest::keyClick(&d, Qt::Key_F5);
    EXPECT_EQ(messages.boxes().last().text, QStringLiteral("是否要对本单挂单?"));
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    // C_Gd=1 marks the hung bill. Its Debt holds 7.5, the remark is kept, and the balance is
    // untouched.
    const QString hung = value(QStringLiteral("select Consume_id from M_Consume where C_Gd=1"));
    ASSERT_FALSE(hung.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select Debt from M_Consume where Consume_id='%1'").arg(hung)), QStringLiteral("7.5"));
    EXPECT_EQ(value(QStringLiteral("select Consume_BZ from M_Consume where Consume_id='%1'").arg(hung)), QStringLiteral("等朋友"));
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='2001'")), QStringLiteral("100"));
    EXPECT_EQ(count(QStringLiteral("StockChange"), QStringLiteral("Consume_id='%1'").arg(hung)), 2);

    // Taken back on two tills: the first settles it, the second is refused and stays open.
    SaleOpening taken = member();
    taken.hungId = hung;
    taken.hungRemark = QStringLiteral("等朋友");
    taken.lines = linesOf(d.bill().lines().ordinary());
    taken.timedLines = linesOf(d.bill().lines().timed());
    // The timed line is priced as one unit of 18, so the settle totals 7.5 + 18 = 25.5.
    taken.timedLines[0].Amount = 1;
    taken.timedLines[0].zje = 18;
    // Started an hour ago and taken back now: one hour under rule 0.
    const QDateTime now = QDateTime::currentDateTime();
    taken.timedLines[0].kssj = now.addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    taken.timedLines[0].jssj = TextFormat::parseDateTime(taken.timedLines[0].kssj).addSecs(3600)
                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The hung bill's timed stock rows get the same start time as the line.
    exec(QStringLiteral("update StockChange set Jssp_Kssj='%1' where Consume_id='%2' and State=2")
             .arg(taken.timedLines[0].kssj, hung));
    // Two dialogs take the same hung bill, as two tills would.
    TF_C_Consume first(taken), second(taken);
    first.show();
    second.show();
    EXPECT_EQ(first.Edit2()->text(), QStringLiteral("等朋友"));
    EXPECT_EQ(first.bill().total(), Money("25.5"));
    messages.clear();
    QTest::keyClick(&first, Qt::Key_F5);   // stored value
    ASSERT_EQ(first.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("C_Gd=1")), 0);
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 1);
    // 100 − 25.5 = 74.5. The hung bill is replaced by exactly one settled bill.
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='2001'")), QStringLiteral("74.5"));
    // The second settle is refused by the server, keeps its lines and changes no balance.
    QTest::keyClick(&second, Qt::Key_F5);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("服务器返回提示！该挂单已结帐")});
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.bill().lines().ordinary().RecordCount(), 1);
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='2001'")), QStringLiteral("74.5"));
}

TEST_F(SaleDialog, AFailedSaveLeavesTheDialogOpenWithTheServersReason)
{
    TF_C_Consume d(member());
    d.show();
    search(d, QStringLiteral("1002"));
    // (goods with stock stay on file: its stock goes first)
    exec(QStringLiteral("update Goods set S_Amount=0 where G_id='1002'"));
    exec(QStringLiteral("delete from Goods where G_id='1002'"));
    messages.clear();
    QTest::keyClick(&d, Qt::Key_F5);
    // The server's reason reaches the cashier, focus returns to the total, and no bill is written.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("服务器返回提示！商品不存在")});
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.focusWidget() == d.dxCurrencyEdit1() || d.dxCurrencyEdit1()->isAncestorOf(d.focusWidget()));
    EXPECT_EQ(d.bill().lines().ordinary().RecordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 0);
    // Switched to cash, the bill saves with the cash part only.
    exec(QStringLiteral("insert into Goods (G_id,G_Name,S_Price,S_Amount) values ('1002','薯片',10,100)"));
    // With the goods back on file, cash saves: Cash holds 7.5 and Reserve is 0.
    d.radio(PayChoice::Cash)->click();
    WhenShown<TF_C_Charge>([](TF_C_Charge &c) { c.Button1()->click(); });
    QTest::keyClick(&d, Qt::Key_F5);
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select Cash from M_Consume")), QStringLiteral("7.5"));
    EXPECT_EQ(value(QStringLiteral("select Reserve from M_Consume")), QStringLiteral("0"));
}

TEST_F(SaleDialog, AReturnGivesTheStoredValueAndTheStockBack)
{
    TF_C_Consume d(member(SaleOpening::Mode::Return));
    d.show();
    search(d, QStringLiteral("1001"));
    d.bill().lines().ordinary().First();
    WhenShown<TF_C_Modify>([](TF_C_Modify &m) {
        // A return of 3 at 3.15 makes 9.45. The balance gains it, and the stock ends at 5 after
        // the three come back.
        m.dxCurrencyEdit3()->setValue(3);   // more than the stock: a return may
        m.Button1()->click();
    });
    d.Button(2)->click();
    ASSERT_EQ(d.bill().total(), Money("9.45"));
    QTest::keyClick(&d, Qt::Key_F5);
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='2001'")), QStringLiteral("109.45"));
    // The return bill is stored with a negative amount and one State 3 stock row.
    EXPECT_EQ(value(QStringLiteral("select Consume_Money from M_Consume")), QStringLiteral("-9.45"));
    EXPECT_EQ(value(QStringLiteral("select S_Amount from Goods where G_id='1001'")), QStringLiteral("5"));
    EXPECT_EQ(count(QStringLiteral("StockChange"), QStringLiteral("State=3")), 1);
}

// The answer to a save comes too late: the cashier is told that the call failed and checks
// out again. The bill is the same write, and the server answers with the bill it saved.
TEST_F(SaleDialog, ASaveTriedAgainAfterALateAnswerMakesOneBill)
{
    // The relay sits between the till and the server, so replies can be held back.
    Relay relay(server.port());
    // A one-second call timeout against a two-second reply delay makes the first checkout fail on
    // the till's side.
    ASSERT_TRUE(IniFile(SessionConfig::iniFile()).writeString(QStringLiteral("user"), QStringLiteral("call_timeout"), QStringLiteral("1")));
    ASSERT_TRUE(Load_Server(QStringLiteral("127.0.0.1"), QString::number(relay.port())));
    TF_C_Consume d(member());
    d.show();
    search(d, QStringLiteral("1002"));
    d.radio(PayChoice::CreditCard)->click();
    messages.clear();
    // The late reply leaves the dialog open with the local connect-failed text.
    relay.setReplyDelay(2000);
    QTest::keyClick(&d, Qt::Key_F5);
    relay.setReplyDelay(0);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::LocalPrefix + GatewayText::ConnectFailed)) << messages.texts()[0].toStdString();
    // The second try sends the same write, and the server answers with the bill it already saved,
    // so there is one M_Consume row.
    QTest::keyClick(&d, Qt::Key_F5);
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 1);
    EXPECT_EQ(value(QStringLiteral("select Credit_Card from M_Consume")), QStringLiteral("7.5"));
}
