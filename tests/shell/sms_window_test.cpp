// The SMS gateway's sign-on in the main window: its status pane and its birthday timer.

#include "sms_session.h"

#include "platform/ini/IniFile.h"
#include "shell/Unit1.h"

#include <QLabel>
#include <QTimer>

namespace {

class Sms : public SmsSession
{
protected:
    void TearDown() override
    {
        window.reset();
        SmsSession::TearDown();
    }
    std::unique_ptr<TForm1> window;
};

TEST_F(Sms, SignOnLoadsTheSettingsAndShowsTheBalanceInTheNewWindow)
{
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true, true);
    {
        IniFile ini(ProgramFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Net"), QStringLiteral("10.0.0.1:80;10.0.0.2:80"));
    }
    ASSERT_EQ(Form1, nullptr);   // as at start-up: the window comes after the sign-on
    SMS_dl();
    EXPECT_EQ(ReadState(SMS_Name), QStringLiteral("shop"));
    EXPECT_TRUE(ReadState(hysr_SMS));
    EXPECT_EQ(ReadState(hyxf_nr), QStringLiteral("尊敬的<会员姓名>，您于<当前日期>消费<消费金额>元，本次积分<本次积分>，当前积分<当前积分>。"));
    EXPECT_EQ(ReadState(Net_Str), QStringLiteral("10.0.0.1:80;10.0.0.2:80"));
    EXPECT_EQ(gateway->lastEndpoints(), QStringLiteral("10.0.0.1:80;10.0.0.2:80"));
    EXPECT_EQ(gateway->calls().mid(0, 2), (QStringList{QStringLiteral("SkLogout"), QStringLiteral("SkInit")}));

    window = std::make_unique<TForm1>();
    EXPECT_EQ(window->RzStatusPane4->text(), QStringLiteral("短信账号登录成功；短信余额：123"));
    EXPECT_TRUE(window->Timer5->isActive());
    EXPECT_EQ(window->Timer5->interval(), 7000);

    // With the window there, a refresh switching the birthday SMS off stops the timer.
    setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"), true, false);
    SMS_dl();
    EXPECT_FALSE(window->Timer5->isActive());
    window->Timer5->stop();
}

TEST_F(Sms, SignOnFailuresAreShownWithoutThePassword)
{
    struct Case
    {
        const char *user, *pass;
        bool down;
        const char *status;
    };
    const Case cases[] = {
        {"nobody", "s3cret", false, "短信账号登录失败：用户不存在！"},
        {"shop", "wrong-pw", false, "短信账号登录失败：密码错误！"},
        {"shop", "s3cret", true, "短信账号登录失败：网络错误！"},
    };
    window = std::make_unique<TForm1>();
    for (const Case &c : cases) {
        gateway->setNetworkDown(c.down);
        setAccount(QString::fromUtf8(c.user), QString::fromUtf8(c.pass), true);
        SMS_dl();
        EXPECT_EQ(window->RzStatusPane4->text(), QString::fromUtf8(c.status));
        EXPECT_FALSE(window->RzStatusPane4->text().contains(QString::fromUtf8(c.pass)));
    }
    EXPECT_TRUE(messages.texts().isEmpty());   // a failed sign-on is shown only in the status bar
    window->Timer5->stop();
}

} // namespace
