// The purchase and supplier-return windows and the stock-change query against the real
// server, on the offscreen platform: finding goods, the price-and-quantity dialog with the
// goods' history, the lines, the save and the server's refusal; the query's filters, types,
// totals, printout and export.

#include "goods_fixture.h"

#include "../support/GridClicks.h"
#include "../support/ModalDialogs.h"

#include "core/ui/GridServices.h"
#include "goods/logic/StockMoves.h"
#include "goods/ui/GoodsDialogs.h"
#include "goods/ui/TFjh.h"
#include "goods/ui/TFjhsl.h"
#include "goods/ui/TFspChange.h"
#include "platform/msg/WaitCursor.h"
#include "platform/report/Report.h"
#include "platform/widgets/HouseGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Walks the data set from first record to end and collects one field as text, so a window that
// never ran its query compares equal to an empty list. The cursor is left past the last record,
// which is why later steps move it with First, Last or Locate before acting on the current row.
QStringList values(TClientDataSet &cds, const char *field)
{
    QStringList out;
    if (!cds.Active())
        return out;
    for (cds.First(); !cds.Eof(); cds.Next())
        out << cds.FieldByName(QLatin1String(field)).AsString();
    return out;
}

// Acts on the price-and-quantity dialog the next time it shows: `price`, `amount` entered,
// then 确定 (Enter in the quantity).
void enterLine(double price, double amount, std::function<void(TFjhsl &)> look = {})
{
    // The handler runs only for the next TFjhsl shown. The optional look sees the dialog as it
    // opened, before price and quantity are overwritten. Return in the quantity field stands for
    // 确定; if the dialog is still visible afterwards the entry was refused, and reject closes it so
    // the window's modal call can return.
    WhenShown<TFjhsl>([=](TFjhsl &d) {
        if (look)
            look(d);
        d.price()->setValue(price);
        d.amount()->setValue(amount);
        QTest::keyClick(d.amount(), Qt::Key_Return);
        if (d.isVisible())
            d.reject();   // refused: the test sees the message
    });
}

} // namespace

// Fixture over the goods server; goods() reads a goods' stock and cost as one "amount|cost" text,
// e.g. "101|5.9703".
class StockWindows : public GoodsServer
{
protected:
    QString goods(const char *id)
    {
        return row(QStringLiteral("select S_Amount,Cost_Price from Goods where G_id='%1'").arg(QLatin1String(id)));
    }
};

TEST_F(StockWindows, PurchaseFindsGoodsTakesLinesAndSavesThem)
{
    // Gives 薯片 a purchase price of 4.5, which the dialog must offer as its starting price.
    exec(QStringLiteral("update Goods set P_Price=4.5 where G_id='1002'"));
    // Earlier lines of 薯片: a purchase and a return, which keeps its quantity in Amount_OUT.
    exec(QStringLiteral("insert into StockChange (State,StateBz,Date_Time,G_id,Price,Amount_IN,Amount_OUT) values "
                        "(0,'商品进货','2024-01-02 10:00:00','1002',5,3,0),(1,'商品退货','2024-01-03 10:00:00','1002',1.5,0,4),"
                        "(2,'商品销售','2024-01-04 10:00:00','1002',10,0,1)"));
    TFjh w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品进货"));
    EXPECT_EQ(w.addButton()->text(), QStringLiteral("添加进货"));
    EXPECT_FALSE(w.newGoodsButton()->isHidden());
    EXPECT_EQ(values(w.candidates(), "G_id"), (QStringList{"1001", "1002"}));   // usable stocked goods only
    // The purchase window has no stock column; the return window has one.
    EXPECT_EQ(w.candidateGrid()->findGridColumn(QStringLiteral("S_Amount")), -1);
    // Up and Down in the search box walk the candidates.
    w.candidates().First();
    // Up and Down move the candidate cursor while focus stays in the search box: record 1 goes to
    // 2, then back to 1.
    QTest::keyClick(w.searchBox(), Qt::Key_Down);
    EXPECT_EQ(w.candidates().RecNo(), 2);
    QTest::keyClick(w.searchBox(), Qt::Key_Up);
    EXPECT_EQ(w.candidates().RecNo(), 1);

    // One goods found: Enter opens the dialog at once, with the goods' price and 1.000.
    w.searchBox()->setText(QStringLiteral("薯"));
    // 薯 leaves a single candidate, the case in which Return in the search box opens the dialog at
    // once.
    EXPECT_EQ(values(w.candidates(), "G_id"), QStringList{"1002"});
    // The history and the zero check are captured inside the handler, because the dialog is gone
    // once the key click returns.
    QStringList history;
    bool zeroKept = false;
    WhenShown<TFjhsl>([&](TFjhsl &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("输入价格及数量"));
        EXPECT_EQ(d.price()->value(), 4.5);
        EXPECT_EQ(d.amount()->value(), 1.0);
        EXPECT_EQ(d.historyGroup()->title(), QStringLiteral("[薯片]进货记录"));
        history = values(d.history(), "Amount") + values(d.history(), "zje");
        // A quantity of 0 with 确定 keeps the dialog open and shows ZeroAmount. The -2 that follows
        // is accepted, so a purchase line may be negative.
        d.amount()->setValue(0);
        d.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        zeroKept = d.isVisible();
        d.amount()->setValue(-2);
        QTest::keyClick(d.amount(), Qt::Key_Return);
    });
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    EXPECT_TRUE(zeroKept);
    EXPECT_EQ(messages.texts(), QStringList{StockText::ZeroAmount});
    // Rows come from Amount_IN or Amount_OUT: the return on 01-03 (4, worth 4×1.5 = 6) comes
    // before the purchase on 01-02 (3, worth 3×5 = 15). The sale on 01-04 is not listed.
    EXPECT_EQ(history, (QStringList{"4", "3", "6", "15"})) << "newest first, each with the quantity it moved";

    // The same goods again, from the list (Enter there), at another price.
    enterLine(5, 3);
    // Return on the candidate list opens the dialog for the current candidate, still 1002.
    QTest::keyClick(w.candidateGrid(), Qt::Key_Return);
    EXPECT_EQ(values(w.lines(), "Amount"), (QStringList{"-2", "3"}));
    // Footer column 4 sums the line totals: -2×4.5 = -9 plus 3×5 = 15 gives 6.
    EXPECT_EQ(w.lineGrid()->footerValue(4).toDouble(), -9 + 15);

    messages.clear();
    // Button5 saves every line at once and closes the window as accepted.
    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    EXPECT_EQ(messages.texts(), QStringList{StockText::Saved});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // 100 − 2 at cost 6, then 3 at 5 on 98: (98×6 + 15) / 101.
    EXPECT_EQ(goods("1002"), QStringLiteral("101|5.9703"));
    // Both lines, including the negative one, are stored as purchases in Amount_IN. U_Name<>''
    // leaves out the seeded history rows, which were inserted without a user.
    EXPECT_EQ(column(QStringLiteral("select Amount_IN from StockChange where State=0 and U_Name<>'' order by id")),
              (QStringList{"-2", "3"}));
}

TEST_F(StockWindows, ReturnRefusedBeyondStockKeepsItsLinesUntilChanged)
{
    // The supplier-return window shares the purchase window's layout but differs in title, button
    // text, placeholder and stock column, and has no new-goods button.
    TFth w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品退货"));
    EXPECT_EQ(w.addButton()->text(), QStringLiteral("添加退货"));
    EXPECT_TRUE(w.newGoodsButton()->isHidden());
    EXPECT_EQ(w.searchBox()->placeholderText(), QStringLiteral("可以输入商品编号、名称或简码查询"));
    EXPECT_GE(w.candidateGrid()->findGridColumn(QStringLiteral("S_Amount")), 0);

    // 可乐 has 2 in stock; MinusStock is off.
    ASSERT_TRUE(w.candidates().Locate(QStringLiteral("G_id"), {QStringLiteral("1001")}));
    // Asks to return 5 of 可乐 while only 2 are in stock. The look checks that the quantity label
    // reads as a return.
    enterLine(1.5, 5, [](TFjhsl &d) {
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Label6"))->text(), QStringLiteral("退货数量："));
    });
    // The line is added without a local stock check; the shortage is only caught by the server at
    // save.
    w.add();
    ASSERT_EQ(w.lines().RecordCount(), 1);
    w.save();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("服务器返回提示！"))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("库存数量不足")));
    // After the refusal the window stays open with its line, and the goods row keeps stock 2 and
    // cost 2.
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.lines().RecordCount(), 1);
    EXPECT_EQ(goods("1001"), QStringLiteral("2|2"));

    // A second line, removed only on Yes.
    enterLine(1, 1);
    w.add();
    // The confirmation is answered No, so remove leaves both lines.
    messages.answer(Msg::Button::No);
    w.remove();
    EXPECT_EQ(w.lines().RecordCount(), 2);
    messages.answer(Msg::Button::Yes);
    w.remove();
    EXPECT_EQ(w.lines().RecordCount(), 1);

    // Changing the line: the dialog shows it as it stands; the quantity becomes 2.
    w.lines().First();
    // Modify opens the dialog on the current line as stored: quantity 5, and the stock label shows
    // the goods' 2 with three decimals.
    enterLine(1.5, 2, [](TFjhsl &d) {
        EXPECT_EQ(d.amount()->value(), 5.0);
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Label_Stock"))->text(), QStringLiteral("2.000"));
    });
    w.modify();
    // Only one line is left, worth 2×1.5 = 3.
    EXPECT_EQ(values(w.lines(), "zje"), QStringList{"3"});
    messages.clear();
    w.save();
    EXPECT_EQ(messages.texts(), QStringList{StockText::Saved});
    // Stock falls from 2 to 0 while the cost price stays 2.
    EXPECT_EQ(goods("1001"), QStringLiteral("0|2"));
    // The return is stored as state 1 with its quantity in Amount_OUT, under the logged-in user.
    EXPECT_EQ(row(QStringLiteral("select State,StateBz,Amount_IN,Amount_OUT,Price,U_Name from StockChange where State=1")),
              QStringLiteral("1|商品退货|0|2|1.5|admin"));
}

// The line the user clicks is the one removed or changed, whichever was added last.
TEST_F(StockWindows, RemoveAndChangeActOnTheClickedLine)
{
    TFjh w;
    for (const char *id : {"1001", "1002", "1001"}) {
        ASSERT_TRUE(w.candidates().Locate(QStringLiteral("G_id"), {QLatin1String(id)}));
        enterLine(2, 1);
        w.add();
    }
    ASSERT_EQ(values(w.lines(), "G_id"), (QStringList{"1001", "1002", "1001"}));
    // The cursor is put on the third line so that the click, not the cursor, decides which line
    // remove acts on.
    w.lines().Last();
    // Grid row 1 is the 1002 line; after remove the two 1001 lines remain.
    clickRow(w.lineGrid(), 1);
    w.remove();   // the recorder answers Yes
    EXPECT_EQ(values(w.lines(), "G_id"), (QStringList{"1001", "1001"}));

    // Row 0 is the first 1001 line; modify with 3 and 4 changes only it: quantity 4, total 12,
    // while the other stays 1 and 2.
    clickRow(w.lineGrid(), 0);
    enterLine(3, 4);
    w.modify();
    EXPECT_EQ(values(w.lines(), "Amount") + values(w.lines(), "zje"), (QStringList{"4", "1", "12", "2"}));
    // The grid shows a quantity as a plain number but the total with two decimals.
    EXPECT_EQ(w.lineGrid()->model()->index(0, w.lines().FieldIndex(QStringLiteral("Amount"))).data().toString(),
              QStringLiteral("4")) << "a quantity is no amount";
    EXPECT_EQ(w.lineGrid()->model()->index(0, w.lines().FieldIndex(QStringLiteral("zje"))).data().toString(),
              QStringLiteral("12.00"));
}

TEST_F(StockWindows, NothingToAddOrSaveDoesNothing)
{
    TFjh w;
    w.searchBox()->setText(QStringLiteral("没有这种商品"));
    EXPECT_TRUE(w.candidates().IsEmpty());
    {
        // The closer records every modal dialog opened in its scope. With no candidate, neither
        // Return nor add opens the dialog.
        ModalCloser closer;
        QTest::keyClick(w.searchBox(), Qt::Key_Return);
        w.add();
        EXPECT_TRUE(closer.opened.isEmpty());
    }
    // Saving with no lines gives NoLines and writes no movement.
    w.save();
    EXPECT_EQ(messages.texts(), QStringList{StockText::NoLines});
    EXPECT_EQ(count(QStringLiteral("StockChange")), 0);

    // 新商品 opens the goods editor after the add right.
    goodsRights(QStringLiteral("01111111"));
    {
        // With the first right character set to 0, 新商品 opens no editor and one notice is counted;
        // with it set to 1, the editor opens once.
        ModalCloser closer;
        w.newGoodsButton()->click();
        EXPECT_TRUE(closer.opened.isEmpty());
        EXPECT_EQ(notices, 1);
    }
    goodsRights(QStringLiteral("11111111"));
    ModalCloser closer;
    w.newGoodsButton()->click();
    EXPECT_EQ(closer.opened.size(), 1);
}

// --- the stock-change query ---

namespace {

// One seeded StockChange row. state indexes the four type texts in SetUp, so it must be 0 to 3. id
// also indexes Movements[id - 1] in the totals check, so the ids must run 1 to 6 in order.
struct Movement
{
    int id, state;
    const char *time, *goods;
    double price, memberPrice, in, out;
};

// 1001 可乐 (饮料), 1002 薯片 (零食); GONE has no goods row. Purchases and returns stored
// without a member price, as a till that never sends one leaves them.
const Movement Movements[] = {
    {1, 0, "2024-03-01 10:00:00", "1001", 2, 0, 3, 0},
    {2, 1, "2024-03-05 23:59:59", "1002", 5, 0, 0, 2},
    {3, 2, "2024-03-05 12:00:00", "1002", 10, 9.5, 0, 2},
    {4, 3, "2024-03-06 09:00:00", "1001", 3.5, 3.5, 1, 0},
    {5, 2, "2024-03-02 09:00:00", "GONE", 1, 1, 0, 1},
    {6, 0, "2024-02-29 18:00:00", "1001", 2, 0, 4, 0},
};

} // namespace

class StockChanges : public GoodsServer
{
protected:
    void SetUp() override
    {
        // If the base setup failed fatally, nothing is inserted and the test stops there.
        GoodsServer::SetUp();
        if (HasFatalFailure())
            return;
        const char *texts[] = {"商品进货", "商品退货", "商品销售", "销售退货"};
        // Each movement keeps its explicit id so the tests can compare the ids listed. Every row
        // is inserted as the user admin.
        for (const Movement &m : Movements)
            exec(QStringLiteral("insert into StockChange (id,State,StateBz,Date_Time,G_id,Price,Member_Price,Amount_IN,"
                                "Amount_OUT,U_Name) values (%1,%2,'%3','%4','%5',%6,%7,%8,%9,'admin')")
                     .arg(m.id)
                     .arg(m.state)
                     .arg(QString::fromUtf8(texts[m.state]), QLatin1String(m.time), QLatin1String(m.goods))
                     .arg(m.price)
                     .arg(m.memberPrice)
                     .arg(m.in)
                     .arg(m.out));
    }
    // Sets the period from ISO dates, the search text, and the category by its shown text. A text
    // the list lacks makes findText return -1, which leaves no item current.
    static void set(TFspChange &w, const char *from, const char *to, const char *text = "", const char *sort = "所有类别")
    {
        w.firstDay()->setDate(QDate::fromString(QLatin1String(from), Qt::ISODate));
        w.lastDay()->setDate(QDate::fromString(QLatin1String(to), Qt::ISODate));
        w.searchBox()->setText(QString::fromUtf8(text));
        w.categoryList()->setCurrentIndex(w.categoryList()->findText(QString::fromUtf8(sort)));
    }
    // Finds the field's column and reads that column's footer as a number.
    static double footer(TFspChange &w, const char *field)
    {
        return w.grid()->footerValue(w.grid()->findGridColumn(QLatin1String(field))).toDouble();
    }
};

TEST_F(StockChanges, ListsTheMovementsOfThePeriodWithTheirTotals)
{
    TFspChange w;
    EXPECT_EQ(w.windowTitle(), StockText::ChangeCaption);
    // Before any query the data set is either inactive or empty.
    EXPECT_FALSE(w.changes().Active() && !w.changes().IsEmpty()) << "no query when it opens";
    // The period opens as the first of the current month through today.
    EXPECT_EQ(w.firstDay()->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(w.lastDay()->date(), QDate::currentDate());

    const struct
    {
        const char *from, *to, *text, *sort;
        QList<int> ids;
    } cases[] = {
        {"2024-03-01", "2024-03-05", "", "所有类别", {1, 2, 3}},   // 23:59:59 on the last day is in; GONE is not
        {"2024-03-01", "2024-03-31", "薯", "所有类别", {2, 3}},
        {"2024-03-01", "2024-03-31", "", "饮料", {1, 4}},
        {"2024-03-01", "2024-03-31", "10", "饮料", {1, 4}},      // the code matched too
        {"2024-03-06", "2024-03-01", "", "所有类别", {}},         // first day after the last
        {"2024-01-01", "2024-12-31", "O'Brien", "所有类别", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from + std::string(" ") + c.text + " " + c.sort);
        set(w, c.from, c.to, c.text, c.sort);
        // Button1 runs the query.
        w.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QStringList ids = values(w.changes(), "id");
        // Rows are sorted because the cases do not fix their order.
        ids.sort();
        QStringList expected;
        double in = 0, out = 0, value = 0;
        for (int id : c.ids) {
            expected << QString::number(id);
            const Movement &m = Movements[id - 1];
            in += m.in;
            out += m.out;
            // Purchases and returns are worth their price, sales what the member paid.
            value += (m.in + m.out) * (m.state < 2 ? m.price : m.memberPrice);
        }
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(footer(w, "Amount_IN"), in);
        EXPECT_EQ(footer(w, "Amount_OUT"), out);
        EXPECT_DOUBLE_EQ(footer(w, "zje"), value);
        // Footer column 1 holds the number of rows as text.
        EXPECT_EQ(w.grid()->footerValue(1), QString::number(c.ids.size()));
    }
    // The sale of 2 at 9.50 is worth 19.00; the purchase of 3 at 2, 6.
    set(w, "2024-03-01", "2024-03-05");
    // Return in the search box runs the same query as Button1.
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    ASSERT_TRUE(w.changes().Locate(QStringLiteral("id"), {3}));
    EXPECT_EQ(w.changes().FieldByName(QStringLiteral("zje")).AsFloat(), 19.0);
    ASSERT_TRUE(w.changes().Locate(QStringLiteral("id"), {1}));
    EXPECT_EQ(w.changes().FieldByName(QStringLiteral("zje")).AsFloat(), 6.0);
    // Movement 1 was stored with Member_Price 0, yet the column shows its price 2.
    EXPECT_EQ(w.changes().FieldByName(QStringLiteral("Member_Price")).AsFloat(), 2.0) << "the unit price shown";
}

TEST_F(StockChanges, TheTypePanelNarrowsTheTypesUntilThePlainQuery)
{
    TFspChange w;
    // The window is shown because a child panel reports isVisible only when its window is visible.
    w.show();
    set(w, "2024-01-01", "2024-12-31");
    // Checks exactly the listed rows and unchecks the others. Row 0 is 所有类型, and row i selects
    // state i−1: rows 1 and 4 give ids 1, 6 (state 0) and 4 (state 3).
    auto tick = [&](std::initializer_list<int> rows) {
        for (int i = 0; i < w.typeList()->count(); ++i)
            w.typeList()->item(i)->setCheckState(std::find(rows.begin(), rows.end(), i) != rows.end() ? Qt::Checked : Qt::Unchecked);
    };
    const struct
    {
        std::initializer_list<int> ticked;
        QStringList ids;
    } cases[] = {
        {{1, 4}, {"1", "4", "6"}},                  // 商品进货 and 销售退货
        {{0, 1}, {"1", "2", "3", "4", "6"}},        // 所有类型 wins
        {{}, {"1", "2", "3", "4", "6"}},
        {{2, 3}, {"2", "3"}},
    };
    for (const auto &c : cases) {
        w.showTypes();
        EXPECT_TRUE(w.typePanel()->isVisible());
        tick(c.ticked);
        // Button5 applies the ticked types, runs the query and hides the panel.
        w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
        EXPECT_FALSE(w.typePanel()->isVisible());
        QStringList ids = values(w.changes(), "id");
        ids.sort();
        EXPECT_EQ(ids, c.ids);
    }
    // The ticks stay; the next plain query drops the types.
    EXPECT_EQ(w.typeList()->item(2)->checkState(), Qt::Checked);
    // The plain query ignores the ticks and lists all five movements with a goods row.
    w.query();
    EXPECT_EQ(w.changes().RecordCount(), 5);
}

TEST_F(StockChanges, PrintsAndExportsWhatIsListed)
{
    TFspChange w;
    QStringList printed, page;
    // The hook catches the report instead of printing it and keeps the first page's texts and
    // three expanded fields; it is restored after the second print.
    const ReportOutputHook previous = setReportOutputHook([&](const Report &r, ReportOutput) {
        page = r.pageTexts(0);
        const QString ds = StockChangeDataSet;
        printed << r.expand(QStringLiteral("[COUNT(%1)]").arg(ds)) << r.expand(QStringLiteral("[SUM(%1.zje):0.00]").arg(ds))
                << r.expand(QStringLiteral("[%1.G_Name]").arg(ds), 0);
        return true;
    });
    // With no query yet, print never reaches the hook.
    w.print();
    EXPECT_TRUE(printed.isEmpty()) << "nothing to print before a query";
    set(w, "2024-03-01", "2024-03-05", "", "零食");
    w.query();
    w.print();
    setReportOutputHook(previous);
    // 零食 in the period holds movements 2 and 3 of 薯片: 2 rows worth 10 + 19 = 29.00.
    EXPECT_EQ(printed, (QStringList{"2", "29.00", "薯片"}));
    // The title and its lines with the period and the category as texts, then the heads.
    ASSERT_GE(page.size(), 5);
    EXPECT_EQ(page.mid(0, 3), (QStringList{"商品变动情况", "查询日期：2024-03-01至2024-03-05", "商品类别：零食"}));
    EXPECT_TRUE(page[3].startsWith(QStringLiteral("打印时间："))) << page[3].toStdString();
    EXPECT_EQ(page[4], QStringLiteral("日期"));

    const QString file = folder.filePath(QStringLiteral("changes.xlsx"));
    // The save dialog is replaced so the export writes to a known file without asking. It is
    // restored before the file is checked.
    const GridSaveDialog dialog = SetGridSaveDialog([&](QWidget *, const QString &) { return file; });
    w.findChild<QPushButton *>(QStringLiteral("Button3"))->click();
    SetGridSaveDialog(dialog);
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST_F(StockChanges, EachWindowOfTheGoodsPageIsMadeUnderTheHourglass)
{
    QList<bool> calls;
    // The indicator records each on and off. The closer copies that record at the moment each
    // window shows as a modal dialog, which must begin with on and have as many offs as ons.
    const WaitCursor::Indicator before = WaitCursor::setIndicator([&](bool on) { calls << on; });
    const struct
    {
        const char *name;
        void (*open)(QWidget *);
    } windows[] = {{"goods list", OpenGoodsList}, {"purchase", OpenPurchase}, {"supplier return", OpenSupplierReturn},
                   {"stock changes", OpenStockChanges}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        calls.clear();
        QList<bool> whenShown;
        {
            ModalCloser closer([&](QDialog &) { whenShown = calls; });
            // Each page window is opened with no parent; the closer ends it so the loop can go on.
            w.open(nullptr);
        }
        ASSERT_FALSE(whenShown.isEmpty());
        EXPECT_TRUE(whenShown.first());
        EXPECT_EQ(whenShown.count(true), whenShown.count(false)) << "off again once the window shows";
    }
    WaitCursor::setIndicator(before);
}
