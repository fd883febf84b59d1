// The SMS centre's settings tab against a real server: the account's sign-on, balance and
// password change, the switches and templates kept in SMS_SYS and the shared state, and the
// password kept off the screen and out of every message.

#include "sms_centre_fixture.h"

#include "core/logic/session/Folders.h"
#include "platform/ini/IniFile.h"
#include "sms/logic/SmsCentre.h"
#include "sms/ui/TF_SMS_Pass.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// The whole settings row in one string, so a test can tell whether anything in SMS_SYS changed.
const char *const SettingsRow = "select SMS_Name,SMS_Pass,net,hysr,hyjf,hyxf,dhjf,hysr_nr,hyjf_nr,hyxf_nr,dhjf_nr,Auto_dl from SMS_SYS";

} // namespace

TEST_F(SmsCentre, SettingsRoundTripThroughTheRow)
{
    const QString before = row(QString::fromLatin1(SettingsRow));
    {
        TF_SMS w;
        // Opening fills the tab and writes nothing back.
        EXPECT_EQ(row(QString::fromLatin1(SettingsRow)), before);
        EXPECT_EQ(w.templateMemo(0)->toPlainText(), QStringLiteral("尊敬的<会员姓名>，祝您生日快乐！"));
        // The counter under the birthday template is the one a send would show for the same text.
        EXPECT_EQ(child<QLabel>(w, "Label6")->text(), SendSmsText::counter(w.templateMemo(0)->toPlainText()));

        // Each click flips a switch; the row read after the window closes shows switches 0, 2 and
        // 4 on and 1 and 3 off.
        for (int i : {0, 2, 4})
            w.switchBox(i)->click();
        // The spaces around the exchange template are trimmed on save, as the shared dhjf_nr
        // shows.
        w.templateMemo(3)->setPlainText(QStringLiteral("  兑换<兑换积分>分，余<当前积分>分  "));
        click(w, "SaveButton4");
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存成功！")});
        // Saving also copies the switches and the template into the shared state that ReadState
        // reads.
        EXPECT_TRUE(ReadState(hysr_SMS));
        EXPECT_TRUE(ReadState(hyxf_SMS));
        EXPECT_FALSE(ReadState(hyjf_SMS));
        EXPECT_EQ(ReadState(dhjf_nr), QStringLiteral("兑换<兑换积分>分，余<当前积分>分"));
    }
    // Booleans are written as -1 and stored as 1; the row reads back into a new window.
    EXPECT_EQ(row(QStringLiteral("select hysr,hyjf,hyxf,dhjf,Auto_dl,dhjf_nr from SMS_SYS")),
              QStringLiteral("True|False|True|False|True|兑换<兑换积分>分，余<当前积分>分"));
    // A second window, built after the first is gone, takes all five switches and the template
    // from the row.
    TF_SMS again;
    const bool expected[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(again.switchBox(i)->isChecked(), expected[i]) << i;
    EXPECT_EQ(again.templateMemo(3)->toPlainText(), QStringLiteral("兑换<兑换积分>分，余<当前积分>分"));
    // A switch click writes hysr and the shared flag at once, with no save button pressed.
    again.switchBox(0)->click();
    EXPECT_EQ(row(QStringLiteral("select hysr from SMS_SYS")), QStringLiteral("False"));
    EXPECT_FALSE(ReadState(hysr_SMS));
}

// The birthday, top-up and consumption templates refuse the characters a send refuses; the
// exchange template is only refused when blank.
TEST_F(SmsCentre, TemplatesAreCheckedBeforeTheyAreSaved)
{
    // One text tried against each template; select is where the selection of the offending
    // character must start.
    struct Case
    {
        const char *text, *message;
        int select;   // selection start, -1 none
    };
    // Offsets count characters: in 满100减10%# the # is the ninth, at 8, and the % before it passes.
    const Case cases[] = {
        {"  \n ", "短信内容不能为空,请重新输入！", -1},
        {"生日[快乐]", "短信内容中存在非法字符“[”，请修改后再保存！", 2},
        {"满100减10%#", "短信内容中存在非法字符“#”，请修改后再保存！", 8},
        {"A&B", "短信内容中存在非法字符“&”，请修改后再保存！", 1},
        {"x]", "短信内容中存在非法字符“]”，请修改后再保存！", 1},
        {"尊敬的<会员姓名>：您好", "保存成功！", -1},
    };
    TF_SMS w;
    const char *columns[] = {"hysr_nr", "hyjf_nr", "hyxf_nr", "dhjf_nr"};
    const char *saves[] = {"SaveButton1", "SaveButton2", "SaveButton3", "SaveButton4"};
    // The four columns and save buttons are indexed by i, so SmsTemplateCount must not exceed
    // four.
    for (int i = 0; i < SmsTemplateCount; ++i) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(columns[i]) + ": " + c.text);
            const bool exchange = SmsSwitch(i) == SmsSwitch::Exchange;
            // For the exchange template only the blank text fails, so every case with a bad
            // character expects success there.
            const QString message = exchange && c.select >= 0 ? QStringLiteral("保存成功！") : QString::fromUtf8(c.message);
            const QString before = row(QStringLiteral("select %1 from SMS_SYS").arg(QLatin1String(columns[i])));
            messages.clear();
            w.templateMemo(i)->setPlainText(QString::fromUtf8(c.text));
            click(w, saves[i]);
            EXPECT_EQ(messages.texts(), QStringList{message});
            const QString after = row(QStringLiteral("select %1 from SMS_SYS").arg(QLatin1String(columns[i])));
            // A refused template keeps its text and selects just the offending character for the
            // operator to edit.
            if (c.select >= 0 && !exchange) {
                EXPECT_EQ(w.templateMemo(i)->textCursor().selectionStart(), c.select);
                EXPECT_EQ(w.templateMemo(i)->textCursor().selectedText().size(), 1);
            }
            // Success stores the text as typed; a refusal leaves the column as it was.
            if (message == QStringLiteral("保存成功！"))
                EXPECT_EQ(after, QString::fromUtf8(c.text));
            else
                EXPECT_EQ(after, before);
        }
    }
    // 61 characters: the counter goes below nought and the text is kept whole.
    const QString longText(61, QChar(u'好'));
    w.templateMemo(1)->setPlainText(longText);
    // 61 characters against a limit of 60 leave 60 - 61 = -1.
    EXPECT_EQ(child<QLabel>(w, "Label8")->text(), QStringLiteral("您还可以输入-1个字"));
    click(w, "SaveButton2");
    EXPECT_EQ(row(QStringLiteral("select hyjf_nr from SMS_SYS")), longText);
    click(w, "ClearButton2");
    EXPECT_TRUE(w.templateMemo(1)->toPlainText().isEmpty());
}

// With SMS_SYS renamed, both the immediate write of a switch and the save of a template fail: the
// switch springs back, the shared state keeps its old values, and each failure gives one message
// starting with the server-refusal text.
TEST_F(SmsCentre, AWriteTheServerRefusesIsNotReportedAsSaved)
{
    // Opened before the table is renamed, so the window loads its settings normally.
    TF_SMS w;
    ASSERT_TRUE(server.changeFile(QStringLiteral("alter table SMS_SYS rename to SMS_SYS_gone")));
    messages.clear();
    w.switchBox(1)->click();
    EXPECT_FALSE(w.switchBox(1)->isChecked());
    EXPECT_FALSE(ReadState(hyjf_SMS));
    w.templateMemo(0)->setPlainText(QStringLiteral("生日快乐"));
    click(w, "SaveButton1");
    EXPECT_NE(ReadState(hysr_nr), QStringLiteral("生日快乐"));
    const QStringList shown = messages.texts();
    ASSERT_EQ(shown.size(), 2);
    for (const QString &text : shown)
        EXPECT_TRUE(text.startsWith(GatewayText::ServerRefused)) << text.toStdString();
    // Restores the table for the tests that follow.
    ASSERT_TRUE(server.changeFile(QStringLiteral("alter table SMS_SYS_gone rename to SMS_SYS")));
}

TEST_F(SmsCentre, SignOnKeepsTheAccountOnlyWhenTheGatewayTakesIt)
{
    TF_SMS w;
    auto *user = child<QLineEdit>(w, "AdvEdit1");
    auto *pass = child<QLineEdit>(w, "AdvEdit2");
    auto *net = child<QComboBox>(w, "ComboBox1");
    auto *balance = child<QLabel>(w, "Label18");
    // The password edit masks its text from the start.
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    const QString before = row(QString::fromLatin1(SettingsRow));

    struct Case
    {
        const char *user, *pass;
        bool down;
        const char *message;
    };
    // Each refusal is tried in the same window; the last uses the right account with the network
    // down.
    const Case refusals[] = {
        {"  ", "s3cret", false, "用户名称不能为空,请重新输入！"},
        {"shop", " ", false, "用户密码不能为空,请重新输入！"},
        {"nobody", "s3cret", false, "用户名不存在或错误，请重新输入！"},
        {"shop", "guess", false, "密码错误，请重新输入！"},
        {"shop", "s3cret", true, "登录出错,请检查网络！"},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.message);
        messages.clear();
        gateway->setNetworkDown(c.down);
        user->setText(QString::fromUtf8(c.user));
        pass->setText(QString::fromUtf8(c.pass));
        click(w, "Button1");
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        // No refusal touches the row, the shared account or Sys_Setup.ini.
        EXPECT_EQ(row(QString::fromLatin1(SettingsRow)), before);
        EXPECT_TRUE(ReadState(SMS_Name).isEmpty());
        EXPECT_FALSE(QFile::exists(DataFile(QStringLiteral("Sys_Setup.ini"))));
    }
    gateway->setNetworkDown(false);

    {
        // Endpoints under Net1, which the gateway receives when the network choice is index 1;
        // after sign-on they are also found under the Net key.
        IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Net1"), QStringLiteral("a.example:1;b.example:2"));
    }
    messages.clear();
    // Spaces around the account are dropped: the row and the shared state hold shop and s3cret.
    user->setText(QStringLiteral(" shop "));
    pass->setText(QStringLiteral(" s3cret "));
    net->setCurrentIndex(1);
    click(w, "Button1");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("登录成功！")});
    EXPECT_EQ(gateway->lastEndpoints(), QStringLiteral("a.example:1;b.example:2"));
    EXPECT_EQ(row(QStringLiteral("select SMS_Name,SMS_Pass,net from SMS_SYS")), QStringLiteral("shop|s3cret|1"));
    EXPECT_EQ(ReadState(SMS_Name), QStringLiteral("shop"));
    EXPECT_EQ(ReadState(SMS_Pass), QStringLiteral("s3cret"));
    EXPECT_EQ(ReadState(SMS_Net), 1);
    EXPECT_EQ(IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).readString(QStringLiteral("SMS"), QStringLiteral("Net")),
              QStringLiteral("a.example:1;b.example:2"));
    // The balance follows at once: 1234 tenths are 123 messages.
    EXPECT_EQ(balance->text(), QStringLiteral("123条"));

    // 1000 tenths show as 100 messages, as 1234 showed as 123.
    gateway->setBalance(1000);
    click(w, "Button2");
    EXPECT_EQ(balance->text(), QStringLiteral("100条"));
    // A gateway that gives no balance leaves the last one shown, unsaid.
    gateway->logout();
    messages.clear();
    click(w, "Button2");
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(balance->text(), QStringLiteral("100条"));

    // Nothing on the screen and no message shows the password.
    for (const QLabel *label : w.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("s3cret"))) << label->objectName().toStdString();
    for (const QString &text : messages.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    // The masked display differs from the real text, so the edit never shows it.
    EXPECT_NE(pass->displayText(), pass->text());
}

TEST_F(SmsCentre, EnterWalksTheAccountToSignOnAndPressesIt)
{
    TF_SMS w;
    auto *user = child<QLineEdit>(w, "AdvEdit1");
    // Brings forward the tab page that holds the account edits, in any tab widget, so they are
    // visible and can take focus.
    for (QTabWidget *tabs : w.findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(user))
                tabs->setCurrentIndex(i);
    w.show();
    QApplication::setActiveWindow(&w);
    // Key clicks and focus moves need the window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // user -> password -> 登录
    user->setFocus();
    user->setText(QStringLiteral("shop"));
    QTest::keyClick(user, Qt::Key_Return);
    auto *pass = child<QLineEdit>(w, "AdvEdit2");
    ASSERT_EQ(QApplication::focusWidget(), pass);
    pass->setText(QStringLiteral("s3cret"));
    QTest::keyClick(pass, Qt::Key_Return);
    auto *signOn = child<QPushButton>(w, "Button1");
    ASSERT_EQ(QApplication::focusWidget(), signOn);
    EXPECT_TRUE(messages.texts().isEmpty()) << "moving to 登录 signs nothing on";
    // Enter on the focused 登录 button is what signs on.
    QTest::keyClick(signOn, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("登录成功！")});
    EXPECT_EQ(ReadState(SMS_Name), QStringLiteral("shop"));
}

// The demo's simulated gateway, chosen by "SysSetup.ini" [SMS] Simulator=1, knows one
// account: demo / 123456 unless [SMS] SimulatorUser and SimulatorPassword say otherwise.
TEST_F(SmsCentre, TheSimulatorSignsOnOnlyItsConfiguredAccount)
{
    // Settings written here are read when the gateway is chosen again inside signOn.
    IniFile settings(DataFile(QStringLiteral("SysSetup.ini")));
    settings.writeString(QStringLiteral("SMS"), QStringLiteral("Simulator"), QStringLiteral("1"));
    struct Case
    {
        const char *user, *pass, *message;
    };
    const auto signOn = [&](const std::initializer_list<Case> &cases) {
        SetSmsGateway(nullptr);   // chosen again, as at a start of the program
        TF_SMS w;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.user) + "/" + c.pass);
            messages.clear();
            child<QLineEdit>(w, "AdvEdit1")->setText(QString::fromUtf8(c.user));
            child<QLineEdit>(w, "AdvEdit2")->setText(QString::fromUtf8(c.pass));
            click(w, "Button1");
            // value(0) gives an empty string when no message appears, so silence fails the check.
            EXPECT_EQ(messages.texts().value(0), QString::fromUtf8(c.message));
        }
    };
    signOn({
        {"demo", "wrong", "密码错误，请重新输入！"},
        {"anyone", "123456", "用户名不存在或错误，请重新输入！"},
        {"demo", "123456", "登录成功！"},
    });
    // The successful demo sign-on is the account kept in SMS_SYS.
    EXPECT_EQ(row(QStringLiteral("select SMS_Name from SMS_SYS")), QStringLiteral("demo"));

    // A configured account replaces demo: the old name is then unknown and the old password wrong.
    settings.writeString(QStringLiteral("SMS"), QStringLiteral("SimulatorUser"), QStringLiteral("shop2"));
    settings.writeString(QStringLiteral("SMS"), QStringLiteral("SimulatorPassword"), QStringLiteral("Pw-9"));
    signOn({
        {"demo", "123456", "用户名不存在或错误，请重新输入！"},
        {"shop2", "123456", "密码错误，请重新输入！"},
        {"shop2", "Pw-9", "登录成功！"},
    });
}

TEST_F(SmsCentre, PasswordChangeChecksThenChangesGatewayRowAndSharedCopy)
{
    // Signs on at the gateway first, 0 meaning success, so the change has an account to work on.
    ASSERT_EQ(SMS_dl(QStringLiteral("shop"), QStringLiteral("s3cret"), QStringLiteral("h:1")), 0);
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), false);
    {
        QWriteLocker lock(&StateLock());
        // The shared copy is the password the dialog's old-password check compares with, as the
        // second dialog below shows.
        SMS_Pass = QStringLiteral("s3cret");
    }
    struct Case
    {
        const char *old, *fresh, *confirm, *message;
    };
    // Blank old or new passwords, a confirmation that differs and a wrong old password each leave
    // the gateway's password and the dialog as they were.
    const Case refusals[] = {
        {" ", "n3w", "n3w", "原始密码不能为空！"},
        {"s3cret", " ", "", "新密码不能为空，请重新输入！"},
        {"s3cret", "n3w", "n3w2", "两次输入的密码不相同，请重新输入！"},
        {"wrong", "n3w", "n3w", "原始密码不能正确，请重新输入！"},
    };
    // Shown so the checks below can see it stay open.
    TF_SMS_Pass w;
    w.show();
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.message);
        messages.clear();
        w.Edit3()->setText(QString::fromUtf8(c.old));
        w.Edit4()->setText(QString::fromUtf8(c.fresh));
        w.Edit5()->setText(QString::fromUtf8(c.confirm));
        w.Button1()->click();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(gateway->password(), QStringLiteral("s3cret"));
        EXPECT_TRUE(w.isVisible());
    }
    for (QLineEdit *e : {w.Edit3(), w.Edit4(), w.Edit5()})
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);

    // Signed off at the gateway: said, nothing changes, the dialog stays.
    gateway->logout();
    messages.clear();
    w.Edit3()->setText(QStringLiteral("s3cret"));
    w.Edit4()->setText(QStringLiteral("n3w"));
    w.Edit5()->setText(QStringLiteral("n3w"));
    w.Button1()->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("用户还未登录，请先登录！")});
    EXPECT_TRUE(w.isVisible());

    // Signed on again, the same three fields now go through.
    ASSERT_EQ(SMS_dl(QStringLiteral("shop"), QStringLiteral("s3cret"), QStringLiteral("h:1")), 0);
    messages.clear();
    QTest::keyClick(w.Edit5(), Qt::Key_Return);   // Enter in the last field presses 确认修改
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("修改密码成功！请保管好您的帐号和密码，以免被盗用或丢失！")});
    // The dialog closes accepted, and the gateway, SMS_SYS and the shared copy all hold n3w.
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(gateway->password(), QStringLiteral("n3w"));
    EXPECT_EQ(row(QStringLiteral("select SMS_Pass from SMS_SYS")), QStringLiteral("n3w"));
    EXPECT_EQ(ReadState(SMS_Pass), QStringLiteral("n3w"));

    // A second change in the same run is compared with the new password.
    TF_SMS_Pass second;
    second.Edit3()->setText(QStringLiteral("s3cret"));
    second.Edit4()->setText(QStringLiteral("n4w"));
    second.Edit5()->setText(QStringLiteral("n4w"));
    messages.clear();
    // Called directly; the old s3cret typed above is now refused because the check uses n3w.
    second.Button1Click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("原始密码不能正确，请重新输入！")});
}
