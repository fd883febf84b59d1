// The house grid over a real dataset: footers, title sorting, saved layouts, the Excel
// export read back from the workbook's XML, and the PDF print read back as text.

#include "platform/ini/IniFile.h"
#include "platform/widgets/GridExport.h"
#include "platform/widgets/GridLayout.h"
#include "platform/widgets/GridPrint.h"
#include "platform/widgets/HouseGrid.h"

#include <QLineEdit>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {
// Drives HouseGrid, its layout saving in ini files, its xlsx export and its PDF print over
// TClientDataSet objects filled from the three records in Rows. GridFixture fills a dataset and
// gives the grid the object name DBGridEh1, which prefixes its saved layout keys. It then defines
// five columns with footers before attaching the dataset. ShownGrid also styles and shows the
// grid, so that clicks, keys and the filter row can act on it. The tests move the dataset's
// cursor, index, filter and data and check that the grid's current row, highlight, sort marker,
// footers and columns follow. The exported and printed files are read back by running unzip and
// pdftotext.
struct Row
{
    const char *id;
    const char *name;
    qint64 amountRaw;   // ten-thousandths
    int qty;
};

const Row Rows[] = {
    {"003", "张三", 125000, 2},
    {"001", "李四", 33300, 5},
    {"002", "王五", 7, 1},
};

// Defines the five fields, appends copies rounds of Rows and leaves the cursor on the first
// record; Note is never set, so it stays null.
void fill(TClientDataSet &ds, int copies = 1)
{
    ds.AddFieldDef(QStringLiteral("M_ID"), FieldType::String, 10);
    ds.AddFieldDef(QStringLiteral("M_Name"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("M_Money"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("Qty"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("Note"), FieldType::Memo);
    ds.CreateDataSet();
    for (int c = 0; c < copies; ++c)
        for (const Row &r : Rows) {
            ds.Append();
            ds.FieldByName(QStringLiteral("M_ID")).SetAsString(QString::fromUtf8(r.id));
            ds.FieldByName(QStringLiteral("M_Name")).SetAsString(QString::fromUtf8(r.name));
            ds.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromRaw(r.amountRaw));
            ds.FieldByName(QStringLiteral("Qty")).SetAsInteger(r.qty);
            ds.Post();
        }
    ds.First();
}

// The arguments are field, title, footer kind, footer text, visibility and width; the widths add
// to 370 pixels. Column order matches field order, so grid column i starts on field i.
void defineColumns(HouseGrid &g)
{
    g.addColumn({QStringLiteral("M_ID"), QStringLiteral("卡号"), FooterKind::Text, QStringLiteral("记录数："), true, 60});
    g.addColumn({QStringLiteral("M_Name"), QStringLiteral("姓名"), FooterKind::Count, {}, true, 90});
    g.addColumn({QStringLiteral("M_Money"), QStringLiteral("余额"), FooterKind::Sum, {}, true, 70});
    g.addColumn({QStringLiteral("Qty"), QStringLiteral("数量"), FooterKind::Sum, {}, true, 50});
    g.addColumn({QStringLiteral("Note"), QStringLiteral("备注"), FooterKind::None, {}, true, 100});
}

// The texts of one field for every record, in the dataset's current order.
QStringList column(const TClientDataSet &ds, int field)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.TextAt(r, field);
    return out;
}

// Returns the program's standard output. It returns an empty result when the program does not
// finish within 30 seconds or exits nonzero, so a missing tool shows up as a failed content check.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

// Text of a PDF. Noto CJK draws 页 with the glyph it also uses for the radical U+2EDA,
// which pdftotext then reports; read it back as the character that was printed.
QString pdfText(const QString &path)
{
    // With "-" as the output, pdftotext writes to standard output, which run captures.
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))
        .replace(QChar(0x2EDA), QChar(0x9875));
}

class GridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dataset is filled and the columns defined before the grid gets the dataset.
        fill(ds);
        grid.setObjectName(QStringLiteral("DBGridEh1"));
        defineColumns(grid);
        grid.setDataSet(&ds);
    }
    TClientDataSet ds;
    HouseGrid grid;
};
} // namespace

using HouseGridTest = GridFixture;

TEST_F(HouseGridTest, FootersSumCountAndTextFollowTheRows)
{
    // The Text footer shows its own text, Count shows the record count, and each Sum adds its
    // field: 15.8307 shows as 15.83, and the quantities give 8.
    EXPECT_EQ(grid.footerValue(0), QStringLiteral("记录数："));
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("3"));
    EXPECT_EQ(grid.footerValue(2), QStringLiteral("15.83"));
    EXPECT_EQ(grid.footerValue(3), QStringLiteral("8"));
    EXPECT_EQ(grid.footerValue(4), QString()) << "no sum of a memo";

    ds.Append();
    // Adds a record of -5 and 10: the money sum becomes 15.8307 - 5 = 10.83 and the quantity 18,
    // while the count becomes 4 although M_ID and M_Name stay empty.
    ds.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromInt(-5));
    ds.FieldByName(QStringLiteral("Qty")).SetAsInteger(10);
    ds.Post();
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("4"));
    EXPECT_EQ(grid.footerValue(2), QStringLiteral("10.83"));
    EXPECT_EQ(grid.footerValue(3), QStringLiteral("18"));

    // Record numbers start at 1, so this deletes the first record.
    ds.SetRecNo(1);
    ds.Delete();
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("3"));

    ds.EmptyDataSet();
    // On no rows the count shows 0 and a money sum shows 0.00, not empty.
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("0"));
    EXPECT_EQ(grid.footerValue(2), QStringLiteral("0.00"));
}

// Amounts show two decimals in cells and sums, whether the field is Currency or a Float
// the column calls money; other numbers show as they are; a count follows its text.
TEST(HouseGridFormat, MoneyCellsAndFootersShowTwoDecimals)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("zje"), FieldType::Float);
    ds.AddFieldDef(QStringLiteral("Amount"), FieldType::Float);
    ds.AddFieldDef(QStringLiteral("M_Money"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("Qty"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("G_Name"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("Weight"), FieldType::Currency);
    ds.CreateDataSet();
    struct Line { double zje, amount; qint64 moneyRaw; int qty; };
    // zje 3.325 shows 3.33 and its sum 6.825 shows 6.83. Raw currency 128000 shows 12.80, and raw
    // 5 (0.0005) shows 0.00. Weight is Currency but is marked NotMoney, so it shows 2.5, 1 and
    // 0.125 like the Float Amount.
    for (const Line &l : {Line{3.5, 2.5, 128000, 2}, Line{3.325, 1, 5, 1}, Line{0, 0.125, 0, 0}}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("zje")).SetAsFloat(l.zje);
        ds.FieldByName(QStringLiteral("Amount")).SetAsFloat(l.amount);
        ds.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromRaw(l.moneyRaw));
        ds.FieldByName(QStringLiteral("Qty")).SetAsInteger(l.qty);
        ds.FieldByName(QStringLiteral("Weight")).SetAsCurrency(Currency::fromDouble(l.amount));
        ds.Post();
    }
    HouseGrid g;
    GridColumn zje{QStringLiteral("zje"), QStringLiteral("总金额"), FooterKind::Sum};
    zje.money = MoneyLook::Money;
    g.addColumn(zje);
    g.addColumn({QStringLiteral("Amount"), QStringLiteral("数量"), FooterKind::Sum});
    g.addColumn({QStringLiteral("M_Money"), QStringLiteral("余额"), FooterKind::Sum});
    g.addColumn({QStringLiteral("Qty"), QStringLiteral("次数"), FooterKind::Sum});
    g.addColumn({QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::Count, QStringLiteral("记录数：")});
    GridColumn weight{QStringLiteral("Weight"), QStringLiteral("重量"), FooterKind::Sum};
    weight.money = MoneyLook::NotMoney;   // a quantity kept exact
    g.addColumn(weight);
    g.setDataSet(&ds);
    auto cells = [&](int field) {
        QStringList out;
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << g.model()->index(r, field).data().toString();
        return out;
    };
    EXPECT_EQ(cells(0), (QStringList{"3.50", "3.33", "0.00"})) << "a half of a cent goes up";
    EXPECT_EQ(cells(1), (QStringList{"2.5", "1", "0.125"})) << "quantities are no money";
    EXPECT_EQ(cells(2), (QStringList{"12.80", "0.00", "0.00"}));
    EXPECT_EQ(cells(3), (QStringList{"2", "1", "0"}));
    EXPECT_EQ(cells(5), (QStringList{"2.5", "1", "0.125"}));
    QStringList footers;
    for (int i = 0; i < g.gridColumnCount(); ++i)
        footers << g.footerValue(i);
    // The Count footer of G_Name puts its text before the count, giving "记录数：3".
    EXPECT_EQ(footers, (QStringList{"6.83", "3.625", "12.80", "3", "记录数：3", "3.625"}));

    ds.SetData(ds.Data());   // a new result keeps the columns' money
    EXPECT_EQ(cells(0).first(), QStringLiteral("3.50"));
    // A closed dataset leaves the footers empty.
    ds.Close();
    EXPECT_EQ(g.footerValue(4), QString());
}

// The rows the grid highlights, as record numbers.
QList<int> highlighted(const HouseGrid &g)
{
    QList<int> rows;
    // A selected row r is record r + 1.
    for (const QModelIndex &i : g.selectionModel()->selectedRows())
        rows << i.row() + 1;
    return rows;
}

class ShownGrid : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        // Tag 0 with the house style selects whole rows, which highlighted reads.
        grid.setTag(0);
        grid.applyHouseStyle();
        grid.resize(600, 300);
        grid.show();
    }
    void click(int row)
    {
        // The centre of the row's M_Name cell, in viewport coordinates, which QTest clicks on.
        const QRect cell = grid.visualRect(grid.model()->index(row, ds.FieldIndex(QStringLiteral("M_Name"))));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    QString currentId() { return ds.FieldByName(QStringLiteral("M_ID")).AsString(); }
    // The appended record is left current.
    void append(const char *id)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("M_ID")).SetAsString(QString::fromLatin1(id));
        ds.Post();
    }
};

TEST_F(ShownGrid, TheHighlightedRowFollowsEveryMoveOfTheRecord)
{
    ds.SetRecNo(2);
    // A grid given a dataset that is already on record 2 starts on view row 1.
    HouseGrid late;   // given a dataset that is already on a row
    late.setDataSet(&ds);
    EXPECT_EQ(late.currentIndex().row(), 1);

    struct Move { const char *what; std::function<void()> run; const char *current; };
    const Move moves[] = {
        {"Last", [&] { ds.Last(); }, "002"},
        {"First", [&] { ds.First(); }, "003"},
        {"Next", [&] { ds.Next(); }, "001"},
        {"Prior", [&] { ds.Prior(); }, "003"},
        {"RecNo", [&] { ds.SetRecNo(3); }, "002"},
        {"Locate", [&] { ds.Locate(QStringLiteral("M_ID"), {QStringLiteral("001")}); }, "001"},
        {"Append", [&] { append("009"); }, "009"},
        {"Insert", [&] { ds.Insert(); ds.FieldByName(QStringLiteral("M_ID")).SetAsString(QStringLiteral("005")); ds.Post(); }, "005"},
        {"Delete in the middle", [&] { ds.SetRecNo(2); ds.Delete(); }, "002"},
        {"sort", [&] { grid.titleClicked(0); }, "002"},
        {"Post that re-sorts", [&] { ds.Edit(); ds.FieldByName(QStringLiteral("M_ID")).SetAsString(QStringLiteral("000")); ds.Post(); }, "000"},
        {"Edit cancelled", [&] { ds.Last(); ds.Edit(); ds.Cancel(); }, "009"},
        {"reload", [&] { ds.SetData(ds.Data()); }, "003"},   // unsorted again, on its first row
        {"Delete of the last", [&] { ds.Last(); ds.Delete(); }, "009"},
    };
    // After each move, the current id is as expected, exactly one row is highlighted, it is the
    // current record, and the view's current row is RecNo - 1.
    for (const Move &m : moves) {
        SCOPED_TRACE(m.what);
        m.run();
        EXPECT_EQ(currentId(), QString::fromLatin1(m.current));
        EXPECT_EQ(highlighted(grid), QList<int>{ds.RecNo()});
        EXPECT_EQ(grid.currentIndex().row(), ds.RecNo() - 1);
    }
    // An empty dataset highlights nothing; the first record appended is then highlighted as record
    // 1.
    ds.EmptyDataSet();
    EXPECT_TRUE(highlighted(grid).isEmpty());
    append("100");
    EXPECT_EQ(highlighted(grid), QList<int>{1});
}

TEST_F(ShownGrid, AClickedRowIsTheRecordWithNoMovesBackAndForth)
{
    // The rows become 003, 001, 002, 004, with 004 current.
    append("004");   // as a sale adds its lines: the new one is current and highlighted
    int moves = 0;
    // The comparison adds 1 for each change of kind Cursor and 0 for any other kind.
    const int listener = ds.AddListener([&](TClientDataSet::Change c) { moves += c == TClientDataSet::Change::Cursor; });
    click(0);
    EXPECT_EQ(currentId(), QStringLiteral("003"));
    EXPECT_EQ(moves, 1);
    // Clicking the row already current moves nothing, so the count stays 1.
    click(0);   // the row already highlighted
    EXPECT_EQ(currentId(), QStringLiteral("003"));
    EXPECT_EQ(moves, 1);
    QTest::keyClick(grid.viewport(), Qt::Key_Down);
    EXPECT_EQ(currentId(), QStringLiteral("001"));

    moves = 0;
    // Deleting 001 leaves 003, 002, 004, and 002 takes its row number 2.
    ds.Delete();   // what the highlighted row shows is what goes
    EXPECT_EQ(column(ds, 0), (QStringList{"003", "002", "004"}));
    EXPECT_EQ(highlighted(grid), QList<int>{2});
    EXPECT_EQ(currentId(), QStringLiteral("002"));
    EXPECT_EQ(moves, 1) << "the view shifting its row meanwhile moved the record too";
    // Removed so that the dataset keeps no callback that captures this test's local counter.
    ds.RemoveListener(listener);
}

// The filter row: Enter in a column's box keeps the rows whose cell contains its text, the
// boxes together; footers count and sum what is shown; the record never stays on a hidden
// row; the filters hold for a new result and rows added; turning the row off shows all.
TEST_F(ShownGrid, TheFilterRowShowsTheRowsContainingEachColumnsText)
{
    // The ids of the rows the grid does not hide, in dataset order.
    auto shownIds = [&] {
        QStringList ids;
        for (int r = 0; r < ds.RecordCount(); ++r)
            if (!grid.isRowHidden(r))
                ids << ds.TextAt(r, 0);
        return ids;
    };
    auto footers = [&] { return QStringList{grid.footerValue(1), grid.footerValue(2), grid.footerValue(3)}; };
    // Sets a filter box's text and presses Enter in it, which is what applies that filter.
    auto type = [&](int column, const QString &text) {
        QLineEdit *edit = grid.filterEdit(column);
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    EXPECT_EQ(grid.filterEdit(0), nullptr) << "off until a window turns it on";
    grid.setFilterRowVisible(true);
    // Lets the shown filter row lay out its boxes before their geometry is read.
    QCoreApplication::processEvents();
    QLineEdit *name = grid.filterEdit(1);
    ASSERT_NE(name, nullptr);
    const QHeaderView *h = grid.horizontalHeader();
    // The box's rectangle in grid coordinates, for comparing with the header and the viewport.
    const QRect box(name->mapTo(&grid, QPoint(0, 0)), name->size());
    EXPECT_GE(box.top(), h->geometry().bottom()) << "below the titles";
    EXPECT_LE(box.bottom(), grid.viewport()->geometry().top()) << "above the rows";
    // Each box starts where its field's header section starts in the viewport.
    EXPECT_EQ(box.left(), grid.viewport()->x() + h->sectionViewportPosition(ds.FieldIndex(QStringLiteral("M_Name"))));

    ds.First();   // on 003, which the filter hides
    name->setText(QStringLiteral("李"));
    EXPECT_EQ(shownIds(), (QStringList{"003", "001", "002"})) << "typing alone filters nothing";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(shownIds(), QStringList{"001"});
    // Only 001 (李四) is shown, so the count is 1, the money 3.33 and the quantity 5. The record
    // leaves the hidden 003 for 001.
    EXPECT_EQ(footers(), (QStringList{"1", "3.33", "5"}));
    EXPECT_EQ(currentId(), QStringLiteral("001"));
    EXPECT_EQ(highlighted(grid), QList<int>{ds.RecNo()});

    type(1, QString());
    // ".5" matches only 12.50; 3.33 and 0.00 do not contain it.
    type(2, QStringLiteral(".5"));   // the amount as shown, "12.50"
    EXPECT_EQ(shownIds(), QStringList{"003"});
    type(0, QStringLiteral("2"));    // and the card number: no row has both
    EXPECT_EQ(shownIds(), QStringList{});
    EXPECT_EQ(footers(), (QStringList{"0", "0.00", "0"}));
    type(2, QString());
    // With only the id filter "2" left, 002 is the one id containing it.
    EXPECT_EQ(shownIds(), QStringList{"002"});

    ds.SetData(ds.Data());   // a new result
    EXPECT_EQ(shownIds(), QStringList{"002"});
    EXPECT_EQ(grid.columnFilter(0), QStringLiteral("2"));
    append("120");
    append("777");
    // Of the two records added, only 120 contains "2", so 777 stays hidden.
    EXPECT_EQ(shownIds(), (QStringList{"002", "120"}));
    EXPECT_EQ(footers().first(), QStringLiteral("2"));

    grid.setFilterRowVisible(false);
    // Turning the row off shows every row and clears each column's filter.
    EXPECT_EQ(shownIds(), (QStringList{"003", "001", "002", "120", "777"}));
    EXPECT_EQ(footers().first(), QStringLiteral("5"));
    EXPECT_EQ(grid.columnFilter(0), QString());
}

TEST_F(HouseGridTest, TitleClickSortsAscendingThenDescendingForTags0And2)
{
    for (int tag : {0, 2}) {
        SCOPED_TRACE(tag);
        grid.setTag(tag);
        // The first click sorts ascending through the index "px", shown by the marker Down. The
        // amounts 0.0007, 3.33 and 12.5 give the order 002, 001, 003.
        grid.titleClicked(2);   // 余额
        EXPECT_EQ(grid.sortMarker(2), SortMarker::Down);
        EXPECT_EQ(ds.IndexName(), QStringLiteral("px"));
        EXPECT_EQ(column(ds, 0), (QStringList{"002", "001", "003"}));
        grid.titleClicked(2);
        EXPECT_EQ(grid.sortMarker(2), SortMarker::Up);
        EXPECT_EQ(column(ds, 0), (QStringList{"003", "001", "002"}));
        grid.titleClicked(0);   // another column starts ascending, the first loses its marker
        EXPECT_EQ(grid.sortMarker(2), SortMarker::None);
        EXPECT_EQ(column(ds, 0), (QStringList{"001", "002", "003"}));
        grid.titleClicked(0);
        // Two more clicks go to descending and then back to ascending.
        grid.titleClicked(0);
        EXPECT_EQ(column(ds, 0), (QStringList{"001", "002", "003"}));
        // The index is dropped so that the next tag starts unsorted again.
        ds.SetIndexName(QString());
        ds.DeleteIndex(QStringLiteral("px"));
    }
}

TEST_F(HouseGridTest, TitleClickThroughTheHeaderSortsTheShownColumn)
{
    // The header's logical sections stay field indexes after the move, so the click must name
    // Qty's field and not its new position 0.
    grid.moveGridColumn(3, 0);   // 数量 first: the header's sections are fields, not positions
    // Emitting the header's signal runs the same path as a real click on the title.
    emit grid.horizontalHeader()->sectionClicked(ds.FieldIndex(QStringLiteral("Qty")));
    EXPECT_EQ(column(ds, 3), (QStringList{"1", "2", "5"}));
}

TEST_F(HouseGridTest, NoSortForTag1OtherTagsOrAMemo)
{
    for (int tag : {1, 3}) {
        grid.setTag(tag);
        // Tags 1 and 3 never sort: no index is set and no marker is shown.
        grid.titleClicked(2);
        EXPECT_EQ(ds.IndexName(), QString()) << tag;
        EXPECT_EQ(grid.sortMarker(2), SortMarker::None) << tag;
    }
    grid.setTag(0);
    // A memo column does not sort even with tag 0.
    grid.titleClicked(4);
    EXPECT_EQ(ds.IndexName(), QString()) << "memo";
}

TEST_F(HouseGridTest, ColumnLayoutSurvivesANewQueryResult)
{
    grid.moveGridColumn(2, 0);
    // After the move above the order is 余额, 卡号, ..., so grid column 1 is M_ID.
    grid.setGridColumnVisible(1, false);   // 卡号, now second
    grid.setGridColumnWidth(0, 123);
    ds.SetData(ds.Data());   // a new result with the same fields resets the model
    QHeaderView *h = grid.horizontalHeader();
    const int money = ds.FieldIndex(QStringLiteral("M_Money")), id = ds.FieldIndex(QStringLiteral("M_ID"));
    // The header is checked by field index: after the model reset, money stays first with width
    // 123, M_ID stays hidden, and the title is kept.
    EXPECT_EQ(h->visualIndex(money), 0);
    EXPECT_EQ(h->sectionSize(money), 123);
    EXPECT_TRUE(h->isSectionHidden(id));
    EXPECT_EQ(grid.model()->headerData(money, Qt::Horizontal).toString(), QStringLiteral("余额"));
}

TEST_F(HouseGridTest, ANewUnsortedResultClearsTheSortMarker)
{
    grid.titleClicked(2);
    // Clearing the index before the new result marks it as unsorted.
    ds.SetIndexName(QString());   // a window's new query arrives in its own order
    ds.SetData(ds.Data());
    EXPECT_EQ(grid.sortMarker(2), SortMarker::None);
    grid.titleClicked(2);
    // The next click starts from ascending, not from the direction of the earlier sort.
    EXPECT_EQ(grid.sortMarker(2), SortMarker::Down) << "starts ascending again";
}

TEST_F(HouseGridTest, OnlyASortShowsAMarker)
{
    const QHeaderView *h = grid.horizontalHeader();
    // The section of the shown sort indicator, or -1 when none is shown.
    auto marked = [&] { return h->isSortIndicatorShown() ? h->sortIndicatorSection() : -1; };
    for (int tag : {0, 2}) {
        SCOPED_TRACE(tag);
        grid.setTag(tag);
        grid.applyHouseStyle();
        EXPECT_EQ(marked(), -1) << "rows in the order they came";
        ds.Append();
        // Adding a record does not show a marker on its own.
        ds.Post();
        EXPECT_EQ(marked(), -1);
        grid.titleClicked(1);
        EXPECT_EQ(marked(), ds.FieldIndex(QStringLiteral("M_Name")));
        EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
        ds.SetIndexName(QString());
        // An unsorted new result hides the marker again.
        ds.SetData(ds.Data());
        EXPECT_EQ(marked(), -1);
    }
}

TEST(HouseGridWidths, TitlesAndDatesWithTimesAreNotCut)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("Date_Time"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("xfcs"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("M_Name"), FieldType::String, 20);
    ds.CreateDataSet();
    HouseGrid g;
    g.addColumn({QStringLiteral("Date_Time"), QStringLiteral("消费日期"), FooterKind::Text, QStringLiteral("记录数："), true, 60});
    g.addColumn({QStringLiteral("xfcs"), QStringLiteral("消费次数(计次卡)"), FooterKind::Sum, {}, true, 50});
    g.addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::None, {}, true, 200});
    g.setDataSet(&ds);
    g.applyHouseStyle();
    g.show();
    const QString title = QStringLiteral("消费次数(计次卡)"), time = QStringLiteral("2026-01-02 13:04:05");
    // The title is wider than the column's 50 pixels, so the shown width grows while the defined
    // width stays 50.
    EXPECT_GE(g.shownWidth(1), g.horizontalHeader()->fontMetrics().horizontalAdvance(title));
    EXPECT_EQ(g.gridColumn(1).width, 50) << "the column's own width stays for its saved layout";
    EXPECT_EQ(g.shownWidth(2), 200) << "a wide column keeps its width";

    ds.Append();   // the first row tells that the column holds times
    ds.FieldByName(QStringLiteral("Date_Time")).SetAsString(time);
    ds.Post();
    EXPECT_GE(g.shownWidth(0), g.fontMetrics().horizontalAdvance(time));
    // The shown width for times holds after a new result too.
    ds.SetData(ds.Data());
    EXPECT_GE(g.shownWidth(0), g.fontMetrics().horizontalAdvance(time));

    // Rows whose first cells are empty (members who never bought) still tell it.
    ds.EmptyDataSet();
    // Two rows with empty dates come before the one with a time.
    for (const QString &t : {QString(), QString(), time}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Date_Time")).SetAsString(t);
        ds.Post();
    }
    ds.SetData(ds.Data());
    EXPECT_GE(g.shownWidth(0), g.fontMetrics().horizontalAdvance(time));
}

// An integer flag column shows a check box, ticked when not 0, and no figure; ticking it in
// an editable grid stores 1 and 0, not a Boolean's -1.
TEST(HouseGridCheck, AnIntegerFlagIsACheckBox)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("M_id"), FieldType::String, 10);
    ds.AddFieldDef(QStringLiteral("M_State"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("M_Degree"), FieldType::Integer);
    ds.CreateDataSet();
    for (int state : {0, 1, 2}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("M_State")).SetAsInteger(state);
        ds.FieldByName(QStringLiteral("M_Degree")).SetAsInteger(state);
        ds.Post();
    }
    HouseGrid g;
    g.addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号")});
    g.addColumn(checkColumn({QStringLiteral("M_State"), QStringLiteral("会员状态")}));
    g.addColumn({QStringLiteral("M_Degree"), QStringLiteral("剩余次数")});
    g.setDataSet(&ds);
    const QAbstractItemModel *m = g.model();
    const int state = ds.FieldIndex(QStringLiteral("M_State")), degree = ds.FieldIndex(QStringLiteral("M_Degree"));
    for (int r = 0; r < 3; ++r) {
        // Row 0 holds 0 and is unchecked; rows 1 and 2 hold 1 and 2 and are checked. The display
        // text is empty for all three.
        EXPECT_EQ(m->index(r, state).data(Qt::CheckStateRole), r == 0 ? Qt::Unchecked : Qt::Checked) << r;
        EXPECT_EQ(m->index(r, state).data().toString(), QString()) << r;
        EXPECT_FALSE(m->index(r, degree).data(Qt::CheckStateRole).isValid()) << "another number stays a number";
        EXPECT_EQ(m->index(r, degree).data().toString(), QString::number(r));
    }
    ds.SetData(ds.Data());   // a new result keeps the look
    EXPECT_EQ(m->index(1, state).data(Qt::CheckStateRole), Qt::Checked);

    // Tag 1 makes the grid editable, so the flag becomes user checkable.
    g.setTag(1);
    g.applyHouseStyle();
    EXPECT_TRUE(m->flags(m->index(0, state)) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(g.model()->setData(m->index(0, state), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(g.model()->setData(m->index(2, state), Qt::Unchecked, Qt::CheckStateRole));
    // Row 0 becomes 1, row 1 keeps its 1, and row 2 goes from 2 to 0.
    EXPECT_EQ(column(ds, state), (QStringList{"1", "1", "0"}));
}

TEST(HouseGridWidths, FittedColumnsShareTheWidthWithAScrollBarToo)
{
    TClientDataSet ds;
    fill(ds);
    HouseGrid g;
    // 370 pixels of columns in a 320-pixel grid must shrink to fit.
    defineColumns(g);   // 370 pixels of columns
    g.setDataSet(&ds);
    g.applyHouseStyle();
    g.setFitToWidth(true);
    g.resize(320, 120);
    g.show();
    // The rightmost pixel that any column reaches in the viewport.
    auto rightEdge = [&] {
        int edge = 0;
        for (int i = 0; i < g.gridColumnCount(); ++i)
            edge = qMax(edge, g.horizontalHeader()->sectionViewportPosition(g.fieldOf(i)) + g.shownWidth(i));
        return edge;
    };
    for (int rows : {3, 60}) {   // then enough rows for the vertical scroll bar
        SCOPED_TRACE(rows);
        while (ds.RecordCount() < rows) {
            ds.Append();
            ds.FieldByName(QStringLiteral("M_ID")).SetAsString(QStringLiteral("x"));
            ds.Post();
        }
        QCoreApplication::processEvents();
        // The columns end within one pixel of the viewport's right edge, which allows for
        // rounding.
        EXPECT_LE(rightEdge(), g.viewport()->width());
        EXPECT_GE(rightEdge(), g.viewport()->width() - 1);
        // Note's 100 pixels stay wider than Qty's 50 after the fit.
        EXPECT_GT(g.shownWidth(4), g.shownWidth(3)) << "in proportion to their own widths";
    }
}

TEST(HouseGridStyle, LooksAndOptionsByTag)
{
    struct Case { int tag; bool editable; QAbstractItemView::SelectionBehavior select; };
    // Tag 0 is read-only with whole-row selection, tag 1 is editable with cell selection, and tag
    // 2 is read-only with cell selection.
    for (const Case &c : {Case{0, false, QAbstractItemView::SelectRows}, Case{1, true, QAbstractItemView::SelectItems}, Case{2, false, QAbstractItemView::SelectItems}}) {
        TClientDataSet ds;
        fill(ds);
        HouseGrid g;
        g.setTag(c.tag);
        g.setDataSet(&ds);
        g.applyHouseStyle();
        EXPECT_EQ(g.horizontalHeader()->height(), HouseGrid::TitleHeight);
        EXPECT_EQ(g.dataRowHeight(), HouseGrid::DataRowHeight);
        EXPECT_EQ(g.palette().color(QPalette::Base), QColor(0xE7, 0xF5, 0xFB));
        EXPECT_TRUE(g.footerVisible());
        EXPECT_FALSE(g.verticalHeader()->isHidden());
        // The vertical header shows record numbers, so row index 1 reads 2.
        EXPECT_EQ(g.model()->headerData(1, Qt::Vertical).toInt(), 2) << "record numbers";
        EXPECT_EQ(g.selectionBehavior(), c.select);
        EXPECT_EQ(bool(g.model()->flags(g.model()->index(0, 1)) & Qt::ItemIsEditable), c.editable);
        EXPECT_TRUE(g.horizontalHeader()->sectionsMovable());
    }
}

TEST(HouseGridStyle, EnterMovesToTheNextCellLikeTab)
{
    TClientDataSet ds;
    fill(ds);
    HouseGrid g;
    defineColumns(g);
    g.setDataSet(&ds);
    g.setTag(1);
    g.applyHouseStyle();
    g.resize(600, 200);
    g.show();
    g.setCurrentIndex(g.model()->index(0, ds.FieldIndex(QStringLiteral("M_Name"))));
    // Enter on M_Name moves to the next column, M_Money, on the same row.
    QTest::keyClick(&g, Qt::Key_Return);
    EXPECT_EQ(g.currentIndex().column(), ds.FieldIndex(QStringLiteral("M_Money")));
    EXPECT_EQ(g.currentIndex().row(), 0);

    // In an open editor Enter commits the text, then moves on.
    const QModelIndex name = g.model()->index(1, ds.FieldIndex(QStringLiteral("M_Name")));
    g.setCurrentIndex(name);
    g.edit(name);
    auto *editor = g.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("赵六"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();   // the delegate commits on a queued call
    EXPECT_EQ(ds.TextAt(1, ds.FieldIndex(QStringLiteral("M_Name"))), QStringLiteral("赵六"));
    EXPECT_EQ(g.currentIndex().column(), ds.FieldIndex(QStringLiteral("M_Money")));
    EXPECT_EQ(g.currentIndex().row(), 1);
}

TEST(HouseGridAuto, WithoutDefinedColumnsEveryFieldIsAColumn)
{
    TClientDataSet ds;
    fill(ds);
    HouseGrid g;
    g.setDataSet(&ds);
    // One column for each of the five fields, titled with the field's name.
    ASSERT_EQ(g.gridColumnCount(), 5);
    EXPECT_EQ(g.columnTitle(2), QStringLiteral("M_Money"));
}

using GridLayoutTest = GridFixture;

TEST_F(GridLayoutTest, SaveAndRestoreOrderWidthsVisibilityAndRowHeight)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Grid.ini"));
    // Qty moves to position 1, giving M_ID, Qty, M_Name, M_Money, Note. Then M_ID gets width 140,
    // M_Name (now third) is hidden, and the rows are 22 pixels high.
    grid.moveGridColumn(3, 1);
    grid.setGridColumnWidth(0, 140);
    grid.setGridColumnVisible(2, false);
    grid.setDataRowHeight(22);
    {
        IniFile ini(path);
        // A key that does not belong to the grid, in the same section, which the save must leave
        // as it is.
        ini.writeString(QStringLiteral("Fhygl"), QStringLiteral("Other"), QStringLiteral("kept"));
        ASSERT_TRUE(SaveGridLayoutIni(grid, ini, QStringLiteral("Fhygl")));
    }
    TClientDataSet ds2;
    fill(ds2);
    HouseGrid fresh;
    fresh.setObjectName(QStringLiteral("DBGridEh1"));
    defineColumns(fresh);
    fresh.setDataSet(&ds2);
    const IniFile ini(path);
    // The fresh grid shares the object name DBGridEh1, so it finds the saved keys.
    ASSERT_TRUE(RestoreGridLayoutIni(fresh, ini, QStringLiteral("Fhygl")));
    ASSERT_EQ(fresh.gridColumnCount(), grid.gridColumnCount());
    for (int i = 0; i < grid.gridColumnCount(); ++i) {
        EXPECT_EQ(fresh.gridColumn(i).fieldName, grid.gridColumn(i).fieldName) << i;
        EXPECT_EQ(fresh.gridColumn(i).width, grid.gridColumn(i).width) << i;
        EXPECT_EQ(fresh.gridColumn(i).visible, grid.gridColumn(i).visible) << i;
        // Each restored column also sits at its own visual position in the header.
        EXPECT_EQ(fresh.horizontalHeader()->visualIndex(fresh.fieldOf(i)), i) << i;
    }
    EXPECT_EQ(fresh.gridColumn(1).fieldName, QStringLiteral("Qty"));
    EXPECT_TRUE(fresh.horizontalHeader()->isSectionHidden(fresh.fieldOf(2)));
    EXPECT_EQ(fresh.dataRowHeight(), 22);
    EXPECT_EQ(ini.readString(QStringLiteral("Fhygl"), QStringLiteral("Other")), QStringLiteral("kept"));

    HouseGrid other;
    other.setObjectName(QStringLiteral("DBGridEh2"));
    // A grid named DBGridEh2 has no keys in the file, so the restore reports false.
    EXPECT_FALSE(RestoreGridLayoutIni(other, ini, QStringLiteral("Fhygl"))) << "nothing saved for it";
}

TEST_F(GridLayoutTest, BrokenEntriesAreIgnoredAndTheRestApplied)
{
    struct Case { const char *columns; const char *rowHeight; const char *firstField; int firstWidth; };
    // Entries read "field,width,visible" and are joined by ';', and any bad entry is skipped.
    // "abc" voids M_Name, which leaves Qty first at 33. Nosuch is skipped, and M_Money comes first
    // at 44, hidden. A width of -5, 0 or 99999 and a visible of 2 all void their entries, and so
    // do three or four parts in one entry, so M_ID stays first at 60.
    const Case cases[] = {
        {"garbage", "x", "M_ID", 60},
        {";;;", "-3", "M_ID", 60},
        {"M_Name,abc,1;Qty,33,1", "9999", "Qty", 33},
        {"Nosuch,50,1;M_Money,44,0", "", "M_Money", 44},
        {"M_ID,-5,1;M_ID,0,1;M_ID,50,2;M_ID,99999,1", "15", "M_ID", 60},
        {"M_Name,70,1,extra;M_Name,71", "0x", "M_ID", 60},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        const QString path = dir.filePath(QStringLiteral("Grid.ini"));
        // Each case starts from an empty file.
        QFile::remove(path);
        {
            IniFile ini(path);
            ini.writeString(QStringLiteral("W"), QStringLiteral("DBGridEh1.Columns"), QString::fromUtf8(c.columns));
            ini.writeString(QStringLiteral("W"), QStringLiteral("DBGridEh1.RowHeight"), QString::fromUtf8(c.rowHeight));
        }
        TClientDataSet d;
        fill(d);
        HouseGrid g;
        g.setObjectName(QStringLiteral("DBGridEh1"));
        defineColumns(g);
        g.setDataSet(&d);
        const IniFile ini(path);
        // The result is not checked; only the layout applied is.
        RestoreGridLayoutIni(g, ini, QStringLiteral("W"));
        ASSERT_EQ(g.gridColumnCount(), 5);
        EXPECT_EQ(g.gridColumn(0).fieldName, QString::fromUtf8(c.firstField));
        EXPECT_EQ(g.gridColumn(0).width, c.firstWidth);
        EXPECT_GT(g.dataRowHeight(), 0);
        EXPECT_LE(g.dataRowHeight(), 200);
        int visible = 0;
        for (const GridColumn &col : g.gridColumns())
            visible += col.visible;
        // At most one column, M_Money in the fourth case, ends up hidden.
        EXPECT_GE(visible, 4);
    }
}

TEST(GridExportName, XlsxAppendedOnlyWhenMissing)
{
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a")), QStringLiteral("/t/a.xlsx"));
    // Only a .xlsx ending counts, so ".xls" still gets ".xlsx" appended.
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a.xls")), QStringLiteral("/t/a.xls.xlsx"));
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a.xlsx")), QStringLiteral("/t/a.xlsx"));
    // The ending is matched whatever its case.
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a.XLSX")), QStringLiteral("/t/a.XLSX"));
}

using GridExportTest = GridFixture;

TEST_F(GridExportTest, WorkbookHoldsTitlesTextsAndNumbersOfTheVisibleColumns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    grid.setGridColumnVisible(3, false);   // 数量 left out
    grid.moveGridColumn(2, 0);             // 余额 first
    QString error;
    ASSERT_TRUE(exportGridToXlsx(grid, path, &error)) << error.toStdString();
    const QString sheet = QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}));
    const QString &strings = sheet;   // texts are stored in their cells
    for (const char *text : {"余额", "卡号", "姓名", "备注", "张三", "003"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(strings.contains(QStringLiteral("数量"))) << "hidden column exported";
    // The first data row, first column: the amount 12.5 as a number cell (no t="s").
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A2\"><v>12.5</v></c>"))) << sheet.left(600).toStdString();
    // Row 4 is the third record, with raw 7 shown as 0.0007.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A4\"><v>0.0007</v></c>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"4\"")));
    // One title row and three records make four rows, with none after them.
    EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"5\"")));
}

// What the filter row hides is neither exported nor printed.
TEST_F(GridExportTest, RowsTheFilterHidesStayOut)
{
    grid.setFilterRowVisible(true);
    // Only 001 (李四) passes the filter.
    grid.setColumnFilter(1, QStringLiteral("李"));
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("out.xlsx")), pdf = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(exportGridToXlsx(grid, xlsx));
    const QString sheet = QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")}));
    EXPECT_TRUE(sheet.contains(QStringLiteral("李四")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("张三")));
    // The title and the one shown row are all the sheet holds.
    EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"3\"")));
    ASSERT_TRUE(printGridToPdf(grid, QStringLiteral("T"), pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("李四")));
    EXPECT_FALSE(text.contains(QStringLiteral("王五")));
    // The footer sum becomes 3.33 for the one shown row.
    EXPECT_FALSE(text.contains(QStringLiteral("15.83"))) << "the footer sums what is shown, not every row";
}

TEST_F(GridExportTest, UnwritablePathFailsWithAReason)
{
    QString error;
    EXPECT_FALSE(exportGridToXlsx(grid, QStringLiteral("/nonexistent-dir/x.xlsx"), &error));
    // A failed export sets a reason.
    EXPECT_FALSE(error.isEmpty());
}

using GridPrintTest = GridFixture;

TEST_F(GridPrintTest, PdfHoldsTitleRowsAndPageFooters)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    grid.setFooterVisible(true);
    QString error;
    ASSERT_TRUE(printGridToPdf(grid, QStringLiteral("会员消费明细"), path, &error)) << error.toStdString();
    const QString text = pdfText(path);
    // The title, a column title, a name, an amount with two decimals, the money sum, the page
    // footer and the print time label.
    for (const char *s : {"会员消费明细", "卡号", "张三", "12.50", "15.83", "第1页/共1页", "打印时间："})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

// A narrow column of dates with times among wide ones prints its texts whole.
TEST(GridPrintPages, DatesWithTimesPrintWhole)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("Date_Time"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("bz"), FieldType::String, 200);
    ds.CreateDataSet();
    // The empty first date leaves only the second row to show that the column holds times.
    for (const char *t : {"", "2026-01-02 13:04:05"}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Date_Time")).SetAsString(QString::fromLatin1(t));
        ds.FieldByName(QStringLiteral("bz")).SetAsString(QStringLiteral("备注"));
        ds.Post();
    }
    HouseGrid g;
    g.addColumn({QStringLiteral("Date_Time"), QStringLiteral("日期"), FooterKind::None, {}, true, 60});
    // Six wide columns crowd the 60-pixel date column.
    for (int i = 0; i < 6; ++i)
        g.addColumn({QStringLiteral("bz"), QStringLiteral("备注"), FooterKind::None, {}, true, 400});
    g.setDataSet(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("times.pdf"));
    ASSERT_TRUE(printGridToPdf(g, QStringLiteral("T"), path));
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("2026-01-02 13:04:05"))) << pdfText(path).toStdString();
}

TEST(GridPrintPages, LongGridsRunOverSeveralNumberedPages)
{
    TClientDataSet ds;
    // 40 copies of the three records give 120 rows.
    fill(ds, 40);   // 120 rows
    HouseGrid g;
    defineColumns(g);
    g.setDataSet(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(printGridToPdf(g, QStringLiteral("T"), path));
    const QString text = pdfText(path);
    const QRegularExpression re(QStringLiteral("第1页/共(\\d+)页"));
    const auto m = re.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.left(400).toStdString();
    const int pages = m.captured(1).toInt();
    EXPECT_GT(pages, 1);
    // The last page's footer repeats the total as its own number.
    EXPECT_TRUE(text.contains(QStringLiteral("第%1页/共%1页").arg(pages)));
    // gridPageFooter puts the page, the page total and the print time with seconds into one line.
    EXPECT_EQ(gridPageFooter(2, 3, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("第2页/共3页     打印时间：2026-01-02 03:04:05"));
}
