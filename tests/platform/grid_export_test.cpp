// The grid's Excel export read back through the workbook reader: every kind of cell, the
// grid's column order, hidden columns and row order; a report-sized grid whole, telling its
// progress sparingly; an export stopped midway leaves no file. Its speed is bench_grid_export's.

#include "WideGrid.h"

#include "platform/excel/Workbook.h"
#include "platform/widgets/GridExport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes HouseGrid contents to xlsx files and reads them back through Workbook to compare cell
// texts. readBack opens a written file and returns what Workbook::rows gives for an empty sheet
// name, or no rows after failing the test when the file will not open. texts turns UTF-8 literals
// into an expected row. One test builds a packet holding each field type, indexed by Code, and
// checks the grid's column order, hidden columns and each cell's text. A fixture shares one
// 100000-row dataset across its tests, while each test gets its own grid and temporary directory.
QList<QStringList> readBack(const QString &path)
{
    QString error;
    const auto wb = Workbook::open(path, &error);
    if (!wb) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    return wb->rows(QString(), &error).value_or(QList<QStringList>());
}

QStringList texts(std::initializer_list<const char *> cells)
{
    QStringList out;
    for (const char *c : cells)
        out << QString::fromUtf8(c);
    return out;
}

} // namespace

TEST(GridExportCells, EveryKindOfCellInTheGridsOrderWithoutHiddenColumns)
{
    const std::vector<FieldDef> fields = {
        {"Code", FieldType::String, 10}, {"Name", FieldType::String, 20}, {"Note", FieldType::Memo, 0},
        {"Money", FieldType::Currency, 0}, {"Qty", FieldType::Integer, 0}, {"Times", FieldType::SmallInt, 0},
        {"Rate", FieldType::Float, 0}, {"Day", FieldType::DateTime, 0}, {"Usable", FieldType::Boolean, 0},
        {"Picture", FieldType::Blob, 0},
    };
    PacketBuilder b;
    // A null pointer becomes a null cell; every call here passes text.
    auto add = [&](const char *s) { s ? b.addText(QString::fromUtf8(s)) : b.addNull(); };
    b.beginRow();
    add("007"); add("张三"); add("a<b & \"c\"");
    b.addCurrencyRaw(125000); b.addInt(3); b.addInt(-2); b.addDouble(0.85);
    add("2026-03-01 10:20:30"); b.addBool(true); b.addBytes("\x01\x02", 2);
    b.endRow();
    b.beginRow();
    add("010"); add("李四"); b.addNull();
    b.addCurrencyRaw(-7); b.addInt(0); b.addInt(1); b.addDouble(0.125);
    add("2026-03-02"); b.addBool(false); b.addNull();
    b.endRow();
    b.beginRow();
    add("002"); b.addNull(); add("两行\n备注");
    // Nulls for the seven fields after Note.
    for (int i = 0; i < 7; ++i)
        b.addNull();
    b.endRow();
    TClientDataSet ds;
    ds.SetData(b.finish(fields));
    // With this index the rows read in Code order 002, 007, 010, and the export follows that
    // order, not the order they were added in.
    ds.AddIndex(QStringLiteral("ByCode"), QStringLiteral("Code"));
    ds.SetIndexName(QStringLiteral("ByCode"));

    HouseGrid grid;
    const char *const titles[] = {"编号", "姓名", "备注", "金额", "数量", "次数", "折扣", "日期", "可用", "图片"};
    for (size_t i = 0; i < fields.size(); ++i)
        grid.addColumn({fields[i].name, QString::fromUtf8(titles[i])});
    grid.setDataSet(&ds);
    grid.setGridColumnVisible(4, false);   // 数量
    grid.moveGridColumn(3, 0);             // 金额 first

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    QString error;
    ASSERT_TRUE(exportGridToXlsx(grid, path, &error)) << error.toStdString();
    // Qty is gone and Money comes first. Raw currency is in ten-thousandths, so 125000 reads 12.5
    // and -7 reads -0.0007. Nulls read as empty cells, and the trailing cells of a row are
    // dropped: row 002 ends after its note, and row 007 ends after TRUE because its blob gives no
    // text.
    const QList<QStringList> expected = {
        texts({"金额", "编号", "姓名", "备注", "次数", "折扣", "日期", "可用", "图片"}),
        texts({"", "002", "", "两行\n备注"}),
        texts({"12.5", "007", "张三", "a<b & \"c\"", "-2", "0.85", "2026-03-01 10:20:30", "TRUE"}),
        texts({"-0.0007", "010", "李四", "", "1", "0.125", "2026-03-02", "FALSE"}),
    };
    const QList<QStringList> rows = readBack(path);
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], expected[r]) << "row " << r + 1 << ": " << rows[r].join(u'|').toStdString();
}

// The dataset is built once in SetUpTestSuite, shared by every test of the suite and deleted in
// TearDownTestSuite; the grid and the directory are remade for each test.
class GridExportLarge : public ::testing::Test
{
protected:
    static constexpr int Rows = 100000;
    static void SetUpTestSuite()
    {
        ds = new TClientDataSet;
        ds->SetData(WideGrid::packet(Rows));
    }
    static void TearDownTestSuite() { delete ds; }
    void SetUp() override
    {
        WideGrid::defineColumns(grid);
        grid.setDataSet(ds);
    }
    static TClientDataSet *ds;
    HouseGrid grid;
    QTemporaryDir dir;
};
TClientDataSet *GridExportLarge::ds = nullptr;

TEST_F(GridExportLarge, AHundredThousandRowsTellingProgressAFewTimesASecond)
{
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    // The clock only relates the number of calls to the time they spanned: the progress is
    // told at most every 200 ms however slow the machine, and at least once on the way when
    // the rows took several of those periods.
    QElapsedTimer t;
    t.start();
    // told counts the progress calls, and lastDone checks that each call reports more rows than
    // the one before.
    int told = 0, lastDone = -1;
    qint64 rowsMs = -1;
    QString error;
    // Returning true from the callback lets the export go on.
    ASSERT_EQ(writeGridXlsx(grid, path, [&](int done, int total) {
        EXPECT_EQ(total, Rows);
        EXPECT_GT(done, lastDone);
        lastDone = done;
        ++told;
        if (done == total)
            rowsMs = t.elapsed();
        return true;
    }, &error), XlsxExport::Written) << error.toStdString();
    const qint64 elapsed = t.elapsed();
    std::printf("export of %d rows: %lld ms, progress told %d times\n", Rows, static_cast<long long>(elapsed), told);
    EXPECT_EQ(lastDone, Rows) << "the end of the rows is told";
    // For example, an export that took 1000 ms may report progress at most 1000 / 200 + 2 = 7
    // times.
    EXPECT_LE(told, elapsed / 200 + 2) << "told per row rather than a few times a second";
    if (rowsMs > 1000) {
        EXPECT_GE(told, 2) << "no progress while the rows were written";
    }

    const QList<QStringList> rows = readBack(path);
    // The title row plus one row for each record.
    ASSERT_EQ(rows.size(), Rows + 1);
    EXPECT_EQ(rows[0].first(), QStringLiteral("会员卡号"));
    EXPECT_EQ(rows[0].size(), 20);
    // The last data row is the 100000th record, and its last cell matches the dataset's text for
    // field 19.
    EXPECT_EQ(rows[Rows].first(), QStringLiteral("0100000"));
    EXPECT_EQ(rows[Rows].last(), ds->TextAt(Rows - 1, 19));
}

// The callback returns false on its first call, so the export stops after at most one report.
TEST_F(GridExportLarge, StoppedMidwayItLeavesNoFile)
{
    const QString path = dir.filePath(QStringLiteral("stopped.xlsx"));
    int stoppedAt = -1;
    QString error;
    EXPECT_EQ(writeGridXlsx(grid, path, [&](int done, int) {
        stoppedAt = done;
        return false;
    }, &error), XlsxExport::Cancelled);
    EXPECT_GE(stoppedAt, 0);
    EXPECT_LT(stoppedAt, Rows);
    // Cancelled means nothing stays at the target path.
    EXPECT_FALSE(QFile::exists(path));
}
