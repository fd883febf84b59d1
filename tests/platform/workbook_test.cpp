// The workbook reader on files written here with libxlsxwriter and on the old-format files
// kept in tests/data/workbooks: cells as Excel shows them, sheets by place and by name, and
// the refusals of files it cannot read.

#include "platform/excel/Workbook.h"

#include "WorkbookFixture.h"

#include <QTemporaryDir>

#include <zip.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// QZORIN_TEST_DATA is joined with "/workbooks/" at compile time; file names are appended to the
// result.
const QString Workbooks = QStringLiteral(QZORIN_TEST_DATA "/workbooks/");

// Builds a QString from a UTF-8 literal; used for every Chinese text and for text cells.
QString S(const char *t) { return QString::fromUtf8(t); }

class WorkbookTest : public ::testing::Test
{
protected:
    // Files live in the fixture's temporary directory, which is removed along with it.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The rows of `sheet` in a workbook written from `sheets`.
    QList<QStringList> read(const QList<FixtureSheet> &sheets, const QString &sheet = {}, bool constantMemory = false)
    {
        // Every call writes to the same book.xlsx, overwriting the last one, so each read sees
        // only its own sheets.
        const QString file = path("book.xlsx");
        WriteXlsx(file, sheets, constantMemory);
        QString error;
        const auto wb = Workbook::open(file, &error);
        // EXPECT rather than ASSERT because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(wb) << error.toStdString();
        if (!wb)
            return {};
        const auto rows = wb->rows(sheet, &error);
        EXPECT_TRUE(rows) << error.toStdString();
        // On failure the result is an empty list, so the caller's comparison fails as well.
        return rows.value_or(QList<QStringList>());
    }
    QTemporaryDir dir;
};

TEST_F(WorkbookTest, CellsReadAsExcelShowsThem)
{
    // Serial 45356 is 2024-03-05; serials 59 and 61 land on 1900-02-28 and 1900-03-01. A pattern
    // holding minutes still prints seconds, and "#,##0.00" prints no group separator.
    const struct
    {
        FixtureCell cell;
        const char *shown;
    } cases[] = {
        {S("00123"), "00123"},                              // a code typed as text
        {FormattedNumber{123, "000000"}, "000123"},         // a zero-padded number format
        {FormattedNumber{7, "\"CN\"0000"}, "CN0007"},
        {FormattedNumber{3.5, "0.00"}, "3.50"},
        {FormattedNumber{2.456, "0.0#"}, "2.46"},
        {FormattedNumber{2.4, "0.0#"}, "2.4"},
        {FormattedNumber{1234.5, "#,##0.00"}, "1234.50"},   // no grouping: it reads back as a number
        {FormattedNumber{0.25, "0%"}, "25%"},
        {FormattedNumber{-5, "0.00;(0.00)"}, "(5.00)"},
        {FormattedNumber{-5, "000"}, "-005"},
        {FormattedNumber{45356, "yyyy-mm-dd"}, "2024-03-05"},
        {FormattedNumber{45356, "yyyy\"年\"m\"月\"d\"日\""}, "2024-03-05"},
        {FormattedNumber{45356.5, "yyyy-mm-dd hh:mm"}, "2024-03-05 12:00:00"},
        {FormattedNumber{0.75, "hh:mm:ss"}, "18:00:00"},
        {FormattedNumber{59, "yyyy-mm-dd"}, "1900-02-28"},
        {FormattedNumber{61, "yyyy-mm-dd"}, "1900-03-01"},
        {FormattedNumber{42, "@"}, "42"},
        {3.0, "3"},                                         // General: no ".0"
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {6901234567890.0, "6901234567890"},                 // a barcode typed as a number
        {-12.0, "-12"},
        {true, "TRUE"},
        {S("可乐 500ml"), "可乐 500ml"},
    };
    FixtureRow row;
    for (const auto &c : cases)
        row << c.cell;
    // All cases go into one row of one sheet, so cell i holds case i.
    const QList<QStringList> rows = read({{S("spxx"), {row}}});
    ASSERT_EQ(rows.size(), 1);
    // The width is checked first, so the indexing below stays in range.
    ASSERT_EQ(rows[0].size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rows[0][qsizetype(i)].toStdString(), cases[i].shown) << "cell " << i;
}

TEST_F(WorkbookTest, ColumnsOfFiguresReadByTheCellsValues)
{
    // In a column named as a figure, the stored value is read rather than the formatted text, e.g.
    // 12.5 under a currency format, yet dates and texts still read as shown.
    const struct
    {
        FixtureCell cell;
        const char *value;
    } cases[] = {
        {FormattedNumber{12.5, "\"¥\"#,##0.00"}, "12.5"},   // currency
        {FormattedNumber{0.5, "0%"}, "0.5"},
        {FormattedNumber{1234.5, "#,##0"}, "1234.5"},          // fewer decimals shown than held
        {FormattedNumber{7, "\"CN\"0000"}, "7"},
        {FormattedNumber{2.5e-3, "0.00E+00"}, "0.0025"},
        {1e-05, "0.00001"},                                    // General shows an exponent
        {1e20, "100000000000000000000"},
        {0.1 + 0.2, "0.3"},                                    // the 15 digits Excel keeps
        {-3.0, "-3"},
        {-0.0, "0"},
        {true, "1"},
        {false, "0"},
        {FormattedNumber{45356, "yyyy-mm-dd"}, "2024-03-05"},  // a day stays a day
        {S("12.50元"), "12.50元"},                             // a text stays as typed
    };
    FixtureRow row;
    QList<int> figures;
    for (const auto &c : cases) {
        // Records the column each case lands in, so every case column is named as a figure.
        figures << int(row.size());
        row << c.cell;
    }
    // Appended last and left out of figures, so it reads as the formatted "50%".
    row << FormattedNumber{0.5, "0%"};   // a column not named keeps what Excel shows
    const QString file = path("figures.xlsx");
    WriteXlsx(file, {{S("spxx"), {row}}});
    QString error;
    const auto wb = Workbook::open(file, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    // The third argument lists the column indexes to be read by value.
    const auto rows = wb->rows({}, &error, figures);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 1);
    ASSERT_EQ(rows->at(0).size(), qsizetype(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rows->at(0)[qsizetype(i)].toStdString(), cases[i].value) << "cell " << i;
    EXPECT_EQ(rows->at(0).last(), S("50%"));

    // The old format reads its figures alike.
    const auto old = Workbook::open(Workbooks + "goods.xls", &error);
    ASSERT_TRUE(old) << error.toStdString();
    // Columns 4 to 6 of goods.xls hold purchase price, sale price and stock; value(1) is the first
    // data row, and its figures read "2", "3.5" and "10".
    EXPECT_EQ(old->rows({}, &error, {4, 5, 6})->value(1), QStringList({"00123", "可乐", "瓶", "饮料", "2", "3.5", "10", "", "6901234567890"}));
}

TEST_F(WorkbookTest, FormatsOutsideTheCellsOwnWriter)
{
    // The 1904 date system, built-in ids and sections a writer may give.
    EXPECT_EQ(FormatCellNumber(0, QStringLiteral("yyyy-mm-dd"), true).toStdString(), "1904-01-01");
    // Built-in ids 14 and 31 both format serial 45356 as the same ISO date.
    EXPECT_EQ(FormatCellNumber(45356, BuiltInNumberFormat(14)).toStdString(), "2024-03-05");
    EXPECT_EQ(FormatCellNumber(45356, BuiltInNumberFormat(31)).toStdString(), "2024-03-05");
    EXPECT_EQ(FormatCellNumber(12, BuiltInNumberFormat(1)).toStdString(), "12");
    // A zero takes the third section of the format.
    EXPECT_EQ(FormatCellNumber(0, QStringLiteral("0;-0;\"零\"")).toStdString(), "零");
    // An empty format string gives exponent form for 1e20.
    EXPECT_EQ(FormatCellNumber(1e20, QString()).toStdString(), "1e+20");
    // The colour section is dropped, and the rest still pads to three digits.
    EXPECT_EQ(FormatCellNumber(12, QStringLiteral("[Red]000")).toStdString(), "012");
    // A negative serial has no date, so the plain number is printed.
    EXPECT_EQ(FormatCellNumber(-1, QStringLiteral("yyyy-mm-dd")).toStdString(), "-1");   // no day before the first
}

TEST_F(WorkbookTest, RowsKeepTheirPlacesAndEndAtTheLastCell)
{
    // Trailing empty rows are dropped while inner empty rows keep their places; each row ends at
    // its last non-empty cell.
    const QList<QStringList> rows = read({{S("spxx"),
                                           {
                                               {S("编号"), S("名称")},
                                               {},                                 // an empty row
                                               {Blank{}, S("b"), Blank{}, Blank{}},   // a blank first cell
                                               {S(""), S("")},                     // empty texts only
                                               {S("0001"), Blank{}, S("x")},
                                               {},
                                               {},
                                           }}});
    // The row of empty texts reads as an empty row, and the blank cells after "b" are trimmed.
    const QList<QStringList> expected{{"编号", "名称"}, {}, {"", "b"}, {}, {"0001", "", "x"}};
    EXPECT_EQ(rows, expected);
}

TEST_F(WorkbookTest, SharedAndInlineTextsReadAlike)
{
    const QList<FixtureSheet> sheets{
        {S("商品"), {{S("饮料"), S("零食"), S("饮料")}, {S("矿泉水，550ml"), S("<&>\"'")}}},
        {S("其它"), {{S("第二张")}}},
    };
    const QList<QStringList> expected{{"饮料", "零食", "饮料"}, {"矿泉水，550ml", "<&>\"'"}};
    EXPECT_EQ(read(sheets), expected);                    // shared strings
    // constantMemory writes inline strings instead of a shared-string table; both must read the
    // same.
    EXPECT_EQ(read(sheets, {}, true), expected);          // inline strings
    // With no sheet name the first sheet is read; here the second is chosen by name.
    EXPECT_EQ(read(sheets, S("其它")), QList<QStringList>{{"第二张"}});
}

TEST_F(WorkbookTest, SheetsByNameAndAMissingSheet)
{
    const QString file = path("two.xlsx");
    WriteXlsx(file, {{S("Member"), {{S("a")}}}, {S("spxx"), {{S("b")}}}});
    QString error;
    const auto wb = Workbook::open(file, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    // Names come back in workbook order.
    EXPECT_EQ(wb->sheetNames(), QStringList({"Member", "spxx"}));
    EXPECT_EQ(wb->rows(S("spxx"))->value(0), QStringList{"b"});
    // Lookup is case-sensitive, so "SPXX" does not find "spxx", and the error quotes the name
    // asked for.
    EXPECT_FALSE(wb->rows(S("SPXX"), &error));
    EXPECT_EQ(error, "工作簿中没有名为“SPXX”的工作表");
}

TEST_F(WorkbookTest, OldFormatWorkbook)
{
    QString error;
    const auto wb = Workbook::open(Workbooks + "goods.xls", &error);
    ASSERT_TRUE(wb) << error.toStdString();
    EXPECT_EQ(wb->sheetNames(), QStringList({"spxx", "其它"}));
    const QList<QStringList> expected{
        {"商品编号", "商品名称", "单位", "类别", "进价", "售价", "库存", "备注", "条码"},
        {"00123", "可乐", "瓶", "饮料", "2", "3.5", "10", "", "6901234567890"},
        {},
        {"0456", "薯片", "袋", "零食", "1.25", "4", "", "原味", "6901234567891"},
    };
    // With no arguments the first sheet is read; the empty third row keeps its place.
    EXPECT_EQ(wb->rows(), expected);
    EXPECT_EQ(wb->rows(S("其它")), (QList<QStringList>{{"日期"}, {"2024-03-05"}}));
}

TEST_F(WorkbookTest, FilesItCannotReadAreRefusedWithTheReason)
{
    WriteXlsx(path("good.xlsx"), {{S("spxx"), {{S("a"), S("b")}}}});
    QFile good(path("good.xlsx"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // Writes the bytes and returns the path, so the cases array can name files written while it is
    // being built.
    auto write = [&](const char *name, const QByteArray &data) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path(name);
    };
    QByteArray flipped = bytes;
    // Every seventh byte is XORed, leaving the first and last 100 bytes as they were.
    for (qsizetype i = 100; i < flipped.size() - 100; i += 7)
        flipped[i] = char(flipped[i] ^ 0x5a);
    QFile old(Workbooks + "goods.xls");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = old.readAll();
    const struct
    {
        QString file;
        const char *start;
    } cases[] = {
        {path("absent.xlsx"), "文件“"},
        {write("cut.xlsx", bytes.left(bytes.size() / 2)), "文件已损坏"},
        {write("flipped.xlsx", flipped), "文件已损坏"},
        {write("text.xlsx", "编号,名称\n001,可乐\n"), "该文件不是Excel工作簿"},
        {write("empty.xls", QByteArray()), "该文件不是Excel工作簿"},
        {write("cut.xls", oldBytes.left(1200)), "文件已损坏"},
        {Workbooks + "encrypted.xlsx", "工作簿有密码保护"},
        {Workbooks + "password.xls", "工作簿有密码保护"},
    };
    // Each file must fail to open, with an error that starts with the case's text.
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(Workbook::open(c.file, &error)) << c.file.toStdString();
        EXPECT_TRUE(error.startsWith(S(c.start))) << c.file.toStdString() << ": " << error.toStdString();
    }
}

TEST_F(WorkbookTest, ADamagedPartIsRefusedWhenRead)
{
    // Sound archives whose sheet or shared texts are not what the workbook part promises.
    const struct
    {
        // Each case replaces one part of a freshly written archive: a sheet cut off mid-element, a
        // shared-string index 7 when only one string exists, column XFE past Excel's last column
        // XFD, and a cut-off shared-string table.
        const char *part, *content;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData></worksheet>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", "<sst><si><t>a</t></si"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        const QString file = path("part.xlsx");
        // Removed first, so WriteXlsx starts from no file.
        QFile::remove(file);
        WriteXlsx(file, {{S("spxx"), {{S("a")}}}});
        int rc = 0;
        zip_t *z = zip_open(QFile::encodeName(file).constData(), 0, &rc);
        ASSERT_NE(z, nullptr);
        // A freep of 0 means libzip does not free the buffer; the literal outlives zip_close,
        // which is when the data is read.
        zip_source_t *src = zip_source_buffer(z, c.content, strlen(c.content), 0);
        // ZIP_FL_OVERWRITE replaces the existing entry of that name.
        ASSERT_GE(zip_file_add(z, c.part, src, ZIP_FL_OVERWRITE), 0);
        ASSERT_EQ(zip_close(z), 0);
        QString error;
        const auto wb = Workbook::open(file, &error);
        // Opening must still succeed, since the damage lies only in parts read when rows are
        // requested.
        ASSERT_TRUE(wb) << error.toStdString();
        EXPECT_FALSE(wb->rows({}, &error));
        EXPECT_TRUE(error.startsWith(S("文件已损坏"))) << error.toStdString();
    }
}

} // namespace
