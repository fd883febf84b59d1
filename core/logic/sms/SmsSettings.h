#pragma once
// The SMS settings (the SMS_SYS row, "Sys_Setup.ini" [SMS] Net), the gateway sign-on shown
// in the main window's status bar, and the SMS log (U_Public_SMS.cpp).

#include "core/logic/session/U_Record.h"

#include <QString>

#include <functional>

namespace SmsSettings {
// The endpoint list used when "Sys_Setup.ini" [SMS] Net is absent.
inline const QString DefaultNet = QStringLiteral("sms1.qzorin.local:9900;sms2.qzorin.local:9900");
// The one account the simulated gateway ("SysSetup.ini" [SMS] Simulator=1) knows:
// [SMS] SimulatorUser and SimulatorPassword, these when absent.
inline const QString SimulatorUser = QStringLiteral("demo");
inline const QString SimulatorPassword = QStringLiteral("123456");
}

// Loads the settings into the shared state, arms or stops the birthday timer, and signs on
// when the account is set and Auto_dl is on (the result into the main window's status
// pane). The timer and the status text are handed to the user-interface thread; while no
// main window is attached they wait for the next one (AttachSmsWindow). A row that cannot
// be read changes nothing.
void SMS_dl();
// The same without any message (the birthday worker): false when the settings could not be
// read, with the failure's text in `failure`.
bool SMS_dl(QString &failure);

// The main window's share: its birthday timer and its status pane for the sign-on text.
struct SmsWindow
{
    std::function<void(bool on)> birthdayTimer;
    std::function<void(const QString &text)> signOnText;
};
// The main window attaches itself when it is made (what waited for it is applied then) and
// detaches when it goes; on the user-interface thread.
void AttachSmsWindow(SmsWindow window);
void DetachSmsWindow();
// One row in SMS_Record (now, the operator Czy, the record's fields).
void Update_SMS(const TUpdate_SMS &Rec_SMS);
// The same without any message: false when the row could not be written, with the
// failure's text in `failure`.
bool Update_SMS(const TUpdate_SMS &Rec_SMS, QString &failure);
