#pragma once
// The SQL gateway and the typed-call pattern (U_Public.cpp): the session fields, the one
// session lock, opening the session, Select_SQL and Exec_SQL. Every use of the server
// connection and the proxy happens under the session lock, from the probe to reading the
// call's results.

#include "core/logic/session/pCCU.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/text/AmountLimits.h"

#include <QIODevice>
#include <QRecursiveMutex>
#include <QString>

#include <functional>

// --- session fields ---
extern QString sGUID;                     // "qzorin-" + 32 hex digits, once per start
extern TServerMethods1Client *_Server;    // current proxy; nullptr while no session is open
extern int iRet;                          // result of the last gateway or typed call
extern QString Result_Str;                // server text of the last call that has Result_Str

// The hourglass cursor while a server call runs; nothing on other threads (the cursor is the
// one installed with the message boxes, platform/msg/WaitCursor.h).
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
QString iniFile();                        // "SysSetup.ini" in the shop's own folder (DataFile)
QString DefaultPort();                    // "8020"
// The settings file of a server that shares the till's data folder.
inline const QString ServerIniName = QStringLiteral("Qzorin_Member_Server.ini");
// The shared session password: "SysSetup.ini" [user] session_password, or, when a server
// runs on this machine for this user, the one in its settings file in the same data folder.
QString password();
// How long a call waits for the server's answer, in seconds: "SysSetup.ini" [user]
// call_timeout for lookups and writes (15), report_timeout for reports, clearing and
// upgrading the database (300). Read at every connect; a value that is not a whole
// number of seconds from 1 on counts as the default.
int callTimeout();
int reportTimeout();
// The upper bounds on what a cashier types (a line price, a quantity, one tender, a
// top-up): "SysSetup.ini" [user] max_price, max_quantity, max_tender, max_topup. Read when
// asked; a value that is not a positive number counts as the default.
AmountLimits amountLimits();
}

// The endpoint in "SysSetup.ini" [user]; without a server_name, 127.0.0.1 on the port of the
// server whose settings are in the same data folder, when there is one.
bool GetServer(QString &server_name, QString &server_port);
// The fingerprint of the server's certificate the till pinned ("SysSetup.ini" [user]
// server_fingerprint); empty before the first contact.
QString GetServerFingerprint(const QString &iniPath);
bool SaveServerFingerprint(const QString &iniPath, const QString &fingerprint);
// The fingerprint the server's certificate must have on the next Load_Server; empty takes
// whichever it shows. Once a connection is open, its reconnects hold to the one it met.
void SetPinnedFingerprint(const QString &fingerprint);
// The fingerprint of the certificate met on the last connection (empty before any).
QString ServerFingerprint();
// A new client id; the sign-on token and the request ids of an earlier one are dropped.
void GetGUID();
// Both (re)connect and then sign the operator on again on the new connection with the
// token of the last sign-on, when there is one. A server whose certificate is not the pinned
// one is refused ("服务器证书已改变…" in LastServerError()).
bool Load_Server(const QString &HostName, const QString &port);
// Why the last Load_Server failed (the server's refusal, or the connection's error); empty
// after one that succeeded.
QString LastServerError();
bool Test_Net();
// The token of the operator's sign-on (czydl), presented again on every new connection so
// that a reconnect keeps the sign-on. Memory only, never shown or logged; set under the
// session lock. A token the server refuses (expired, the operator gone) is dropped.
void KeepSignOnToken(const QString &token);

// Opens the session at start-up. The server-address dialog is installed by the start-up
// code through this seam: it is shown with the current host and port and returns false
// when the user closes it without saving (which ends the program).
using ServerAddressPrompt = std::function<bool(QString &host, QString &port)>;
void SetServerAddressPrompt(ServerAddressPrompt prompt);
bool LinkData();

bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select);
bool Exec_SQL(const QString &SQL_Str);
// The quiet forms, for the birthday worker: nothing is shown and the shared iRet and
// Result_Str are left alone; a failure returns false with the text the loud form would have
// shown in `failure`.
bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select, QString &failure);
bool Exec_SQL(const QString &SQL_Str, QString &failure);
QByteArray StreamToVariant(QIODevice &Stream);

// The typed-call pattern: hourglass, probe, call, local errors shown as "本地提示：" + CR +
// message, the result judged by the method's convention, the refusal shown.
// A call that fails on the way (a connection the server reset or closed) is made once more
// on a new connection, silently: its writes carry the same request ids, so the server
// answers a write that was done already with its first result. A call that got no answer
// in time is not made again; it shows "连接服务器失败！" and the reason, and the next call
// connects anew.
// The outcome holds the result and the server's text as they were while the session lock
// was held: read them there, never from the shared iRet / Result_Str (which the birthday
// worker may have changed since; they are still set, under the lock).
enum class ResultRule {
    ResultStr,     // a method with Result_Str: 0 = done; refusal shows Result_Str
    NonNegative,   // other Integer methods: >= 0 = done; refusal shows the bare notice
    Ignore,        // the caller judges the result itself (czydl) or ignores it (AddGood_Unit)
};
// Why a call failed, as the window shows it once: the text and its box ("系统信息" for a
// refusal coded by its result, else the program's plain message). Empty when it succeeded.
struct CallFailure
{
    QString text;
    bool info = false;
    bool isEmpty() const { return text.isEmpty(); }
};
void ShowFailure(const CallFailure &failure);   // nothing when empty

struct CallOutcome
{
    bool ok = false;         // succeeded by the rule
    bool answered = false;   // the server answered: iRet and Result_Str are its answer
    int iRet = 0;
    QString Result_Str;
    CallFailure failure{};   // set by the forms that leave the showing to the caller
    operator bool() const { return ok; }
};
// The call gets the text to pass as the method's Result_Str (it starts as the shared one).
using TypedBody = std::function<int(TServerMethods1Client &, QString &Result_Str)>;
CallOutcome TypedCall(ResultRule rule, const TypedBody &call);
// The same without a box or the hourglass, for a loop that reports each outcome itself (an
// import's log): what would have been shown is put into `failure`, empty when it succeeded.
CallOutcome TypedCall(ResultRule rule, const TypedBody &call, QString &failure);
// The same for a call that passes the shared Result_Str itself (or has none).
CallOutcome TypedCall(ResultRule rule, const std::function<int(TServerMethods1Client &)> &call);
// An Integer method whose negative result itself names the refusal (it has no Result_Str):
// a refusal shows "服务器返回提示！" followed by reason(iRet), or by the bare notice when the
// code is not known. ok when the result is >= 0.
CallOutcome CodedCall(const std::function<int(TServerMethods1Client &)> &call,
                      const std::function<QString(int)> &reason);
// The same two with the hourglass and no box: what would have been shown is in `failure`,
// for the window to show once (ShowFailure).
CallOutcome TypedCallOutcome(ResultRule rule, const TypedBody &call);
CallOutcome CodedCallOutcome(const std::function<int(TServerMethods1Client &)> &call,
                             const std::function<QString(int)> &reason);

// Quotes user text as an SQL literal, every single quote doubled.
QString QuotedStr(const QString &text);

// The exact texts of the gateway.
namespace GatewayText {
inline const QString LocalPrefix = QStringLiteral("本地提示：\r");
inline const QString ServerRefused = QStringLiteral("服务器返回提示！");
inline const QString ConnectFailed = QStringLiteral("连接服务器失败！");
}
