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

#include <gtest/gtest.h>

namespace {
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

void defineColumns(HouseGrid &g)
{
    g.addColumn({QStringLiteral("M_ID"), QStringLiteral("卡号"), FooterKind::Text, QStringLiteral("记录数："), true, 60});
    g.addColumn({QStringLiteral("M_Name"), QStringLiteral("姓名"), FooterKind::Count, {}, true, 90});
    g.addColumn({QStringLiteral("M_Money"), QStringLiteral("余额"), FooterKind::Sum, {}, true, 70});
    g.addColumn({QStringLiteral("Qty"), QStringLiteral("数量"), FooterKind::Sum, {}, true, 50});
    g.addColumn({QStringLiteral("Note"), QStringLiteral("备注"), FooterKind::None, {}, true, 100});
}

QStringList column(const TClientDataSet &ds, int field)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.TextAt(r, field);
    return out;
}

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
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))
        .replace(QChar(0x2EDA), QChar(0x9875));
}

class GridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(grid.footerValue(0), QStringLiteral("记录数："));
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("3"));
    EXPECT_EQ(grid.footerValue(2), QStringLiteral("15.8307"));   // exact: Currency, not doubles
    EXPECT_EQ(grid.footerValue(3), QStringLiteral("8"));
    EXPECT_EQ(grid.footerValue(4), QString()) << "no sum of a memo";

    ds.Append();
    ds.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromInt(-5));
    ds.FieldByName(QStringLiteral("Qty")).SetAsInteger(10);
    ds.Post();
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("4"));
    EXPECT_EQ(grid.footerValue(2), QStringLiteral("10.8307"));
    EXPECT_EQ(grid.footerValue(3), QStringLiteral("18"));

    ds.SetRecNo(1);
    ds.Delete();
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("3"));

    ds.EmptyDataSet();
    EXPECT_EQ(grid.footerValue(1), QStringLiteral("0"));
    EXPECT_EQ(grid.footerValue(2), QStringLiteral("0"));
}

TEST_F(HouseGridTest, TheRowMovedToIsTheCurrentRecordAndBack)
{
    grid.setCurrentIndex(grid.model()->index(2, 1));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("M_ID")).AsString(), QStringLiteral("002"));

    ASSERT_TRUE(ds.Locate(QStringLiteral("M_ID"), {QStringLiteral("003")}));
    grid.showCurrentRecord();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(grid.currentIndex().column(), 1) << "the column stays";
    EXPECT_EQ(ds.FieldByName(QStringLiteral("M_ID")).AsString(), QStringLiteral("003"));
}

TEST_F(HouseGridTest, TitleClickSortsAscendingThenDescendingForTags0And2)
{
    for (int tag : {0, 2}) {
        SCOPED_TRACE(tag);
        grid.setTag(tag);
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
        grid.titleClicked(0);
        EXPECT_EQ(column(ds, 0), (QStringList{"001", "002", "003"}));
        ds.SetIndexName(QString());
        ds.DeleteIndex(QStringLiteral("px"));
    }
}

TEST_F(HouseGridTest, TitleClickThroughTheHeaderSortsTheShownColumn)
{
    grid.moveGridColumn(3, 0);   // 数量 first: the header's sections are fields, not positions
    emit grid.horizontalHeader()->sectionClicked(ds.FieldIndex(QStringLiteral("Qty")));
    EXPECT_EQ(column(ds, 3), (QStringList{"1", "2", "5"}));
}

TEST_F(HouseGridTest, NoSortForTag1OtherTagsOrAMemo)
{
    for (int tag : {1, 3}) {
        grid.setTag(tag);
        grid.titleClicked(2);
        EXPECT_EQ(ds.IndexName(), QString()) << tag;
        EXPECT_EQ(grid.sortMarker(2), SortMarker::None) << tag;
    }
    grid.setTag(0);
    grid.titleClicked(4);
    EXPECT_EQ(ds.IndexName(), QString()) << "memo";
}

TEST_F(HouseGridTest, ColumnLayoutSurvivesANewQueryResult)
{
    grid.moveGridColumn(2, 0);
    grid.setGridColumnVisible(1, false);   // 卡号, now second
    grid.setGridColumnWidth(0, 123);
    ds.SetData(ds.Data());   // a new result with the same fields resets the model
    QHeaderView *h = grid.horizontalHeader();
    const int money = ds.FieldIndex(QStringLiteral("M_Money")), id = ds.FieldIndex(QStringLiteral("M_ID"));
    EXPECT_EQ(h->visualIndex(money), 0);
    EXPECT_EQ(h->sectionSize(money), 123);
    EXPECT_TRUE(h->isSectionHidden(id));
    EXPECT_EQ(grid.model()->headerData(money, Qt::Horizontal).toString(), QStringLiteral("余额"));
}

TEST_F(HouseGridTest, ANewUnsortedResultClearsTheSortMarker)
{
    grid.titleClicked(2);
    ds.SetIndexName(QString());   // a window's new query arrives in its own order
    ds.SetData(ds.Data());
    EXPECT_EQ(grid.sortMarker(2), SortMarker::None);
    grid.titleClicked(2);
    EXPECT_EQ(grid.sortMarker(2), SortMarker::Down) << "starts ascending again";
}

TEST(HouseGridStyle, LooksAndOptionsByTag)
{
    struct Case { int tag; bool editable; QAbstractItemView::SelectionBehavior select; };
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
    ASSERT_EQ(g.gridColumnCount(), 5);
    EXPECT_EQ(g.columnTitle(2), QStringLiteral("M_Money"));
}

using GridLayoutTest = GridFixture;

TEST_F(GridLayoutTest, SaveAndRestoreOrderWidthsVisibilityAndRowHeight)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Grid.ini"));
    grid.moveGridColumn(3, 1);
    grid.setGridColumnWidth(0, 140);
    grid.setGridColumnVisible(2, false);
    grid.setDataRowHeight(22);
    {
        IniFile ini(path);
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
    ASSERT_TRUE(RestoreGridLayoutIni(fresh, ini, QStringLiteral("Fhygl")));
    ASSERT_EQ(fresh.gridColumnCount(), grid.gridColumnCount());
    for (int i = 0; i < grid.gridColumnCount(); ++i) {
        EXPECT_EQ(fresh.gridColumn(i).fieldName, grid.gridColumn(i).fieldName) << i;
        EXPECT_EQ(fresh.gridColumn(i).width, grid.gridColumn(i).width) << i;
        EXPECT_EQ(fresh.gridColumn(i).visible, grid.gridColumn(i).visible) << i;
        EXPECT_EQ(fresh.horizontalHeader()->visualIndex(fresh.fieldOf(i)), i) << i;
    }
    EXPECT_EQ(fresh.gridColumn(1).fieldName, QStringLiteral("Qty"));
    EXPECT_TRUE(fresh.horizontalHeader()->isSectionHidden(fresh.fieldOf(2)));
    EXPECT_EQ(fresh.dataRowHeight(), 22);
    EXPECT_EQ(ini.readString(QStringLiteral("Fhygl"), QStringLiteral("Other")), QStringLiteral("kept"));

    HouseGrid other;
    other.setObjectName(QStringLiteral("DBGridEh2"));
    EXPECT_FALSE(RestoreGridLayoutIni(other, ini, QStringLiteral("Fhygl"))) << "nothing saved for it";
}

TEST_F(GridLayoutTest, BrokenEntriesAreIgnoredAndTheRestApplied)
{
    struct Case { const char *columns; const char *rowHeight; const char *firstField; int firstWidth; };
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
        RestoreGridLayoutIni(g, ini, QStringLiteral("W"));
        ASSERT_EQ(g.gridColumnCount(), 5);
        EXPECT_EQ(g.gridColumn(0).fieldName, QString::fromUtf8(c.firstField));
        EXPECT_EQ(g.gridColumn(0).width, c.firstWidth);
        EXPECT_GT(g.dataRowHeight(), 0);
        EXPECT_LE(g.dataRowHeight(), 200);
        int visible = 0;
        for (const GridColumn &col : g.gridColumns())
            visible += col.visible;
        EXPECT_GE(visible, 4);
    }
}

TEST(GridExportName, XlsxAppendedOnlyWhenMissing)
{
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a")), QStringLiteral("/t/a.xlsx"));
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a.xls")), QStringLiteral("/t/a.xls.xlsx"));
    EXPECT_EQ(xlsxFileName(QStringLiteral("/t/a.xlsx")), QStringLiteral("/t/a.xlsx"));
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
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A4\"><v>0.0007</v></c>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"4\"")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"5\"")));
}

TEST_F(GridExportTest, UnwritablePathFailsWithAReason)
{
    QString error;
    EXPECT_FALSE(exportGridToXlsx(grid, QStringLiteral("/nonexistent-dir/x.xlsx"), &error));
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
    for (const char *s : {"会员消费明细", "卡号", "张三", "15.8307", "第1页/共1页", "打印时间："})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

TEST(GridPrintPages, LongGridsRunOverSeveralNumberedPages)
{
    TClientDataSet ds;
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
    EXPECT_TRUE(text.contains(QStringLiteral("第%1页/共%1页").arg(pages)));
    EXPECT_EQ(gridPageFooter(2, 3, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("第2页/共3页     打印时间：2026-01-02 03:04:05"));
}
