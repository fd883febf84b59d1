// Bulk SMS against a real server with the simulated gateway: the numbers taken from members
// and the check of a typed list, the send of one text to the whole list in one call with its
// log row, the text checks, and the text-file and workbook imports.

#include "ModalDialogs.h"
#include "sms_centre_fixture.h"

#include "sms/logic/BulkSms.h"
#include "sms/ui/SmsDialogs.h"
#include "sms/ui/TF_SMS_Excel.h"
#include "sms/ui/TF_SMS_Txt.h"
#include "platform/text/Gbk.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

QString fixture(const char *name) { return QStringLiteral(QZORIN_TEST_DATA "/sms/") + QLatin1String(name); }

} // namespace

// Members give mobiles only; a typed line passes the check with 11 or 12 characters from a
// "1" or a "0"; the send gives the gateway the list as typed, each number once.
TEST(SmsNumberRules, TakenCheckedAndSent)
{
    const struct
    {
        const char *number;
        bool member, check;
    } cases[] = {
        {"13800000000", true, true},    {"19912345678", true, true},     {"012345678901", false, true},
        {"01012345678", false, true},   {"138000000001", false, true},   {"1380000000x", true, true},
        {"1380000000", false, false},   {"0123456789", false, false},    {"0123456789012", false, false},
        {"23800000000", false, false},  {"", false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsMemberMobile(QString::fromUtf8(c.number)), c.member) << c.number;
        EXPECT_EQ(PassesNumberCheck(QString::fromUtf8(c.number)), c.check) << c.number;
    }

    EXPECT_EQ(SmsSendList(QStringLiteral("\n13800000001\n\n 12345 \r\n13800000001\n 13800000001 \n013912345678\n")),
              QStringLiteral("13800000001\r\n\r\n 12345 \r\n013912345678"));
    EXPECT_EQ(BulkSmsText::illegalNumber(QStringLiteral("12345")), QStringLiteral("有非法的手机号[12345]，请修改后再发送短信！"));
    EXPECT_EQ(BulkSmsText::counter(QStringLiteral("1\r\n\r\n2\r\n")), QStringLiteral("共有3个电话"));
    EXPECT_EQ(BulkSmsText::counter(QString()), QStringLiteral("共有0个电话"));
}

TEST(SmsImports, SeparatorsAndWorkbookColumns)
{
    const QString source = QStringLiteral("1,2;3 4||5");
    EXPECT_EQ(SplitNumbers(source, QString()), source);
    EXPECT_EQ(SplitNumbers(source, QStringLiteral(",")), QStringLiteral("1\r\n2;3 4||5"));
    EXPECT_EQ(SplitNumbers(source, QStringLiteral("||")), QStringLiteral("1,2;3 4\r\n5"));

    const QList<QStringList> rows = {
        {QStringLiteral("13800000001"), QStringLiteral(" 13900000001 ")},
        {QStringLiteral("13800000002")},
        {QStringLiteral("13800000003"), QString()},
        {QString(), QStringLiteral("13900000004")},
        {QStringLiteral("13800000005")},
    };
    EXPECT_EQ(WorkbookColumn(rows, 1), QStringLiteral("13800000001\r\n13800000002\r\n13800000003"));
    EXPECT_EQ(WorkbookColumn(rows, 2), QStringLiteral("13900000001"));   // down to the first empty cell
    EXPECT_EQ(WorkbookColumn(rows, 0), QString());
    EXPECT_EQ(WorkbookColumn(rows, 9), QString());
    const QList<QStringList> many(70000, QStringList{QStringLiteral("13800000000")});
    EXPECT_EQ(WorkbookColumn(many, 1).count(u'\n'), 65534);
}

class BulkSms : public SmsCentre
{
protected:
    void SetUp() override
    {
        SmsCentre::SetUp();
        if (HasFatalFailure())
            return;
        setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
        w = std::make_unique<TF_SMS>();
        tel = memo(*w, "Memo_Tel");
        text = memo(*w, "Memo_SMS");
        messages.clear();
    }
    void TearDown() override
    {
        w.reset();
        SetSmsFileChooser({});
        SetWorkbookSheetReader({});
        SmsCentre::TearDown();
    }
    int page() const { return w->findChild<QStackedWidget *>(QStringLiteral("Notebook1"))->currentIndex(); }
    QString selected(QPlainTextEdit *m) const { return m->textCursor().selectedText(); }

    std::unique_ptr<TF_SMS> w;
    QPlainTextEdit *tel = nullptr;
    QPlainTextEdit *text = nullptr;
};

// 检查手机号 names the first line that breaks its rule and selects it; the send does not
// check the numbers: the list goes to the gateway, each number once, and the gateway names
// the numbers it refused.
TEST_F(BulkSms, TheCheckNamesTheFirstBadLineAndTheSendLeavesNumbersToTheGateway)
{
    tel->setPlainText(QStringLiteral("13800000001\n  12345 \n\n13800000001\n2380000000x\n012345678901\n"));
    text->setPlainText(QStringLiteral("  会员日全场八折  "));

    click(*w, "Label13");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("有非法的手机号[12345]，请修改后再发送短信！")});
    EXPECT_EQ(selected(tel), QStringLiteral("12345"));
    EXPECT_TRUE(gateway->sent().isEmpty());
    EXPECT_TRUE(log().isEmpty());

    gateway->setFailedNumbers(QStringLiteral("12345,2380000000x"));
    messages.clear();
    click(*w, "Button9");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    // One gateway call, the empty line kept, each number once.
    const auto sent = gateway->sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].numbers, QStringLiteral("13800000001\r\n  12345 \r\n\r\n2380000000x\r\n012345678901"));
    EXPECT_EQ(sent[0].message, QStringLiteral("会员日全场八折"));
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(memo(*w, "Memo_Resut")->toPlainText(), QStringLiteral("发送完成！\n发送失败的号码：\n12345,2380000000x"));
    const auto rows = log();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].tel, sent[0].numbers);
    EXPECT_EQ(rows[0].nr, QStringLiteral("会员日全场八折"));
    EXPECT_EQ(rows[0].zt, QStringLiteral("发送完成！\n发送失败的号码：\n12345,2380000000x"));
    EXPECT_EQ(rows[0].bz, QStringLiteral("自定义发送"));
    EXPECT_EQ(rows[0].uName, QStringLiteral("Cashier1"));
    // The list stays for another send; 返回 goes back to it.
    click(*w, "Button10");
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(tel->toPlainText(), QStringLiteral("13800000001\n  12345 \n\n13800000001\n2380000000x\n012345678901\n"));

    // An empty line in the middle passes the check, and so does a 12-character number from "0".
    tel->setPlainText(QStringLiteral("13800000001\n\n012345678901"));
    messages.clear();
    click(*w, "Label13");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("检查完成，所有手机号全部合法！")});

    // The account's password is in no log.
    EXPECT_EQ(row(QStringLiteral("select count(*) from SMS_Record where Tel like '%s3cret%' or nr like '%s3cret%' or zt like '%s3cret%'")),
              QStringLiteral("0"));
    EXPECT_EQ(row(QStringLiteral("select count(*) from Log_Work where Content like '%s3cret%'")), QStringLiteral("0"));
}

TEST_F(BulkSms, RefusedNumbersAreShownAndTheLogRowIsWrittenHoweverMany)
{
    QStringList numbers;
    for (int i = 0; i < 40; ++i)
        numbers << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    tel->setPlainText(numbers.join(u'\n'));
    text->setPlainText(QStringLiteral("新品到店"));
    gateway->scriptSendCodes({7061});
    gateway->setFailedNumbers(numbers.join(u','));
    click(*w, "Button9");
    EXPECT_EQ(memo(*w, "Memo_Resut")->toPlainText(),
              QStringLiteral("部分号码或全部号码群发被拒绝！\n发送失败的号码：\n") + numbers.join(u','));
    const auto rows = log();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].zt.startsWith(QStringLiteral("部分号码或全部号码群发被拒绝！\n发送失败的号码：")));
    EXPECT_LE(Gbk::width(rows[0].zt), 200);
    EXPECT_EQ(rows[0].tel, numbers.join(QStringLiteral("\r\n")));
}

TEST_F(BulkSms, TextChecksComeBeforeTheGateway)
{
    tel->setPlainText(QStringLiteral("13800000001"));
    gateway->setRefusedWords({QStringLiteral("违禁")});
    struct Case
    {
        const char *text, *message, *selected;
    };
    const Case cases[] = {
        {"  ", "短信内容不能为空,请重新输入！", ""},
        {"满100减[10]", "短信内容中存在非法字符“[”，请修改后再保存！", "["},
        {"违禁内容", "短信内容含有非法字符：违禁", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        text->setPlainText(QString::fromUtf8(c.text));
        click(*w, "Button9");
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(selected(text), QString::fromUtf8(c.selected));
    }
    EXPECT_TRUE(gateway->sent().isEmpty());
    // The till's own checks never reach the gateway and log nothing; the gateway's refusal
    // was an attempt and is in the log.
    EXPECT_EQ(gateway->checkedTexts(), QStringList{QStringLiteral("违禁内容")});
    ASSERT_EQ(log().size(), 1);
    EXPECT_EQ(log()[0].zt, QStringLiteral("短信内容含有非法字符：违禁"));

    // 内容检查: the gateway's check after the local one.
    messages.clear();
    text->setPlainText(QStringLiteral(" 周末满减 "));
    click(*w, "Label15");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("检查完成，输入内容全部合法！")});
    EXPECT_EQ(gateway->checkedTexts().last(), QStringLiteral("周末满减"));
    messages.clear();
    text->clear();
    click(*w, "Label15");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请输入短信内容！")});
}

TEST_F(BulkSms, EveryAttemptThatReachesTheGatewayIsLoggedWithItsResult)
{
    tel->setPlainText(QStringLiteral("13800000001\n013912345678"));
    text->setPlainText(QStringLiteral(" 周末满减 "));
    const auto simulator = gateway;
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        const char *shown;   // the message box, empty when the result page shows the result
        const char *zt;
    };
    const Case cases[] = {
        // No gateway library and the simulator off: the gateway chosen at start.
        {"no gateway", [] { SetSmsGateway(nullptr); }, "网络错误：没有可用的短信网关（未找到 libMSDP.so）",
         "网络错误：没有可用的短信网关（未找到 libMSDP.so）"},
        {"not signed on",
         [&] {
             SetSmsGateway(simulator);
             setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), false);
             simulator->logout();
         },
         "用户未登录，请先登录！", "用户未登录！"},
        {"network lost at the send",
         [&] {
             setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
             simulator->scriptSendCodes({-1});
         },
         "", "网络错误，或调用组件错误！"},
        {"sent", [] {}, "", "发送完成！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const qsizetype before = log().size();
        messages.clear();
        click(*w, "Button9");
        EXPECT_EQ(messages.texts(), *c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList());
        const auto rows = log();
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.last().zt, QString::fromUtf8(c.zt));
        EXPECT_EQ(rows.last().tel, QStringLiteral("13800000001\r\n013912345678"));
        EXPECT_EQ(rows.last().nr, QStringLiteral("周末满减"));
        EXPECT_EQ(rows.last().bz, QStringLiteral("自定义发送"));
        EXPECT_EQ(rows.last().uName, QStringLiteral("Cashier1"));
        if (!*c.shown) {
            EXPECT_EQ(memo(*w, "Memo_Resut")->toPlainText(), QString::fromUtf8(c.zt));
        }
        click(*w, "Button10");   // back to the compose page
    }
    EXPECT_EQ(simulator->sent().size(), 2);
}

TEST_F(BulkSms, ALongTextAsksFirst)
{
    tel->setPlainText(QStringLiteral("13800000001"));
    text->setPlainText(QString(120, QChar(u'好')));
    click(*w, "Button9");
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(gateway->sent().size(), 1);

    click(*w, "Button10");
    text->setPlainText(QString(121, QChar(u'好')));
    messages.answer(Msg::Button::No);
    click(*w, "Button9");
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].text, QStringLiteral("短信内容过长，可能会导致内容接收不全，是否继续?"));
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(messages.boxes()[0].defaultButton, Msg::Button::No);
    EXPECT_EQ(gateway->sent().size(), 1);
    messages.answer(Msg::Button::Yes);
    click(*w, "Button9");
    EXPECT_EQ(gateway->sent().size(), 2);
}

TEST_F(BulkSms, MembersNumbersFollowTheRule)
{
    ASSERT_TRUE(server.changeFile(QStringLiteral(
        "insert into Member (M_id,M_Name,M_Shorthand,M_Tel,M_State,Add_Data) values "
        "('m1','王一','wy','13800000001',0,'2026-01-07'),('m2','O''Neil','on',' 13800000002 ',0,'2026-01-06'),"
        "('m3','张三','zs','012345678901',0,'2026-01-05'),('m4','李四','ls','1380000000x',0,'2026-01-04'),"
        "('m5','赵五','zw','',0,'2026-01-03'),('m6','钱六','ql','13800000001',0,'2026-01-02'),"
        "('m7','停用','ty','13800000007',1,'2026-01-08')")));
    auto *tabs = child<QTabWidget>(*w, "PageControl1");
    // An empty list takes nothing.
    click(*w, "Button6");
    EXPECT_EQ(tabs->currentIndex(), 0);

    click(*w, "Button4");
    EXPECT_EQ(w->CDS_Hyxx.RecordCount(), 7);   // the walk-in member too, never the disabled one
    click(*w, "Button6");
    // Mobiles only (11 characters from a "1"), the shared phone once; not the 12-character
    // number from a "0".
    EXPECT_EQ(tel->toPlainText(), QStringLiteral("13800000001\n13800000002\n1380000000x"));
    EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_EQ(child<QLabel>(*w, "Label12")->text(), QStringLiteral("共有3个电话"));

    // A search text with a quote; the current member's phone as it is.
    child<QLineEdit>(*w, "Edit1")->setText(QStringLiteral("O'N"));
    QTest::keyClick(child<QLineEdit>(*w, "Edit1"), Qt::Key_Return);
    ASSERT_EQ(w->CDS_Hyxx.RecordCount(), 1);
    w->currentMember();
    EXPECT_EQ(tel->toPlainText(), QStringLiteral("13800000002"));

    // 高级查询 waits for the members' advanced query; once installed it gets the list.
    click(*w, "Button5");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("该功能尚未开放！")});
    QString base;
    SetSmsMemberQuery([&](QWidget *, TClientDataSet &members, const QString &sql) {
        base = sql;
        Select_SQL(sql + QStringLiteral(" and M_id='m3'"), members);
    });
    click(*w, "Button5");
    EXPECT_EQ(base, SmsMemberBaseSQL());
    EXPECT_EQ(w->CDS_Hyxx.RecordCount(), 1);
    SetSmsMemberQuery({});
}

TEST_F(BulkSms, TextFileImportSplitsAtTheChosenSeparator)
{
    TF_SMS_Txt d;
    ASSERT_TRUE(d.loadFile(fixture("numbers_gbk.txt")));
    EXPECT_EQ(d.numbers(), QStringLiteral("13800000001,13800000002;13800000003,号码待补\n13800000004;013912345678"));
    d.separator(2)->click();   // 分号
    d.separator(1)->click();   // 逗号: from the file's text again, commas only
    EXPECT_EQ(d.numbers(), QStringLiteral("13800000001\n13800000002;13800000003\n号码待补\n13800000004;013912345678"));
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Label12"))->text(), QStringLiteral("共有4个电话"));
    // 其它: leaving its field splits at its text.
    d.separator(4)->click();
    d.Edit1()->setText(QStringLiteral(";"));
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(d.Edit1(), &leave);
    EXPECT_EQ(d.numbers(), QStringLiteral("13800000001,13800000002\n13800000003,号码待补\n13800000004\n013912345678"));
    EXPECT_FALSE(d.loadFile(fixture("missing.txt")));
    EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("打开文件失败,错误信息:")));

    // Through the centre: the chosen file's numbers replace the list, and 检查手机号 names the
    // note that is no number.
    tel->setPlainText(QStringLiteral("13000000000"));
    SetSmsFileChooser([](QWidget *, const QString &filter) {
        EXPECT_EQ(filter, QStringLiteral("文本文件 (*.txt)"));
        return fixture("numbers_utf8_bom.txt");
    });
    WhenShown<TF_SMS_Txt>([](TF_SMS_Txt &t) {
        t.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        t.separator(3)->click();   // 空格
        t.findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    });
    click(*w, "Button7");
    EXPECT_EQ(tel->toPlainText(), QStringLiteral("13900000001\n13900000002\n王五13900000003"));
    messages.clear();
    click(*w, "Label13");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("有非法的手机号[王五13900000003]，请修改后再发送短信！")});
}

TEST_F(BulkSms, WorkbookImportNeedsAReader)
{
    tel->setPlainText(QStringLiteral("13000000000"));
    click(*w, "Button8");
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].text, QStringLiteral("您没有安装Excell,不能进行导入操作"));
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(tel->toPlainText(), QStringLiteral("13000000000"));

    SetWorkbookSheetReader([](const QString &path, QList<QStringList> &rows, QString &error) {
        if (!path.endsWith(QStringLiteral(".xlsx"))) {
            error = QStringLiteral("不是工作簿");
            return false;
        }
        rows = {{QStringLiteral("姓名"), QStringLiteral("13800000001")}, {QStringLiteral("王一"), QStringLiteral("13800000002")}};
        return true;
    });
    messages.clear();
    TF_SMS_Excel d;
    EXPECT_FALSE(d.loadFile(QStringLiteral("list.txt")));
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].text, QStringLiteral("打开EXCEL失败,错误信息:不是工作簿"));
    EXPECT_EQ(messages.boxes()[0].icon, Msg::Icon::Critical);
    ASSERT_TRUE(d.loadFile(QStringLiteral("list.xlsx")));
    EXPECT_EQ(d.numbers(), QStringLiteral("姓名\n王一"));
    d.SpinEdit1()->setValue(2);   // another column is read again
    EXPECT_EQ(d.numbers(), QStringLiteral("13800000001\n13800000002"));
    d.SpinEdit1()->setValue(0);
    EXPECT_EQ(d.numbers(), QString());

    SetSmsFileChooser([](QWidget *, const QString &) { return QStringLiteral("list.xlsx"); });
    WhenShown<TF_SMS_Excel>([](TF_SMS_Excel &e) {
        e.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        e.SpinEdit1()->setValue(2);
        e.findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    });
    click(*w, "Button8");
    EXPECT_EQ(tel->toPlainText(), QStringLiteral("13800000001\n13800000002"));
}
