/*
 * Reads and writes the settings row SMS_SYS, and keeps the program's shared SMS state in step with
 * it. A private table (info) maps each SmsSwitch to its switch column, its template column, and
 * the shared switch and template that mirror them. Reading the row and saving switches and
 * templates all go through that table. Sign-on and the password change call the gateway first.
 * Only after the gateway answers Done do they write the row and change the shared state, and they
 * change it inside StateLock's write lock.
 */
#include "sms/logic/SmsCentre.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/SendSms.h"
#include "core/logic/sms/SmsSettings.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"

#include <QWriteLocker>

namespace {

// One row of the switch table: the SMS_SYS column names, and pointers to the shared globals that
// follow those columns.
struct SwitchInfo
{
    const char *column;
    const char *templateColumn;
    bool *shared;         // the shared switch; null for Auto_dl
    QString *sharedText;  // the shared template
};

// There is no default case, so every enumerator is handled. AutoSignOn breaks out to the last
// return, which gives column Auto_dl, an empty template column and no shared copies. As a result,
// SaveSmsSwitch writes only that column for it and SaveSmsTemplate does nothing.
SwitchInfo info(SmsSwitch s)
{
    switch (s) {
    case SmsSwitch::Birthday: return {"hysr", "hysr_nr", &hysr_SMS, &hysr_nr};
    case SmsSwitch::TopUp: return {"hyjf", "hyjf_nr", &hyjf_SMS, &hyjf_nr};
    case SmsSwitch::Sale: return {"hyxf", "hyxf_nr", &hyxf_SMS, &hyxf_nr};
    case SmsSwitch::Exchange: return {"dhjf", "dhjf_nr", &dhjf_SMS, &dhjf_nr};
    case SmsSwitch::AutoSignOn: break;
    }
    return {"Auto_dl", "", nullptr, nullptr};
}

const QString SettingsIni = QStringLiteral("Sys_Setup.ini");
const QString Section = QStringLiteral("SMS");

} // namespace

QString SmsSwitchColumn(SmsSwitch s) { return QString::fromLatin1(info(s).column); }
QString SmsTemplateColumn(SmsSwitch s) { return QString::fromLatin1(info(s).templateColumn); }

bool ReadSmsSys(SmsSys &row)
{
    TClientDataSet cds;
    if (!Select_SQL(QStringLiteral("select * from SMS_SYS"), cds))
        return false;
    // The row is cleared only after the select succeeded, so a failed read leaves the caller's row
    // untouched. An empty result keeps the cleared defaults and still counts as read.
    row = {};
    if (!cds.Active() || cds.IsEmpty())
        return true;
    cds.First();
    row.name = cds.FieldByName(QStringLiteral("SMS_Name")).AsString();
    row.pass = cds.FieldByName(QStringLiteral("SMS_Pass")).AsString();
    row.net = cds.FieldByName(QStringLiteral("net")).AsInteger();
    // The loop walks all five switches by enumerator value. Index 4 (AutoSignOn) has no template,
    // so the i < SmsTemplateCount test keeps the four-long templates array in range.
    for (int i = 0; i < 5; ++i) {
        const auto s = SmsSwitch(i);
        row.on[size_t(i)] = cds.FieldByName(SmsSwitchColumn(s)).AsBoolean();
        if (i < SmsTemplateCount)
            row.templates[size_t(i)] = cds.FieldByName(SmsTemplateColumn(s)).AsString();
    }
    return true;
}

QString SmsEndpoints(int net)
{
    const IniFile ini(DataFile(SettingsIni));
    // Only 1 picks Net1. Network 0 and any other value read Net0, and each key falls back to its
    // built-in default when the ini has no such key.
    if (net == 1)
        return ini.readString(Section, QStringLiteral("Net1"), SmsSettings::DefaultNet);
    return ini.readString(Section, QStringLiteral("Net0"), QStringLiteral("sms.qzorin.local:9900"));
}

SmsSignOn SignOnSmsAccount(const QString &user, const QString &pass, int net)
{
    // Both fields are trimmed before the checks, the gateway call and the store, so " abc " signs
    // on and is saved as "abc".
    const QString name = user.trimmed();
    const QString password = pass.trimmed();
    if (name.isEmpty()) {
        Msg::Info(SmsCentreText::EmptyUser);
        return {false, SmsFocus::User};
    }
    if (password.isEmpty()) {
        Msg::Info(SmsCentreText::EmptyPass);
        return {false, SmsFocus::Password};
    }
    const QString endpoints = SmsEndpoints(net);
    const int code = SMS_dl(name, password, endpoints);
    // Only NoSuchUser and WrongPassword name a field. Any other code except Done is reported as a
    // network error, with the focus on the user name.
    if (code == SmsCode::NoSuchUser) {
        Msg::Info(SmsCentreText::NoSuchUser);
        return {false, SmsFocus::User};
    }
    if (code == SmsCode::WrongPassword) {
        Msg::Info(SmsCentreText::WrongPass);
        return {false, SmsFocus::Password};
    }
    if (code != SmsCode::Done) {
        Msg::Info(SmsCentreText::SignOnError);
        return {false, SmsFocus::User};
    }
    Msg::Info(SmsCentreText::SignedOn);
    // The account is kept only when the row took it: otherwise the next start would sign on
    // with the old one while this run used the new.
    if (!Exec_SQL(QStringLiteral("update SMS_SYS set SMS_Name=%1,SMS_Pass=%2,net=%3")
                      .arg(QuotedStr(name), QuotedStr(password), QString::number(net))))
        return {true, SmsFocus::None};
    {
        // The name, password, network and endpoint list are set together in one locked block, and
        // only after the row has taken them.
        QWriteLocker lock(&StateLock());
        SMS_Name = name;
        SMS_Pass = password;
        SMS_Net = net;
        Net_Str = endpoints;
    }
    // It is the endpoint list, not the network number, that goes to the ini key [SMS] Net.
    IniFile ini(DataFile(SettingsIni));
    ini.writeString(Section, QStringLiteral("Net"), endpoints);
    return {true, SmsFocus::None};
}

QString SmsBalanceText()
{
    int balance = 0;
    const int code = SMS_Cxye(balance);
    // The gateway counts in tenths and the integer division drops the rest: 1005 becomes "100条"
    // and 9 becomes "0条".
    if (code == SmsCode::Done)
        return QString::number(balance / 10) + QStringLiteral("条");
    // Any other failure code returns the empty text without a message.
    if (code == SmsCode::NotSignedOn)
        Msg::Info(SmsCentreText::NotSignedOn);
    return QString();
}

bool SaveSmsSwitch(SmsSwitch s, bool on)
{
    const SwitchInfo i = info(s);
    // An enabled switch is written as -1 and a disabled one as 0. The shared switch changes only
    // after the update succeeded, and AutoSignOn has no shared switch to change.
    if (!Exec_SQL(QStringLiteral("update SMS_SYS set %1=%2").arg(QString::fromLatin1(i.column), on ? u"-1" : u"0")))
        return false;
    if (i.shared) {
        QWriteLocker lock(&StateLock());
        *i.shared = on;
    }
    return true;
}

SmsTemplateSave SaveSmsTemplate(SmsSwitch s, const QString &text)
{
    const SwitchInfo i = info(s);
    // AutoSignOn has no template or shared text: nothing is checked or written, and the result is
    // {false, -1}.
    if (!i.sharedText)
        return {};
    // The exchange template is only checked for a text: its characters are checked when an
    // exchange's SMS goes out, where the send window lets the cashier mend the text.
    const SmsTextCheck check = s == SmsSwitch::Exchange && !text.trimmed().isEmpty() ? SmsTextCheck{} : CheckSmsText(text);
    // A blank exchange template still goes through CheckSmsText, so it is refused like any other
    // blank template.
    if (!check.ok()) {
        Msg::Info(check.message);
        return {false, check.selectStart};
    }
    // The check ran on the text as typed, but the stored and shared copies are the trimmed text.
    const QString trimmed = text.trimmed();
    // A failed update returns {false, -1}. It leaves the shared template as it was and shows no
    // saved message.
    if (!Exec_SQL(QStringLiteral("update SMS_SYS set %1=%2").arg(QString::fromLatin1(i.templateColumn), QuotedStr(trimmed))))
        return {};
    {
        QWriteLocker lock(&StateLock());
        *i.sharedText = trimmed;
    }
    Msg::Info(SmsCentreText::Saved);
    return {true, -1};
}

SmsPassChange ChangeSmsPassword(const QString &oldPass, const QString &newPass, const QString &confirm)
{
    const QString oldText = oldPass.trimmed();
    const QString newText = newPass.trimmed();
    if (oldText.isEmpty()) {
        Msg::Info(SmsCentreText::EmptyOld);
        return {false, SmsPassFocus::Old};
    }
    // When both new fields are empty the result is EmptyNew. When only one is empty, it falls
    // through to the mismatch check below, which also puts the focus on the new field.
    if (newText.isEmpty() && confirm.trimmed().isEmpty()) {
        Msg::Info(SmsCentreText::EmptyNew);
        return {false, SmsPassFocus::New};
    }
    if (newText != confirm.trimmed()) {
        Msg::Info(SmsCentreText::Mismatch);
        return {false, SmsPassFocus::New};
    }
    // The old password is compared with the shared copy, not with the gateway, so a wrong one
    // costs no gateway call.
    if (oldText != ReadState(SMS_Pass)) {
        Msg::Info(SmsCentreText::WrongOld);
        return {false, SmsPassFocus::Old};
    }
    // From here on, failures return {false, None}: the fields passed their checks, so no focus
    // moves.
    const int code = SMS_Xgmm(newText);
    if (code == SmsCode::NotSignedOn) {
        Msg::Info(SmsCentreText::PassNotSignedOn);
        return {};
    }
    if (code != SmsCode::Done) {
        Msg::Info(SmsCentreText::PassFailed);
        return {};
    }
    Msg::Info(SmsCentreText::PassChanged);
    // The gateway holds the new password now: the shared copy follows it even when the row
    // could not be written (that failure has been shown).
    Exec_SQL(QStringLiteral("update SMS_SYS set SMS_Pass=%1").arg(QuotedStr(newText)));
    {
        QWriteLocker lock(&StateLock());
        SMS_Pass = newText;
    }
    return {true, SmsPassFocus::None};
}
