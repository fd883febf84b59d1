// The README's run command as a new shop runs it: scripts/run on a fresh data folder starts the
// server, then the till, which comes up at its login window connected to that server without
// asking for an address; a stop request closes both cleanly, and the next run finds the shop.

#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <csignal>

namespace {

class RunScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        data = root.filePath(QStringLiteral("shop"));
        runtime = root.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Loopback only, on a port the system picks: the run script tells the till which.
        IniFile ini(data + QStringLiteral("/Qzorin_Member_Server.ini"));
        ini.writeString(QStringLiteral("server"), QStringLiteral("bind"), QStringLiteral("127.0.0.1"));
        ini.writeString(QStringLiteral("server"), QStringLiteral("port"), QStringLiteral("0"));
    }

    struct Run
    {
        int exitCode = -1;
        QStringList windows;    // class names, in the order they were shown
        QString output;
    };

    // scripts/run with `args`; once the login window is up, the till is asked to stop.
    Run run(const QStringList &args)
    {
        Run r;
        const QString windowLog = root.filePath(QStringLiteral("windows.log"));
        QFile::remove(windowLog);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QZORIN_DATA"), data);
        env.insert(QStringLiteral("QZORIN_BUILD"), QStringLiteral(QZORIN_BUILD_DIR));
        env.insert(QStringLiteral("QZORIN_WINDOW_LOG"), windowLog);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The till's one-copy guard lives here, apart from other tests' tills.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(QZORIN_SOURCE_DIR "/scripts/run")} + args);
        if (!p.waitForStarted())
            return r;

        // The build step is a no-op here, but cmake still configures: minutes on a loaded machine.
        qint64 till = 0;
        const QDeadlineTimer deadline(240 * 1000);
        while (!deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(200);
            r.windows = shownWindows(windowLog, &till);
            if (r.windows.contains(QStringLiteral("TFdl")) || r.windows.contains(QStringLiteral("TF_Set_Data")))
                break;
        }
        if (till > 0)
            ::kill(pid_t(till), SIGTERM);
        if (!p.waitForFinished(60 * 1000)) {
            p.kill();
            p.waitForFinished();
        }
        r.output = QString::fromUtf8(p.readAll());
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    static QStringList shownWindows(const QString &path, qint64 *pid)
    {
        QFile f(path);
        QStringList names;
        if (!f.open(QIODevice::ReadOnly))
            return names;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() != 2)
                continue;
            *pid = parts[0].toLongLong();
            names << QString::fromLatin1(parts[1]);
        }
        return names;
    }

    QString serverLog() const
    {
        QFile f(data + QStringLiteral("/Qzorin_Member_Server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    int members() const
    {
        sqlite3 *db = nullptr;
        int n = -1;
        const QByteArray file = (data + QStringLiteral("/Qzorin_Member.db")).toUtf8();
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, "select count(*) from Member where M_id <> '88888888'", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }

    void expectCleanRun(const Run &r)
    {
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_TRUE(r.windows.contains(QStringLiteral("TFdl"))) << "the login window: " << r.windows.join(u' ').toStdString()
                                                                << "\n" << r.output.toStdString();
        EXPECT_FALSE(r.windows.contains(QStringLiteral("TF_Set_Data"))) << "the till asked for the server's address";
        const QString log = serverLog();
        EXPECT_TRUE(log.contains(QStringLiteral("READY "))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("stopped"))) << "the server was stopped in order: " << log.toStdString();
        EXPECT_EQ(QFileInfo(data + QStringLiteral("/Qzorin_Member_Server.log")).permissions() & 0x0077, 0)
            << "the server's log is its owner's alone";

        // The till was told the port the server took.
        const QString port = log.section(QStringLiteral("READY "), 1).section(u'\n', 0, 0).trimmed();
        const IniFile till(data + QStringLiteral("/SysSetup.ini"));
        EXPECT_EQ(till.readString(QStringLiteral("user"), QStringLiteral("server_name")), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(till.readString(QStringLiteral("user"), QStringLiteral("server_port")), port);
    }

    QTemporaryDir root;
    QString data;
    QString runtime;
};

TEST_F(RunScript, StartsServerAndTillAtTheLoginAndTheNextRunFindsTheShop)
{
    const Run first = run({QStringLiteral("--demo")});
    expectCleanRun(first);
    const int demoMembers = members();
    EXPECT_GT(demoMembers, 0) << "the demo data is in the shop's database";

    const Run second = run({});
    expectCleanRun(second);
    EXPECT_EQ(members(), demoMembers) << "the second run keeps the shop";
}

TEST_F(RunScript, WithoutAScreenItSaysSoBeforeBuilding)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QZORIN_DATA"), data);
    // A build folder that does not exist: reaching the build would make it.
    env.insert(QStringLiteral("QZORIN_BUILD"), root.filePath(QStringLiteral("no-build")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(QZORIN_SOURCE_DIR "/scripts/run")});
    ASSERT_TRUE(p.waitForFinished(60 * 1000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAll()).contains(QStringLiteral("没有图形显示")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("no-build"))));
}

} // namespace
