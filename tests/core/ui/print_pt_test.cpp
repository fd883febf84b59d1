// The receipt dispatch and the template receipts: receipts off, the raw route through the
// printer simulator, and the templates rendered to PDF with their variables and the bill's
// lines from a real server.

#include "pdf_text.h"
#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/print/U_Print.h"
#include "core/logic/print/U_Print_Pt.h"
#include "core/logic/session/U_Public.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/report/Report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWriteLocker>

// gtest finds this overload for QString arguments, so failed assertions print the string's text in
// quotes instead of its raw bytes.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The shipped templates sit in the "report" folder two levels above the test data folder; SetUp
// copies each "*.mtf" from there into the temporary program folder.
const QString ShippedTemplates = QStringLiteral(QZORIN_TEST_DATA "/../../report");

// Expected by the tests to give "计次卡交费" and "可用次数：5.00": jfzt 2 selects that state and cs 5 fills
// the variable.
TPrintXP_Member_Money countCardTopUp()
{
    TPrintXP_Member_Money rec;
    rec.hykh = QStringLiteral("00012");
    rec.hyxm = QStringLiteral("王五");
    rec.knje = Currency::fromInt(88);
    rec.hycs = 15;
    rec.jfzt = 2;
    rec.cs = 5;
    // Raw units carry four decimals, so 1005000 prints as "交费金额：100.50元".
    rec.jfje = Currency::fromRaw(1005000);   // 100.50
    return rec;
}

TPrintXP_Member_Degree countCardUse()
{
    TPrintXP_Member_Degree rec;
    rec.hykh = QStringLiteral("00012");
    rec.hyxm = QStringLiteral("王五");
    rec.hylx = QStringLiteral("洗车卡");
    rec.xfcs = 2;
    rec.sycs = 8;
    rec.czy = QStringLiteral("收银员甲");
    rec.bz = QStringLiteral("周末");
    return rec;
}

// The tests take the bill id from the argument: "XF001" and "TH001" match bills inserted by
// SaleReceipt, while "X1" and "X" match none.
TPrintXP_Member_Consume sale(const QString &bill)
{
    TPrintXP_Member_Consume rec;
    rec.Consume_id = bill;
    rec.hykh = QStringLiteral("00012");
    rec.hyxm = QStringLiteral("王五");
    rec.yfje = Currency::fromRaw(255000);   // 25.50
    rec.hy_knje = Currency::fromInt(60);
    rec.hy_jf = 321;
    rec.bcjf = 25;
    rec.fkfs = QStringLiteral("现金");
    return rec;
}

// Receipts go to a temporary program folder with the shipped templates, the raw printer is
// the simulator and every template printout is written to a PDF and read back.
class PrintDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("report")));
        for (const QString &name : QDir(ShippedTemplates).entryList({QStringLiteral("*.mtf")}))
            QFile::copy(ShippedTemplates + QLatin1Char('/') + name, dir.filePath(QStringLiteral("report/") + name));
        // setDriver hands back the driver it replaces; TearDown puts that driver back so later
        // tests keep their printer.
        previousDriver = RawPrinter::setDriver(simulator);
        previousHook = setReportOutputHook([this](const Report &report, ReportOutput kind) {
            kinds << kind;
            // kinds has just grown, so its size numbers the files from one: the first report goes
            // to out1.pdf and the third to out3.pdf, matching the indexes into texts.
            const QString pdf = dir.filePath(QStringLiteral("out%1.pdf").arg(kinds.size()));
            QString error;
            EXPECT_TRUE(report.exportPdf(pdf, &error)) << error.toStdString();
            texts << pdfText(pdf);
            return true;
        });
        // The operator name is changed under the shared state's write lock, and the old value is
        // kept so TearDown can restore it.
        QWriteLocker lock(&StateLock());
        previousCzy = Czy;
        Czy = QStringLiteral("admin");
    }
    void TearDown() override
    {
        {
            // The inner scope releases the lock before the hook, driver and folders are reset, in
            // reverse order of SetUp.
            QWriteLocker lock(&StateLock());
            Czy = previousCzy;
        }
        setReportOutputHook(previousHook);
        RawPrinter::setDriver(previousDriver);
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }

    // Mode 1 sends receipts raw to the named printer and mode 0 renders the templates, as the
    // dispatch tests below show; "on" false turns every receipt off whatever the mode.
    void setReceipts(bool on, int mode)
    {
        IniFile ini(ProgramFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeBool(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), on);
        ini.writeInteger(QStringLiteral("printer"), QStringLiteral("dyfs"), mode);
        ini.writeString(QStringLiteral("printer"), QStringLiteral("printer_name"), QStringLiteral("POS58"));
    }

    QTemporaryDir dir;
    // The simulator counts opens and keeps every raw document with its printer and name, so no
    // real printer is touched.
    std::shared_ptr<RawPrinterSimulator> simulator = std::make_shared<RawPrinterSimulator>();
    std::shared_ptr<RawPrinterDriver> previousDriver;
    ReportOutputHook previousHook;
    QString previousCzy;
    QList<ReportOutput> kinds;
    QStringList texts;
    // Collects the message boxes the code under test shows, so the tests can check their text and
    // caption.
    MessageRecorder messages;
};

} // namespace

TEST_F(PrintDispatch, ReceiptsOffPrintNothingInEitherMode)
{
    // Both modes are tried, because receipts switched off must win over either route.
    for (int mode : {0, 1}) {
        setReceipts(false, mode);
        PrintXP_Member_Consume(sale(QStringLiteral("X1")));
        PrintXP_Member_Money(countCardTopUp());
        PrintXP_Member_Degree(countCardUse());
    }
    EXPECT_EQ(simulator->opens(), 0);
    EXPECT_TRUE(kinds.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // No key at all is off as well.
    QFile::remove(ProgramFile(QStringLiteral("Sys_Setup.ini")));
    PrintXP_Member_Money(countCardTopUp());
    EXPECT_EQ(simulator->opens(), 0);
    EXPECT_TRUE(kinds.isEmpty());
}

TEST_F(PrintDispatch, PosPrinterModeGoesRawAndSkipsTheTemplates)
{
    setReceipts(true, 1);
    PrintXP_Member_Money(countCardTopUp());
    PrintXP_Member_Degree(countCardUse());
    // One raw document per receipt; the printer name is the one setReceipts wrote.
    ASSERT_EQ(simulator->documents().size(), 2);
    EXPECT_EQ(simulator->documents().at(0).printer, QStringLiteral("POS58"));
    EXPECT_EQ(simulator->documents().at(0).name, QStringLiteral("POS_Print"));
    EXPECT_TRUE(kinds.isEmpty());
}

TEST_F(PrintDispatch, TopUpAndCountCardTemplatesPrintAtOnceWithTheirVariables)
{
    setReceipts(true, 0);
    PrintXP_Member_Money(countCardTopUp());
    TPrintXP_Member_Money storedValue = countCardTopUp();
    // jfzt 1 turns the second receipt into the stored-value kind, whose variable is the yhje
    // amount rather than the count.
    storedValue.jfzt = 1;
    storedValue.yhje = Currency::fromInt(20);
    PrintXP_Member_Money(storedValue);
    PrintXP_Member_Degree(countCardUse());

    // All three template receipts go straight to Print; only the sale receipt below opens a
    // Preview.
    ASSERT_EQ(kinds, QList<ReportOutput>({ReportOutput::Print, ReportOutput::Print, ReportOutput::Print}));
    EXPECT_EQ(simulator->opens(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    for (const char *expected : {"可用次数：5.00", "计次卡交费", "交费金额：100.50元", "卡内余额：88.00元",
                                 "剩余次数：15.00", "王五", "00012", "操作员：admin"})
        EXPECT_TRUE(texts.at(0).contains(QString::fromUtf8(expected))) << expected << "\n" << texts.at(0).toStdString();
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("优惠金额：20.00")));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("储值卡交费")));
    // The count-card line must not leak into a stored-value receipt.
    EXPECT_FALSE(texts.at(1).contains(QStringLiteral("可用次数")));
    for (const char *expected : {"计次类型：洗车卡", "消费次数：2次", "剩余次数：8次", "备注：周末", "操作员：收银员甲"})
        EXPECT_TRUE(texts.at(2).contains(QString::fromUtf8(expected))) << expected << "\n" << texts.at(2).toStdString();
}

TEST_F(PrintDispatch, MissingOrBrokenTemplateIsShownAndNothingPrints)
{
    setReceipts(true, 0);
    // One template is removed and the other is filled with text that will not parse; both cases
    // must end in a message naming the file, with no report output.
    const QString money = ProgramFile(QStringLiteral("report/MemberMoney.mtf"));
    ASSERT_TRUE(QFile::remove(money));
    PrintXP_Member_Money(countCardTopUp());

    const QString degree = ProgramFile(QStringLiteral("report/MemberDegree.mtf"));
    QFile f(degree);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ not a template");
    f.close();
    PrintXP_Member_Degree(countCardUse());

    EXPECT_TRUE(kinds.isEmpty());
    const QList<Msg::Shown> boxes = messages.boxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(0).caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(boxes.at(0).text.contains(QStringLiteral("MemberMoney.mtf"))) << boxes.at(0).text.toStdString();
    EXPECT_EQ(boxes.at(1).caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(boxes.at(1).text.contains(QStringLiteral("MemberDegree.mtf"))) << boxes.at(1).text.toStdString();
}

// A plain test with no fixture, because the variable builders need no folders, printer or hook.
TEST(PrintPtVariables, TopUpKindDecidesTheVariableAndState)
{
    TPrintXP_Member_Money rec = countCardTopUp();
    PrintPt::Variables v = PrintPt::moneyVariables(rec, QStringLiteral("甲"));
    EXPECT_EQ(v.value(QStringLiteral("variable")), QStringLiteral("可用次数：5.00"));
    EXPECT_EQ(v.value(QStringLiteral("state")), QStringLiteral("计次卡交费"));
    EXPECT_EQ(v.value(QStringLiteral("M_Degree")), QStringLiteral("15.00"));
    EXPECT_EQ(v.value(QStringLiteral("U_Name")), QStringLiteral("甲"));
    rec.jfzt = 1;
    // 12345 raw units is 1.2345, and the expected text shows it printed with two decimals as
    // "1.23".
    rec.yhje = Currency::fromRaw(12345);
    v = PrintPt::moneyVariables(rec, QStringLiteral("甲"));
    EXPECT_EQ(v.value(QStringLiteral("variable")), QStringLiteral("优惠金额：1.23"));
    EXPECT_EQ(v.value(QStringLiteral("state")), QStringLiteral("储值卡交费"));

    const PrintPt::Variables c = PrintPt::consumeVariables(sale(QStringLiteral("X")), QStringLiteral("addr"),
                                                           QStringLiteral("tel"), QStringLiteral("乙"));
    EXPECT_EQ(c.value(QStringLiteral("M_Integral")), QStringLiteral("321"));
    EXPECT_EQ(c.value(QStringLiteral("M_Money")), QStringLiteral("60.00"));
    EXPECT_EQ(c.value(QStringLiteral("should")), QStringLiteral("25.50"));
    EXPECT_EQ(c.value(QStringLiteral("reality")), QStringLiteral("0.00"));
    EXPECT_EQ(c.value(QStringLiteral("Integral")), QStringLiteral("25"));
    EXPECT_EQ(c.value(QStringLiteral("u_name")), QStringLiteral("乙"));
    // The uppercase amount is built from yfje, 25.50 in sale().
    EXPECT_EQ(c.value(QStringLiteral("dx")), UpperMoney(25.5));
    // The exact count means an extra or missing key fails here even when the checked values are
    // right.
    EXPECT_EQ(c.size(), 13);
}

// The sale receipt against a real server: the member's address and phone and the bill's lines.
class SaleReceipt : public PrintDispatch
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that folders, hook, driver and operator are set before the
        // server and the till session start.
        PrintDispatch::SetUp();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));
        // XF001 sells two 6901 at 11.25 member price (22.50) and one 6902 (3), so 3 items in
        // total; TH001 takes back four 6902 at 3, so 12.00.
        const char *const rows[] = {
            "insert into Member (M_id,M_Name,M_Tel,M_Address) values ('00012','王五','13800001111','滨江路9号')",
            "insert into Goods (G_id,G_Name,G_Unit,G_Sort) values ('6901','洗发水','瓶','日化')",
            "insert into Goods (G_id,G_Name,G_Unit,G_Sort) values ('6902','毛巾','条','日化')",
            "insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_OUT,Consume_id) "
            "values (2,'6901',12.5,0.9,11.25,2,'XF001')",
            "insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_OUT,Consume_id) "
            "values (2,'6902',3,1,3,1,'XF001')",
            "insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_IN,Consume_id) "
            "values (3,'6902',3,1,3,4,'TH001')",
        };
        for (const char *sql : rows)
            ASSERT_TRUE(server.changeFile(QString::fromUtf8(sql))) << sql;
        // Receipts are switched to template mode only after the rows are in place.
        setReceipts(true, 0);
    }
    void TearDown() override
    {
        // The till session closes before the base TearDown resets the folders and hooks it was
        // opened under.
        CloseTillSession();
        PrintDispatch::TearDown();
    }

    ServerProcess server;
};

TEST_F(SaleReceipt, SaleOpensThePreviewWithTheMemberAndTheBillsLines)
{
    PrintXP_Member_Consume(sale(QStringLiteral("XF001")));
    ASSERT_EQ(kinds, QList<ReportOutput>({ReportOutput::Preview}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    const QString &t = texts.at(0);
    for (const char *expected : {"洗发水", "毛巾", "22.50", "12.50", "数量合计：3", "应付金额：25.50元",
                                 "会员电话：13800001111", "会员地址：滨江路9号", "卡内余额：60.00元",
                                 "当前积分：321分", "本次积分：25分", "付款方式：现金", "操作员：admin"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected << "\n" << t.toStdString();
    // Only the first four characters of the uppercase amount are required in the text.
    EXPECT_TRUE(t.contains(UpperMoney(25.5).left(4))) << t.toStdString();
}

TEST_F(SaleReceipt, ReturnBillListsItsReturnedLines)
{
    TPrintXP_Member_Consume rec = sale(QStringLiteral("TH001"));
    // The return bill keeps sale()'s other fields; only the payment text gains the ":会员退货" suffix.
    rec.fkfs = QStringLiteral("现金:会员退货");
    PrintXP_Member_Consume(rec);
    ASSERT_EQ(kinds.size(), 1);
    const QString &t = texts.at(0);
    EXPECT_TRUE(t.contains(QStringLiteral("毛巾"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("洗发水")));
    // Four towels returned at 3 each give the quantity 4 and the 12.00 amount checked next, and
    // the shampoo line from XF001 must be absent.
    EXPECT_TRUE(t.contains(QStringLiteral("数量合计：4"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("12.00")));
}
