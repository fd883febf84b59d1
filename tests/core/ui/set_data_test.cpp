// The server-address dialog against the real server: the test opens the session, 保存
// writes only after a successful test, and every way out but a save tells the caller to
// end the program.

#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/session/U_Start.h"
#include "core/ui/TF_Set_Data.h"
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class SetData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        CloseTillSession();
        CreateDM();
        GetGUID();
        DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
    }
    void TearDown() override { CloseTillSession(); }

    QString iniPath() const { return dir.filePath(QStringLiteral("SysSetup.ini")); }
    QString port() const { return QString::number(server.port()); }

    static QLineEdit *edit(QDialog &d, const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name)); }
    static QPushButton *button(QDialog &d, const char *name) { return d.findChild<QPushButton *>(QLatin1String(name)); }
    static void showActive(QDialog &d)
    {
        d.show();
        QApplication::setActiveWindow(&d);
        QCoreApplication::processEvents();
    }
    // Pressing 测试 with the given fields, on a shown dialog.
    void runTest(TF_Set_Data &d, const QString &host, const QString &p)
    {
        d.setEndpoint(host, p);
        messages.clear();
        button(d, "Button1")->click();
    }

    ServerProcess server;
    QTemporaryDir dir;
    MessageRecorder messages;
};

TEST_F(SetData, TestOpensTheSessionOnlyOnAnEndpointThatAnswers)
{
    // A port where nothing listens.
    quint16 unused = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        unused = probe.serverPort();
    }
    struct Case
    {
        QString host, port;
        bool opens;
        QString reason;   // a part of the reason shown after "连接服务器失败！"
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), port(), true, {}},
        {QStringLiteral("  127.0.0.1 "), QStringLiteral(" %1 ").arg(port()), true, {}},
        {QStringLiteral("127.0.0.1"), QStringLiteral("abc"), false, QStringLiteral("端口号无效：abc")},
        {QStringLiteral("127.0.0.1"), QString(), false, QStringLiteral("端口号无效")},
        {QStringLiteral("127.0.0.1"), QStringLiteral("70000"), false, QStringLiteral("端口号无效：70000")},
        {QString(), port(), false, {}},
        {QStringLiteral("127.0.0.1"), QString::number(unused), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.host + u'|' + c.port).toStdString());
        TF_Set_Data d(iniPath());
        runTest(d, c.host, c.port);
        ASSERT_EQ(messages.boxes().size(), 1);
        const Msg::Shown box = messages.boxes()[0];
        if (c.opens) {
            EXPECT_EQ(box.text, SetDataText::TestDone);
            EXPECT_TRUE(d.failure().isEmpty());
        } else {
            // Every failure says why, on the line after the dialog's own text.
            EXPECT_TRUE(box.text.startsWith(SetDataText::TestFailed + u'\n')) << box.text.toStdString();
            EXPECT_GT(box.text.size(), SetDataText::TestFailed.size() + 1);
            EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
            EXPECT_EQ(d.failure(), box.text);
        }
        EXPECT_EQ(box.caption, QStringLiteral("系统信息"));
        EXPECT_EQ(box.icon, Msg::Icon::Information);
        EXPECT_EQ(button(d, "Button2")->isEnabled(), c.opens);
        EXPECT_EQ(_Server != nullptr, c.opens);
        if (c.opens) {
            EXPECT_TRUE(Test_Net());
        }
        EXPECT_FALSE(QFile::exists(iniPath())) << "a test writes nothing";
    }
}

// A second till, or another user's, without the server's session password: the server's
// refusal reaches the user, in the test's box and in the dialog the start-up shows.
TEST_F(SetData, ARefusedSessionPasswordIsShownWithTheServersReason)
{
    const QString refused = SetDataText::TestFailed + QStringLiteral("\n会话密码不正确，连接被拒绝");
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = QStringLiteral("another shop's secret");
    {
        TF_Set_Data d(iniPath());
        runTest(d, QStringLiteral("127.0.0.1"), port());
        EXPECT_EQ(messages.texts(), QStringList{refused});
        EXPECT_EQ(d.failure(), refused);
        EXPECT_FALSE(button(d, "Button2")->isEnabled());
        EXPECT_EQ(_Server, nullptr);
    }

    // The start-up: the saved endpoint is refused, and the dialog comes up saying why.
    ASSERT_FALSE(Load_Server(QStringLiteral("127.0.0.1"), port()));
    QString shown;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TF_Set_Data *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown = d->failure();
        d->reject();
    });
    QString host = QStringLiteral("127.0.0.1"), p = port();
    EXPECT_FALSE(ShowServerAddressDialog(iniPath(), host, p));
    EXPECT_EQ(shown, refused);

    // Once the endpoint answers, nothing old is shown.
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
    ASSERT_TRUE(Load_Server(QStringLiteral("127.0.0.1"), port()));
    EXPECT_TRUE(LastServerError().isEmpty());
}

// The steps the README gives for a second till: its own "SysSetup.ini" [user] with the
// server's address and port and a copy of the server's session password.
TEST_F(SetData, ASecondTillConnectsWithACopyOfTheSessionPassword)
{
    // Nothing of the fixture's: the password comes from the till's own file.
    CloseTillSession();
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")].clear();
    SetDataFolder(dir.path());
    {
        IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
        ini.writeString(QStringLiteral("user"), QStringLiteral("server_name"), QStringLiteral("127.0.0.1"));
        ini.writeString(QStringLiteral("user"), QStringLiteral("server_port"), port());
        ini.writeString(QStringLiteral("user"), QStringLiteral("session_password"), ServerProcess::password());
    }
    int prompts = 0;
    SetServerAddressPrompt([&](QString &, QString &) { ++prompts; return false; });
    const bool linked = LinkData();
    SetServerAddressPrompt(nullptr);
    SetDataFolder(QString());
    EXPECT_TRUE(linked) << LastServerError().toStdString();
    EXPECT_EQ(prompts, 0);
    EXPECT_NE(_Server, nullptr);
}

TEST_F(SetData, SaveWritesOnlyAfterASuccessfulTestAndChecksTheFields)
{
    TF_Set_Data d(iniPath());
    EXPECT_EQ(d.windowTitle(), SetDataText::Caption);
    showActive(d);
    d.setEndpoint(QStringLiteral("127.0.0.1"), port());
    ASSERT_FALSE(button(d, "Button2")->isEnabled());
    button(d, "Button2")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << "保存 does nothing before a test";
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_TRUE(d.isVisible());

    runTest(d, QStringLiteral("127.0.0.1"), port());
    ASSERT_TRUE(button(d, "Button2")->isEnabled());

    struct Case
    {
        QString host, port, message;
        const char *focus;
    };
    const Case cases[] = {
        {QString(), port(), SetDataText::EmptyAddress, "Edit1"},
        {QStringLiteral("   "), QString(), SetDataText::EmptyAddress, "Edit1"},   // the address is checked first
        {QStringLiteral("127.0.0.1"), QStringLiteral("  "), SetDataText::EmptyPort, "Edit2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.host + u'|' + c.port).toStdString());
        d.setEndpoint(c.host, c.port);
        button(d, "Button1")->setFocus();
        messages.clear();
        button(d, "Button2")->click();
        ASSERT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
        EXPECT_EQ(d.focusWidget(), edit(d, c.focus));
        EXPECT_FALSE(QFile::exists(iniPath()));
        EXPECT_TRUE(d.isVisible());
    }

    d.setEndpoint(QStringLiteral(" 127.0.0.1 "), QStringLiteral(" %1 ").arg(port()));
    messages.clear();
    button(d, "Button2")->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const UserSettings saved = ReadUserSettings(iniPath());
    EXPECT_EQ(saved.server_name, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(saved.server_port, port());
    EXPECT_EQ(d.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.port(), port());
}

TEST_F(SetData, AFailedTestTakesBackAnEarlierSuccess)
{
    TF_Set_Data d(iniPath());
    runTest(d, QStringLiteral("127.0.0.1"), port());
    ASSERT_TRUE(button(d, "Button2")->isEnabled());
    runTest(d, QStringLiteral("127.0.0.1"), QStringLiteral("1"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(SetDataText::TestFailed));
    EXPECT_FALSE(button(d, "Button2")->isEnabled());
    button(d, "Button2")->click();
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SetData, EnterWalksToThePortAndTestsFromThere)
{
    TF_Set_Data d(iniPath());
    showActive(d);
    d.setEndpoint(QStringLiteral("127.0.0.1"), port());
    edit(d, "Edit1")->setFocus();
    QTest::keyClick(edit(d, "Edit1"), Qt::Key_Return);
    EXPECT_EQ(d.focusWidget(), edit(d, "Edit2"));
    EXPECT_TRUE(messages.texts().isEmpty());

    QTest::keyClick(edit(d, "Edit2"), Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{SetDataText::TestDone});
    EXPECT_TRUE(button(d, "Button2")->isEnabled());
    QTest::keyClick(edit(d, "Edit2"), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible()) << "Enter never saves";
    EXPECT_FALSE(QFile::exists(iniPath()));
}

// The first test keeps the certificate the server shows; a test held to another one is
// refused with the reason and saves nothing until the field is cleared.
TEST_F(SetData, TheFingerprintIsKeptAtTheFirstTestAndHoldsTheServerToIt)
{
    TF_Set_Data d(iniPath());
    showActive(d);
    runTest(d, QStringLiteral("127.0.0.1"), port());
    const QString shown = d.fingerprint();
    EXPECT_EQ(shown.size(), 95) << shown.toStdString();
    EXPECT_TRUE(server.log().contains(shown)) << "the one the server printed at its start";
    button(d, "Button2")->click();
    EXPECT_EQ(GetServerFingerprint(iniPath()), shown);

    ServerProcess other;   // another server (another key) on the address
    ASSERT_TRUE(other.start()) << other.log().toStdString();
    TF_Set_Data again(iniPath());
    showActive(again);
    again.setFingerprint(shown);
    runTest(again, QStringLiteral("127.0.0.1"), QString::number(other.port()));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(SetDataText::TestFailed + QStringLiteral("\n服务器证书已改变")))
        << messages.texts()[0].toStdString();
    EXPECT_FALSE(button(again, "Button2")->isEnabled());
    EXPECT_EQ(_Server, nullptr);

    // Typing in the field after a good test takes the save back: only what a test met is kept.
    again.setFingerprint(QString());
    runTest(again, QStringLiteral("127.0.0.1"), QString::number(other.port()));
    EXPECT_EQ(messages.texts(), QStringList{SetDataText::TestDone});
    EXPECT_NE(again.fingerprint(), shown);
    QTest::keyClick(edit(again, "Edit3"), Qt::Key_A);
    EXPECT_FALSE(button(again, "Button2")->isEnabled());
}

// The changed-certificate reason is long and ends in its advice: the dialog grows to show all
// of it, whether it is set before the dialog shows (the start-up) or after a test.
TEST_F(SetData, TheDialogGrowsToShowTheWholeReason)
{
    TF_Set_Data first(iniPath());
    showActive(first);
    runTest(first, QStringLiteral("127.0.0.1"), port());
    const QString pinned = first.fingerprint();
    ServerProcess other;
    ASSERT_TRUE(other.start()) << other.log().toStdString();

    const auto fits = [](TF_Set_Data &d) {
        const QLabel *label = d.findChild<QLabel *>(QStringLiteral("FailureLabel"));
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isVisible());
        EXPECT_TRUE(label->text().contains(QStringLiteral("再在“数据库设置”中清除或改为新指纹"))) << label->text().toStdString();
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << "the longest word (a fingerprint) fits";
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line fits";
        EXPECT_TRUE(d.rect().contains(label->geometry()));
        for (const char *name : {"Button1", "Button2", "Button3"})
            EXPECT_TRUE(d.rect().contains(button(d, name)->geometry())) << name;
    };
    {
        TF_Set_Data d(iniPath());
        showActive(d);
        d.setFingerprint(pinned);
        runTest(d, QStringLiteral("127.0.0.1"), QString::number(other.port()));
        ASSERT_TRUE(d.failure().contains(QStringLiteral("服务器证书已改变"))) << d.failure().toStdString();
        fits(d);
        // The start-up sets the reason before it shows the dialog.
        TF_Set_Data startUp(iniPath());
        startUp.setFailure(d.failure().section(u'\n', 1));
        showActive(startUp);
        fits(startUp);
    }
}

// The start-up keeps the fingerprint of the first server it reaches in SysSetup.ini and
// refuses another server later, saying why in the dialog it shows.
TEST_F(SetData, TheStartUpPinsTheFirstServerAndRefusesAnother)
{
    SetDataFolder(dir.path());
    ASSERT_TRUE(SaveServerAddress(SessionConfig::iniFile(), QStringLiteral("127.0.0.1"), port()));
    int prompts = 0;
    QString reason;
    SetServerAddressPrompt([&](QString &, QString &) {
        ++prompts;
        reason = LastServerError();
        return false;
    });
    EXPECT_TRUE(LinkData()) << LastServerError().toStdString();
    const QString pinned = GetServerFingerprint(SessionConfig::iniFile());
    EXPECT_EQ(pinned, ServerFingerprint());
    EXPECT_TRUE(server.log().contains(pinned));
    EXPECT_TRUE(Test_Net());

    CloseTillSession();
    ServerProcess other;
    ASSERT_TRUE(other.start()) << other.log().toStdString();
    ASSERT_TRUE(SaveServerAddress(SessionConfig::iniFile(), QStringLiteral("127.0.0.1"), QString::number(other.port())));
    EXPECT_FALSE(LinkData());
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("服务器证书已改变"))) << reason.toStdString();
    EXPECT_EQ(GetServerFingerprint(SessionConfig::iniFile()), pinned) << "a refusal changes nothing";
    SetServerAddressPrompt(nullptr);
    SetDataFolder(QString());
}

// The session opening's view: the dialog pre-filled, true only after a save.
TEST_F(SetData, EveryWayOutButASaveEndsTheProgram)
{
    const std::function<void(TF_Set_Data &)> ways[] = {
        [](TF_Set_Data &d) { button(d, "Button3")->click(); },
        [](TF_Set_Data &d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TF_Set_Data &d) { d.close(); },
        [this](TF_Set_Data &d) {   // a good test, then the close box
            runTest(d, QStringLiteral("127.0.0.1"), port());
            d.close();
        },
    };
    int i = 0;
    for (const auto &leave : ways) {
        SCOPED_TRACE(i++);
        QString seen;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TF_Set_Data *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen = edit(*d, "Edit1")->text() + u'|' + edit(*d, "Edit2")->text();
            leave(*d);
        });
        QString host = QStringLiteral("old-host"), p = QStringLiteral("8020");
        EXPECT_FALSE(ShowServerAddressDialog(iniPath(), host, p));
        EXPECT_EQ(seen, QStringLiteral("old-host|8020"));
        EXPECT_FALSE(QFile::exists(iniPath()));
    }

    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TF_Set_Data *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        runTest(*d, QStringLiteral(" 127.0.0.1"), port() + u' ');
        button(*d, "Button2")->click();
    });
    QString host, p;
    EXPECT_TRUE(ShowServerAddressDialog(iniPath(), host, p));
    EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p, port());
    EXPECT_EQ(ReadUserSettings(iniPath()).server_name, QStringLiteral("127.0.0.1"));
    EXPECT_NE(_Server, nullptr) << "the tested session stays open";
}

} // namespace
