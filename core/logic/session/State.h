#pragma once
// The session state shared by every window (State.cpp): the signed-on operator, the system
// parameters of Sys_Setup, the points and SMS settings, and the lock that guards them.

#include "platform/text/Currency.h"

#include <QDateTime>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

// --- operator, login and branch (written by each sign-on) ---
extern QString Czy;                       // signed-on operator's name
extern QString CzyID;                     // its id; "01" for "admin"
extern QString Qx[7];                     // permission strings; 1..5 = M_Consume, Member, Report, Goods, Sys_Setup
extern QDateTime BeginDateTime;           // start of the shift
extern QString Chain_ID;
extern QString Chain_Name;

// --- system parameters (the Sys_Setup row, loaded by Load_Xtcs) ---
extern bool Use_ID;
extern int Birthday;
extern bool Everyday;
extern bool BlurQuery;
extern bool Only_Brush;
extern bool Int_Consume;
extern bool ModMoney;
extern int Decimal_Digits;
extern bool AddConsume;
extern bool Clear_Member;
extern bool Telephone;
extern int Integral;
extern bool MinusStock;
extern QString SelectTJ;
extern bool SMS_TX;
extern int jckxz;

// --- points settings (the Integral row) ---
extern int M_Integral;
extern Currency IntegralMoney;
extern bool Diploid;
extern int Integral_Mod;
extern bool Djq_jf;

// --- SMS settings (the SMS_SYS row) ---
extern QString SMS_Name;
extern QString SMS_Pass;
extern QString hysr_nr, hyjf_nr, hyxf_nr, dhjf_nr;
extern QString Net_Str;
extern int SMS_Net;
extern bool hysr_SMS, hyxf_SMS, hyjf_SMS, dhjf_SMS;

// --- working values ---
extern QString SQL_Member;

// The shared state is written on the user-interface thread (start-up, login, settings)
// and read by the birthday worker: writers and off-thread readers hold this lock.
QReadWriteLock &StateLock();

// A whole copy of a shared field, taken under StateLock: how the birthday worker reads
// Birthday, SMS_Name, SMS_Pass and hysr_nr while the user interface may replace them.
template <typename T>
T ReadState(const T &field)
{
    QReadLocker lock(&StateLock());
    return field;
}

// Set by Load_Xtcs for windows made after it runs (written under StateLock).
extern QString CashierSearchPrompt;   // label before the cashier's search box
extern QString ICStatusText;          // main window's third status pane: "按F12读IC卡" or empty
// The cashier's search prompt for these switches (start-up and the other-settings save).
QString SearchPrompt(bool blurQuery, bool useId, bool onlyBrush);
// A new prompt from the other settings: CashierSearchPrompt for windows made later, and the
// cashier page shown now through StateEvents.
void SetCashierSearchPrompt(const QString &prompt);

// Changes of the shared state that windows already shown follow. Emitted on the
// user-interface thread.
class StateEvents : public QObject
{
    Q_OBJECT
public:
    static StateEvents &instance();

signals:
    void cashierSearchPromptChanged(const QString &prompt);
};
