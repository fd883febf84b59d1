/*
 * Checks an SMS text and sends it. CheckSmsText refuses a blank text or the first listed character
 * it finds. sendAndLog runs the gateway's content check and sends only when that check passes;
 * either way it writes one SMS_Record row with the result. The two SendSms forms differ only in
 * how server failures surface: as messages, or quietly through `failure`.
 */
#include "core/logic/sms/SendSms.h"

#include "core/logic/sms/SmsSettings.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/devices/SmsGateway.h"

namespace SendSmsText {

QString illegalChar(QChar c)
{
    return QStringLiteral("短信内容中存在非法字符“%1”，请修改后再保存！").arg(c);
}

QString counter(const QString &text)
{
    // Example: a trimmed text of 45 characters gives 15. Over 60 characters gives a negative
    // number.
    return QStringLiteral("您还可以输入%1个字").arg(60 - int(text.trimmed().size()));
}

} // namespace SendSmsText

SmsTextCheck CheckSmsText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {SendSmsText::EmptyText, -1};
    // The order of IllegalChars decides which character is reported. For "a]b#" this is '#' at
    // index 3, not ']'.
    for (QChar c : SendSmsText::IllegalChars) {
        const int at = int(text.indexOf(c));
        if (at >= 0)
            return {SendSmsText::illegalChar(c), at};
    }
    return {};
}

QString ContentRefusalText(int code, const QString &reason)
{
    if (code == SmsCode::NotSignedOn)
        return SendSmsText::NotSignedOn;
    if (!reason.trimmed().isEmpty())
        return reason;
    return QStringLiteral("短信内容检查未通过(代码 %1)").arg(code);
}

namespace {

// failure null: a failing server call shows its message; otherwise nothing is shown and the
// first failure stops the send with its text there.
bool sendAndLog(const QString &Tel, const QString &Content, const QString &Bz, QString &result, QString *failure)
{
    const QString phone = Tel.trimmed();
    const QString text = Content.trimmed();
    int code = -1;
    QString reason;
    const int check = failure ? SMS_CheckContent(text, reason, *failure) : SMS_CheckContent(text, reason);
    // In the quiet form, a failed settings read stops here, before any send and before any log
    // row.
    if (failure && !failure->isEmpty())
        return false;
    if (check != SmsCode::Done) {
        result = ContentRefusalText(check, reason);
    } else {
        QString failed;
        code = SMS_Send(phone, text, failed, result);
    }
    TUpdate_SMS row;
    row.Tel = phone;
    row.nr = text;
    row.zt = result;
    row.sl = 1;
    row.bz = Bz;
    if (failure)
        Update_SMS(row, *failure);
    else
        Update_SMS(row);
    // code stays -1 when the content check refuses, so a refused text never counts as accepted.
    return check == 0 && code == 0;
}

} // namespace

bool SendSms(const QString &Tel, const QString &Content, const QString &Bz)
{
    QString result;
    return sendAndLog(Tel, Content, Bz, result, nullptr);
}

bool SendSms(const QString &Tel, const QString &Content, const QString &Bz, QString &zt, QString &failure)
{
    zt.clear();
    failure.clear();
    return sendAndLog(Tel, Content, Bz, zt, &failure);
}
