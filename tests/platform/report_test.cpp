// The report layer: template loading and its errors, layout and pagination, expressions,
// PDF output read back with pdftotext, the Code 128 encoder and the template editor.

#include "pdf_text.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "platform/report/Code128.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinting.h"
#include "platform/report/ReportTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QAction>

// Gtest calls this overload to show a QString in a failure message: its text, converted with
// toStdString, between double quotes.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A goods list of n rows: code, name, price (Currency), quantity (Float).
void fillLines(TClientDataSet &ds, int n)
{
    // All four field defs are added before CreateDataSet opens the set. Each row is then appended,
    // filled field by field and stored with Post before the next one.
    ds.AddFieldDef(QStringLiteral("G_id"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("G_Name"), FieldType::String, 40);
    ds.AddFieldDef(QStringLiteral("Price"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("Amount"), FieldType::Float);
    ds.CreateDataSet();
    for (int i = 1; i <= n; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("G_id")).SetAsString(QString::number(1000 + i));
        ds.FieldByName(QStringLiteral("G_Name")).SetAsString(QStringLiteral("商品%1").arg(i));
        // Raw currency counts ten-thousandths of a unit. Row 3 gets raw 37500 and prints as 3.75,
        // and row 30 gets 375000, the 37.50 the layout test looks for.
        ds.FieldByName(QStringLiteral("Price")).SetAsCurrency(Currency::fromRaw(12500 * i));   // 1.25 x i
        // Odd rows get quantity 1 and even rows 0.5, so four rows add up to 1 + 0.5 + 1 + 0.5 = 3.
        ds.FieldByName(QStringLiteral("Amount")).SetAsFloat(i % 2 ? 1 : 0.5);
        ds.Post();
    }
}

// Builds a text object whose box is given in millimetres from its band's top left corner. Height
// defaults to 5 mm, and kind and style keep ReportObject's defaults.
ReportObject text(const QString &t, double x, double y, double w, double h = 5)
{
    ReportObject o;
    o.text = t;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    return o;
}

// The dataset name counts only for a data band. It names the set passed to setDataSet whose rows
// the band repeats over, and the loader refuses a masterData band without one.
ReportBand band(ReportBand::Kind kind, double height, QList<ReportObject> objects, const QString &ds = QString())
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.dataset = ds;
    b.objects = std::move(objects);
    return b;
}

// An A6-sized list: page header and footer on every page, a title, one data row per goods
// line and a summary.
ReportTemplate listTemplate()
{
    // A 105 × 148 mm page less 5 mm on every side leaves 95 × 138 mm, which is why the full-width
    // text boxes are 95 wide.
    ReportTemplate t;
    t.page.width = 105;
    t.page.height = 148;
    t.page.margins = QMarginsF(5, 5, 5, 5);
    // The tests index this order directly: bands[0] is the page header, bands[1] the title,
    // bands[2] the data band, bands[3] the summary and bands[4] the footer.
    t.bands = {
        band(ReportBand::Kind::PageHeader, 8, {text(QStringLiteral("商品清单 [shop]"), 0, 0, 95)}),
        band(ReportBand::Kind::ReportTitle, 8, {text(QStringLiteral("会员：[member]"), 0, 0, 95)}),
        band(ReportBand::Kind::MasterData, 8,
             {text(QStringLiteral("[lines.G_id]"), 0, 0, 20), text(QStringLiteral("[lines.G_Name]"), 20, 0, 35),
              text(QStringLiteral("[lines.Price:0.00]"), 55, 0, 20), text(QStringLiteral("[lines.Amount]"), 75, 0, 20)},
             QStringLiteral("lines")),
        band(ReportBand::Kind::Summary, 8, {text(QStringLiteral("合计：[SUM(lines.Price):0.00] 共[COUNT(lines)]行"), 0, 0, 95)}),
        band(ReportBand::Kind::PageFooter, 8, {text(QStringLiteral("第[PAGE#]页/共[TOTALPAGES]页"), 0, 0, 95)}),
    };
    return t;
}

// Each test of this fixture gets a fresh temporary folder, removed along with its contents when
// the fixture is destroyed.
class ReportFiles : public ::testing::Test
{
protected:
    // Writes content to a file in the temporary folder and returns its path. A failed open is
    // recorded without stopping the test, so the load that follows still reports its own outcome.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportFiles, LoadRefusesBadFilesNamingTheFileAndTheFault)
{
    // A directory with a template's name: the path exists but cannot be read as a file.
    QDir(dir.path()).mkdir(QStringLiteral("folder.mtf"));
    // A shared opening for the cases that get past the top-level checks. It has a valid format
    // mark and a page of height 0, which the roll test shows is a valid continuous page, so each
    // fault lies in what follows.
    const QByteArray page = R"("format":"qzorin-report","page":{"width":58,"height":0})";
    // Each case pairs a file with a fragment that the error message must contain. An empty content
    // means nothing is written for that case.
    struct Case
    {
        const char *file;
        QByteArray content;   // empty: not written
        const char *fault;
    } cases[] = {
        {"missing.mtf", {}, "不存在"},
        {"folder.mtf", {}, "无法读取"},
        {"broken.mtf", "{\"format\":\"qzorin-report\",", "第"},
        {"array.mtf", "[1,2]", "不是报表模板"},
        {"other.mtf", R"({"page":{"width":58},"bands":[]})", "格式标记"},
        {"nopage.mtf", R"({"format":"qzorin-report","bands":[]})", "page"},
        {"nobands.mtf", "{" + page + "}", "bands"},
        {"band.mtf", "{" + page + R"(,"bands":[{"type":"middle","height":5}]})", "middle"},
        {"nodata.mtf", "{" + page + R"(,"bands":[{"type":"masterData","height":5}]})", "dataset"},
        {"height.mtf", "{" + page + R"(,"bands":[{"type":"summary","height":-1}]})", "height"},
        {"object.mtf", "{" + page + R"(,"bands":[{"type":"summary","height":5,"objects":[{"type":"circle"}]}]})", "circle"},
        {"x.mtf", "{" + page + R"(,"bands":[{"type":"summary","height":5,"objects":[{"type":"text","x":"a"}]}]})", "“x”"},
        {"picture.mtf", "{" + page + R"(,"bands":[{"type":"summary","height":5,"objects":[{"type":"picture"}]}]})", "file"},
        {"base64.mtf", "{" + page + R"(,"bands":[{"type":"summary","height":5,"objects":[{"type":"picture","data":"@@@"}]}]})", "base64"},
        {"margins.mtf", R"({"format":"qzorin-report","page":{"width":10,"margins":[6,0,6,0]},"bands":[]})", "边距"},
    };
    for (const Case &c : cases) {
        // Cases without content only get a path: missing.mtf is never created, and folder.mtf is
        // the directory made above.
        const QString path = c.content.isEmpty() ? dir.filePath(QLatin1String(c.file)) : write(QLatin1String(c.file), c.content);
        Report report;
        EXPECT_FALSE(report.loadFromFile(path)) << c.file;
        // The message names the file in the platform's own separators, so the check compares
        // against toNativeSeparators of the path.
        EXPECT_TRUE(report.errorString().contains(QDir::toNativeSeparators(path))) << report.errorString().toStdString();
        EXPECT_TRUE(report.errorString().contains(QString::fromUtf8(c.fault))) << c.file << " " << report.errorString().toStdString();
        // A refused load leaves the report with no bands at all rather than part of a template.
        EXPECT_TRUE(report.reportTemplate().bands.isEmpty());
    }
}

TEST_F(ReportFiles, SavedTemplateLoadsBackTheSame)
{
    // Adds a line, an embedded picture and a barcode to the list template's title band, so that
    // one round trip covers every object kind and the less common properties.
    ReportTemplate t = listTemplate();
    ReportObject line;
    line.kind = ReportObject::Kind::Line;
    line.w = 95;
    line.h = 0;
    line.lineWidth = 0.4;
    ReportObject picture;
    picture.kind = ReportObject::Kind::Picture;
    // The length 18 is given explicitly so that the bytes after the embedded zero are kept. The
    // loaded picture must match all 18 bytes.
    picture.data = QByteArray("\x89PNG fake bytes\x00\x01", 18);
    ReportObject code;
    code.kind = ReportObject::Kind::Barcode;
    code.text = QStringLiteral("[M_id]");
    code.showText = false;
    // The title band now holds the original text at 0, the line at 1, the picture at 2 and the
    // barcode at 3, the indices that the checks below use.
    t.bands[1].objects << line << picture << code;
    t.bands[1].objects[0].align = ReportObject::HAlign::Right;
    t.bands[1].objects[0].bold = true;
    t.bands[1].objects[0].wrap = true;
    t.bands[1].objects[0].fontSize = 11.5;

    const QString path = dir.filePath(QStringLiteral("t.mtf"));
    ASSERT_TRUE(t.save(path));
    // Comparing the two JSON forms checks every saved property at once. The field checks that
    // follow name the properties when one differs.
    const ReportTemplate back = ReportTemplate::load(path);
    EXPECT_EQ(back.toJson(), t.toJson());
    // A loaded template records the absolute folder of the file it came from.
    EXPECT_EQ(back.folder, QFileInfo(path).absolutePath());
    ASSERT_EQ(back.bands.size(), 5);
    const ReportObject &title = back.bands.at(1).objects.at(0);
    EXPECT_EQ(title.align, ReportObject::HAlign::Right);
    EXPECT_TRUE(title.bold && title.wrap);
    EXPECT_DOUBLE_EQ(title.fontSize, 11.5);
    EXPECT_EQ(back.bands.at(1).objects.at(2).data, picture.data);
    EXPECT_FALSE(back.bands.at(1).objects.at(3).showText);

    QString error;
    // Saving into a folder that does not exist fails, and the error text names the file.
    EXPECT_FALSE(t.save(dir.filePath(QStringLiteral("no/such/dir/t.mtf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("t.mtf"))) << error.toStdString();
}

TEST(ReportExpressions, VariablesFieldsAggregatesAndPatterns)
{
    TClientDataSet lines;
    fillLines(lines, 4);
    // In the cases, row -1 means expansion outside any data band. A row number picks that row of
    // the dataset, counting from 0.
    Report report(listTemplate());
    report.setDataSet(QStringLiteral("lines"), &lines);
    report.setVariable(QStringLiteral("member"), QStringLiteral("张三"));
    // Given as plain numeric text, so the 0.00 pattern formats it as a number: 2.675 comes out as
    // 2.68.
    report.setVariable(QStringLiteral("amount"), QStringLiteral("2.675"));
    // A variable in single quotes is a text: it prints without them.
    report.setVariable(QStringLiteral("sort"), QStringLiteral("'所有类别'"));
    // Inside single quotes a doubled quote reads back as one quote.
    report.setVariable(QStringLiteral("quoted"), QStringLiteral("'O''Brien'"));
    report.setVariable(QStringLiteral("day"), QStringLiteral("'2026-12-01'"));
    report.setVariable(QStringLiteral("price"), QStringLiteral("'12.5'"));
    // A lone quote is not a quoted text, so it prints unchanged.
    report.setVariable(QStringLiteral("quote"), QStringLiteral("'"));

    // Four rows give SUM(lines.Price) = 1.25 + 2.50 + 3.75 + 5.00 = 12.50. COUNT matches in lower
    // case too. Unknown variables, fields and datasets expand to nothing, an unclosed bracket
    // stays as literal text, and a quoted number still takes a format pattern.
    const struct
    {
        const char *expr;
        int row;
        const char *expected;
    } cases[] = {
        {"会员：[member]", -1, "会员：张三"},
        {"[amount:0.00]元", -1, "2.68元"},
        {"[lines.G_Name]", 2, "商品3"},
        {"[lines.G_id]", 2, "1003"},
        {"[lines.G_Name]", -1, "商品1"},        // outside the data band: the first row
        {"[lines.Price:0.00]", 1, "2.50"},
        {"[lines.Price]", 1, "2.5"},
        {"[lines.Amount]", 1, "0.5"},
        {"[SUM(lines.Price):0.00]", -1, "12.50"},
        {"[SUM(lines.Amount)]", -1, "3"},
        {"[count(lines)]", -1, "4"},
        {"[nobody][lines.nofield][other.G_id]", -1, ""},
        {"a [b", -1, "a [b"},
        {"[PAGE#]", -1, "1"},
        {"商品类别：[sort]", -1, "商品类别：所有类别"},
        {"[quoted]", -1, "O'Brien"},
        {"查询日期：[day]至[day]", -1, "查询日期：2026-12-01至2026-12-01"},
        {"[price:0.00]", -1, "12.50"},
        {"[quote]", -1, "'"},
    };
    // The expression is attached to any failure, so a case can be found among the others.
    for (const auto &c : cases)
        EXPECT_EQ(report.expand(QString::fromUtf8(c.expr), c.row), QString::fromUtf8(c.expected)) << c.expr;

    // In design mode, names that resolve to nothing stay as written inside their brackets. Normal
    // expansion turns them into empty text.
    report.setDesignMode(true);
    EXPECT_EQ(report.expand(QStringLiteral("[nobody] [lines.nofield]")), QStringLiteral("[nobody] [lines.nofield]"));
}

TEST(ReportLayout, ThirtyRowsOverflowOntoMorePagesWithHeaderAndFooterOnEach)
{
    QTemporaryDir dir;
    TClientDataSet lines;
    fillLines(lines, 30);
    Report report(listTemplate());
    report.setDataSet(QStringLiteral("lines"), &lines);
    report.setVariable(QStringLiteral("shop"), QStringLiteral("东门店"));
    report.setVariable(QStringLiteral("member"), QStringLiteral("李四"));

    // 138 mm of content height less header and footer leave 122 mm: 14 rows after the title
    // on the first page, 15 on the second, the last row and the summary on the third.
    ASSERT_EQ(report.pageCount(), 3);
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    // exportPdf fills the optional error text when it fails. The last check of this test uses that
    // text after a failed export.
    ASSERT_TRUE(report.exportPdf(pdf, &error)) << error.toStdString();

    // pdftotext separates pages with form feeds. Empty pieces are skipped, so the page list holds
    // at least the three pages with text.
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3) << pdfText(pdf).toStdString();
    // Each page shows the header and a footer with the total of 3. The total appears on page one
    // too, so it is worked out before the first page is written.
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(pages.at(p).contains(QStringLiteral("商品清单 东门店"))) << p;
        EXPECT_TRUE(pages.at(p).contains(QStringLiteral("第%1页/共3页").arg(p + 1))) << pages.at(p).toStdString();
    }
    // The title prints on the first page only.
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("会员：李四")));
    EXPECT_FALSE(pages.at(1).contains(QStringLiteral("会员：李四")));
    // Rows 1001 to 1014 land on page one, 1015 to 1029 on page two and 1030 on page three,
    // matching the 14 and 15 rows that fit.
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("1001")));
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("1014")));
    EXPECT_FALSE(pages.at(0).contains(QStringLiteral("1015")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("1015")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("1029")));
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("1030")));
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("商品30")));
    // Row 30's price, 1.25 × 30 = 37.50, printed with the data band's 0.00 pattern.
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("37.50")));
    // 1.25 x (1 + ... + 30) = 581.25, once, after the last row.
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("合计：581.25 共30行"))) << pages.at(2).toStdString();
    EXPECT_FALSE(pages.at(1).contains(QStringLiteral("合计")));

    // An export into a missing folder fails, and the error text names the file.
    EXPECT_FALSE(report.exportPdf(dir.filePath(QStringLiteral("no/dir/x.pdf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("x.pdf")));
}

// The title opens the first page and the page header follows it there, whatever order the
// template lists them in; the later pages open with the page header.
TEST(ReportLayout, TheTitleComesAboveThePageHeaderOnTheFirstPageOnly)
{
    // The same data as the PDF test, read through pageTexts instead of an exported file.
    TClientDataSet lines;
    fillLines(lines, 30);
    Report report(listTemplate());
    report.setDataSet(QStringLiteral("lines"), &lines);
    report.setVariable(QStringLiteral("shop"), QStringLiteral("东门店"));
    report.setVariable(QStringLiteral("member"), QStringLiteral("李四"));
    ASSERT_EQ(report.pageCount(), 3);
    // pageTexts lists a page's expanded texts top first, so its first entries show which band
    // opens the page.
    const QStringList first = report.pageTexts(0), second = report.pageTexts(1);
    ASSERT_GE(first.size(), 3);
    EXPECT_EQ(first.mid(0, 3), (QStringList{QStringLiteral("会员：李四"), QStringLiteral("商品清单 东门店"), QStringLiteral("1001")}));
    ASSERT_GE(second.size(), 2);
    EXPECT_EQ(second.mid(0, 2), (QStringList{QStringLiteral("商品清单 东门店"), QStringLiteral("1015")}));

    // On the painted page the header (here a rule across it) lies under the title (here
    // blank): the top strip of 8 mm below the 5 mm margin is the title's.
    ReportTemplate t = listTemplate();
    // The header's only object: a rule 4 mm down in the 8 mm header band.
    ReportObject rule;
    rule.kind = ReportObject::Kind::Line;
    rule.y = 4;
    rule.w = 95;
    rule.h = 0;
    rule.lineWidth = 0.5;
    t.bands[0].objects = {rule};
    // The title keeps its 8 mm band but prints nothing, so any ink in its strip would have to come
    // from the header.
    t.bands[1].objects[0].text = QString();
    Report painted(t);
    painted.setDataSet(QStringLiteral("lines"), &lines);
    // The second argument is pixels per millimetre, shown by the 40 mm page below rendering at 160
    // pixels. At 4, one millimetre spans 4 pixel rows.
    const QImage page = painted.renderPage(0, 4);
    // Counts dark pixels, those with gray below 128, between two heights given in millimetres. For
    // example, 5 to 13 mm covers pixel rows 20 to 51.
    auto inkIn = [&](double fromMm, double toMm) {
        int dark = 0;
        for (int y = int(fromMm * 4); y < int(toMm * 4); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_EQ(inkIn(5, 13), 0) << "the title's strip (5 to 13 mm) holds no header";
    // With the header starting at 13 mm, its rule lands at 13 + 4 = 17 mm, which is pixel row 68
    // and falls inside 13 to 21 mm.
    EXPECT_GT(inkIn(13, 21), 0) << "the header prints under the title";
}

TEST(ReportLayout, ContinuousRollGrowsWithItsRowsOnOnePage)
{
    ReportTemplate t = listTemplate();
    // Height 0 asks for a continuous roll: one page as tall as its content.
    t.page.height = 0;
    t.bands.removeFirst();   // no page header
    TClientDataSet lines;
    fillLines(lines, 30);
    Report report(t);
    report.setDataSet(QStringLiteral("lines"), &lines);
    EXPECT_EQ(report.pageCount(), 1);
    // margins 5 + 5, title 8, 30 rows of 8, summary 8, footer 8
    EXPECT_DOUBLE_EQ(report.pageSizeMm().height(), 10 + 8 + 240 + 8 + 8);
    // The roll grows in height only; the width stays the template's 105 mm.
    EXPECT_DOUBLE_EQ(report.pageSizeMm().width(), 105);

    // An empty goods list built with the same four fields.
    TClientDataSet none;
    fillLines(none, 0);
    // Swapping the dataset changes the size reported at once. With no rows the roll holds only
    // margins, title, summary and footer: 10 + 8 + 8 + 8 = 34 mm.
    report.setDataSet(QStringLiteral("lines"), &none);
    EXPECT_DOUBLE_EQ(report.pageSizeMm().height(), 10 + 8 + 8 + 8);
}

TEST(ReportLayout, EmbeddedPictureIsDrawnInItsBox)
{
    // A solid black 10 × 10 image saved as PNG into memory through a QBuffer, then embedded as
    // picture data.
    QImage black(10, 10, QImage::Format_RGB32);
    black.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    black.save(&buffer, "PNG");

    ReportTemplate t;
    t.page.width = 40;
    t.page.height = 40;
    t.page.margins = QMarginsF(0, 0, 0, 0);
    ReportObject pic;
    pic.kind = ReportObject::Kind::Picture;
    pic.data = png;
    pic.x = 10;
    pic.y = 10;
    pic.w = 10;
    pic.h = 10;
    t.bands = {band(ReportBand::Kind::ReportTitle, 30, {pic})};
    // The 40 mm page at 4 pixels per mm is 160 pixels square, and the picture's 10 to 20 mm box
    // covers pixels 40 to 80. So (60, 60) is black, while (20, 20) and (100, 60) lie outside it
    // and stay white.
    const QImage page = Report(t).renderPage(0, 4);
    EXPECT_EQ(page.size(), QSize(160, 160));
    EXPECT_EQ(page.pixelColor(60, 60), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(100, 60), QColor(Qt::white));
}

TEST(Code128, SymbolsAndCheckDigits)
{
    // Code set B: P J J 1 2 3 C are 48 42 42 17 18 19 35;
    // check = (104 + 48 + 2*42 + 3*42 + 4*17 + 5*18 + 6*19 + 7*35) mod 103 = 879 mod 103 = 55.
    EXPECT_EQ(Code128::encode(QStringLiteral("PJJ123C")), QList<int>({104, 48, 42, 42, 17, 18, 19, 35, 55, 106}));
    // An even run of digits goes in code set C, two to a symbol: (105 + 12 + 2*34 + 3*56) mod 103 = 44.
    EXPECT_EQ(Code128::encode(QStringLiteral("123456")), QList<int>({105, 12, 34, 56, 44, 106}));
    // A long digit run inside text switches to C (99) and back to B (100) for the odd digit.
    const QList<int> mixed = Code128::encode(QStringLiteral("A1234567"));
    // After start B (104) and 'A' (33), set C (99) takes 123456 as the pairs 12, 34 and 56. Then
    // 100 returns to set B for the single digit left.
    EXPECT_EQ(mixed.mid(0, 7), QList<int>({104, 33, 99, 12, 34, 56, 100}));
    EXPECT_EQ(mixed.at(7), 23);   // '7'
    // checkSymbol works out the check from the start symbol and data symbols, and encode places it
    // right after them.
    EXPECT_EQ(mixed.at(8), Code128::checkSymbol(mixed.mid(0, 8)));
    // Empty text, and text with no character in code sets B or C, encode to an empty list.
    EXPECT_TRUE(Code128::encode(QString()).isEmpty());
    EXPECT_TRUE(Code128::encode(QStringLiteral("会员")).isEmpty());

    QSet<QString> seen;
    // Each symbol from 0 to Stop has bar and space widths that sum to 11 modules, except the stop,
    // whose sum is 13. The 107 distinct patterns show that each of these values has a pattern of
    // its own.
    for (int s = 0; s <= Code128::Stop; ++s) {
        int sum = 0;
        for (QChar c : Code128::pattern(s))
            sum += c.digitValue();
        EXPECT_EQ(sum, s == Code128::Stop ? 13 : 11) << s;
        seen.insert(Code128::pattern(s));
    }
    EXPECT_EQ(seen.size(), 107) << "every symbol has its own pattern";
}

TEST(Code128, DrawnBarsDecodeBackToTheSymbols)
{
    // One 80 mm barcode fills the page, with no margins and no text under it, so a scan line
    // across it crosses only bars and spaces.
    ReportTemplate t;
    t.page.width = 80;
    t.page.height = 20;
    t.page.margins = QMarginsF(0, 0, 0, 0);
    ReportObject code;
    code.kind = ReportObject::Kind::Barcode;
    code.text = QStringLiteral("[M_id]");
    code.w = 80;
    code.h = 20;
    code.showText = false;
    t.bands = {band(ReportBand::Kind::ReportTitle, 20, {code})};
    Report report(t);
    report.setVariable(QStringLiteral("M_id"), QStringLiteral("VIP-00123"));
    // At 20 pixels per mm the page is 1600 pixels wide, so each module spans several pixels and
    // rounding can recover its width.
    const QImage image = report.renderPage(0, 20);

    // Run lengths of one scan line across the bars, from the first black pixel.
    QList<int> runs;
    // Scans the middle pixel row. Leading light pixels are skipped, a new run starts at each
    // change between dark and light, and a trailing light run is dropped, so the runs go bar,
    // space and so on, ending on a bar.
    const int y = image.height() / 2;
    bool black = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool b = qGray(image.pixel(x, y)) < 128;
        if (runs.isEmpty() && !b)
            continue;
        if (runs.isEmpty() || b != black)
            runs << 0;
        black = b;
        ++runs.last();
    }
    if (!black)
        runs.removeLast();
    const QList<int> symbols = Code128::encode(QStringLiteral("VIP-00123"));
    // modules gives the width of each bar and space of the encoded symbols, in the same order as
    // the runs.
    const QList<int> widths = Code128::modules(symbols);
    ASSERT_EQ(runs.size(), widths.size());
    // The bar modules plus 20 more that hold no bars are taken to span the page width. Dividing
    // the width by that total gives pixels per module, and each run, rounded to modules, must
    // match its expected width.
    int total = 20;
    for (int w : widths)
        total += w;
    const double module = image.width() / double(total);
    for (int i = 0; i < runs.size(); ++i)
        EXPECT_EQ(qRound(runs.at(i) / module), widths.at(i)) << i;
}

TEST_F(ReportFiles, DesignerEditsAddsDeletesAndSaves)
{
    const QString path = dir.filePath(QStringLiteral("design.mtf"));
    ReportTemplate t = listTemplate();
    // The designer works on its own copy, read back through reportTemplate(). The path given is
    // where save writes.
    ReportDesigner designer(t, path);

    // Band 1 is the title and object 0 is its text. Selecting it fills the editors, which are
    // found below by their object names.
    ASSERT_TRUE(designer.selectObject(1, 0));
    auto *textEdit = designer.findChild<QLineEdit *>(QStringLiteral("textEdit"));
    auto *xEdit = designer.findChild<QDoubleSpinBox *>(QStringLiteral("xEdit"));
    auto *fontSize = designer.findChild<QDoubleSpinBox *>(QStringLiteral("fontSizeEdit"));
    ASSERT_TRUE(textEdit && xEdit && fontSize);
    EXPECT_EQ(textEdit->text(), QStringLiteral("会员：[member]"));

    const QImage before = designer.previewImage();
    textEdit->setText(QStringLiteral("顾客：[member]"));
    // QLineEdit::setText does not emit textEdited, a signal that only user typing sends, so the
    // test emits it to reach the designer's handler.
    emit textEdit->textEdited(textEdit->text());
    // setValue emits valueChanged, so these two edits reach the template without further help.
    xEdit->setValue(12);
    fontSize->setValue(14);
    const ReportObject &edited = designer.reportTemplate().bands.at(1).objects.at(0);
    EXPECT_EQ(edited.text, QStringLiteral("顾客：[member]"));
    EXPECT_DOUBLE_EQ(edited.x, 12);
    EXPECT_DOUBLE_EQ(edited.fontSize, 14);
    // The preview image differs after the edits, so the preview is drawn again from the edited
    // template.
    EXPECT_NE(designer.previewImage(), before);

    // Each added object joins the selected band and becomes the selection. The line takes index 1
    // and the new text index 2, and deleteObject removes that selected text.
    designer.addLine();
    designer.addText();
    EXPECT_EQ(designer.reportTemplate().bands.at(1).objects.size(), 3);
    EXPECT_EQ(designer.reportTemplate().bands.at(1).objects.at(1).kind, ReportObject::Kind::Line);
    EXPECT_EQ(designer.selectedObject(), 2);
    designer.deleteObject();
    EXPECT_EQ(designer.reportTemplate().bands.at(1).objects.size(), 2);
    // There is no band 9, so selecting in it fails.
    EXPECT_FALSE(designer.selectObject(9, 0));

    // status holds the outcome of the last save and is shown when it fails.
    ASSERT_TRUE(designer.save()) << designer.status().toStdString();
    const ReportTemplate saved = ReportTemplate::load(path);
    EXPECT_EQ(saved.bands.at(1).objects.at(0).text, QStringLiteral("顾客：[member]"));
    EXPECT_EQ(saved.bands.at(1).objects.size(), 2);

    // A designer whose path lies in a missing folder cannot save, and its status names the file.
    ReportDesigner nowhere(t, dir.filePath(QStringLiteral("no/dir/x.mtf")));
    EXPECT_FALSE(nowhere.save());
    EXPECT_TRUE(nowhere.status().contains(QStringLiteral("x.mtf")));
}

// The preview's print dialog offers its PDF in the user's documents folder, named after the
// template, whatever folder the till was started from; a machine's printer stays the choice.
TEST(ReportPrintFile, ThePrintDialogOffersTheDocumentsFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Env records a variable's value, and whether it was set, when it is constructed; its
    // destructor restores or unsets it. The members are initialised in declaration order, so name
    // is set before qgetenv reads it.
    struct Env
    {
        const char *name;
        QByteArray saved = qgetenv(name);
        bool had = qEnvironmentVariableIsSet(name);
        ~Env() { had ? qputenv(name, saved) : qunsetenv(name); }
    } envHome{"HOME"}, envConfig{"XDG_CONFIG_HOME"};
    // HOME and the XDG config folder both point into the temporary folder, so the user's documents
    // folder becomes its Documents subfolder.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toLocal8Bit());
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(home.filePath("shop")));
    // The working folder moves somewhere unrelated to Documents, and the offered file must not
    // follow it. It is restored once the preview returns.
    QDir::setCurrent(home.filePath("shop"));
    const QString documents = home.filePath("Documents");

    const QDateTime at(QDate(2026, 1, 7), QTime(15, 30, 12));
    // The name joins the template name, the date as yyyyMMdd and the time as HHmmss, inside
    // Documents, which the call creates.
    EXPECT_EQ(defaultPrintFile("PrintPOS", at), documents + "/PrintPOS-20260107-153012.pdf");
    EXPECT_TRUE(QDir(documents).exists());

    Report report;
    ASSERT_TRUE(report.loadFromFile(QStringLiteral(QZORIN_TEST_DATA "/../../report/PrintPOS.mtf")));
    EXPECT_EQ(report.documentName(), "PrintPOS");
    // A freshly made printer shows this machine's default output format and printer name, which
    // the preview's printer must keep.
    const QPrinter fresh(QPrinter::HighResolution);   // where a printer goes on this machine
    QString offered, shown, printerName;
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    // showPreview blocks in its modal dialog. A timer polling every 10 ms finds that dialog, reads
    // its printer, opens a print dialog on it, then rejects the preview so showPreview returns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        QPrinter *printer = dialog->printer();
        offered = printer->outputFileName();
        format = printer->outputFormat();
        printerName = printer->printerName();
        // The dialog the preview's print button opens, on the same printer.
        QPrintDialog print(printer, dialog);
        // The print dialog's file name field, when it has one, shows the printer's output file,
        // which must equal what the printer holds.
        if (auto *file = print.findChild<QLineEdit *>("filename"))
            shown = file->text();
        dialog->reject();
    });
    poll.start(10);
    report.showPreview();   // through the presenter the program installs
    // Restored straight after the dialog closes, before any check can stop the test.
    QDir::setCurrent(startedIn);

    EXPECT_TRUE(offered.startsWith(documents + "/PrintPOS-")) << offered.toStdString();
    EXPECT_TRUE(offered.endsWith(".pdf")) << offered.toStdString();
    EXPECT_EQ(shown, offered);
    EXPECT_EQ(format, fresh.outputFormat());
    EXPECT_EQ(printerName, fresh.printerName());

    // A documents folder that cannot be made: the home folder.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    QFile blocker(documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(defaultPrintFile("MemberMoney", at), home.path() + "/MemberMoney-20260107-153012.pdf");
}

// The engine's way out: the test hook before the presenter the program installs; without a
// presenter (a program with no windows) a preview opens nothing and printing says why.
TEST(ReportOutputSeam, HookThenPresenterThenNothing)
{
    Report report;
    report.setVariable("x", "1");
    QStringList calls;
    // setReportPresenter returns the presenter it replaces, which is put back at the end so later
    // code sees the program's own.
    const ReportPresenter installed = setReportPresenter(
        {[&](const Report &r, QWidget *) { calls << "preview " + r.variable("x"); },
         [&](const Report &r, QString *) { calls << "print " + r.variable("x"); return true; }});
    report.showPreview();
    EXPECT_TRUE(report.printNow());

    // While a hook is set, the presenter is not reached: only the hook's entries are recorded, and
    // printNow returns the hook's false.
    const ReportOutputHook previous = setReportOutputHook([&](const Report &, ReportOutput kind) {
        calls << (kind == ReportOutput::Preview ? "hook preview" : "hook print");
        return false;
    });
    report.showPreview();
    EXPECT_FALSE(report.printNow());
    setReportOutputHook(previous);
    EXPECT_EQ(calls, (QStringList{"preview 1", "print 1", "hook preview", "hook print"}));

    // An empty presenter stands for a program with no windows.
    setReportPresenter({});
    report.showPreview();   // returns at once: there is no window to open
    QString error;
    EXPECT_FALSE(report.printNow(&error));
    EXPECT_EQ(error, "没有可用的打印机");
    setReportPresenter(installed);
}

// The preview's own actions, driven without their dialogs: find goes from page to page and
// says when nothing more is found, export writes the PDF, a saved report opens again with its
// rows after the window's data is gone, and a file that is no saved report changes nothing.
TEST(ReportPreviewActions, FindExportSaveAndOpen)
{
    QTemporaryDir dir;
    QStringList said;
    // Every message box's text is recorded and answered with Ok, so no box waits for a click. The
    // previous hook is kept so it can be restored.
    const Msg::Hook previous = Msg::setHook([&](const Msg::Shown &box) {
        said << box.text;
        return Msg::Button::Ok;
    });
    // The dataset is held through a unique_ptr so it can be destroyed partway through, after the
    // report has been saved.
    auto lines = std::make_unique<TClientDataSet>();
    fillLines(*lines, 30);
    Report report(listTemplate());
    report.setDataSet(QStringLiteral("lines"), lines.get());
    report.setVariable(QStringLiteral("shop"), QStringLiteral("东门店"));
    QPrinter printer(QPrinter::HighResolution);
    ReportPreview preview(report, printer);
    ASSERT_EQ(preview.pageCount(), 3);
    // Each toolbar caption must name an existing action.
    for (const char *caption : {"放大", "缩小", "首页", "上一页", "下一页", "末页", "查找", "页面设置", "打印", "打开", "保存", "导出PDF"})
        EXPECT_NE(preview.action(QString::fromUtf8(caption)), nullptr) << caption;

    // find starts on the page in front, shows the page it finds, and the next search starts on the
    // page after it. Past the last page it returns -1 and shows one message.
    EXPECT_EQ(preview.find(QStringLiteral("商品清单")), 0) << "the page in front first";
    EXPECT_EQ(preview.find(QStringLiteral("商品清单")), 1);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(preview.find(QStringLiteral("商品清单")), 2);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_EQ(preview.find(QStringLiteral("商品清单")), -1);
    EXPECT_EQ(said, QStringList{QStringLiteral("没有找到“商品清单”。")});
    preview.showPage(0);
    // The sum is searched as printed, so find searches the expanded page texts.
    EXPECT_EQ(preview.find(QStringLiteral("合计：581.25")), 2) << "a figure as printed";

    // Export and save through the bar, the suffix added.
    const ReportPreview::FilePrompt prompt = ReportPreview::setFilePrompt(
        [&](QWidget *, const QString &caption, const QString &, bool) { return dir.filePath(caption == QStringLiteral("导出PDF") ? "out" : "kept"); });
    // The prompt is replaced so that no file dialog opens. It returns paths without a suffix, and
    // the actions add .pdf and .qzp.
    preview.action(QStringLiteral("导出PDF"))->trigger();
    preview.action(QStringLiteral("保存"))->trigger();
    ReportPreview::setFilePrompt(prompt);
    EXPECT_TRUE(pdfText(dir.filePath("out.pdf")).contains(QStringLiteral("1030")));
    ASSERT_TRUE(QFile::exists(dir.filePath("kept.qzp")));
    // The last page's texts are kept before the rows go, to compare with the report loaded back.
    const QStringList lastPage = report.pageTexts(2);
    lines.reset();   // the window and its rows are gone

    Report opened;
    QString error;
    // The saved report carries what it needs: loaded after its dataset is destroyed, it still has
    // three pages, the same last page and the same document name.
    ASSERT_TRUE(opened.loadPrepared(dir.filePath("kept.qzp"), &error)) << error.toStdString();
    EXPECT_EQ(opened.pageCount(), 3);
    EXPECT_EQ(opened.pageTexts(2), lastPage);
    EXPECT_EQ(opened.documentName(), report.documentName());

    said.clear();
    Report other(listTemplate());
    QPrinter printer2(QPrinter::HighResolution);
    // A preview of a report with no dataset opens the saved file in its place.
    ReportPreview again(other, printer2);
    EXPECT_TRUE(again.openFrom(dir.filePath("kept.qzp")));
    EXPECT_EQ(again.pageCount(), 3);
    EXPECT_EQ(again.find(QStringLiteral("商品30")), 2);
    QFile broken(dir.filePath("broken.qzp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A file with the saved-report format mark but a dataset entry that cannot be read back.
    broken.write(R"({"format":"qzorin-prepared-report","version":1,"template":{},"datasets":{"lines":"AAAA"}})");
    broken.close();
    // A damaged saved report, a PDF and a missing file are each refused with exactly one message
    // naming the file. The report already shown stays.
    for (const QString &bad : {dir.filePath("broken.qzp"), dir.filePath("out.pdf"), dir.filePath("missing.qzp")}) {
        said.clear();
        EXPECT_FALSE(again.openFrom(bad)) << bad.toStdString();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(QFileInfo(bad).fileName())) << said.first().toStdString();
        EXPECT_EQ(again.pageCount(), 3) << "the report shown stays";
    }
    said.clear();
    // An export into a missing folder fails with one message.
    EXPECT_FALSE(again.exportTo(dir.filePath("no/dir/x.pdf")));
    EXPECT_EQ(said.size(), 1);
    // The previous message hook is restored.
    Msg::setHook(previous);
}
