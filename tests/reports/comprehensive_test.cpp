// The comprehensive statistics against the real server: its figures for one operator or all
// of them against sums made apart, and the same as the shift handover's for the same
// operator and period; the stock and its cost right; the print through the handover's
// template; the owner's phone and SMS through the gateway simulator with its log row.

#include "admin_session.h"
#include "business_shop.h"

#include "cashier/ui/TFjbgl.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"
#include "platform/report/Report.h"
#include "reports/ui/TFzhtj.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Parses the "yyyy-MM-dd HH:mm:ss" form that every period in these tests uses; text in any other
// form gives an invalid QDateTime.
QDateTime at(const QString &text) { return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss"); }

class ComprehensiveTest : public AdminSession
{
protected:
    void SetUp() override
    {
        AdminSession::SetUp();
        // If the base session failed fatally, setup stops here so that no shop data is written
        // into a session that does not exist.
        if (HasFatalFailure())
            return;
        BusinessShop::insert(server);
        BusinessShop::insertGoods(server);
        // A second operator, Cashier1, is added in branch 总店. This lets every query run for admin,
        // for Cashier1 and for all operators together.
        changeFile("insert into Users (id,U_Name,U_Pass,C_ID,C_Name) values ('101500','Cashier1','pw1','01','总店')");
        // The account is set before the simulator is registered, so SMS_dl("shop", "s3cret", ...)
        // in the tests signs on against these credentials.
        gateway->setAccount("shop", "s3cret");
        SetSmsGateway(gateway);
        // Each test starts with no recorded messages, so its checks on messages.texts() see only
        // what that test caused.
        messages.clear();
    }
    void TearDown() override
    {
        // The gateway and the report hook are dropped before the base teardown. Otherwise a later
        // test could send through this simulator, or call a hook that captured the locals of a
        // finished test by reference.
        SetSmsGateway(nullptr);
        setReportOutputHook({});
        AdminSession::TearDown();
    }

    // Builds a map from each line key in Comprehensive::blocks() to the label text shown for it.
    // QMap keeps its keys sorted, so comparing keys() with another QMap compares the two key sets.
    static QMap<QString, QString> shown(const TFzhtj &w)
    {
        QMap<QString, QString> texts;
        for (const auto &block : Comprehensive::blocks())
            for (const auto &line : block.lines)
                texts.insert(line.key, w.value(line.key)->text());
        return texts;
    }
    // Sets the period, selects the operator by its text and clicks button 1 to run the query. If
    // the text is not in the list, the ASSERT returns from this helper before the click, and the
    // window keeps its earlier figures.
    static void query(TFzhtj &w, const QString &op, const QString &from, const QString &to)
    {
        w.setPeriod(at(from), at(to));
        w.ComboBox1()->setCurrentText(op);
        ASSERT_EQ(w.ComboBox1()->currentText(), op);
        w.Button(1)->click();
    }
    // Reads the seven columns of SMS_Record in a fixed order. It returns them only when exactly
    // one row exists, so an empty list means either no row or more than one.
    QStringList logRow()
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL("select Tel,nr,M_Name,zt,sl,bz,U_Name from SMS_Record", cds));
        QStringList row;
        if (cds.Active() && cds.RecordCount() == 1)
            for (int i = 0; i < 7; ++i)
                row << cds.Fields(i).AsString();
        return row;
    }

    // Each fixture instance gets its own simulator, built before SetUp runs and registered there
    // as the SMS gateway.
    std::shared_ptr<SmsGatewaySimulator> gateway = std::make_shared<SmsGatewaySimulator>();
};

TEST_F(ComprehensiveTest, FiguresOfEachOperatorAndAllMatchSumsMadeApart)
{
    TFzhtj w;
    EXPECT_EQ(w.windowTitle(), "综合统计");
    // Before any query every figure is zero in its own format; only quantities have no unit.
    const QStringList quantities = {"JHSL", "THSL", "KCZS"};
    // Only the three quantity keys may show a bare "0". Every other key must show something else,
    // which means its zero carries a unit or decimals.
    for (const auto &[key, text] : shown(w).asKeyValueRange())
        EXPECT_TRUE(quantities.contains(key) ? text == "0" : text != "0") << key.toStdString() << " " << text.toStdString();
    // One sample of each format: 单 for bill counts, 元 with two decimals for money, 分 for points, 次
    // for count-card uses, and no unit for quantities.
    const std::pair<const char *, const char *> opening[] = {
        {"XFDS", "0单"}, {"CZKXF", "0.00元"}, {"JFXF", "0分"}, {"JCKXF", "0次"}, {"JHSL", "0"}, {"YYHJ", "0.00元"}};
    for (const auto &[key, text] : opening)
        EXPECT_EQ(w.value(key)->text(), text) << key;
    EXPECT_EQ(w.ComboBox1()->itemText(0), "所有操作员");
    EXPECT_EQ(w.ComboBox1()->currentIndex(), 0);
    // The default period runs from one month back to today, and both ends have the same time of
    // day.
    EXPECT_EQ(w.periodEnd().date(), QDate::currentDate());
    EXPECT_EQ(w.periodStart().date(), QDate::currentDate().addMonths(-1));
    EXPECT_EQ(w.periodStart().time(), w.periodEnd().time());

    for (const QString op : {"所有操作员", "admin", "Cashier1"}) {
        query(w, op, BusinessShop::From, BusinessShop::To);
        // An empty operator asks BusinessShop for the figures of all operators. The stock figures
        // are merged in because they do not depend on the operator.
        QMap<QString, QString> expected = BusinessShop::expected(op == "所有操作员" ? QString() : op);
        expected.insert(BusinessShop::expectedStock());
        const QMap<QString, QString> got = shown(w);
        // The key sets are compared first, so a missing or extra figure fails before any values
        // are compared.
        ASSERT_EQ(got.keys(), expected.keys());
        for (const QString &key : expected.keys())
            EXPECT_EQ(got[key], expected[key]) << op.toStdString() << " " << key.toStdString();
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // A few read by eye for all operators: both ends of the period count, hung bills are no
    // sales but their amount, a count-card bill with money is no sale, deleted bills count nowhere.
    query(w, "所有操作员", BusinessShop::From, BusinessShop::To);
    EXPECT_EQ(w.value("XFDS")->text(), "3单");
    EXPECT_EQ(w.value("GDJE")->text(), "23.00元");
    EXPECT_EQ(w.value("JCDS")->text(), "3单");
    EXPECT_EQ(w.value("JCKXF")->text(), "9次");
    EXPECT_EQ(w.value("HYTHDS")->text(), "3单");
    EXPECT_EQ(w.value("KCZS")->text(), "15");
    EXPECT_EQ(w.value("CBZJ")->text(), "58.20元");
    EXPECT_EQ(w.value("XSZJ")->text(), "93.00元");

    // A period with nothing in it: zeros in every unit; the stock stays.
    query(w, "admin", "2030-01-01 00:00:00", "2030-01-01 23:59:59");
    EXPECT_EQ(w.value("XFDS")->text(), "0单");
    EXPECT_EQ(w.value("CZKXF")->text(), "0.00元");
    EXPECT_EQ(w.value("JFXF")->text(), "0分");
    EXPECT_EQ(w.value("JCKXF")->text(), "0次");
    EXPECT_EQ(w.value("JHSL")->text(), "0");
    EXPECT_EQ(w.value("YYHJ")->text(), "0.00元");
    EXPECT_EQ(w.value("KCZS")->text(), "15");
}

TEST_F(ComprehensiveTest, FiguresEqualTheShiftHandoversForTheSameOperatorAndPeriod)
{
    struct Case
    {
        const char *op, *from, *to;
    };
    const Case cases[] = {
        {"admin", BusinessShop::From, BusinessShop::To},
        {"Cashier1", BusinessShop::From, BusinessShop::To},
        {"admin", "2024-05-01 08:00:01", "2024-05-01 19:59:59"},   // both end bills out
        {"admin", "2024-05-01 00:00:00", "2024-05-02 23:59:59"},   // the bills around and the next day's top-up
        {"Cashier1", "2024-05-01 11:00:00", "2024-05-01 11:30:00"},
    };
    for (const Case &c : cases) {
        // Signs on as the case's operator before the handover window opens. The statistics window
        // instead picks the same operator from its list.
        actAs(c.op, QString());
        TFjbgl handover;
        handover.setPeriod(at(c.from), at(c.to));
        handover.Button(1)->click();
        TFzhtj w;
        query(w, c.op, c.from, c.to);
        int compared = 0;
        for (const auto &block : BusinessTexts::handoverBlocks())
            for (const auto &line : block.lines) {
                EXPECT_EQ(w.value(line.key)->text(), handover.value(line.key)->text())
                    << c.op << " " << c.from << " " << line.key.toStdString();
                // Both windows are also checked against BusinessShop's own sums for that exact
                // period, so a wrong figure that both windows share still fails.
                EXPECT_EQ(w.value(line.key)->text(), BusinessShop::expected(c.op, c.from, c.to)[line.key])
                    << c.op << " " << c.from << " " << line.key.toStdString();
                ++compared;
            }
        // The number of handover lines must equal the number of figures BusinessShop computes for
        // the operator.
        EXPECT_EQ(compared, BusinessShop::expected(c.op).size());
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(ComprehensiveTest, CostOfTheStockReadsZeroWithoutTheRight)
{
    // Built with false as its second argument: the cost total reads 0.00元 at creation and after a
    // query, while the sale total and the stock count still come out.
    TFzhtj w(nullptr, false);
    EXPECT_EQ(w.value("CBZJ")->text(), "0.00元");
    w.Button(1)->click();
    EXPECT_EQ(w.value("CBZJ")->text(), "0.00元");
    EXPECT_EQ(w.value("XSZJ")->text(), BusinessShop::expectedStock()["XSZJ"]);
    EXPECT_EQ(w.value("KCZS")->text(), "15");
}

TEST_F(ComprehensiveTest, PresetsSetThePeriodAndQuery)
{
    const QDate today = QDate::currentDate();
    // The first day of each preset: today; Monday of this week (dayOfWeek is 1 for Monday, so a
    // Wednesday, 3, goes back 2 days); the 1st of the month; January 1st.
    const std::pair<const char *, QDate> presets[] = {
        {"今天", today},
        {"本周", today.addDays(1 - today.dayOfWeek())},
        {"本月", QDate(today.year(), today.month(), 1)},
        {"本年", QDate(today.year(), 1, 1)},
    };
    // A sale of today at the last second counts under every preset.
    exec(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,U_Name,Consume_Money,Cash) values ('T1','%1 23:59:59','admin',12,12)")
             .arg(today.toString("yyyy-MM-dd")));
    TFzhtj w;
    QStringList items;
    for (QAction *a : w.presetMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"今天", "本周", "本月", "本年"}));
    for (const auto &[caption, first] : presets) {
        // XFDS is reset to "?" before each trigger. A "1单" afterwards then shows that this preset
        // ran its own query, not that the previous preset's figure was left on screen.
        w.findChild<QLabel *>("XFDS")->setText("?");
        for (QAction *a : w.presetMenu()->actions())
            if (a->text() == caption)
                a->trigger();
        EXPECT_EQ(w.periodStart(), QDateTime(first, QTime(0, 0, 0))) << caption;
        EXPECT_EQ(w.periodEnd(), QDateTime(today, QTime(23, 59, 59))) << caption;
        EXPECT_EQ(w.value("XFDS")->text(), "1单") << caption;
        // The sale's Cash of 12 is what shows as 12.00元 under XJXF.
        EXPECT_EQ(w.value("XJXF")->text(), "12.00元") << caption;
    }
}

TEST_F(ComprehensiveTest, PrintPreviewsTheHandoversTemplateWithTheShownTexts)
{
    QDir().mkpath(folder.filePath("report"));
    // The handover's template is copied into the report folder under the test folder, where the
    // print looks for it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QZORIN_SOURCE_DIR "/report/Jbgl.mtf"), folder.filePath("report/Jbgl.mtf")));
    QList<ReportOutput> outputs;
    QHash<QString, QString> variables;
    QString painted;
    // The hook records each output kind, replaces the saved variables with the latest report's,
    // and expands a sample line of the template's fields.
    setReportOutputHook([&](const Report &r, ReportOutput kind) {
        outputs << kind;
        variables = r.variables();
        painted = r.expand("[RQ1]至[RQ2] [CZY] [KCZS] [CBZJ] [YYHJ]");
        return true;
    });
    TFzhtj w;
    // Before any query: the zeros of creation, and no printer setting is asked.
    w.Button(2)->click();
    // A print before any query gives exactly one output, a Preview.
    ASSERT_EQ(outputs, QList<ReportOutput>{ReportOutput::Preview});
    EXPECT_EQ(variables.value("YYHJ"), "0.00元");
    EXPECT_EQ(variables.value("KCZS"), "0");

    query(w, "Cashier1", BusinessShop::From, BusinessShop::To);
    w.Button(2)->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The second click adds the second output; the variables checked next are the ones from that
    // print.
    ASSERT_EQ(outputs.size(), 2);
    for (const auto &[key, text] : shown(w).asKeyValueRange())
        EXPECT_EQ(variables.value(key), text) << key.toStdString();
    // RQ1 and RQ2 expand to the period ends in the same text form as From and To, and CZY expands
    // to the chosen operator.
    EXPECT_EQ(painted, QString(BusinessShop::From) + "至" + BusinessShop::To + " Cashier1 15 58.20元 "
                           + BusinessShop::expected("Cashier1")["YYHJ"]);

    // Every figure the template names has a value.
    QFile file(folder.filePath("report/Jbgl.mtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Every figure key must appear in the template as "[key]", so no shown figure is left out of
    // the print.
    for (const auto &block : Comprehensive::blocks())
        for (const auto &line : block.lines)
            EXPECT_TRUE(text.contains("[" + line.key + "]")) << line.key.toStdString();
}

TEST_F(ComprehensiveTest, OwnersPhoneIsKeptBesideTheProgramOnlyWhenSaved)
{
    const QString ini = DataFile("SysSetup.ini");
    // Writes the owner's number under section Tel, key Tel, of SysSetup.ini in the data folder,
    // before the window reads it at creation.
    IniFile(ini).writeString("Tel", "Tel", "13900000001");
    {
        TFzhtj w;
        // The window is shown so that isVisible() reports whether Panel3 is actually on screen.
        w.show();
        EXPECT_EQ(w.Edit1()->text(), "13900000001");
        EXPECT_FALSE(w.Panel3()->isVisible());
        w.Button(5)->click();
        EXPECT_TRUE(w.Panel3()->isVisible());
        // The spaces around the number are trimmed when Return saves it, and the save also hides
        // the panel.
        w.Edit1()->setText("  13900000002 ");
        QTest::keyClick(w.Edit1(), Qt::Key_Return);
        EXPECT_FALSE(w.Panel3()->isVisible());
        EXPECT_EQ(IniFile(ini).readString("Tel", "Tel", ""), "13900000002");

        // Closed without saving: the file keeps the saved number, the window the typed one.
        w.Button(5)->click();
        w.Edit1()->setText("13900000003");
        w.CloseButton()->click();
        EXPECT_FALSE(w.Panel3()->isVisible());
        EXPECT_EQ(IniFile(ini).readString("Tel", "Tel", ""), "13900000002");
        QString numbers;
        // Handles the next TF_yybb_sms dialog: it reads the number list from Memo2 and rejects the
        // dialog, so nothing is sent.
        WhenShown<TF_yybb_sms>([&](TF_yybb_sms &d) {
            numbers = d.findChild<QPlainTextEdit *>("Memo2")->toPlainText();
            d.reject();
        });
        w.Button(4)->click();
        // The dialog receives the typed, unsaved number, so button 4 reads the edit box and not
        // the file.
        EXPECT_EQ(numbers, "13900000003");

        w.Button(5)->click();
        w.SaveButton()->click();
        EXPECT_EQ(IniFile(ini).readString("Tel", "Tel", ""), "13900000003");
    }
    // The first window is destroyed when its scope ends. A new window must read the last saved
    // number from the file.
    TFzhtj again;
    EXPECT_EQ(again.Edit1()->text(), "13900000003");
}

TEST_F(ComprehensiveTest, OwnersSmsCarriesTheShownFiguresAndIsLoggedWhateverTheResult)
{
    TFzhtj w;
    w.show();
    // No number: the notice, then the phone panel; no dialog, nothing sent.
    w.Edit1()->setText("  ");
    {
        // ModalCloser records the modal dialogs opened inside its scope. An empty list means the
        // SMS dialog never appeared.
        ModalCloser closer;
        w.Button(4)->click();
        EXPECT_TRUE(closer.opened.isEmpty());
    }
    EXPECT_EQ(messages.texts(), QStringList{"没有设置老板手机号，请先设置手机号码！"});
    EXPECT_EQ(messages.boxes().value(0).caption, "系统信息");
    EXPECT_TRUE(w.Panel3()->isVisible());
    EXPECT_TRUE(gateway->sent().isEmpty());
    EXPECT_TRUE(logRow().isEmpty());
    messages.clear();

    // Signed on: sent and logged.
    ASSERT_EQ(SMS_dl("shop", "s3cret", "sms.local:9900"), 0);
    w.Edit1()->setText("13900000001");
    query(w, "admin", BusinessShop::From, BusinessShop::To);
    const QMap<QString, QString> e = BusinessShop::expected("admin");
    // The message carries the period's dates, the cash total XJXFHJ, the credit-card figure XYKXF
    // and the stored-value-card figure CZKXF, with the hyphens written into its labels.
    const QString message = "查询日期:2024-05-01至2024-05-01,现-金收入:" + e["XJXFHJ"] + ",信-用-卡收入:" + e["XYKXF"]
                            + ",储值卡消费:" + e["CZKXF"];
    QString shownMessage;
    WhenShown<TF_yybb_sms>([&](TF_yybb_sms &d) {
        EXPECT_EQ(d.windowTitle(), "发送短信");
        auto *memo1 = d.findChild<QPlainTextEdit *>("Memo1");
        EXPECT_TRUE(memo1->isReadOnly());
        shownMessage = memo1->toPlainText();
        // The number list has a leading space and a trailing newline. The gateway still receives
        // "13900000001", so the send trims it.
        d.findChild<QPlainTextEdit *>("Memo2")->setPlainText(" 13900000001\n");
        d.findChild<QPushButton *>("Button1")->click();
        EXPECT_FALSE(d.isVisible());
    });
    w.Button(4)->click();
    EXPECT_EQ(shownMessage, message);
    ASSERT_EQ(gateway->sent().size(), 1);
    EXPECT_EQ(gateway->sent()[0].numbers, "13900000001");
    EXPECT_EQ(gateway->sent()[0].message, message);
    EXPECT_EQ(messages.texts(), QStringList{"发送完成！"});
    // Columns in order: Tel, the text, an empty M_Name, the result text, a count of 1, the label
    // 给老板发短信, and the operator admin.
    EXPECT_EQ(logRow(), (QStringList{"13900000001", message, "", "发送完成！", "1", "给老板发短信", "admin"}));

    // Refused by the gateway: the failure and its text shown, and logged with that text.
    exec("delete from SMS_Record");
    messages.clear();
    // The simulator answers the next send with code 7020. SendResultText gives the text that both
    // the notice and the log must carry.
    gateway->scriptSendCodes({7020});
    const QString refused = SendResultText(7020);
    WhenShown<TF_yybb_sms>([](TF_yybb_sms &d) { d.findChild<QPushButton *>("Button1")->click(); });
    w.Button(4)->click();
    EXPECT_EQ(messages.texts(), QStringList{"发送失败:\r" + refused});
    EXPECT_EQ(logRow().value(3), refused);
    EXPECT_EQ(logRow().value(5), "给老板发短信");

    // "退出" sends nothing.
    exec("delete from SMS_Record");
    // The send count is taken before the dialog is closed with Button2, so an unchanged count
    // shows that nothing was sent.
    const qsizetype sends = gateway->sent().size();
    WhenShown<TF_yybb_sms>([](TF_yybb_sms &d) { d.findChild<QPushButton *>("Button2")->click(); });
    w.Button(4)->click();
    EXPECT_EQ(gateway->sent().size(), sends);
    EXPECT_TRUE(logRow().isEmpty());
}

TEST_F(ComprehensiveTest, OwnersSmsBeforeAnyQueryCarriesTheZeros)
{
    ASSERT_EQ(SMS_dl("shop", "s3cret", "sms.local:9900"), 0);
    TFzhtj w;
    w.Edit1()->setText("13900000001");
    WhenShown<TF_yybb_sms>([](TF_yybb_sms &d) { d.findChild<QPushButton *>("Button1")->click(); });
    w.Button(4)->click();
    ASSERT_EQ(gateway->sent().size(), 1);
    // Without a query, the three money figures in the message are the window's zeros at creation.
    EXPECT_TRUE(gateway->sent()[0].message.endsWith(",现-金收入:0.00元,信-用-卡收入:0.00元,储值卡消费:0.00元"))
        << gateway->sent()[0].message.toStdString();
}

} // namespace
