// The start-up: starting the companion server by edition, the splash sequence with its
// captions, steps and waits (recorded, not slept), the language of Qt's own texts, and the
// shop's files kept outside the programs' folder.

#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/print/U_Print_Pt.h"
#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/session/U_Start.h"
#include "core/ui/Application.h"
#include "core/ui/GridServices.h"
#include "core/ui/pposxp.h"
#include "core/ui/TF_Set_Data.h"
#include "core/ui/TF_Welcome.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/report/ReportDesigner.h"
#include "platform/widgets/HouseGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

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

// --- the language of the user interface ---

// With the system's locale at C, as on a fresh server install: Qt's own buttons and the
// calendar of a date picker still speak Chinese.
TEST(StartLanguage, MessageBoxButtonsAndCalendarAreChineseUnderTheCLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(UseChineseInterface()) << "qt6-translations-l10n is not installed";

    // A real box through the program's message routine, read while it is up.
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            texts << b->text().remove(QLatin1Char('&'));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(Msg::Confirm(QStringLiteral("是否要退出该系统?")));
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("否(N)"), QStringLiteral("是(Y)")}));

    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        texts = {box->button(QMessageBox::Ok)->text()};
        box->accept();
    });
    Msg::Info(QStringLiteral("保存成功！"));
    EXPECT_EQ(texts, QStringList{QStringLiteral("确定")});

    QDateEdit edit(QDate(2024, 1, 15));
    edit.setCalendarPopup(true);
    QCalendarWidget *calendar = edit.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("一月"));
    EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));

    QLocale::setDefault(saved);
}

// --- the shop's files ---

// A clean rebuild throws the programs' folder away. The server and the till are run from a
// copy of the programs, as scripts/run runs them: every file they write goes to the data
// folder, and a new copy of the programs finds the same shop.
class StartDataFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        savedData = qgetenv("QZORIN_DATA");
        data = root.filePath(QStringLiteral("data"));
        // The till and the server both find the folder through the environment.
        qputenv("QZORIN_DATA", data.toLocal8Bit());
        SetDataFolder(QString());
        ASSERT_TRUE(QDir().mkpath(data));
        IniFile(IniFile::inDataDir(QStringLiteral("Qzorin_Member_Server.ini")))
            .writeString(QStringLiteral("server"), QStringLiteral("bind"), QStringLiteral("127.0.0.1"));
    }
    void TearDown() override
    {
        server.stop();
        CloseTillSession();
        SetProgramFolder(QString());
        qputenv("QZORIN_DATA", savedData);
    }

    // A fresh build: the programs' folder with the server in it.
    QString build(const QString &name)
    {
        const QString bin = root.filePath(name + QStringLiteral("/bin"));
        EXPECT_TRUE(QDir().mkpath(bin));
        const QString program = bin + QStringLiteral("/Qzorin_Member_Server");
        EXPECT_TRUE(QFile::copy(QStringLiteral(QZORIN_SERVER_BIN), program));
        // The build ships the default receipt layouts.
        EXPECT_TRUE(QDir().mkpath(bin + QStringLiteral("/report")));
        EXPECT_TRUE(QFile::copy(QStringLiteral(QZORIN_TEST_DATA "/../../report/PrintPOS.mtf"),
                                bin + u'/' + PrintPt::ConsumeTemplate));
        SetProgramFolder(bin);
        server.runAsInstalled(program, data);
        return bin;
    }
    // The till's start: the session on the saved endpoint, the password from the server's
    // settings in the same folder.
    bool openTill()
    {
        CloseTillSession();
        CreateDM();
        DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")].clear();
        GetGUID();
        return LinkData();
    }
    static QStringList files(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir root;
    QByteArray savedData;
    QString data;
    ServerProcess server;
    MessageRecorder messages;
};

TEST_F(StartDataFolder, ACleanRebuildKeepsTheShopsData)
{
    const QString bin = build(QStringLiteral("build"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(SaveServerAddress(SessionConfig::iniFile(), QStringLiteral("127.0.0.1"), QString::number(server.port())));
    ASSERT_TRUE(openTill()) << LastServerError().toStdString();
    ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));

    // The shop at work: a logged call, the start-up's settings, a grid's layout.
    ASSERT_TRUE(Exec_SQL(QStringLiteral(
        "insert into Tel_Record (Date_Time,M_id,M_Name,Tel_HM) values ('2024-01-15 10:00:00','','','13800000000')")));
    ASSERT_TRUE(Load_Xtcs());
    {
        QWidget window;
        window.setObjectName(QStringLiteral("Form1"));
        auto *grid = new HouseGrid(&window);
        grid->setObjectName(QStringLiteral("dxDBGrid1"));
        grid->addColumn(GridColumn{QStringLiteral("M_ID"), QString(), FooterKind::None, QString()});
        SaveGridLayouts(&window);
    }
    // The sale receipt's layout, opened from the shipped one and saved by the designer.
    const QString shipped = bin + u'/' + PrintPt::ConsumeTemplate;
    const QByteArray shippedBytes = [&] { QFile f(shipped); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    QString designed;
    const auto previous = TFposxp::SetDesignerRunner([&](QDialog &d) {
        auto &designer = dynamic_cast<ReportDesigner &>(d);
        designed = designer.path();
        EXPECT_FALSE(designer.reportTemplate().bands.isEmpty()) << "the shipped layout is opened";
        designer.save();
        return int(QDialog::Accepted);
    });
    TFposxp{}.DesignClick();
    TFposxp::SetDesignerRunner(previous);
    EXPECT_EQ(designed, data + u'/' + PrintPt::ConsumeTemplate);
    EXPECT_EQ(SuppliedFile(PrintPt::ConsumeTemplate), designed);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();

    const QStringList shop = files(data);
    for (const char *name : {"Qzorin_Member_Server.ini", "Qzorin_Member.db", "SysSetup.ini", "Sys_Setup.ini", "Grid.ini", "Picture", "report"})
        EXPECT_TRUE(shop.contains(QLatin1String(name))) << name << " is not in the data folder: " << shop.join(u' ').toStdString();
    EXPECT_EQ(files(bin), (QStringList{QStringLiteral("Qzorin_Member_Server"), QStringLiteral("report")}))
        << "nothing is written beside the programs";
    EXPECT_EQ(files(bin + QStringLiteral("/report")), QStringList{QStringLiteral("PrintPOS.mtf")});
    QFile again(shipped);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), shippedBytes) << "the shipped layout is left as built";

    // rm -rf build, and build again.
    server.stop();
    CloseTillSession();
    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("build"))).removeRecursively());
    build(QStringLiteral("build-again"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(SaveServerAddress(SessionConfig::iniFile(), QStringLiteral("127.0.0.1"), QString::number(server.port())));
    ASSERT_TRUE(openTill()) << "the same session password: " << LastServerError().toStdString();
    ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));
    TClientDataSet calls;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select Tel_HM from Tel_Record"), calls));
    EXPECT_EQ(calls.RecordCount(), 1);
    EXPECT_TRUE(IniFile(GridIniFile()).sectionExists(QStringLiteral("Form1")));
    EXPECT_EQ(SuppliedFile(PrintPt::ConsumeTemplate), data + u'/' + PrintPt::ConsumeTemplate) << "the edited layout is used";
}

// A till started by hand on the server's machine, before anyone typed an address: it links
// to the server whose settings share its data folder, on that server's port.
TEST_F(StartDataFolder, ATillWithoutAnAddressFindsTheServerOfItsDataFolder)
{
    build(QStringLiteral("build"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_FALSE(QFileInfo::exists(SessionConfig::iniFile()));
    IniFile(IniFile::inDataDir(SessionConfig::ServerIniName))
        .writeString(QStringLiteral("server"), QStringLiteral("port"), QString::number(server.port()));
    QString host, port;
    GetServer(host, port);
    EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, QString::number(server.port()));
    ASSERT_TRUE(openTill()) << "no address dialog is needed: " << LastServerError().toStdString();

    // An address of its own wins over the server beside it.
    ASSERT_TRUE(SaveServerAddress(SessionConfig::iniFile(), QStringLiteral("192.0.2.7"), QStringLiteral("9")));
    GetServer(host, port);
    EXPECT_EQ(host, QStringLiteral("192.0.2.7"));
    EXPECT_EQ(port, QStringLiteral("9"));
}

} // namespace
