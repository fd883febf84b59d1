// The till's session on a broken network and across server restarts: the operator stays
// signed on, a broken link is made again silently, a dead one times out, and a write whose
// answer was lost is done once. The real server process, the till's gateway, and a relay
// between them that breaks the link on cue.

#include "Relay.h"
#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/admin/Operators.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"
#include "platform/ini/IniFile.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QWriteLocker>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString AdminPassword = QStringLiteral("secret");
const QString Phone = QStringLiteral("13800000000");

class TillOnRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path());
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        relay = std::make_unique<Relay>(server.port());
        CreateDM();
        GetGUID();
        DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
        ASSERT_TRUE(connect());
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), AdminPassword));
    }
    bool connect() { return Load_Server(QStringLiteral("127.0.0.1"), QString::number(relay->port())); }
    // Calls wait one second from the next connect on.
    bool oneSecondTimeout()
    {
        IniFile ini(SessionConfig::iniFile());
        return ini.writeString(QStringLiteral("user"), QStringLiteral("call_timeout"), QStringLiteral("1")) && connect();
    }
    void TearDown() override
    {
        CloseTillSession();
        relay.reset();
        SetProgramFolder(QString());
    }

    // As the login dialog does: the operator list, then the sign-on by name and password.
    bool signOn(const QString &name, const QString &password)
    {
        LoadOperators();
        return LogIn(name, password) == LoginStep::SignedOn;
    }
    // The first column of the first row of a query, read through the till's session.
    static QString value(const QString &sql)
    {
        TClientDataSet cds;
        return Select_SQL(sql, cds) && !cds.IsEmpty() ? cds.Fields(0).AsString() : QStringLiteral("(none)");
    }
    static int calls() { return value(QStringLiteral("select count(*) from Tel_Record where Tel_HM = '%1'").arg(Phone)).toInt(); }
    static bool logCall() { return Exec_SQL(QStringLiteral("insert into Tel_Record (Tel_HM) values ('%1')").arg(Phone)); }
    static bool readUsers()
    {
        TClientDataSet cds;
        return Select_SQL(QStringLiteral("select U_Name from Users"), cds) && cds.RecordCount() >= 1;
    }
    static CallOutcome addOperator(const QString &id, const QString &name)
    {
        return CodedCall([&](TServerMethods1Client &s) {
            return s.AddOperator(id, name, QStringLiteral("pw"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                 QStringLiteral("1"), QStringLiteral("1"), QString(), QString());
        }, OperatorRefusalText);
    }

    QTemporaryDir folder;
    ServerProcess server{AdminPassword};
    std::unique_ptr<Relay> relay;
    MessageRecorder messages;
};

TEST_F(TillOnRelay, TheSignOnSurvivesAServerRestart)
{
    ASSERT_TRUE(signOn(QStringLiteral("admin"), AdminPassword));
    server.kill();
    ASSERT_TRUE(server.start(server.port())) << server.log().toStdString();

    EXPECT_TRUE(addOperator(QStringLiteral("02"), QStringLiteral("Zhang")));
    EXPECT_EQ(ChangeOwnPassword(AdminPassword, QStringLiteral("new")), PasswordChange::Changed);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select U_Name from Log_Work where Content = '增加操作员：Zhang'")), QStringLiteral("admin"));

    // A shift handover: the next operator is who a reconnect signs on again.
    ASSERT_TRUE(signOn(QStringLiteral("Zhang"), QStringLiteral("pw")));
    server.kill();
    ASSERT_TRUE(server.start(server.port())) << server.log().toStdString();
    EXPECT_EQ(ChangeOwnPassword(QStringLiteral("pw"), QStringLiteral("pw2")), PasswordChange::Changed);
    EXPECT_EQ(value(QStringLiteral("select U_Name from Log_Work where Content = '修改密码' order by id desc")), QStringLiteral("Zhang"))
        << "the sign-on of Zhang was resumed, not admin's";
    EXPECT_EQ(addOperator(QStringLiteral("03"), QStringLiteral("Li")).iRet, OperatorResult::NoRight);
}

// A new password drops the sign-on tokens of the old one: the till that set it (its own, or
// admin's in the operator editor) takes the new token and stays signed on across a restart.
TEST_F(TillOnRelay, ANewPasswordKeepsTheTillSignedOnAcrossARestart)
{
    ASSERT_TRUE(signOn(QStringLiteral("admin"), AdminPassword));
    const std::pair<const char *, std::function<bool()>> changes[] = {
        {"the own password", [] { return ChangeOwnPassword(AdminPassword, QStringLiteral("new")) == PasswordChange::Changed; }},
        {"admin's in the operator editor",
         [] {
             OperatorEntry e;
             e.userId = QStringLiteral("01");
             e.name = QStringLiteral("admin");
             e.password = e.confirmation = QStringLiteral("newer");
             e.chainId = QStringLiteral("01");
             e.chainName = QStringLiteral("总店");
             e.powers = QStringList(5, QStringLiteral("1111111111111111111"));
             return SaveOperator(e);
         }},
    };
    int n = 0;
    for (const auto &[what, change] : changes) {
        ASSERT_TRUE(change()) << what << messages.texts().join('|').toStdString();
        server.kill();
        ASSERT_TRUE(server.start(server.port())) << server.log().toStdString();
        ++n;
        EXPECT_TRUE(addOperator(QStringLiteral("0%1").arg(n + 1), QStringLiteral("Op%1").arg(n))) << what;
        EXPECT_TRUE(messages.texts().isEmpty()) << what << ": " << messages.texts().join('|').toStdString();
    }
}

// The server went away unseen (restarted elsewhere): the till's socket looks open, and the
// first bytes sent get a reset. The call is made again on a new connection, silently.
TEST_F(TillOnRelay, AResetLinkIsMadeAgainSilently)
{
    const std::pair<const char *, bool (*)()> cases[] = {{"a lookup", &readUsers}, {"a write", &logCall}};
    for (const auto &[what, call] : cases) {
        const int before = relay->connectionsAccepted();
        relay->resetOnNextRequest();
        EXPECT_TRUE(call()) << what;
        EXPECT_TRUE(messages.texts().isEmpty()) << what << ": " << messages.texts().join('|').toStdString();
        EXPECT_EQ(relay->connectionsAccepted(), before + 1) << what;
    }
    EXPECT_EQ(calls(), 1);
}

TEST_F(TillOnRelay, AWriteWhoseAnswerWasLostIsDoneOnce)
{
    relay->loseNextReply();
    EXPECT_TRUE(logCall());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(calls(), 1) << "made again with its request id, answered with the first result";

    EXPECT_TRUE(logCall()) << "the same text again later is a new write";
    EXPECT_EQ(calls(), 2);
}

// The call gives up after the setting, not before it (the clock starts before the call, so
// that a busy machine only makes the wait longer) and says which setting ended it.
TEST_F(TillOnRelay, ADeadLinkTimesOutAfterTheSettingAndTheNextCallRecovers)
{
    ASSERT_TRUE(oneSecondTimeout());
    relay->setSilent(true);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(readUsers());
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_EQ(messages.texts(), QStringList{GatewayText::LocalPrefix + GatewayText::ConnectFailed
                                            + QStringLiteral("服务器在 1 秒内没有应答")});
    relay->setSilent(false);
    messages.clear();
    EXPECT_TRUE(readUsers());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(TillOnRelay, AReportWaitsLongerThanALookup)
{
    IniFile ini(SessionConfig::iniFile());
    ASSERT_TRUE(ini.writeString(QStringLiteral("user"), QStringLiteral("report_timeout"), QStringLiteral("60")));
    ASSERT_TRUE(oneSecondTimeout());
    relay->setReplyDelay(1500);
    EXPECT_FALSE(readUsers()) << "a lookup waits one second";
    relay->setReplyDelay(0);
    ASSERT_TRUE(readUsers());   // connected again
    relay->setReplyDelay(1500);
    ReportCalls report;
    messages.clear();
    EXPECT_TRUE(readUsers()) << "a report waits a minute";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The answer comes too late: the till says the call failed. When the user tries the same
// write again, it carries the first one's request id, and the server answers with the
// result of the write it did, instead of doing it a second time.
TEST_F(TillOnRelay, AWriteThatTimedOutIsDoneOnceWhenTriedAgain)
{
    ASSERT_TRUE(oneSecondTimeout());
    relay->setReplyDelay(2000);
    EXPECT_FALSE(logCall());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::LocalPrefix + GatewayText::ConnectFailed));
    relay->setReplyDelay(0);
    ASSERT_TRUE(readUsers()) << "a lookup in between keeps the write's id";
    EXPECT_TRUE(logCall());
    EXPECT_EQ(calls(), 1);
}

// The birthday worker's calls write the shared iRet / Result_Str; a refusal on the user
// interface is still read as that refusal.
TEST_F(TillOnRelay, EachThreadReadsItsOwnResult)
{
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            Exec_SQL(QStringLiteral("update Sys_Setup set Birthday = Birthday"));
            std::this_thread::sleep_for(std::chrono::microseconds(300));   // lets the other thread have the lock
        }
    });
    QImage photo(1600, 1600, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    int refused = 0, operatorsRefused = 0;
    for (int i = 0; i < 30; ++i) {
        Update_Image(photo, QStringLiteral("NoSuchCard"));
        const QStringList shown = messages.texts();
        const bool sawRefusal = shown == QStringList{GatewayText::ServerRefused + QStringLiteral("会员卡号“NoSuchCard”不存在")};
        EXPECT_TRUE(sawRefusal) << shown.join('|').toStdString();
        refused += sawRefusal;
        const CallOutcome op = addOperator(QStringLiteral("01"), QStringLiteral("Nobody"));   // admin's id
        operatorsRefused += !op && op.iRet == OperatorResult::IdUsed;
        messages.clear();
    }
    stop = true;
    worker.join();
    EXPECT_EQ(refused, 30);
    EXPECT_EQ(operatorsRefused, 30);
}

} // namespace
