// The raw receipts byte for byte: the column helper, the titles, the picture bands, the
// sale, top-up, count-card and exchange receipts built from fixed inputs, then the
// printouts themselves through the simulated printer (settings from "Sys_Setup.ini", bill
// lines and the member from the real server) and their failure message.

#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/print/PrintBmp.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/print/U_Print_Raw.h"
#include "core/logic/session/U_Public.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QImage>

#include <tuple>
#include <QTemporaryDir>
#include <QWriteLocker>

namespace {

// Expected texts are written here as UTF-8 literals and sent as GBK, as the printer gets them.
QByteArray g(const char *utf8) { return Gbk::encode(QString::fromUtf8(utf8)); }
// Every receipt line ends in a single line feed, so expected texts are built from these GBK lines.
QByteArray ln(const char *utf8) { return g(utf8) + '\n'; }
QByteArray spaces(int n) { return QByteArray(n, ' '); }

// The explicit length of five keeps the embedded zero byte, which would otherwise end the literal
// after two bytes. The receipts start with these bytes when the drawer kick is on.
const QByteArray Kick("\x1b\x70\x00\x3c\x3f", 5);
// Each printed copy ends with these two bytes, and the exchange ticket ends with them twice.
const QByteArray Cut("\x1b\x69", 2);
// The 32 columns are the receipt width. Dash separates the sections of a sale receipt, Equals
// those of the top-up and count-card receipts, and Stars frames the exchange heading.
const QByteArray Dash = QByteArray(32, '-') + '\n';
const QByteArray Equals = QByteArray(32, '=') + '\n';
const QByteArray Stars = QByteArray(32, '*') + '\n';
// A fixed clock lets the printed times compare byte for byte, formatted as 2026-12-15 10:30:05.
const QDateTime Now(QDate(2026, 12, 15), QTime(10, 30, 5));

// ASSERT_* cannot be used in a function that returns a value, so a bad literal records a failure
// with its text and yields a default Currency.
Currency money(const char *text)
{
    Currency c;
    EXPECT_TRUE(Currency::fromString(QString::fromLatin1(text), &c)) << text;
    return c;
}

// Comparing space-separated hex shows the exact differing byte, including GBK and control bytes
// that would not print readably.
std::string hex(const QByteArray &b) { return b.toHex(' ').toStdString(); }

// Titles "霁岚松" (6 bytes: 5 spaces) and "欢迎光临" (8 bytes: 12 spaces), footer "谢谢惠顾",
// two feeds, one copy, no drawer kick, no pictures.
RawReceipt::Setup shopSetup()
{
    // The switches are left empty; the tests below read that as every line and column shown, and
    // drop only keys set to false.
    RawReceipt::Setup s;
    s.print.bt1 = QStringLiteral("霁岚松");
    s.print.bt2 = QStringLiteral("欢迎光临");
    s.print.jz1 = QStringLiteral("谢谢惠顾");
    s.print.XP_KH = 2;
    s.print.fs = 1;
    s.print.qx = false;
    return s;
}

// The first title is centred in 16 columns and the second in 32, each by half of its byte count.
// For example (16 - 6) / 2 = 5 and (32 - 8) / 2 = 12. The mode bytes wrap only the first title's
// line.
QByteArray shopTitles()
{
    return QByteArray("\x1b\x21\x10", 3) + spaces(5) + ln("霁岚松") + QByteArray("\x1b\x21\x00", 3) + spaces(12)
           + ln("欢迎光临");
}

// The footer line comes first, then one line feed per XP_KH (two here), then the cut.
QByteArray shopEnd() { return ln("谢谢惠顾") + "\n\n" + Cut; }

// Cash equals the amount paid, so the cash tender line matches the totals. The card balance of
// 88.5 prints with two decimals, as 88.50元.
TPrintXP_Member_Consume saleRecord()
{
    TPrintXP_Member_Consume r;
    r.Consume_id = QStringLiteral("XF001");
    r.hy_knje = money("88.5");
    r.hy_jf = 120;
    r.bcjf = 12;
    r.yfje = money("1240.8");
    r.fkfs = QStringLiteral("现金");
    r.hykh = QStringLiteral("1001");
    r.hyxm = QStringLiteral("张三");
    r.bzxx = QStringLiteral("无");
    r.xj = money("1240.8");
    r.czy = QStringLiteral("Cashier1");
    return r;
}

// The text fields are printed as given. Price, amount and total are also parsed for the totals,
// while the rebate is kept only as text.
RawReceipt::ConsumeLine line(const char *code, const char *name, const char *price, const char *rebate,
                             const char *amount, const char *total)
{
    RawReceipt::ConsumeLine l;
    l.code = QString::fromUtf8(code);
    l.name = QString::fromUtf8(name);
    l.price = QString::fromLatin1(price);
    l.rebate = QString::fromLatin1(rebate);
    l.amount = QString::fromLatin1(amount);
    l.total = QString::fromLatin1(total);
    l.priceValue = money(price);
    l.amountValue = money(amount);
    l.totalValue = money(total);
    return l;
}

// A cola at 3.50 less 10% twice, and one item whose price is wider than its column.
QList<RawReceipt::ConsumeLine> saleLines()
{
    // Quantities are 2 + 1 = 3 and totals are 6.3 + 1234.5 = 1240.8, matching the record's
    // amounts. "1234.5" is six bytes, one more than a five-byte cell.
    return {line("1001", "可乐", "3.5", "0.9", "2", "6.3"), line("1002", "大杯", "1234.5", "1", "1", "1234.5")};
}

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on and
// fails later on the missing file.
void saveImage(const QImage &image, const QString &file, const char *format)
{
    ASSERT_TRUE(image.save(file, format)) << file.toStdString();
}

} // namespace

// --- pieces ---

TEST(RawPieces, LeftStrExCutsWholeCharactersOrPads)
{
    struct Case
    {
        QByteArray text;
        int count;
        QByteArray expected;
    };
    // Counts are in bytes, and a two-byte character is never split. The text is cut to whole
    // characters and padded with spaces up to the count. For example, an 8-byte caption gets 4
    // spaces to reach 12, and "ab" at 50 gets only 39 spaces, not 48.
    const Case cases[] = {
        {g("商品编号"), 12, QByteArray::fromHex("c9ccc6b7b1e0bac5") + spaces(4)},
        {"123456", 5, "12345"},
        {"abcde" + g("中文"), 6, "abcde"},                    // byte 6 starts a character: 5 kept, no padding
        {"abcd" + g("中文"), 6, "abcd" + g("中")},
        {"ab", 50, "ab" + spaces(39)},                          // at most 39 spaces
        {"12.5", 5, "12.5 "},
        {"12345", 5, "12345"},
        {"", 3, spaces(3)},
    };
    // On a mismatch, the input bytes and the count are printed next to the hex diff.
    for (const Case &c : cases)
        EXPECT_EQ(hex(LeftStrEx(c.text, c.count)), hex(c.expected)) << hex(c.text) << " / " << c.count;
}

TEST(RawPieces, TitlesAreCentredByHalfTheirBytes)
{
    // For the first title, (16 - 10) / 2 = 3 spaces. The mode is reset after its line feed, and an
    // empty second title adds nothing.
    const QByteArray ten = "0123456789";
    EXPECT_EQ(hex(RawReceipt::titles(ten, QByteArray())),
              hex(QByteArray("\x1b\x21\x10", 3) + spaces(3) + ten + '\n' + QByteArray("\x1b\x21\x00", 3)));
    // Forty bytes exceed the 32 columns, so no spaces are added. With no first title, no mode
    // bytes appear at all.
    const QByteArray forty(40, 'x');
    EXPECT_EQ(hex(RawReceipt::titles(QByteArray(), forty)), hex(forty + '\n'));
    // For the second title, (32 - 2) / 2 = 15 spaces.
    EXPECT_EQ(hex(RawReceipt::titles(QByteArray(), "ab")), hex(spaces(15) + "ab\n"));
    // With both titles empty, not even the mode bytes are written.
    EXPECT_TRUE(RawReceipt::titles(QByteArray(), QByteArray()).isEmpty());
    // A title wider than the line gets no spaces rather than a negative count.
    EXPECT_EQ(hex(RawReceipt::titles(QByteArray(30, 't'), QByteArray())),
              hex(QByteArray("\x1b\x21\x10", 3) + QByteArray(30, 't') + '\n' + QByteArray("\x1b\x21\x00", 3)));
}

TEST(RawPieces, SpoolerRoutinesWriteTheirBytesOntoTheJob)
{
    auto sim = std::make_shared<RawPrinterSimulator>();
    // setDriver returns the driver it replaces, and that driver is put back once the job is done,
    // so later tests print to their own printer.
    const auto previous = RawPrinter::setDriver(sim);
    std::unique_ptr<RawPrintJob> job;
    ASSERT_TRUE(Print_Begin(job, QStringLiteral("POS58")));
    Print_qx(*job);
    // A two-byte first title is centred with (16 - 2) / 2 = 7 spaces.
    Print_Bt(*job, "ab", QByteArray());
    Print_Jz(*job, "f1", QByteArray());
    Print_Image1(*job, QStringLiteral("/nonexistent/logo.bmp"));   // unreadable: nothing written
    // Three feeds become three line feeds. Print_End then appends the cut and hands the job over
    // as one document.
    Print_kh(*job, 3);
    EXPECT_TRUE(Print_End(job));
    RawPrinter::setDriver(previous);

    ASSERT_EQ(sim->documents().size(), 1);
    // The document name is "POS_Print" whatever the printer is called.
    EXPECT_EQ(sim->documents()[0].name, QStringLiteral("POS_Print"));
    EXPECT_EQ(hex(sim->documents()[0].bytes),
              hex(Kick + QByteArray("\x1b\x21\x10", 3) + spaces(7) + "ab\n" + QByteArray("\x1b\x21\x00", 3)
                  + "f1\n" + "\n\n\n" + Cut));
}

// --- pictures ---

class Picture : public ::testing::Test
{
protected:
    // Pictures are written into a temporary directory that is removed with the fixture.
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(Picture, TwoBandsOf384DotsWithTheTopRowInBit7)
{
    // 48 rows make exactly two 24-row bands of 384 columns each.
    QImage image(384, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 23, qRgb(0, 0, 0));
    image.setPixel(5, 10, qRgb(90, 150, 100));   // luminance 126.5: to the even 126, black
    image.setPixel(6, 10, qRgb(91, 150, 100));   // 126.8: 127, white
    image.setPixel(383, 24, qRgb(0, 0, 0));
    image.setPixel(2, 47, qRgb(0, 0, 0));
    saveImage(image, file("logo.bmp"), "BMP");

    // Each band holds 384 columns of three bytes (1152). A column's three bytes cover rows 0–7,
    // 8–15 and 16–23. Row 10 is therefore in the second byte, two rows down from bit 7, giving
    // 0x20.
    QByteArray band1(1152, '\0'), band2(1152, '\0');
    band1[0] = char(0x80);           // x 0, row 0
    band1[3 * 1 + 2] = char(0x01);   // x 1, row 23: third group, last bit
    band1[3 * 5 + 1] = char(0x20);   // x 5, row 10: second group, third bit
    band2[3 * 383] = char(0x80);     // x 383, row 24
    band2[3 * 2 + 2] = char(0x01);   // x 2, row 47
    // Each band's five-byte header ends with the width, low byte first (384 gives 80 01, 17 gives
    // 11 00, 8 gives 08 00). Bands are separated by a line feed, and the same fixed bytes open and
    // close the picture.
    const QByteArray expected = QByteArray::fromHex("1b400a1b3318") + QByteArray::fromHex("1b2a218001") + band1
                                + '\n' + QByteArray::fromHex("1b2a218001") + band2 + QByteArray::fromHex("1b331e0a");

    TPosPrintBmp bmp(file("logo.bmp"));
    const QByteArray doc = bmp.GetDocument();
    // FLen must report the built document's byte length.
    EXPECT_EQ(bmp.FLen, doc.size());
    ASSERT_EQ(doc.size(), expected.size());
    EXPECT_EQ(hex(doc), hex(expected));
}

TEST_F(Picture, OddSizeFillsTheLastBandWithWhite)
{
    // With 30 rows, the second band holds rows 24..29: six rows in its first byte, and the rest
    // print white.
    QImage image(17, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Upper-case extension: still read as JPEG.
    saveImage(image, file("qr.JPG"), "JPG");

    // In the all-black first band, every column is three 0xff bytes.
    QByteArray expected = QByteArray::fromHex("1b400a1b3318") + QByteArray::fromHex("1b2a211100");
    for (int x = 0; x < 17; ++x)
        expected += QByteArray::fromHex("ffffff");
    expected += '\n' + QByteArray::fromHex("1b2a211100");
    // Six top bits set gives 0xfc; the other two bytes of the column stay zero.
    for (int x = 0; x < 17; ++x)
        expected += QByteArray::fromHex("fc0000");   // rows 24..29 only
    expected += QByteArray::fromHex("1b331e0a");
    EXPECT_EQ(hex(TPosPrintBmp(file("qr.JPG")).GetDocument()), hex(expected));
}

TEST_F(Picture, LargePictureGrowsPastTheFirstBuffer)
{
    // 700 rows need 30 bands, because 29 × 24 = 696 leaves rows 696..699 for a last band.
    QImage image(384, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(383, 699, qRgb(0, 0, 0));
    saveImage(image, file("big.bmp"), "BMP");
    const QByteArray doc = TPosPrintBmp(file("big.bmp")).GetDocument();
    // 30 bands (the last with rows 696..719), 29 line feeds between them.
    ASSERT_EQ(doc.size(), 6 + 30 * (5 + 1152) + 29 + 4);
    EXPECT_GT(doc.size(), PrintBmp::DocumentBuffer);
    // Last column of the last band: row 699 is the fourth row of its first group.
    EXPECT_EQ(hex(doc.right(7)), hex(QByteArray::fromHex("1000001b331e0a")));
}

TEST_F(Picture, UnreadableFilesGiveNoPicture)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The format follows the file's extension, so JPEG data saved under ".bmp" cannot be read.
    saveImage(image, file("real-jpeg.bmp"), "JPG");   // a JPEG under a bitmap's name
    for (const QString &f : {file("missing.bmp"), file("real-jpeg.bmp")}) {
        // GetDocument throws for an unreadable file, while picture() returns empty bytes for the
        // same file. A receipt therefore just leaves the picture out.
        EXPECT_THROW(TPosPrintBmp(f).GetDocument(), PlatformError) << f.toStdString();
        EXPECT_TRUE(RawReceipt::picture(f).isEmpty()) << f.toStdString();
    }
}

// --- receipts from fixed inputs ---

TEST(RawReceipts, SaleWithoutCodeColumnWidensCutAmounts)
{
    RawReceipt::Setup s = shopSetup();
    // Turning off G_id drops both the code column and the rule that goes with its caption.
    s.switches.values.insert(QStringLiteral("G_id"), false);

    // Each cell takes five bytes, and the quantity cell has a leading space. A six-byte cell such
    // as "1234.5" is printed whole with one trailing space, so its row grows from 20 to 22 bytes.
    // The second line adds nothing to the discount, since 1234.5 × 1 equals its total.
    const QByteArray expected =
        shopTitles() + Dash + ln("流水单号:XF001") + ln("会员卡号:1001") + ln("会员姓名:张三") + ln("卡内金额:88.50元")
        + ln("当前积分:120分")
        // no second rule and no code column without G_id
        + ln("单价 折扣 数量 总额 ")
        + ln("可乐") + "3.5  0.9   2   6.3  \n"
        + ln("大杯") + "1234.5 1     1   1234.5 \n"
        + Dash + ln("数量合计:3   金额合计:1240.80元") + ln("优惠合计:1元")   // 7.00 - 6.30, whole yuan
        + ln("消费备注:无") + ln("本次积分:12分") + ln("应付金额:1240.80元") + ln("实付金额:1240.80元")
        + ln("付款方式:现金") + ln("现金支付:1240.80元") + ln("操作员:Cashier1")
        + ln("出单时间:2026-12-15 10:30:05") + Dash + shopEnd();
    // The shop settings add titles, footer, feeds and cut around the body, with no kick.
    EXPECT_EQ(hex(RawReceipt::consumeReceipt(s, saleRecord(), saleLines(), Now)), hex(expected));
}

// A goods line fills the 32 columns of the receipt as long as every cell fits its five
// bytes; only a cell wider than its column pushes the rest of the line on.
TEST(RawReceipts, GoodsLineStaysWithin32ColumnsUnlessACellIsWider)
{
    struct Cell
    {
        const char *value;
        qsizetype lineBytes;
    };
    // The quantity cell carries a leading space, so its value is one byte shorter.
    const Cell priceLike[] = {{"2.35", 32}, {"12.35", 32}, {"112.35", 34}};
    const Cell quantity[] = {{"1.5", 32}, {"12.5", 32}, {"112.5", 34}};
    enum Column { Price, Rebate, Amount, Total };
    for (const Column column : {Price, Rebate, Amount, Total}) {
        for (int w = 0; w < 3; ++w) {
            const Cell &cell = column == Amount ? quantity[w] : priceLike[w];
            // Every other cell is "1", so only the tested column changes the row width.
            const char *cells[4] = {"1", "1", "1", "1"};
            cells[column] = cell.value;
            RawReceipt::Setup s = shopSetup();
            s.switches.values.insert(QStringLiteral("G_Name"), false);
            const QByteArray doc = RawReceipt::consumeReceipt(
                s, saleRecord(), {line("1001", "可乐", cells[0], cells[1], cells[2], cells[3])}, Now);

            // The code cell pads "1001" to 12 bytes. Searching for it finds the goods row and not
            // the member-number line, which ends in a line feed.
            const QByteArray start = "1001" + spaces(8);
            const qsizetype from = doc.indexOf(start);
            ASSERT_GE(from, 0);
            // The row runs up to its line feed: 12 + 4 × 5 = 32 bytes.
            const QByteArray row = doc.mid(from, doc.indexOf('\n', from) - from);
            EXPECT_EQ(row.size(), cell.lineBytes) << "column " << column << ": [" << row.toStdString() << "]";
            EXPECT_TRUE(row.contains(cell.value)) << row.toStdString();   // never cut
        }
    }
}

TEST(RawReceipts, TwoCopiesKickOnceAndCutTwice)
{
    RawReceipt::Setup s = shopSetup();
    // With fs at 2, the body is printed twice. The kick is still sent only once, at the very
    // front.
    s.print.fs = 2;
    s.print.qx = true;
    const QByteArray doc = RawReceipt::consumeReceipt(s, saleRecord(), saleLines(), Now);

    ASSERT_TRUE(doc.startsWith(Kick));
    EXPECT_EQ(doc.count(Kick), 1);
    EXPECT_EQ(doc.count(Cut), 2);
    // After the kick, the document must be two identical copies, each with its own titles, footer
    // and cut.
    const QByteArray copies = doc.mid(Kick.size());
    const QByteArray one = copies.left(copies.size() / 2);
    EXPECT_EQ(hex(copies), hex(one + one));
    EXPECT_TRUE(one.startsWith(shopTitles()));
    EXPECT_TRUE(one.endsWith(shopEnd()));
    // With the code column: its own rule, the caption and the code cut to 12 bytes.
    EXPECT_TRUE(one.contains(ln("当前积分:120分") + Dash + g("商品编号") + spaces(4) + ln("单价 折扣 数量 总额 ")));
    EXPECT_TRUE(one.contains(ln("可乐") + "1001        3.5  0.9   2   6.3  \n"));
}

TEST(RawReceipts, TenderLinesOnlyForPaidPartsInTheirOrder)
{
    // Every tender is set, so each one should print a line.
    TPrintXP_Member_Consume r = saleRecord();
    r.xj = money("1");
    r.czk = money("2");
    r.xyk = money("3");
    r.jfje = money("500");
    r.djq = money("12.5");
    r.wx = money("4");
    r.zfb = money("5");
    r.qt = money("6");
    // With no goods lines, the quantity and amount totals are left out.
    const QByteArray all = RawReceipt::consumeReceipt(shopSetup(), r, {}, Now);
    // Tenders follow a fixed order: cash, stored-value card, credit card, points, voucher, WeChat,
    // Alipay, other. Points are printed as a whole number of 分, and money with two decimals.
    EXPECT_TRUE(all.contains(ln("付款方式:现金") + ln("现金支付:1.00元") + ln("储值卡支付:2.00元")
                             + ln("信用卡支付:3.00元") + ln("积分支付:500分") + ln("代金券支付:12.50元")
                             + ln("微信支付:4.00元") + ln("支付宝支付:5.00元") + ln("其它支付:6.00元")
                             + ln("操作员:Cashier1")));
    // No lines: no totals, and the amount due is the lines' sum.
    EXPECT_FALSE(all.contains(g("数量合计")));
    // The amount due comes from the lines, which sum to 0.00 here, while the amount paid comes
    // from the record's yfje.
    EXPECT_TRUE(all.contains(ln("应付金额:0.00元") + ln("实付金额:1240.80元")));

    TPrintXP_Member_Consume voucher = saleRecord();
    // With cash cleared, no cash line prints even though the payment method still says cash; only
    // the non-zero points and voucher lines remain.
    voucher.xj = Currency();
    voucher.djq = money("12.5");
    voucher.jfje = money("500");
    const QByteArray some = RawReceipt::consumeReceipt(shopSetup(), voucher, saleLines(), Now);
    EXPECT_TRUE(some.contains(ln("付款方式:现金") + ln("积分支付:500分") + ln("代金券支付:12.50元") + ln("操作员:Cashier1")));
}

TEST(RawReceipts, SwitchedOffLinesAndColumnsLeaveGaps)
{
    RawReceipt::Setup s = shopSetup();
    // Each key removes its line or column, and the tender lines are not among them.
    for (const char *key : {"lsdh", "hykh", "hyxm", "knye", "dqjf", "G_id", "Rebate", "G_Name", "xfhj", "xfbz",
                            "bcjf", "yfje", "sfje", "fkfs", "czy", "cdsj"})
        s.switches.values.insert(QLatin1String(key), false);
    // The switched-off rebate column stays as five spaces in both caption and rows, so the other
    // columns keep their places. Both rules remain around the rows and the tender.
    const QByteArray expected = shopTitles() + Dash + g("单价 ") + spaces(5) + ln("数量 总额 ")
                                + "3.5  " + spaces(5) + " 2   6.3  \n"
                                + "1234.5 " + spaces(5) + " 1   1234.5 \n"
                                + Dash + ln("现金支付:1240.80元") + Dash + shopEnd();
    EXPECT_EQ(hex(RawReceipt::consumeReceipt(s, saleRecord(), saleLines(), Now)), hex(expected));
}

TEST(RawReceipts, CountCardTopUpAndUse)
{
    RawReceipt::Setup s = shopSetup();
    // The kick is on. The top-up receipt starts with it, but the use receipt below does not.
    s.print.qx = true;
    TPrintXP_Member_Money m;
    m.hykh = QStringLiteral("1001");
    m.hyxm = QStringLiteral("张三");
    // Status 2 gives the count-card wording with available and remaining counts. No note line
    // appears when bz is empty.
    m.jfzt = 2;
    m.jfje = money("300");
    m.cs = 10;
    m.hycs = 15;
    EXPECT_EQ(hex(RawReceipt::moneyReceipt(s, m, QStringLiteral("Cashier1"), Now)),
              hex(Kick + shopTitles() + Equals + ln("会员卡号:1001") + ln("会员姓名:张三") + ln("交费方式:计次卡交费")
                  + ln("交费金额:300.00元") + ln("可用次数:10次") + ln("剩余次数:15次") + Equals
                  + ln("操作员:Cashier1") + ln("打印时间:2026-12-15 10:30:05") + shopEnd()));

    // Status 1 gives the stored-value wording: the discount and card balance replace the counts.
    // The note prints after the print time.
    m.jfzt = 1;
    m.jfje = money("100");
    m.yhje = money("20");
    m.knje = money("188.5");
    m.bz = QStringLiteral("生日");
    const QByteArray stored = RawReceipt::moneyReceipt(s, m, QStringLiteral("Cashier1"), Now);
    EXPECT_TRUE(stored.contains(ln("会员姓名:张三") + ln("交费方式:储值卡充值") + ln("交费金额:100.00元")
                                + ln("优惠金额:20.00元") + ln("卡内余额:188.50元") + Equals));
    EXPECT_TRUE(stored.contains(ln("打印时间:2026-12-15 10:30:05") + ln("备注:生日") + ln("谢谢惠顾")));

    // A use: never a drawer kick.
    TPrintXP_Member_Degree d;
    d.hykh = QStringLiteral("1001");
    d.hyxm = QStringLiteral("张三");
    d.hylx = QStringLiteral("洗车卡");
    d.xfcs = 1;
    d.sycs = 14;
    d.xfrq = QStringLiteral("2026-12-15 10:29:00");
    d.czy = QStringLiteral("Cashier1");
    // On a use receipt, counts carry no unit, the consume time is printed as given, and an empty
    // note still prints its label.
    EXPECT_EQ(hex(RawReceipt::degreeReceipt(s, d, Now)),
              hex(shopTitles() + Equals + ln("会员卡号:1001") + ln("会员姓名:张三") + ln("计次类型:洗车卡")
                  + ln("消费次数:1") + ln("剩余次数:14") + ln("备注:") + ln("操作员:Cashier1")
                  + ln("消费时间:2026-12-15 10:29:00") + ln("打印时间:2026-12-15 10:30:05") + shopEnd()));
}

TEST(RawReceipts, ExchangeTicketEndsWithOneMoreCut)
{
    // A default Setup has no titles or footer, so the ticket starts with the kick and the frame of
    // stars.
    RawReceipt::Setup s;
    s.print.XP_KH = 1;
    s.print.qx = true;
    const RawReceipt::ExchangeMember member{QStringLiteral("2001"), QStringLiteral("李四"), QStringLiteral("380")};
    const QList<RawReceipt::ExchangeLine> lines = {
        {QStringLiteral("毛巾"), QStringLiteral("2"), 100},
        {QStringLiteral("A毛巾毛巾毛巾毛巾毛巾"), QStringLiteral("1.5"), 60},   // 21 bytes: cut to 19
    };
    // The name column is 20 bytes. "A" plus ten two-byte characters is 21 bytes; cut to whole
    // characters it becomes 19, with no padding, so "1.5" follows at once. Each row is followed by
    // a blank line, and 100 + 60 gives the total of 160.
    const QByteArray expected = Kick + Stars + ln("        兑换商品小票 ") + Stars + ln("日期:2026-12-15 10:30:05")
                                + ln("会员卡号:2001") + ln("会员姓名:李四") + ln("剩余积分:380") + Dash
                                + ln("商品名称           数量    积分") + Dash
                                + g("毛巾") + spaces(16) + "2" + spaces(9) + "100\n\n"
                                + g("A毛巾毛巾毛巾毛巾毛") + "1.5" + spaces(7) + "60\n\n"
                                + Dash + ln("积分合计:160") + ln("收银员:Cashier1") + "\n" + Cut + Cut;
    EXPECT_EQ(hex(RawReceipt::exchangeReceipt(s, member, lines, QStringLiteral("Cashier1"), Now)), hex(expected));
}

// --- the printouts through the simulated printer ---

class RawPrintout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both folders point at the temporary directory, so Sys_Setup.ini is written and read
        // there.
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
        previous = RawPrinter::setDriver(printer);
        {
            // Czy is shared state; it is set under StateLock's write lock.
            QWriteLocker lock(&StateLock());
            Czy = QStringLiteral("Cashier1");
        }
        set(QStringLiteral("printer_name"), QStringLiteral("POS58"));
        // The no-printer notice is shown once per run. Clearing it here makes each test start as a
        // fresh run.
        RawReceipt::forgetNoPrinterNotice();
    }
    void TearDown() override
    {
        // The driver replaced in SetUp is put back and the folders are cleared, so later tests see
        // neither.
        RawPrinter::setDriver(previous);
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }
    void set(const QString &key, const QString &value, const QString &section = QStringLiteral("printer"))
    {
        // Each call writes one key into Sys_Setup.ini in the program folder, by default in the
        // "printer" section.
        IniFile(ProgramFile(QStringLiteral("Sys_Setup.ini"))).writeString(section, key, value);
    }
    QByteArray printed() const
    {
        const auto docs = printer->documents();
        // Exactly one document is expected. The empty check avoids indexing into an empty list
        // when a print failed.
        EXPECT_EQ(docs.size(), 1);
        return docs.isEmpty() ? QByteArray() : docs[0].bytes;
    }
    QStringList failures() const
    {
        QStringList out;
        for (const Msg::Shown &box : messages.boxes()) {
            // Only the driver-fault text under the 系统信息 caption is counted, so other messages do
            // not change the count.
            if (box.text == QStringLiteral("打印失败:打印机驱动出错") && box.caption == QStringLiteral("系统信息"))
                out << box.text;
        }
        return out;
    }

    QTemporaryDir dir;
    MessageRecorder messages;
    std::shared_ptr<RawPrinterSimulator> printer = std::make_shared<RawPrinterSimulator>();
    std::shared_ptr<RawPrinterDriver> previous;
};

TEST_F(RawPrintout, SettingsComeFromSysSetupIniWithDefaults)
{
    TPrint_Record rec;
    // With only printer_name set: eight feeds, one copy, kick on and no logo.
    Get_Print_Record(rec);
    EXPECT_EQ(rec.P_Name, QStringLiteral("POS58"));
    EXPECT_EQ(rec.XP_KH, 8);
    EXPECT_EQ(rec.fs, 1);
    EXPECT_TRUE(rec.qx);
    EXPECT_FALSE(rec.XP_Image1);

    set(QStringLiteral("C1_name"), QStringLiteral("霁岚松"));
    set(QStringLiteral("F2_name"), QStringLiteral("再见"));
    set(QStringLiteral("p_sl"), QStringLiteral("2"));
    set(QStringLiteral("blankline"), QStringLiteral("x3"));   // not a number: the default
    set(QStringLiteral("AdvEdit12"), QStringLiteral("/pics/qr.bmp"));
    set(QStringLiteral("qx"), QStringLiteral("0"), QStringLiteral("F_xp"));
    // C1_name maps to bt1, F2_name to jz2, p_sl to fs, and blankline to XP_KH (its non-number
    // keeps 8). AdvEdit12 sets Image_Str2 and turns XP_Image2 on. qx is read from the F_xp
    // section.
    Get_Print_Record(rec);
    EXPECT_EQ(rec.bt1, QStringLiteral("霁岚松"));
    EXPECT_EQ(rec.jz2, QStringLiteral("再见"));
    EXPECT_EQ(rec.fs, 2);
    EXPECT_EQ(rec.XP_KH, 8);
    EXPECT_FALSE(rec.XP_Image1);
    EXPECT_TRUE(rec.XP_Image2);
    EXPECT_EQ(rec.Image_Str2, QStringLiteral("/pics/qr.bmp"));
    EXPECT_FALSE(rec.qx);
}

TEST_F(RawPrintout, LogoOnEveryCopyAndAMissingQrIsLeftOut)
{
    // 8 × 24 black pixels make a single band of eight all-black columns.
    QImage image(8, 24, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("logo.bmp")), "BMP"));
    set(QStringLiteral("AdvEdit11"), dir.filePath(QStringLiteral("logo.bmp")));
    set(QStringLiteral("AdvEdit12"), dir.filePath(QStringLiteral("missing.bmp")));
    set(QStringLiteral("p_sl"), QStringLiteral("2"));
    set(QStringLiteral("blankline"), QStringLiteral("1"));

    TPrintXP_Member_Degree d;
    d.hykh = QStringLiteral("1001");
    PrintXP_Member_Degree_58(d);
    const QByteArray doc = printed();
    // One band means no line feed between bands, only the fixed opening and closing bytes.
    const QByteArray logo = QByteArray::fromHex("1b400a1b3318") + QByteArray::fromHex("1b2a210800")
                            + QByteArray::fromHex("ffffff").repeated(8) + QByteArray::fromHex("1b331e0a");
    // No titles are set, so the logo comes directly before the first rule.
    EXPECT_TRUE(doc.startsWith(logo + Equals + ln("会员卡号:1001")));
    EXPECT_EQ(doc.count(logo), 2);
    // These two bytes start every band. Two of them are the two logo copies, so the missing QR
    // file added nothing.
    EXPECT_EQ(doc.count("\x1b\x2a"), 2);   // no QR picture
    // "打印时间:" is 8 + 1 = 9 bytes and the time is 19. Then come its line feed, one blank line for
    // blankline 1, and the two-byte cut: 32 bytes in all, with no footer.
    const QByteArray tail = doc.right(9 + 19 + 4);   // "打印时间:" + the time, its line feed, one feed, the cut
    EXPECT_TRUE(tail.startsWith(g("打印时间:"))) << hex(tail);
    EXPECT_TRUE(tail.endsWith("\n\n" + Cut)) << hex(tail);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(RawPrintout, PrinterThatFailsToOpenOrFinishIsReported)
{
    TPrintXP_Member_Degree d;
    // Both the use receipt and the drawer kick fail to open, giving one fault box each.
    printer->failOpen(QStringLiteral("offline"));
    PrintXP_Member_Degree_58(d);
    OpenMoney();
    EXPECT_EQ(failures().size(), 2);

    printer->failOpen(QString());
    printer->failFinish(QStringLiteral("paper out"));
    messages.clear();
    // Opening succeeds but finishing fails. That gives one box, and the simulator keeps no
    // document for it.
    PrintXP_Member_Money_58(TPrintXP_Member_Money());
    EXPECT_EQ(failures().size(), 1);
    EXPECT_TRUE(printer->documents().isEmpty());

}

TEST_F(RawPrintout, NoPrinterChosenIsToldOnceARunAndADriverFaultEveryTime)
{
    set(QStringLiteral("printer_name"), QStringLiteral("  "));
    PrintXP_Member_Degree_58(TPrintXP_Member_Degree());
    PrintXP_Member_Money_58(TPrintXP_Member_Money());
    OpenMoney();
    // Three printouts, but only one notice, and the printer is never opened.
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].text, RawReceipt::NoPrinter);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(RawReceipt::NoPrinter.contains(QStringLiteral("系统设置 → 小票设置")));
    EXPECT_EQ(printer->opens(), 0);

    // A printer that is chosen but fails is a fault, told at every receipt.
    set(QStringLiteral("printer_name"), QStringLiteral("POS58"));
    printer->failOpen(QStringLiteral("offline"));
    messages.clear();
    PrintXP_Member_Degree_58(TPrintXP_Member_Degree());
    OpenMoney();
    // A chosen printer that fails gives a fault per printout and no no-printer notice, so there
    // are exactly two boxes.
    EXPECT_EQ(failures().size(), 2);
    EXPECT_EQ(messages.boxes().size(), 2);

    // Still no word for a missing printer in this run; the next run tells it again.
    set(QStringLiteral("printer_name"), QString());
    messages.clear();
    // The notice was already given earlier in this run, so clearing the name again shows nothing.
    OpenMoney();
    EXPECT_TRUE(messages.boxes().isEmpty());
    RawReceipt::forgetNoPrinterNotice();
    OpenMoney();
    EXPECT_EQ(messages.texts(), QStringList{RawReceipt::NoPrinter});
}

TEST_F(RawPrintout, DrawerKickIsADocumentOfItsOwn)
{
    set(QStringLiteral("qx"), QStringLiteral("0"), QStringLiteral("F_xp"));   // the key does not stop Home
    OpenMoney();
    // The kick is a whole document on its own and is sent to the configured printer.
    EXPECT_EQ(hex(printed()), hex(Kick));
    EXPECT_EQ(printer->documents()[0].printer, QStringLiteral("POS58"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

class RawPrintoutOnServer : public RawPrintout
{
protected:
    void SetUp() override
    {
        RawPrintout::SetUp();
        // The server log is printed if the server fails to start.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));
        // Two goods, a sale bill XF001 with two lines, a return of one cola on TH001, and member
        // 2001 holding 380 points.
        for (const char *sql : {
                 "insert into Goods (G_id,G_Name) values ('1001','可乐')",
                 "insert into Goods (G_id,G_Name) values ('1002','大杯')",
                 "insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_OUT,Consume_id)"
                 " values (2,'1001',3.5,0.9,3.15,2,'XF001')",
                 "insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_OUT,Consume_id)"
                 " values (2,'1002',1234.5,1,1234.5,1,'XF001')",
                 // A return of one cola from another bill: its line is State 3 with Amount_IN.
                 "insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_IN,Consume_id)"
                 " values (3,'1001',3.5,0.9,3.15,1,'TH001')",
                 "insert into Member (M_id,M_Name,M_Integral) values ('2001','李四',380)",
             })
            ASSERT_TRUE(server.changeFile(QString::fromUtf8(sql))) << sql;
        // Messages from setup are cleared, so the tests see only those from printing.
        messages.clear();
    }
    void TearDown() override
    {
        // The session is closed before the base teardown restores the driver and folders.
        CloseTillSession();
        RawPrintout::TearDown();
    }
    ServerProcess server;
};

TEST_F(RawPrintoutOnServer, SaleReceiptReadsTheBillsLines)
{
    // The lines are read from the server by Consume_id. Totals use the member price: 3.15 × 2 =
    // 6.3, with a discount of 7.00 - 6.30 shown as 1元.
    PrintXP_Member_Consume_58(saleRecord());
    const QByteArray doc = printed();
    EXPECT_TRUE(doc.startsWith(Kick + Dash + ln("流水单号:XF001")));
    EXPECT_TRUE(doc.contains(ln("可乐") + "1001        3.5  0.9   2   6.3  \n" + ln("大杯")
                             + "1002        1234.5 1     1   1234.5 \n" + Dash + ln("数量合计:3   金额合计:1240.80元")
                             + ln("优惠合计:1元")))
        << doc.toStdString();
    // No titles or footer are configured, so the document opens with the kick and the rule, and
    // ends with the default eight feeds and the cut.
    EXPECT_TRUE(doc.endsWith(Dash + QByteArray(8, '\n') + Cut));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(RawPrintoutOnServer, ReturnReceiptListsTheReturnedLines)
{
    TPrintXP_Member_Consume r = saleRecord();
    // TH001 holds only the return line. Its quantity comes from Amount_IN, and its total is 3.15 ×
    // 1.
    r.Consume_id = QStringLiteral("TH001");
    r.fkfs = QStringLiteral("现金:会员退货");
    PrintXP_Member_Consume_58(r);
    const QByteArray doc = printed();
    // The discount 3.50 - 3.15 = 0.35 prints as 0元, a whole yuan.
    EXPECT_TRUE(doc.contains(ln("可乐") + "1001        3.5  0.9   1   3.15 \n" + Dash
                             + ln("数量合计:1   金额合计:3.15元") + ln("优惠合计:0元")))
        << doc.toStdString();
    EXPECT_TRUE(doc.contains(ln("付款方式:现金:会员退货")));
}

TEST_F(RawPrintoutOnServer, ExchangeTicketOnlyWhenReceiptsAreOn)
{
    TClientDataSet basket;
    basket.AddFieldDef(QStringLiteral("G_Name"), FieldType::String, 50);
    basket.AddFieldDef(QStringLiteral("Exchange_Amount"), FieldType::Float);
    basket.AddFieldDef(QStringLiteral("Exchange_Integral"), FieldType::Integer);
    basket.CreateDataSet();
    for (const auto &[name, amount, points] : {std::tuple{"毛巾", 2.0, 100}, std::tuple{"牙刷", 1.0, 20}}) {
        basket.Append();
        basket.FieldByName(QStringLiteral("G_Name")).SetAsString(QString::fromUtf8(name));
        basket.FieldByName(QStringLiteral("Exchange_Amount")).SetAsFloat(amount);
        basket.FieldByName(QStringLiteral("Exchange_Integral")).SetAsInteger(points);
        basket.Post();
    }
    // The basket is put on its first row before printing, so the test can later check that
    // printing left it there.
    basket.First();

    PrintXP_58_Dhsp(QStringLiteral("2001"), basket);
    // The exchange ticket is skipped while qydyj_YN is unset; the printer is not even opened.
    EXPECT_EQ(printer->opens(), 0);

    set(QStringLiteral("qydyj_YN"), QStringLiteral("1"));
    PrintXP_58_Dhsp(QStringLiteral("2001"), basket);
    const QByteArray doc = printed();
    // Member name and points come from the server's Member table, not from the basket.
    EXPECT_TRUE(doc.contains(ln("会员卡号:2001") + ln("会员姓名:李四") + ln("剩余积分:380") + Dash)) << doc.toStdString();
    // Amounts of 2.0 and 1.0 print without decimals, and 100 + 20 gives the total of 120.
    EXPECT_TRUE(doc.contains(Dash + g("毛巾") + spaces(16) + "2" + spaces(9) + "100\n\n" + g("牙刷") + spaces(16)
                             + "1" + spaces(9) + "20\n\n" + Dash + ln("积分合计:120") + ln("收银员:Cashier1")));
    EXPECT_TRUE(doc.endsWith(Cut + Cut));
    EXPECT_EQ(basket.RecNo(), 1);   // the basket's row is where it was
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}
