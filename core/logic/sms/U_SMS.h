#pragma once
// U_SMS: the client of the SMS gateway (sign-on, send, content check, balance, password
// change) and the templated notification SMS of member events.
//
// Every call into the gateway is serialised here: the user-interface thread and the
// birthday worker share the one gateway sign-on.

#include "core/logic/session/U_Record.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class SmsGateway;

namespace SmsText {
// Send results.
inline const QString SendDone = QStringLiteral("发送完成！");
inline const QString SendChecksum = QStringLiteral("数据校验错误！");
inline const QString SendNoBalance = QStringLiteral("余额不足！");
inline const QString SendInvalid = QStringLiteral("短信内容无效！");
inline const QString SendRefused = QStringLiteral("部分号码或全部号码群发被拒绝！");
inline const QString SendNotSignedOn = QStringLiteral("用户未登录，请先登录！");
inline const QString SendFormat = QStringLiteral("发送格式不正确！");
inline const QString SendEmpty = QStringLiteral("号码为空或发送内容为空！");
inline const QString SendNetwork = QStringLiteral("网络错误，或调用组件错误！");
// Sign-on results shown in the main window's status bar.
inline const QString SignedOn = QStringLiteral("短信账号登录成功；短信余额：");
inline const QString NoSuchUser = QStringLiteral("短信账号登录失败：用户不存在！");
inline const QString WrongPassword = QStringLiteral("短信账号登录失败：密码错误！");
inline const QString NetworkError = QStringLiteral("短信账号登录失败：网络错误！");
}

// The gateway the routines below use. Null (the default): "libMSDP.so" (SuppliedFile)
// when it loads; otherwise the simulator when "SysSetup.ini" [SMS] Simulator is 1 (the
// demo), with the one account of [SMS] SimulatorUser and SimulatorPassword (defaults in
// SmsSettings.h); otherwise a gateway that answers every call with the network error.
// Tests install a simulator.
void SetSmsGateway(std::shared_ptr<SmsGateway> gateway);
std::shared_ptr<SmsGateway> CurrentSmsGateway();

// Logs out, then signs on to the endpoint list; SkInit's result.
int SMS_dl(const QString &SMS_AUser, const QString &SMS_APass, const QString &SMS_AHost);
// Sends one text to one or more numbers; the gateway's code. Fail_Tel gets the refused
// numbers; SMS_Result_Str the result's text (an unknown code as "发送失败(代码 n)").
int SMS_Send(const QString &ATel, const QString &AMsg, QString &Fail_Tel, QString &SMS_Result_Str);
// Reloads the SMS settings and signs on again (SMS_dl of U_Public), then asks the gateway
// whether the text may be sent. 0: it may; AErrorText: the gateway's reason otherwise.
int SMS_CheckContent(const QString &AMsg, QString &AErrorText);
// The same without any message: when the settings cannot be read, `failure` gets the
// failure's text and nothing is asked of the gateway (the result is then the network error).
int SMS_CheckContent(const QString &AMsg, QString &AErrorText, QString &failure);
// Balance in tenths of a message.
int SMS_Cxye(int &AFreePoints);
int SMS_Xgmm(const QString &ANewPwd);

// The text of a send result; an unknown code keeps its number.
QString SendResultText(int code);
// The status-bar text of a sign-on result (balance in tenths of a message).
QString SignOnText(int code, int balance);

// The template of the job with every placeholder replaced, in the fixed order; amounts and
// counts in the general number format (12.5, 100), the date as "yyyy-mm-dd" and the time
// as "hh:mm:ss" of `now`.
QString FillSmsTemplate(const Thyxx_SMS &job, const QDateTime &now);

// A notification SMS: nothing for a blank template; otherwise the filled text goes out at
// once, or through the send window when the job asks for it and "SysSetup.ini" [SMS]
// SMS_Send does not say otherwise. Off the user-interface thread it takes the quiet form
// below and logs a failure. True when the gateway accepted the message (send code 0).
bool SMS_Send_ts(const Thyxx_SMS &hyxx_sms);
// The send window, installed with the windows at start: shows the job with the filled text
// modally and returns whether the gateway accepted the message. Without one the text goes
// out at once, as with the window switched off.
using SendSmsWindow = std::function<bool(const Thyxx_SMS &job, const QString &text)>;
void SetSendSmsWindow(SendSmsWindow window);
// The quiet form (the birthday pass): never a window nor a message. zt: the result text
// (what SMS_Record got, or why the text was not sent). failure: a server call that failed
// (reading the settings, writing the log row), as the loud form would have shown it; the
// send stops there. True when the gateway accepted the message.
bool SMS_Send_ts(const Thyxx_SMS &hyxx_sms, QString &zt, QString &failure);
