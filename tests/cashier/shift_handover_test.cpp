// The shift handover against the real server: the figures of a fixture of bills, returns,
// count-card bills, hung and deleted bills, top-ups and stock lines compared with sums the
// test makes itself, the raw ticket through the receipt-printer simulator, the template
// print, and "开始交班" with the login dialog.

#include "admin_session.h"
#include "business_shop.h"

#include "cashier/logic/ShiftHandover.h"
#include "cashier/ui/TFjbgl.h"
#include "core/ui/Fdl.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/report/Report.h"
#include "platform/text/Gbk.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using BusinessShop::From;
using BusinessShop::To;

QMap<QString, QString> expectedFor(const QString &op) { return BusinessShop::expected(op); }

class ShiftHandoverTest : public AdminSession
{
protected:
    // Runs before every test: the base sign-on first, then the business fixture, then the printer
    // simulator in place of the driver.
    void SetUp() override
    {
        AdminSession::SetUp();
        // A fatal failure in the base setup ends the setup here, so no fixture is inserted and the
        // driver is not swapped.
        if (HasFatalFailure())
            return;
        BusinessShop::insert(server);
        // The previous driver is kept so TearDown can put it back; raw tickets from the window
        // reach the simulator until then.
        previousPrinter = RawPrinter::setDriver(printer);
        // Message texts left over from the sign-on are dropped, so each test's "no messages"
        // checks see only its own clicks.
        messages.clear();
    }
    void TearDown() override
    {
        // Undoes the SetUp steps before the base teardown; the report hook is emptied because the
        // hook set in the template test captures that test's locals by reference.
        RawPrinter::setDriver(previousPrinter);
        setReportOutputHook({});
        AdminSession::TearDown();
    }

    // Parses the fixture's From and To with the same pattern the ticket prints, so the ticket's
    // period lines can be built from the same texts.
    static void period(TFjbgl &w)
    {
        w.setPeriod(QDateTime::fromString(From, "yyyy-MM-dd HH:mm:ss"), QDateTime::fromString(To, "yyyy-MM-dd HH:mm:ss"));
    }
    // Reads the current text of every key in the handover blocks; the result is a QMap, so its
    // keys come sorted and can be compared with the expected map's keys as one list.
    static QMap<QString, QString> shown(const TFjbgl &w)
    {
        QMap<QString, QString> texts;
        for (const auto &block : BusinessTexts::handoverBlocks())
            for (const auto &line : block.lines)
                texts.insert(line.key, w.value(line.key)->text());
        return texts;
    }
    // Writes the receipt options into Sys_Setup.ini: mode 1 is used for the raw ticket and 0 for
    // the template print, and the fixed blankline 3 and p_sl 2 are the feeds and copies that
    // expectedTicket(w, 2, 3) expects.
    static void printerSettings(bool on, int mode, const QString &name = "POS58")
    {
        IniFile ini(DataFile("Sys_Setup.ini"));
        ini.writeBool("printer", "qydyj_YN", on);
        ini.writeInteger("printer", "dyfs", mode);
        ini.writeString("printer", "printer_name", name);
        ini.writeString("printer", "blankline", "3");
        ini.writeString("printer", "p_sl", "2");
    }
    // The ticket as it must come out, from the texts shown.
    static QByteArray expectedTicket(const TFjbgl &w, int copies, int feeds)
    {
        // Each figure line is its caption followed by whatever the window shows now, so the
        // expected ticket shows zeros before a query and the queried figures after one.
        const auto line = [&](const char *caption, const char *key) { return QString(caption) + w.value(key)->text(); };
        const QStringList lines = {
            "交班小票",
            QString("交班时间:") + From,
            QString("至:") + To,
            "**********会员消费情况**********",
            line("消费单数：", "XFDS"), line("储值卡消费：", "CZKXF"), line("现金消费：", "XJXF"), line("信用卡消费：", "XYKXF"),
            line("积分消费：", "JFXF"), line("退货单数：", "HYTHDS"), line("储值卡退货：", "CZKTH"), line("现金退货：", "XJTH"),
            line("信用卡退货：", "XYKTH"), line("积分退货：", "JFTH"), line("计次单数：", "JCDS"), line("计次卡消费：", "JCKXF"),
            line("挂单金额：", "GDJE"), line("抹零金额：", "MLJE"),
            "**********会员交费情况**********",
            line("储值交费：", "CZJF"), line("计次交费：", "JCJF"), line("优惠金额：", "YHJE"), line("交费合计：", "JFJEHJ"),
            "**********综合消费统计**********",
            line("现金合计：", "XJXFHJ"), line("储值卡合计：", "CZKHJ"), line("信用卡合计：", "XYKHJ"), line("其它合计：", "QTHJ"),
            line("微信合计：", "WXHJ"), line("代金券合计：", "DJQHJ"), line("支付宝合计：", "ZFBHJ"), line("营业合计：", "YYHJ"),
            "********************************",
        };
        // Every line is GBK-encoded and ends in a newline; the feed newlines follow the whole
        // copy, and the copy plus feeds is repeated, so 2 copies with 3 feeds give the lines and
        // three blank lines, twice.
        QByteArray copy;
        for (const QString &l : lines)
            copy += Gbk::encode(l) + '\n';
        return (copy + QByteArray(feeds, '\n')).repeated(copies);
    }
    // Adds a second operator, 101500 with password pw1, with every right set, for the handover
    // test to sign on as.
    void signOnCashier1()
    {
        ASSERT_TRUE(server.changeFile("insert into Users (id,U_Name,U_Pass,C_ID,C_Name) values ('101500','Cashier1','pw1','01','总店')"));
        ASSERT_TRUE(server.changeFile("insert into UserPopedom (u_id,M_Consume,Member,Report,Goods,Sys_Setup) "
                                      "values ('101500','1','1','1','1','1')"));
        // Kept in clear as an older program did: the admin's sign-on has already listed those.
        ASSERT_TRUE(server.changeFile("insert into legacy_passwords (id) values ('101500')"));
    }

    // Collects the documents, opens and forced failures that the tests read back.
    std::shared_ptr<RawPrinterSimulator> printer = std::make_shared<RawPrinterSimulator>();
    std::shared_ptr<RawPrinterDriver> previousPrinter;
};

TEST_F(ShiftHandoverTest, FiguresOfTheOperatorAndPeriodMatchSumsMadeApart)
{
    TFjbgl w;
    EXPECT_EQ(w.windowTitle(), "交班管理");
    EXPECT_EQ(w.operatorLabel()->text(), "admin");
    // Before any query, every shown figure is the plain text "0".
    for (const QString &text : shown(w))
        EXPECT_EQ(text, "0");
    period(w);
    // Button 1 runs the query for the period and the signed-on operator.
    w.Button(1)->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    const QMap<QString, QString> expected = expectedFor("admin");
    const QMap<QString, QString> got = shown(w);
    // The key lists must match first, so a figure missing on either side fails on its own rather
    // than as an empty text.
    ASSERT_EQ(got.keys(), expected.keys());
    for (const QString &key : expected.keys())
        EXPECT_EQ(got[key], expected[key]) << key.toStdString();
    // A few read by eye: the sale at the start second and the one at the end second count,
    // the hung bill is no sale, deleted bills and the other operator's do not count.
    EXPECT_EQ(got["XFDS"], "2单");
    EXPECT_EQ(got["XJXF"], "60.00元");
    EXPECT_EQ(got["XJTH"], "35.00元");
    EXPECT_EQ(got["JCKXF"], "5次");
    EXPECT_EQ(got["JHSL"], "8");
    EXPECT_EQ(got["JHZE"], "14.50元");
    EXPECT_EQ(got["JFJEHJ"], "230.50元");
}

TEST_F(ShiftHandoverTest, RawTicketCarriesTheShownTextsBeforeAndAfterTheQuery)
{
    // Receipt printing on and mode 1, with the default printer name POS58.
    printerSettings(true, 1);
    TFjbgl w;
    period(w);
    // Printing before any query sends the zero figures, as the check for "营业合计：0" shows.
    w.Button(2)->click();
    ASSERT_EQ(printer->documents().size(), 1);
    EXPECT_EQ(printer->documents()[0].printer, "POS58");
    EXPECT_EQ(printer->documents()[0].name, "Print");
    EXPECT_EQ(printer->documents()[0].bytes, expectedTicket(w, 2, 3));
    EXPECT_TRUE(printer->documents()[0].bytes.contains(Gbk::encode("营业合计：0\n")));

    // The simulator is emptied so the print after the query is again the only document.
    printer->clear();
    w.Button(1)->click();
    w.Button(2)->click();
    ASSERT_EQ(printer->documents().size(), 1);
    EXPECT_EQ(printer->documents()[0].bytes, expectedTicket(w, 2, 3));
    EXPECT_TRUE(printer->documents()[0].bytes.contains(Gbk::encode("营业合计：" + expectedFor("admin")["YYHJ"] + "\n")));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ShiftHandoverTest, PrintFollowsTheReceiptSettingsAndSaysWhenTheTicketFails)
{
    TFjbgl w;
    period(w);
    w.Button(1)->click();

    // With receipt printing off, the printer is never opened and nothing is said.
    printerSettings(false, 1);
    w.Button(2)->click();
    EXPECT_EQ(printer->opens(), 0);
    EXPECT_TRUE(messages.texts().isEmpty());

    printerSettings(true, 1);
    // A failed open and, further on, a failed finish both give the same one message.
    printer->failOpen("offline");
    w.Button(2)->click();
    EXPECT_EQ(messages.texts(), QStringList{"打印失败:打印机驱动出错"});
    // The empty reason lifts the open failure, so the next click opens and fails only at finish.
    printer->failOpen(QString());
    printer->failFinish("paper out");
    messages.clear();
    w.Button(2)->click();
    EXPECT_EQ(messages.texts(), QStringList{"打印失败:打印机驱动出错"});
    EXPECT_TRUE(printer->documents().isEmpty());

    // Template mode: the window's template in the preview, with the figures shown.
    const QString shipped = QStringLiteral(QZORIN_TEST_DATA "/../../report");
    // The template is copied from the shipped report folder into the data folder's report folder.
    QDir().mkpath(folder.filePath("report"));
    ASSERT_TRUE(QFile::copy(shipped + "/Jbgl.mtf", folder.filePath("report/Jbgl.mtf")));
    // Mode 0 prints through the template instead of the raw ticket.
    printerSettings(true, 0);
    QList<ReportOutput> outputs;
    QHash<QString, QString> variables;
    QString painted;
    // The hook stands in for the real output: it records the output kind, the report's variables
    // and one expanded text, and returns true.
    setReportOutputHook([&](const Report &r, ReportOutput kind) {
        outputs << kind;
        variables = r.variables();
        painted = r.expand("[RQ1]至[RQ2] [CZY] [YYHJ]");
        EXPECT_GE(r.pageCount(), 1);
        return true;
    });
    messages.clear();
    w.Button(2)->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // One output only, and it is a preview.
    EXPECT_EQ(outputs, QList<ReportOutput>{ReportOutput::Preview});
    EXPECT_EQ(painted, QString(From) + "至" + To + " admin " + expectedFor("admin")["YYHJ"]);
    // Each variable handed to the report equals the text the window shows for that key.
    for (const QString &key : expectedFor("admin").keys())
        EXPECT_EQ(variables.value(key), w.value(key)->text()) << key.toStdString();
}

TEST_F(ShiftHandoverTest, NextOperatorIsShownAndSummedAfterTheHandover)
{
    signOnCashier1();
    // Reloads the operator list, so the login dialog can offer the operator added just before.
    LoadOperators();
    TFjbgl w;
    period(w);
    w.Button(1)->click();

    // Cancelled: nothing changes.
    WhenShown<TFdl>([](TFdl &d) { d.reject(); });
    w.Button(3)->click();
    EXPECT_EQ(w.operatorLabel()->text(), "admin");
    EXPECT_EQ(Czy, "admin");

    WhenShown<TFdl>([](TFdl &d) {
        d.findChild<QComboBox *>("ComboBox1")->setCurrentText("Cashier1");
        QLineEdit *password = d.findChild<QLineEdit *>("Edit1");
        password->setText("pw1");
        QTest::keyClick(password, Qt::Key_Return);
        // Still visible after Return means the sign-on was refused; rejecting returns control, and
        // the assertion below prints the messages.
        if (d.isVisible())
            d.reject();   // refused: the test says why below
    });
    w.Button(3)->click();
    ASSERT_EQ(Czy, "Cashier1") << messages.texts().join('|').toStdString();
    // The label changes only with the next query, together with the figures.
    EXPECT_EQ(w.operatorLabel()->text(), "admin") << "the name stays with the figures shown";
    EXPECT_EQ(w.value("XJXF")->text(), expectedFor("admin")["XJXF"]) << "figures stay until the next query";
    w.Button(1)->click();
    EXPECT_EQ(w.operatorLabel()->text(), "Cashier1");
    const QMap<QString, QString> expected = expectedFor("Cashier1");
    for (const QString &key : expected.keys())
        EXPECT_EQ(w.value(key)->text(), expected[key]) << key.toStdString();
    EXPECT_EQ(w.value("XJXF")->text(), "77.00元");
}

TEST_F(ShiftHandoverTest, FailedQueryKeepsItsFiguresAndTheOthersMove)
{
    TFjbgl w;
    period(w);
    w.Button(1)->click();
    const QString purchases = w.value("JHZE")->text();
    ASSERT_EQ(purchases, "14.50元");
    // A new cash sale of 10 inside the period, so the cash figure after the next query goes from
    // 60.00 to 70.00.
    exec("insert into M_Consume (Consume_id,Date_Time,U_Name,Consume_Money,Cash) values ('B99','2024-05-01 18:00:00','admin',10,10)");
    // With the stock table renamed, the purchase query fails while the sales query still runs.
    ASSERT_TRUE(server.changeFile("alter table StockChange rename to StockChange_gone"));
    w.Button(1)->click();
    EXPECT_FALSE(messages.texts().isEmpty()) << "the gateway says why";
    // The failed query keeps its earlier figure while the cash figure is refreshed.
    EXPECT_EQ(w.value("JHZE")->text(), purchases);
    EXPECT_EQ(w.value("XJXF")->text(), "70.00元");
}

} // namespace
