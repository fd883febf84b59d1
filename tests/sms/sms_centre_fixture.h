#pragma once
// The SMS centre on a real server with the simulated gateway ("shop" / "s3cret", a balance
// of 1234 tenths): its SMS_SYS row, its log and the window itself.

#include "sms_session.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "sms/ui/TF_SMS.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWriteLocker>

class SmsCentre : public SmsSession
{
protected:
    void SetUp() override
    {
        SmsSession::SetUp();
        if (HasFatalFailure())
            return;
        m_notice = SetPopedomNoticeHook([this] { ++notices; });
        // The till's operator holds 其它设置, which the settings tab's saves ask for.
        QWriteLocker lock(&StateLock());
        Qx[PopedomArea::Sys_Setup] = QStringLiteral("0000000100");
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_notice);
        {
            QWriteLocker lock(&StateLock());
            Qx[PopedomArea::Sys_Setup].clear();
            SMS_Net = 0;
            hyjf_SMS = hyxf_SMS = dhjf_SMS = false;
        }
        SmsSession::TearDown();
    }

    // First row of a query as "a|b|c".
    static QString row(const QString &sql)
    {
        TClientDataSet cds;
        if (!Select_SQL(sql, cds) || cds.IsEmpty())
            return QStringLiteral("<none>");
        cds.First();
        QStringList out;
        for (int i = 0; i < cds.FieldCount(); ++i)
            out << cds.Fields(i).AsString();
        return out.join(QLatin1Char('|'));
    }

    template <typename W>
    static W *child(QWidget &w, const char *name)
    {
        W *found = w.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void click(QWidget &w, const char *button) { child<QPushButton>(w, button)->click(); }
    static QPlainTextEdit *memo(QWidget &w, const char *name) { return child<QPlainTextEdit>(w, name); }

    int notices = 0;

private:
    PopedomNoticeHook m_notice;
};
