/*
 * Fixture for the birthday greeting pass. On top of the till session, SetUp installs an SMS
 * gateway simulator with an account and a refused word, and writes matching SMS settings into the
 * server's file. It then calls SMS_dl and sets Birthday in the till's state under its lock. Tests
 * add members with add(), then read the results through greetedYear() and sentTo(). TearDown waits
 * for the pass before removing the gateway and closing the session, then clears the state it set.
 */
#pragma once
// The birthday greeting pass against a real server database with the simulated gateway: the
// fixture with an SMS account, its members and what the pass left in their rows.

#include "LogRecorder.h"
#include "ServerProcess.h"
#include "TillSessionTest.h"

#include "core/logic/session/U_Public.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/devices/SmsGateway.h"

#include <QWriteLocker>

#include <mutex>

namespace {

const QDate Today(2026, 12, 28);
const QString SmsSecret = QStringLiteral("Pw-b1rthday");

// add() quotes each UTF-8 field with QuotedStr. birState is written as a number.
struct Member
{
    const char *id, *name, *tel, *birthday;
    int birState;
    const char *greeted;   // SrSMS_ZT; nullptr = NULL
};

} // namespace

class BirthdayPass : public TillSessionTest
{
protected:
    void SetUp() override
    {
        TillSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        gateway = std::make_shared<SmsGatewaySimulator>();
        // The account name and secret are the ones written into SMS_SYS below.
        gateway->setAccount(QStringLiteral("shop"), SmsSecret);
        gateway->setRefusedWords({QStringLiteral("违禁")});
        SetSmsGateway(gateway);
        SetBirthdaySpacing(1);
        ForgetBirthdayAttempts();
        QString why;
        // QuotedStr makes the secret an SQL string literal inside the update.
        ASSERT_TRUE(server.changeFile(QStringLiteral("update SMS_SYS set SMS_Name='shop',SMS_Pass=%1,Auto_dl=-1,hysr=0,"
                                                     "hysr_nr='<会员姓名>，<生日日期>生日快乐'")
                                          .arg(QuotedStr(SmsSecret)),
                                      &why))
            << why.toStdString();
        // Runs once the SMS settings are in the file.
        SMS_dl();
        QWriteLocker lock(&StateLock());
        Birthday = 7;
    }
    void TearDown() override
    {
        // The wait comes first, so the gateway and the session stay in place while a pass may
        // still run. A pass that does not end within 60000 ms fails the test, but the teardown
        // goes on.
        EXPECT_TRUE(WaitForBirthdayPass(60000));
        SetBirthdaySpacing(5000);
        SetSmsGateway(nullptr);
        TillSessionTest::TearDown();
        // The state fields are cleared under the state lock, after the session has closed.
        QWriteLocker lock(&StateLock());
        Birthday = 0;
        SMS_Name.clear();
        SMS_Pass.clear();
    }

    void add(const Member &m)
    {
        // Members with their figures, as the member methods left them: written on the file.
        const QString greeted = m.greeted ? QuotedStr(QString::fromUtf8(m.greeted)) : QStringLiteral("null");
        // Every member also gets M_Consume 88.5 and M_Integral 120.
        ASSERT_TRUE(server.changeFile(QStringLiteral("insert into Member (M_id,M_Name,M_Tel,M_Birthday,BirState,SrSMS_ZT,"
                                                     "M_Consume,M_Integral) values (%1,%2,%3,%4,%5,%6,88.5,120)")
                                          .arg(QuotedStr(QString::fromUtf8(m.id)), QuotedStr(QString::fromUtf8(m.name)),
                                               QuotedStr(QString::fromUtf8(m.tel)), QuotedStr(QString::fromUtf8(m.birthday)),
                                               QString::number(m.birState), greeted)));
    }

    QString greetedYear(const QString &id)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(QStringLiteral("select SrSMS_ZT from Member where M_id=") + QuotedStr(id), cds));
        return cds.IsEmpty() ? QStringLiteral("<none>") : cds.FieldByName(QStringLiteral("SrSMS_ZT")).AsString();
    }

    QStringList sentTo() const
    {
        // Collects the numbers of every message the simulator recorded, in the order sent() lists
        // them.
        QStringList out;
        for (const auto &s : gateway->sent())
            out << s.numbers;
        return out;
    }

    std::shared_ptr<SmsGatewaySimulator> gateway;
};
