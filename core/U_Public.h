#pragma once
// U_Public: the session state shared by every window, the SQL gateway and the typed-call
// pattern. Every use of the server connection and the proxy happens under the one session
// lock, from the probe to reading the call's results.

#include "core/pCCU.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateTime>
#include <QIODevice>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QString>

#include <functional>

// --- session fields ---
extern QString sGUID;                     // "qzorin-" + 32 hex digits, once per start
extern TServerMethods1Client *_Server;    // current proxy; nullptr while no session is open
extern int iRet;                          // result of the last gateway or typed call
extern QString Result_Str;                // server text of the last call that has Result_Str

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
extern int LineStatus[9];
extern QString SQL_Member;

// The shared state is written on the user-interface thread (start-up, login, settings)
// and read by the birthday worker: writers and off-thread readers hold this lock.
QReadWriteLock &StateLock();

// The hourglass cursor while a server call runs; nothing on other threads.
class HourGlass
{
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;

private:
    bool m_on = false;
};

// The one session lock (recursive: a typed-call site holds it around gateway calls).
QRecursiveMutex &SessionLock();

// Names and files of the session.
namespace SessionConfig {
QString iniFile();                        // "SysSetup.ini" beside the program
QString DefaultPort();                    // "8020"
// The shared session password: "SysSetup.ini" [user] session_password, or, when the server
// runs from the program's own folder, the one in its settings file.
QString password();
}

bool GetServer(QString &server_name, QString &server_port);
void GetGUID();
bool Load_Server(const QString &HostName, const QString &port);
bool Test_Net();

// Opens the session at start-up. The server-address dialog is installed by the start-up
// code through this seam: it is shown with the current host and port and returns false
// when the user closes it without saving (which ends the program).
using ServerAddressPrompt = std::function<bool(QString &host, QString &port)>;
void SetServerAddressPrompt(ServerAddressPrompt prompt);
bool LinkData();

bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select);
bool Exec_SQL(const QString &SQL_Str);
QByteArray StreamToVariant(QIODevice &Stream);

// The typed-call pattern: hourglass, probe, call, local errors shown as "本地提示：" + CR +
// message, the result judged by the method's convention, the refusal shown. Returns true
// when the call succeeded by that convention; iRet holds the result either way.
enum class ResultRule {
    ResultStr,     // a method with Result_Str: 0 = done; refusal shows Result_Str
    NonNegative,   // other Integer methods: >= 0 = done; refusal shows the bare notice
    Ignore,        // the caller judges iRet itself (czydl) or ignores it (AddGood_Unit)
};
bool TypedCall(ResultRule rule, const std::function<int(TServerMethods1Client &)> &call);

// Quotes user text as an SQL literal, every single quote doubled.
QString QuotedStr(const QString &text);

// The exact texts of the gateway.
namespace GatewayText {
inline const QString LocalPrefix = QStringLiteral("本地提示：\r");
inline const QString ServerRefused = QStringLiteral("服务器返回提示！");
inline const QString ConnectFailed = QStringLiteral("连接服务器失败！");
}

// --- start-up steps (Load_Xtcs and the date formats) ---
// Loads the system parameters at start-up; false when the daily member update failed
// (nothing further is loaded then).
bool Load_Xtcs();
void SetDateFormat();

// --- U_Public: permissions and parameters ---
// (The permission test and the table of flags are in core/Popedom.h.)

// Folder of the program's own files: the ini files the start-up reads and writes
// ("SysSetup.ini", "Sys_Setup.ini") and the photo folder "Picture". Beside the program
// unless set; tests point it at a temporary folder so that parallel runs do not share files.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);   // empty: beside the program again
QString ProgramFile(const QString &name);       // ProgramFolder() + "/" + name

// Set by Load_Xtcs for windows made after it runs (written under StateLock).
extern QString CashierSearchPrompt;   // label before the cashier's search box
extern QString ICStatusText;          // main window's third status pane: "按F12读IC卡" or empty

// Start of the face unit, installed by that unit: run by Load_Xtcs when "SysSetup.ini"
// [Pt_Face] CheckBox_Pt_Face is on (initialise the engine, load the face list on a worker).
void SetFaceStartup(std::function<void()> start);

// A whole copy of a shared field, taken under StateLock: how the birthday worker reads
// Birthday, SMS_Name, SMS_Pass and hysr_nr while the user interface may replace them.
template <typename T>
T ReadState(const T &field)
{
    QReadLocker lock(&StateLock());
    return field;
}
