// The start-up: starting the companion server by edition, and the splash sequence with
// its captions, steps and waits (recorded, not slept).

#include "core/TF_Welcome.h"
#include "core/U_Start.h"
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace {

// A "SysSetup.ini" of the test's own, and the server starter's calls in one log.
class StartFixture : public ::testing::Test
{
protected:
    QString iniPath() const { return dir.filePath(QStringLiteral("SysSetup.ini")); }
    void writeSoftVer(const QString &value)
    {
        IniFile ini(iniPath());
        ini.writeString(QStringLiteral("user"), QStringLiteral("SoftVer"), value);
    }
    ServerStarter recordingStarter(bool running)
    {
        return {
            [this, running](const QString &name) { log << "find " + name; return running; },
            [this](const QString &name) { log << "start " + name; return true; },
            [this](int ms) { log << "wait " + QString::number(ms); },
        };
    }

    QTemporaryDir dir;
    QStringList log;
};

using StartOpenServer = StartFixture;

TEST_F(StartOpenServer, OnlyEditionsOneAndTwoStartTheServerWhenItIsNotRunning)
{
    const QString find = QStringLiteral("find Qzorin_Member_Server");
    const QString start = QStringLiteral("start Qzorin_Member_Server");
    const QString wait = QStringLiteral("wait 1500");
    struct Case
    {
        const char *softVer;   // nullptr: key absent
        bool running;
        QStringList expected;
    };
    const Case cases[] = {
        {nullptr, false, {}},
        {"0", false, {}},
        {"3", false, {}},
        {"-1", false, {}},
        {"abc", false, {}},
        {"1", false, {find, start, wait}},
        {"2", false, {find, start, wait}},
        {" 2 ", false, {find, start, wait}},
        {"1", true, {find}},
        {"2", true, {find}},
    };
    for (const Case &c : cases) {
        QFile::remove(iniPath());
        if (c.softVer)
            writeSoftVer(QString::fromLatin1(c.softVer));
        log.clear();
        Open_Server(iniPath(), recordingStarter(c.running));
        EXPECT_EQ(log, c.expected) << "SoftVer " << (c.softVer ? c.softVer : "absent") << " running " << c.running;
    }
}

TEST_F(StartOpenServer, AFailedStartStillWaitsAndAnErrorIsSwallowed)
{
    writeSoftVer(QStringLiteral("1"));
    ServerStarter starter = recordingStarter(false);
    starter.start = [this](const QString &) { log << "start failed"; return false; };
    Open_Server(iniPath(), starter);
    EXPECT_EQ(log, (QStringList{"find Qzorin_Member_Server", "start failed", "wait 1500"}));

    log.clear();
    starter.findProcess = [](const QString &) -> bool { throw std::runtime_error("no process table"); };
    EXPECT_NO_THROW(Open_Server(iniPath(), starter));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(StartOpenServer, ReadsTheUserSection)
{
    {
        IniFile ini(iniPath());
        ini.writeString(QStringLiteral("USER"), QStringLiteral("Server_Name"), QStringLiteral(" 10.0.0.5 "));
        ini.writeString(QStringLiteral("user"), QStringLiteral("server_port"), QStringLiteral("8021"));
    }
    UserSettings s = ReadUserSettings(iniPath());
    EXPECT_EQ(s.server_name, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(s.server_port, QStringLiteral("8021"));
    EXPECT_EQ(s.SoftVer, 0);

    s = ReadUserSettings(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_TRUE(s.server_name.isEmpty());
    EXPECT_TRUE(s.server_port.isEmpty());
    EXPECT_EQ(s.SoftVer, 0);
}

// The splash on the offscreen screen, with the real Open_Server on a recording starter and
// the other steps recording the caption that is up while they run.
class StartSplash : public StartFixture
{
protected:
    StartSteps steps(bool sessionOpens)
    {
        StartSteps s;
        s.Open_Server = [this] { log << "Open_Server under " + current(); Open_Server(iniPath(), recordingStarter(false)); };
        s.LinkData = [this, sessionOpens] { log << "LinkData under " + current(); return sessionOpens; };
        s.Load_Xtcs = [this] { log << "Load_Xtcs under " + current(); };
        s.SMS_dl = [this] { log << "SMS_dl under " + current(); };
        s.wait = [this](int ms) { log << "wait " + QString::number(ms); };
        s.processMessages = [this] { log << "messages"; };
        return s;
    }
    QString current() const { return splash ? splash->caption() : QStringLiteral("no splash"); }

    TF_Welcome *splash = nullptr;
};

TEST_F(StartSplash, ShowsItsThreeCaptionsEachBeforeItsStepThenCloses)
{
    writeSoftVer(QStringLiteral("1"));
    TF_Welcome welcome(steps(true));
    splash = &welcome;
    EXPECT_EQ(welcome.caption(), StartText::Starting);
    EXPECT_EQ(welcome.size(), QSize(714, 511));
    EXPECT_TRUE(welcome.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(log.isEmpty()) << "nothing runs before the window is shown";

    welcome.setFirstTickDelay(0);
    EXPECT_EQ(welcome.exec(), QDialog::Accepted);
    const QStringList expected = {
        "Open_Server under 正在连接服务器....",
        "find Qzorin_Member_Server",
        "start Qzorin_Member_Server",
        "wait 1500",   // the server's own start-up
        "wait 1500",   // and the sequence's wait before the session
        "LinkData under 正在连接服务器....",
        "messages",
        "Load_Xtcs under 正在加载系统参数....",
        "wait 1000",
        "messages",
        "SMS_dl under 正在验证用户信息....",
        "wait 1000",
        "messages",
    };
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(welcome.isVisible());
}

TEST_F(StartSplash, LeavingTheServerAddressDialogStopsTheSequence)
{
    TF_Welcome welcome(steps(false));
    splash = &welcome;
    welcome.setFirstTickDelay(0);
    EXPECT_EQ(welcome.exec(), QDialog::Rejected) << "the program must end";
    EXPECT_EQ(log, (QStringList{"Open_Server under 正在连接服务器....", "wait 1500", "LinkData under 正在连接服务器...."}));
    EXPECT_EQ(welcome.caption(), StartText::Connecting);
}

} // namespace
