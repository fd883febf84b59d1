// Notification SMS: the placeholder filling, the result texts, the send window's checks,
// and the settings, sign-on, send and log against a real server with the simulated gateway.

#include "ServerProcess.h"
#include "sms_session.h"

#include "core/logic/session/U_Public.h"
#include "core/logic/sms/U_SMS.h"
#include "core/ui/TF_Send_SMS.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWriteLocker>

// Gives gtest a printer for QString, so a failed comparison shows the text in quotes.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One value per template field, mixing whole, fractional, tiny, zero and negative numbers to pin
// down how each one is formatted.
Thyxx_SMS everyField()
{
    Thyxx_SMS j;
    j.hykh = QStringLiteral("00012");
    j.hymc = QStringLiteral("王芳");
    j.lxdh = QStringLiteral("13800000000");
    // Whole currency prints without decimals ("100"), while 0.0001 keeps all four places.
    j.jfje = Currency::fromInt(100);
    j.xfje = Currency::fromDouble(12.5);
    j.knje = Currency::fromDouble(87.25);
    j.ljxf = Currency::fromDouble(0.0001);
    j.bcjf = 12;
    j.dqjf = -3;
    j.hysr = QStringLiteral("公历05-01");
    j.dhjf = 40;
    j.khmc = QStringLiteral("散客");
    j.ysje = Currency::fromInt(20);
    j.ssje = Currency::fromDouble(19.9);
    j.yhje = Currency::fromDouble(0.1);
    j.qkje = Currency::fromInt(0);
    j.zsje = Currency::fromDouble(5.5);
    j.xfcs = 2;
    j.Sycs = 8;
    return j;
}

} // namespace

TEST(SmsTemplate, EveryPlaceholderIsFilled)
{
    Thyxx_SMS j = everyField();
    // A fixed time makes the date and time placeholders predictable; 8:05:07 checks the zero
    // padding.
    const QDateTime now(QDate(2026, 3, 9), QTime(8, 5, 7));
    struct Case
    {
        const char *placeholder, *value;
    };
    const Case cases[] = {
        {"<会员卡号>", "00012"}, {"<会员姓名>", "王芳"},   {"<交费金额>", "100"},        {"<消费金额>", "12.5"},
        {"<累计消费>", "0.0001"}, {"<本次积分>", "12"},    {"<当前积分>", "-3"},         {"<卡内余额>", "87.25"},
        {"<赠送金额>", "5.5"},   {"<当前日期>", "2026-03-09"}, {"<当前时间>", "08:05:07"}, {"<生日日期>", "公历05-01"},
        {"<兑换积分>", "40"},    {"<客户名称>", "散客"},   {"<应收金额>", "20"},         {"<实收金额>", "19.9"},
        {"<优惠金额>", "0.1"},   {"<欠款金额>", "0"},      {"<消费次数>", "2"},          {"<剩余次数>", "8"},
    };
    for (const Case &c : cases) {
        // Each placeholder appears twice to check that every occurrence is replaced, not just the
        // first.
        j.SMS_nr = QStringLiteral("[%1|%1]").arg(QString::fromUtf8(c.placeholder));
        EXPECT_EQ(FillSmsTemplate(j, now), QStringLiteral("[%1|%1]").arg(QString::fromUtf8(c.value))) << c.placeholder;
    }
    // No field, no placeholder: the text stays as it is.
    j.SMS_nr = QStringLiteral("<联系电话><会员卡号");
    EXPECT_EQ(FillSmsTemplate(j, now), j.SMS_nr);
}

TEST(SmsTemplate, PlaceholdersAreReplacedInTheirOrder)
{
    // A name holding a later placeholder is filled again; one holding an earlier one is not.
    Thyxx_SMS j;
    // Traced: the name is replaced to give "<当前积分>/<生日日期>", points then give "7/<生日日期>", and the
    // birthday then inserts "<会员卡号>", which was already passed and stays.
    j.hymc = QStringLiteral("<当前积分>");
    j.dqjf = 7;
    j.hysr = QStringLiteral("<会员卡号>");
    j.hykh = QStringLiteral("K1");
    j.SMS_nr = QStringLiteral("<会员姓名>/<生日日期>");
    EXPECT_EQ(FillSmsTemplate(j, QDateTime::currentDateTime()), QStringLiteral("7/<会员卡号>"));
}

TEST(SmsTexts, SendAndSignOnResults)
{
    // Known codes map to fixed texts. Any other code, such as 1234 or a positive 10054 (only
    // -10054 is known), gets the generic text with its number.
    const std::pair<int, const char *> sends[] = {
        {0, "发送完成！"},          {7001, "数据校验错误！"},         {7020, "余额不足！"},
        {7035, "短信内容无效！"},   {7061, "部分号码或全部号码群发被拒绝！"}, {-10054, "用户未登录，请先登录！"},
        {-3, "发送格式不正确！"},   {-2, "号码为空或发送内容为空！"}, {-1, "网络错误，或调用组件错误！"},
        {1234, "发送失败(代码 1234)"}, {10054, "发送失败(代码 10054)"},
    };
    for (const auto &[code, textUtf8] : sends)
        EXPECT_EQ(SendResultText(code), QString::fromUtf8(textUtf8)) << code;

    // The balance is shown divided by ten with the remainder dropped: 1234 gives 123 and 9 gives
    // 0.
    EXPECT_EQ(SignOnText(0, 1234), QStringLiteral("短信账号登录成功；短信余额：123"));
    EXPECT_EQ(SignOnText(0, 9), QStringLiteral("短信账号登录成功；短信余额：0"));
    // 7010 and 7011 have texts of their own, and -1 or any other code, such as 42, is reported as
    // a network error.
    EXPECT_EQ(SignOnText(7010, 0), QStringLiteral("短信账号登录失败：用户不存在！"));
    EXPECT_EQ(SignOnText(7011, 0), QStringLiteral("短信账号登录失败：密码错误！"));
    EXPECT_EQ(SignOnText(-1, 0), QStringLiteral("短信账号登录失败：网络错误！"));
    EXPECT_EQ(SignOnText(42, 0), QStringLiteral("短信账号登录失败：网络错误！"));
}

TEST(SmsTexts, SendChecksInTheirOrder)
{
    struct Case
    {
        const char *text, *message;
        int select;
    };
    // Blank, whitespace included, is checked first. Traced from the rows, the characters are then
    // tried in the order #, %, &, [, ], and selectStart is the first position of the character
    // reported.
    const Case cases[] = {
        {"", "短信内容不能为空,请重新输入！", -1},
        {" \r\n ", "短信内容不能为空,请重新输入！", -1},
        {"a[b%c%", "短信内容中存在非法字符“%”，请修改后再保存！", 3},
        {"]&x", "短信内容中存在非法字符“&”，请修改后再保存！", 1},
        {"x]y[", "短信内容中存在非法字符“[”，请修改后再保存！", 3},
        {"ab]", "短信内容中存在非法字符“]”，请修改后再保存！", 2},
        {"#%", "短信内容中存在非法字符“#”，请修改后再保存！", 0},
        {"尊敬的会员，生日快乐！", "", -1},
    };
    for (const Case &c : cases) {
        const SmsTextCheck check = CheckSmsText(QString::fromUtf8(c.text));
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.text;
        // The selection start is compared only for a refused text.
        if (!check.ok()) {
            EXPECT_EQ(check.selectStart, c.select) << c.text;
        }
    }
    // The counter trims first and counts down from 60: 4 characters leave 56, and 61 characters
    // give -1.
    EXPECT_EQ(SendSmsText::counter(QStringLiteral("  生日快乐  ")), QStringLiteral("您还可以输入56个字"));
    EXPECT_EQ(SendSmsText::counter(QString(61, QLatin1Char('x'))), QStringLiteral("您还可以输入-1个字"));
}

// --- against the real server ---

using Sms = SmsSession;

TEST_F(Sms, NoSignOnWithoutAutoDlOrAccount)
{
    // Without Sys_Setup.ini the default endpoint list is kept.
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), false);
    SMS_dl();
    EXPECT_EQ(ReadState(Net_Str), SmsSettings::DefaultNet);
    setAccount(QString(), QString(), true);
    SMS_dl();
    // An empty account with auto sign-on on is not signed on either, so the gateway never sees
    // SkInit.
    EXPECT_FALSE(gateway->calls().contains(QStringLiteral("SkInit")));
}

TEST_F(Sms, SaleNotificationIsSentAndLogged)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
    EXPECT_TRUE(SMS_Send_ts(saleJob()));

    const auto sent = gateway->sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].numbers, QStringLiteral("13800000000"));
    // A name with an apostrophe reaches both the message and the log intact.
    EXPECT_EQ(sent[0].message, QStringLiteral("尊敬的O'Neil，您消费12.5元，余额100元。"));
    const auto rows = log();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].tel, QStringLiteral("13800000000"));
    EXPECT_EQ(rows[0].nr, sent[0].message);
    EXPECT_EQ(rows[0].zt, QStringLiteral("发送完成！"));
    EXPECT_EQ(rows[0].uName, QStringLiteral("Cashier1"));
    EXPECT_EQ(rows[0].bz, QStringLiteral("会员消费"));
    EXPECT_TRUE(rows[0].mName.isEmpty());
    EXPECT_EQ(rows[0].sl, 1);
    // A good send shows no message box.
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(Sms, EverySendResultIsLogged)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
    gateway->setRefusedWords({QStringLiteral("违禁")});
    // The three scripted codes answer the next three sends in order.
    gateway->scriptSendCodes({-10054, 1234, 7020});

    EXPECT_FALSE(SMS_Send_ts(saleJob()));
    EXPECT_FALSE(SMS_Send_ts(saleJob()));
    EXPECT_FALSE(SMS_Send_ts(saleJob()));
    // The refused word stops the send at the content check, which is why only three messages reach
    // the gateway.
    EXPECT_FALSE(SMS_Send_ts(saleJob(QStringLiteral("违禁内容"))));   // refused by the content check
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), false);
    gateway->logout();
    // With auto sign-on off and the gateway logged out, the send fails at the content check.
    EXPECT_FALSE(SMS_Send_ts(saleJob()));   // no sign-on at the check

    QStringList zt;
    for (const auto &r : log())
        zt << r.zt;
    // Every outcome is logged with its text, in the order of the sends.
    EXPECT_EQ(zt, (QStringList{QStringLiteral("用户未登录，请先登录！"), QStringLiteral("发送失败(代码 1234)"),
                               QStringLiteral("余额不足！"), QStringLiteral("短信内容含有非法字符：违禁"),
                               QStringLiteral("用户未登录！")}));
    EXPECT_EQ(gateway->sent().size(), 3);
}

TEST_F(Sms, BlankTemplateOrIllegalCharacterSendsNothing)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
    // A blank template is dropped with no message at all.
    EXPECT_FALSE(SMS_Send_ts(saleJob(QStringLiteral("  \t "))));
    EXPECT_TRUE(messages.texts().isEmpty());
    // An illegal character shows the check's message but reaches neither the gateway's check nor
    // its send nor the log.
    EXPECT_FALSE(SMS_Send_ts(saleJob(QStringLiteral("满100减[10]%"))));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信内容中存在非法字符“%”，请修改后再保存！")});
    EXPECT_EQ(messages.boxes().first().caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(gateway->sent().isEmpty());
    EXPECT_TRUE(gateway->checkedTexts().isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(Sms, TheWindowIsShownOnlyWhenAskedAndNotSwitchedOff)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
    int shown = 0;
    // The runner stands in for the modal run. It checks the filled fields, sets the phone and
    // presses F5, which sends and closes.
    SetSendSmsDialogRunner([&](TF_Send_SMS &w) {
        ++shown;
        EXPECT_EQ(w.Label2()->text(), QStringLiteral("00012"));
        EXPECT_EQ(w.Label4()->text(), QStringLiteral("O'Neil"));
        EXPECT_EQ(w.kind(), QStringLiteral("会员消费"));
        // The counter reads 60 minus the length of the current text.
        EXPECT_EQ(w.Label8()->text(), QStringLiteral("您还可以输入%1个字").arg(60 - w.Memo1()->toPlainText().size()));
        w.AdvEdit1()->setText(QStringLiteral("13900000000"));
        QTest::keyClick(w.Memo1(), Qt::Key_F5);
        return w.result();
    });
    Thyxx_SMS job = saleJob();
    // Send_zt asks for the window before sending.
    job.Send_zt = true;
    EXPECT_TRUE(SMS_Send_ts(job));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(gateway->sent().size(), 1);
    EXPECT_EQ(gateway->sent()[0].numbers, QStringLiteral("13900000000"));

    {
        IniFile ini(ProgramFile(QStringLiteral("SysSetup.ini")));
        ini.writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true);
    }
    // With SMS_Send on the window is skipped, so the runner is not called again and the message
    // goes out directly.
    EXPECT_TRUE(SMS_Send_ts(job));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(gateway->sent().size(), 2);
}

TEST_F(Sms, SendWindowRefusesIllegalTextAndSelectsIt)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
    TF_Send_SMS w;
    w.setKind(QStringLiteral("会员交费"));
    w.setMember(QStringLiteral("1"), QStringLiteral("李"), QStringLiteral("13800000000"));
    w.setText(QStringLiteral("满百[减]10%"));
    w.show();
    w.activateWindow();
    // Key clicks need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // F5 from the phone field runs the same checks as the send button.
    QTest::keyClick(w.AdvEdit1(), Qt::Key_F5);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信内容中存在非法字符“%”，请修改后再保存！")});
    // Position 7 is the %; the [ at position 2 comes later in the check order, so it is not
    // reported.
    EXPECT_EQ(w.Memo1()->textCursor().selectedText(), QStringLiteral("%"));
    EXPECT_EQ(w.Memo1()->textCursor().selectionStart(), 7);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(log().isEmpty());

    w.setText(QStringLiteral("   "));
    messages.clear();
    w.Button1()->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信内容不能为空,请重新输入！")});

    // Enter in the phone field moves to the text; the tick writes the setting.
    w.AdvEdit1()->setFocus();
    // Return in the phone field moves the focus on and does not close or send.
    QTest::keyClick(w.AdvEdit1(), Qt::Key_Return);
    EXPECT_TRUE(w.Memo1()->hasFocus());
    EXPECT_TRUE(w.isVisible());
    // The box writes SMS_Send as soon as it changes.
    w.CheckBox1()->setChecked(true);
    EXPECT_TRUE(IniFile(ProgramFile(QStringLiteral("SysSetup.ini"))).readBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send")));
    w.CheckBox1()->setChecked(false);
    // readBool defaults to true here, so a false result shows the key was written, not left
    // missing.
    EXPECT_FALSE(IniFile(ProgramFile(QStringLiteral("SysSetup.ini"))).readBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true));

    // Esc closes without a send and without a log row.
    w.setText(QStringLiteral("生日快乐"));
    // Esc rejects the window without a send and without a log row.
    QTest::keyClick(w.Memo1(), Qt::Key_Escape);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(gateway->sent().isEmpty());
    EXPECT_TRUE(log().isEmpty());

    // 发送 with a good text sends the trimmed text to the trimmed phone and closes with OK.
    w.show();
    w.AdvEdit1()->setText(QStringLiteral(" 13700000000 "));
    w.setText(QStringLiteral("  交费成功  "));
    // The phone and the text are both trimmed before the send and the log.
    w.Button1()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.accepted());
    const auto rows = log();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].tel, QStringLiteral("13700000000"));
    EXPECT_EQ(rows[0].nr, QStringLiteral("交费成功"));
    EXPECT_EQ(rows[0].bz, QStringLiteral("会员交费"));
}

TEST_F(Sms, BalanceAndPasswordChangeGoThroughTheGateway)
{
    // Signs on directly with the host given as "h:1".
    ASSERT_EQ(SMS_dl(QStringLiteral("shop"), QStringLiteral("s3cret"), QStringLiteral("h:1")), 0);
    int balance = 0;
    // The balance comes back raw through the out parameter, not divided as in the sign-on text.
    EXPECT_EQ(SMS_Cxye(balance), 0);
    EXPECT_EQ(balance, 1234);
    EXPECT_EQ(SMS_Xgmm(QStringLiteral("n3w")), 0);
    EXPECT_EQ(gateway->password(), QStringLiteral("n3w"));
    // After the change the old password is refused with 7011.
    EXPECT_EQ(SMS_dl(QStringLiteral("shop"), QStringLiteral("s3cret"), QStringLiteral("h:1")), 7011);
}

TEST_F(Sms, TheQuietSendShowsNothingAndReturnsWhatWouldHaveBeenShown)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true);
    // Each table is renamed away in turn and put back at the end of the loop.
    const char *tables[] = {"SMS_SYS", "SMS_Record"};
    for (const char *name : tables) {
        SCOPED_TRACE(name);
        const QString table = QString::fromUtf8(name);
        ASSERT_TRUE(server.changeFile(QStringLiteral("alter table %1 rename to %1_gone").arg(table)));
        messages.clear();
        // The showing send gives the one message the quiet send must return.
        SMS_Send_ts(saleJob());
        const QStringList shown = messages.texts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(GatewayText::ServerRefused)) << shown[0].toStdString();

        messages.clear();
        // iRet and Result_Str are seeded to show that the quiet overload leaves them alone.
        iRet = 77;
        Result_Str = QStringLiteral("the cashier's last call");
        const qsizetype sentBefore = gateway->sent().size();
        QString zt, failure;
        // The quiet overload returns the text in failure instead of showing it.
        const bool accepted = SMS_Send_ts(saleJob(), zt, failure);
        EXPECT_EQ(failure, shown[0]);
        EXPECT_TRUE(messages.texts().isEmpty());
        EXPECT_EQ(iRet, 77);
        EXPECT_EQ(Result_Str, QStringLiteral("the cashier's last call"));
        // Without the settings nothing is asked of the gateway; without the log the message
        // has gone out all the same.
        const bool logOnly = table == QStringLiteral("SMS_Record");
        EXPECT_EQ(accepted, logOnly);
        EXPECT_EQ(zt, logOnly ? QStringLiteral("发送完成！") : QString());
        EXPECT_EQ(gateway->sent().size() - sentBefore, logOnly ? 1 : 0);
        // The table is restored even though an ASSERT above would end the test early.
        ASSERT_TRUE(server.changeFile(QStringLiteral("alter table %1_gone rename to %1").arg(table)));
    }
}
