// U_Public: the SMS settings, the gateway sign-on and the SMS log.

#include "core/logic/sms/SmsSettings.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextFormat.h"

#include <QCoreApplication>
#include <QThread>
#include <QWriteLocker>

#include <optional>

namespace {

// The attached main window, and what SMS_dl asked of it while none was attached; touched
// on the user-interface thread only.
std::optional<SmsWindow> g_window;
// Only the last request made while no window is attached is kept in each field. An empty optional
// means there is nothing to replay.
struct PendingWindowState
{
    std::optional<bool> timerOn;
    std::optional<QString> status;
};
PendingWindowState g_pending;

// Runs `change` on the user-interface thread: at once there, queued from any other thread.
void onUiThread(std::function<void()> change)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object, or when already on its thread, the change runs at once.
    // Otherwise it is posted to the application object's event loop, and the caller does not wait
    // for it.
    if (!app || QThread::currentThread() == app->thread())
        change();
    else
        QMetaObject::invokeMethod(app, std::move(change), Qt::QueuedConnection);
}

void setBirthdayTimer(bool on)
{
    onUiThread([on] {
        if (g_window)
            g_window->birthdayTimer(on);
        else
            g_pending.timerOn = on;
    });
}

void showSignOn(const QString &text)
{
    onUiThread([text] {
        if (g_window)
            g_window->signOnText(text);
        else
            g_pending.status = text;
    });
}

} // namespace

void AttachSmsWindow(SmsWindow window)
{
    g_window = std::move(window);
    // Replays the timer state first, then the status text. Clearing g_pending afterwards stops a
    // later attach from replaying them again.
    if (g_pending.timerOn)
        g_window->birthdayTimer(*g_pending.timerOn);
    if (g_pending.status)
        g_window->signOnText(*g_pending.status);
    g_pending = {};
}

// After detaching, setBirthdayTimer and showSignOn store their requests in g_pending again.
void DetachSmsWindow() { g_window.reset(); }

namespace {

// SMS_dl, showing a failed read, or quiet with the failure's text in *failure. False only
// when the settings could not be read.
bool loadSmsSettings(QString *failure)
{
    const QString sql = QStringLiteral("select * from SMS_SYS");
    TClientDataSet row;
    // A failed read returns before anything is assigned, so the shared settings and the timer keep
    // their previous state.
    if (!(failure ? Select_SQL(sql, row, *failure) : Select_SQL(sql, row)))
        return false;
    // An empty SMS_SYS table counts as success: nothing is loaded, the timer is untouched and
    // there is no sign-on.
    if (row.IsEmpty())
        return true;
    const auto text = [&](const char *name) { return row.FieldByName(QLatin1String(name)).AsString(); };
    const auto flag = [&](const char *name) { return row.FieldByName(QLatin1String(name)).AsBoolean(); };
    const QString name = text("SMS_Name");
    const QString pass = text("SMS_Pass");
    const bool autoDl = flag("Auto_dl");
    const bool birthday = flag("hysr");
    const IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    // The [SMS] Net value from Sys_Setup.ini, or SmsSettings::DefaultNet when it is absent. It is
    // both stored and used as the sign-on host.
    const QString net = ini.readString(QStringLiteral("SMS"), QStringLiteral("Net"), SmsSettings::DefaultNet);
    {
        // All the fields are written under one write lock, so a reader holding the lock sees the
        // values of a single row together.
        QWriteLocker lock(&StateLock());
        SMS_Name = name;
        SMS_Pass = pass;
        SMS_Net = row.FieldByName(QStringLiteral("net")).AsInteger();
        hysr_SMS = birthday;
        hyxf_SMS = flag("hyxf");
        hyjf_SMS = flag("hyjf");
        dhjf_SMS = flag("dhjf");
        hysr_nr = text("hysr_nr");
        hyjf_nr = text("hyjf_nr");
        hyxf_nr = text("hyxf_nr");
        dhjf_nr = text("dhjf_nr");
        Net_Str = net;
    }
    // Called after the lock is released. From a worker thread this only queues the change for the
    // user-interface thread.
    setBirthdayTimer(birthday);

    // When there is no account name or Auto_dl is off, the settings stay loaded but the status
    // pane is not changed.
    if (name.isEmpty() || !autoDl)
        return true;
    const int code = SMS_dl(name, pass, net);
    int balance = 0;
    // The balance is queried only after a successful sign-on. Otherwise 0 goes to SignOnText,
    // which then shows the failure text.
    if (code == 0)
        SMS_Cxye(balance);
    showSignOn(SignOnText(code, balance));
    return true;
}

QString logRowText(const TUpdate_SMS &Rec_SMS)
{
    const QString czy = ReadState(Czy);
    // Every text value passes through QuotedStr. Only sl is inserted as a bare number.
    return QStringLiteral("insert into SMS_Record (Date_Time,Tel,nr,M_Name,zt,U_Name,sl,bz) values (%1,%2,%3,%4,%5,%6,%7,%8)")
        .arg(QuotedStr(TextFormat::dateTimeText(QDateTime::currentDateTime())), QuotedStr(Rec_SMS.Tel),
             QuotedStr(Rec_SMS.nr), QuotedStr(Rec_SMS.M_Name), QuotedStr(Rec_SMS.zt), QuotedStr(czy),
             QString::number(Rec_SMS.sl), QuotedStr(Rec_SMS.bz));
}

} // namespace

void SMS_dl()
{
    loadSmsSettings(nullptr);
}

bool SMS_dl(QString &failure)
{
    failure.clear();
    return loadSmsSettings(&failure);
}

void Update_SMS(const TUpdate_SMS &Rec_SMS)
{
    HourGlass cursor;
    Exec_SQL(logRowText(Rec_SMS));
}

bool Update_SMS(const TUpdate_SMS &Rec_SMS, QString &failure)
{
    // Returns Exec_SQL's result, so false comes together with the failure's text.
    return Exec_SQL(logRowText(Rec_SMS), failure);
}
