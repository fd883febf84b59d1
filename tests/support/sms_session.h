/*
 * A test fixture for notification SMS against a running server, with a simulated gateway in place
 * of a real one. SetUp installs the simulator with an account and balance and sets the cashier
 * name under the state lock. TearDown removes the dialog runner and gateway, then clears the SMS
 * account globals after the base teardown. Helpers write the SMS_SYS account through the server,
 * read SMS_Record back in id order, and build a sale's job.
 */
#pragma once
// Notification SMS against a real server with the simulated gateway: the fixture with its
// account, the SMS log and a sale's job.

#include "TillSessionTest.h"

#include "core/logic/session/U_Public.h"
#include "core/logic/sms/U_SMS.h"
#include "core/ui/TF_Send_SMS.h"
#include "platform/devices/SmsGateway.h"

#include <QWriteLocker>

class SmsSession : public TillSessionTest
{
protected:
    void SetUp() override
    {
        TillSessionTest::SetUp();
        // After a fatal failure in the base setup there is no session, so no gateway is installed.
        if (HasFatalFailure())
            return;
        gateway = std::make_shared<SmsGatewaySimulator>();
        gateway->setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"));
        gateway->setBalance(1234);
        SetSmsGateway(gateway);
        {
            QWriteLocker lock(&StateLock());
            Czy = QStringLiteral("Cashier1");
        }
        messages.clear();
    }
    void TearDown() override
    {
        SetSendSmsDialogRunner({});
        SetSmsGateway(nullptr);
        TillSessionTest::TearDown();
        // Cleared after the base teardown, so the next test starts with no SMS account or birthday
        // flag set.
        QWriteLocker lock(&StateLock());
        SMS_Name.clear();
        SMS_Pass.clear();
        hysr_SMS = false;
    }

    void setAccount(const QString &user, const QString &pass, bool autoDl, bool birthday = false)
    {
        QString why;
        // True flags are written as -1 and false ones as 0; the user and password go in through
        // QuotedStr.
        ASSERT_TRUE(server.changeFile(QStringLiteral("update SMS_SYS set SMS_Name=%1,SMS_Pass=%2,Auto_dl=%3,hysr=%4")
                                          .arg(QuotedStr(user), QuotedStr(pass), autoDl ? "-1" : "0", birthday ? "-1" : "0"),
                                      &why))
            << why.toStdString();
    }

    struct LogRow
    {
        QString tel, nr, mName, zt, uName, bz;
        int sl;
    };
    QList<LogRow> log()
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(QStringLiteral("select * from SMS_Record order by id"), cds));
        QList<LogRow> out;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            auto f = [&](const char *n) { return cds.FieldByName(QLatin1String(n)).AsString(); };
            out.append({f("Tel"), f("nr"), f("M_Name"), f("zt"), f("U_Name"), f("bz"),
                        cds.FieldByName(QStringLiteral("sl")).AsInteger()});
            // Every logged row must carry a 19-character Date_Time.
            EXPECT_EQ(f("Date_Time").size(), 19);
        }
        return out;
    }

    // The default text holds three angle-bracket placeholders, filled from hymc, xfje and knje.
    Thyxx_SMS saleJob(const QString &nr = QStringLiteral("尊敬的<会员姓名>，您消费<消费金额>元，余额<卡内余额>元。"))
    {
        Thyxx_SMS j;
        j.hykh = QStringLiteral("00012");
        j.hymc = QStringLiteral("O'Neil");
        j.lxdh = QStringLiteral(" 13800000000 ");
        j.xfje = Currency::fromDouble(12.5);
        j.knje = Currency::fromInt(100);
        j.SMS_nr = nr;
        j.Sms_lx = QStringLiteral("会员消费");
        return j;
    }

    std::shared_ptr<SmsGatewaySimulator> gateway;
};

