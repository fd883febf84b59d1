#pragma once
// The SMS centre's settings (TF_SMS, tab 短信设置): the SMS_SYS row, the gateway sign-on with
// the account, the balance, the password change (TF_SMS_Pass), the notification switches and
// their templates. Messages are shown here; the windows only move the focus.
//
// The gateway password goes to the gateway and into SMS_SYS (the start-up sign-on needs it)
// and nowhere else: no message, no log line and no label holds it.

#include <QString>

#include <array>

namespace SmsCentreText {
inline const QString Caption = QStringLiteral("短信群发");
inline const QString EmptyUser = QStringLiteral("用户名称不能为空,请重新输入！");
inline const QString EmptyPass = QStringLiteral("用户密码不能为空,请重新输入！");
inline const QString NoSuchUser = QStringLiteral("用户名不存在或错误，请重新输入！");
inline const QString WrongPass = QStringLiteral("密码错误，请重新输入！");
inline const QString SignOnError = QStringLiteral("登录出错,请检查网络！");
inline const QString SignedOn = QStringLiteral("登录成功！");
inline const QString NotSignedOn = QStringLiteral("用户未登录，请先登录！");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString Counter = QStringLiteral("您还可以输入60个汉字");
// TF_SMS_Pass
inline const QString EmptyOld = QStringLiteral("原始密码不能为空！");
inline const QString EmptyNew = QStringLiteral("新密码不能为空，请重新输入！");
inline const QString Mismatch = QStringLiteral("两次输入的密码不相同，请重新输入！");
inline const QString WrongOld = QStringLiteral("原始密码不能正确，请重新输入！");
inline const QString PassNotSignedOn = QStringLiteral("用户还未登录，请先登录！");
inline const QString PassFailed = QStringLiteral("出现异常！请查询网络！");
inline const QString PassChanged = QStringLiteral("修改密码成功！请保管好您的帐号和密码，以免被盗用或丢失！");
}

// The five switches of the tab; the first four are the notifications with a template each.
enum class SmsSwitch { Birthday, TopUp, Sale, Exchange, AutoSignOn };
constexpr int SmsTemplateCount = 4;
// The columns of SMS_SYS: the switch's, and the template's (empty for AutoSignOn).
QString SmsSwitchColumn(SmsSwitch s);
QString SmsTemplateColumn(SmsSwitch s);

// The SMS_SYS row as the window shows it.
struct SmsSys
{
    QString name, pass;
    int net = 0;
    std::array<bool, 5> on{};                          // by SmsSwitch
    std::array<QString, SmsTemplateCount> templates;   // by SmsSwitch
};
// Reads the row (a failure has shown its message); false when it could not be read. A
// missing row reads as the empty settings.
bool ReadSmsSys(SmsSys &row);

// The endpoint list of network 0 ("网通用户", one endpoint) or 1 ("电信用户", two):
// "Sys_Setup.ini" [SMS] Net0 / Net1, or the built-in lists.
QString SmsEndpoints(int net);

// 登录: the checks, the sign-on, and on success the account into SMS_SYS, the shared state
// and "Sys_Setup.ini" [SMS] Net. A failed sign-on changes none of them.
enum class SmsFocus { None, User, Password };
struct SmsSignOn
{
    bool signedOn = false;
    SmsFocus focus = SmsFocus::None;
};
SmsSignOn SignOnSmsAccount(const QString &user, const QString &pass, int net);

// 显示余额: the label's text ("100条" for a gateway balance of 1000 tenths); empty when the
// gateway did not answer with a balance (not signed on is said, other failures are not).
QString SmsBalanceText();

// A switch clicked: its column and, for the notifications, the shared switch. False when
// the row could not be written (the failure was shown and the shared switch kept).
bool SaveSmsSwitch(SmsSwitch s, bool on);

// 保存 of a template: the text check of every SMS (not blank; no "#", "%", "&", "[", "]";
// the exchange template only not blank), then the trimmed text into SMS_SYS and the shared
// template, "保存成功！". selectStart as CheckSmsText gives it (-1: nothing to select).
struct SmsTemplateSave
{
    bool saved = false;
    int selectStart = -1;
};
SmsTemplateSave SaveSmsTemplate(SmsSwitch s, const QString &text);

// 确认修改 of TF_SMS_Pass. On success the gateway, SMS_SYS and the shared password hold
// the new password.
enum class SmsPassFocus { None, Old, New };
struct SmsPassChange
{
    bool changed = false;
    SmsPassFocus focus = SmsPassFocus::None;
};
SmsPassChange ChangeSmsPassword(const QString &oldPass, const QString &newPass, const QString &confirm);
