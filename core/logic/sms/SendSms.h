#pragma once
// What the send window "发送短信" (core/ui/TF_Send_SMS.h) decides and sends: the checks of
// 发送(F5) on the text and the send with its log row.

#include <QString>

namespace SendSmsText {
inline const QString Caption = QStringLiteral("发送短信");
inline const QString EmptyText = QStringLiteral("短信内容不能为空,请重新输入！");
inline const QString NotSignedOn = QStringLiteral("用户未登录！");
inline const QString IllegalChars = QStringLiteral("#%&[]");   // refused, tested in this order
QString illegalChar(QChar c);       // "短信内容中存在非法字符“#”，请修改后再保存！"
QString counter(const QString &text);   // "您还可以输入" + (60 - trimmed length) + "个字"
}

// The checks of 发送(F5) on the text as typed: not blank, then no "#", "%", "&", "[", "]"
// (the first of those present, in that order). selectStart: where the refused character
// first occurs in the text (one character to select), -1 for a blank text.
struct SmsTextCheck
{
    QString message;   // empty: the text may be sent
    int selectStart = -1;
    bool ok() const { return message.isEmpty(); }
};
SmsTextCheck CheckSmsText(const QString &text);

// The result a send refused by the gateway's content check is logged with: "用户未登录！"
// for 10054, otherwise the gateway's reason, or its code when it gave none.
QString ContentRefusalText(int code, const QString &reason);

// The content check, then the send when the gateway allows the text; either way one row in
// SMS_Record with the result text. True when the gateway accepted the message (code 0).
bool SendSms(const QString &Tel, const QString &Content, const QString &Bz);
// The same without any message: zt gets the result text logged; a server call that fails
// (reading the settings, writing the log row) stops it with its text in `failure`.
bool SendSms(const QString &Tel, const QString &Content, const QString &Bz, QString &zt, QString &failure);
