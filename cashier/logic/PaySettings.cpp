/*
 * Reads, checks and writes the [VqPay] section of SysSetup.ini, and runs a test payment with the
 * saved settings. ReadVqPay unscrambles the stored app ids, merchant id and key with jm.
 * CheckVqPay runs ScrambleProblem on those same values, so SaveVqPay stores only values that jm
 * gives back unchanged. SaveVqPay copies the Alipay key file first and then writes the section key
 * by key.
 */
#include "cashier/logic/PaySettings.h"

#include "cashier/logic/ScanPay.h"
#include "core/logic/session/Folders.h"
#include "platform/ini/IniFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString Section = QStringLiteral("VqPay");

IniFile settingsFile() { return IniFile(DataFile(QStringLiteral("SysSetup.ini"))); }

// Reads the whole source key and writes it to KeyCopyPath through QSaveFile. On a read error, an
// open error, a short write or a failed commit it returns false with `error` set, and any earlier
// copy stays as it was.
bool copyKey(const QString &from, QString &error)
{
    const QString to = KeyCopyPath();
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取私钥文件：") + from;
        return false;
    }
    const QByteArray key = source.readAll();
    source.close();
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("无法写入私钥文件：") + to;
        return false;
    }
    // Owner only from the first byte on; the temporary file becomes the copy as it stands.
    target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (target.write(key) != key.size() || !target.commit()) {
        error = QStringLiteral("无法写入私钥文件：") + to;
        return false;
    }
    // After the commit the final file is set owner-only again, by its path.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

// The buffer is max(ScrambledWidth, text length) spaces long, so longer text is not cut. Example:
// for "ab" the first two of 60 spaces become the scrambled codes, and the 58 spaces after them are
// trimmed, giving two characters; had the second scrambled to a space, it would be trimmed too,
// giving one.
QString jm(const QString &text)
{
    QString buffer(qMax<qsizetype>(ScrambledWidth, text.size()), u' ');
    for (qsizetype i = 0; i < text.size(); ++i)
        buffer[i] = QChar(char16_t(text[i].unicode() ^ ScrambleKey));
    qsizetype end = buffer.size();
    while (end > 0 && buffer[end - 1] == u' ')
        --end;
    return buffer.left(end);
}

// Works on the trimmed value, as SaveVqPay stores it trimmed. The value is refused when scrambling
// changes its length, puts whitespace at either end of the stored text, or yields a NUL or a line
// break, or when scrambling twice does not give the value back.
QString ScrambleProblem(const QString &what, const QString &value)
{
    const QString v = value.trimmed();
    if (v.size() > ScrambledWidth)
        return QStringLiteral("%1不能超过%2个字符！").arg(what).arg(ScrambledWidth);
    const QString s = jm(v);
    const bool dropped = s.size() != v.size() || (!s.isEmpty() && (s.front().isSpace() || s.back().isSpace()));
    const bool broken = s.contains(QChar(u'\0')) || s.contains(u'\n') || s.contains(u'\r');
    if (dropped || broken || jm(s) != v)
        return QStringLiteral("%1含有不能保存的字符！").arg(what);
    return QString();
}

int PageOf(PayField field)
{
    switch (field) {
    case PayField::ZfbAppid:
    case PayField::ZfbSubject:
    case PayField::ZfbPrivate: return 0;
    case PayField::WxAppId:
    case PayField::WxBody:
    case PayField::WxMchId:
    case PayField::WxKey: return 1;
    case PayField::Printer: return 2;
    }
    // Reached only by a value outside the enumeration, which falls to page 0.
    return 0;
}

// Keys of a feature that is switched off are not read, so its fields keep the struct defaults, for
// example the default subject and fs 1, kh 10. The subjects, the key path and the receipt fields
// are read as stored, without jm.
VqPaySettings ReadVqPay()
{
    const IniFile ini = settingsFile();
    VqPaySettings s;
    s.Zfb = ini.readBool(Section, QStringLiteral("Zfb"), false);
    if (s.Zfb) {
        s.Zfb_Appid = jm(ini.readString(Section, QStringLiteral("Zfb_Appid")));
        s.Zfb_subject = ini.readString(Section, QStringLiteral("Zfb_subject"));
        s.Zfb_private = ini.readString(Section, QStringLiteral("Zfb_private"));
    }
    s.Wx = ini.readBool(Section, QStringLiteral("Wx"), false);
    if (s.Wx) {
        s.Wx_APP_ID = jm(ini.readString(Section, QStringLiteral("Wx_APP_ID")));
        s.Wx_MCH_ID = jm(ini.readString(Section, QStringLiteral("Wx_MCH_ID")));
        s.Wx_body = ini.readString(Section, QStringLiteral("Wx_body"));
        s.Wx_KEYID = jm(ini.readString(Section, QStringLiteral("Wx_KEYID")));
    }
    s.Xp = ini.readBool(Section, QStringLiteral("Xp"), false);
    if (s.Xp) {
        s.Print_Name = ini.readString(Section, QStringLiteral("Print_Name"));
        s.Qz = ini.readBool(Section, QStringLiteral("Qz"), false);
        s.Mdid = ini.readString(Section, QStringLiteral("Mdid"));
        s.Mdmc = ini.readString(Section, QStringLiteral("Mdmc"));
        s.fs = ini.readInteger(Section, QStringLiteral("fs"), 1);
        s.kh = ini.readInteger(Section, QStringLiteral("kh"), 10);
    }
    return s;
}

// Alipay is checked before WeChat and both before the printer, and within a channel the emptiness
// check comes before the scramble check, so the first failing field is the one reported.
std::optional<PaySettingsCheck> CheckVqPay(const VqPaySettings &s)
{
    auto scrambled = [](const QString &what, const QString &value, PayField field) -> std::optional<PaySettingsCheck> {
        const QString problem = ScrambleProblem(what, value);
        if (problem.isEmpty())
            return std::nullopt;
        return PaySettingsCheck{problem, field};
    };
    if (s.Zfb) {
        if (s.Zfb_Appid.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoZfbAppid, PayField::ZfbAppid};
        if (auto c = scrambled(QStringLiteral("支付宝App ID"), s.Zfb_Appid, PayField::ZfbAppid))
            return c;
        if (s.Zfb_subject.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoSubject, PayField::ZfbSubject};
        if (s.Zfb_private.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoKeyFile, PayField::ZfbPrivate};
    }
    if (s.Wx) {
        if (s.Wx_APP_ID.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoWxAppId, PayField::WxAppId};
        if (auto c = scrambled(QStringLiteral("公众号ID"), s.Wx_APP_ID, PayField::WxAppId))
            return c;
        if (s.Wx_body.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoSubject, PayField::WxBody};
        if (s.Wx_MCH_ID.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoMchId, PayField::WxMchId};
        if (auto c = scrambled(QStringLiteral("商户号"), s.Wx_MCH_ID, PayField::WxMchId))
            return c;
        if (s.Wx_KEYID.trimmed().isEmpty())
            return PaySettingsCheck{PaySetupText::NoKey, PayField::WxKey};
        if (auto c = scrambled(QStringLiteral("密钥"), s.Wx_KEYID, PayField::WxKey))
            return c;
    }
    if (s.Xp && s.Print_Name.trimmed().isEmpty())
        return PaySettingsCheck{PaySetupText::NoPrinter, PayField::Printer};
    return std::nullopt;
}

// Only the first " on " counts: "Receipt on PC1" gives "PC1", and a text without " on " is kept
// whole.
QString StoredPrinterName(const QString &listText)
{
    const qsizetype on = listText.indexOf(QStringLiteral(" on "));
    return on < 0 ? listText : listText.mid(on + 4);
}

QString KeyCopyPath() { return DataFile(QStringLiteral("rsa_private_key.pem")); }

// The chosen key path is trimmed and made absolute. When it already is the copy, only its
// permissions are reset. Otherwise a failed copy returns before the ini file is touched. The ini
// keeps the path as chosen, not the copy's path.
bool SaveVqPay(const VqPaySettings &s, QString &error)
{
    if (s.Zfb) {
        const QString from = QFileInfo(s.Zfb_private.trimmed()).absoluteFilePath();
        if (from == QFileInfo(KeyCopyPath()).absoluteFilePath()) {
            QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (!copyKey(from, error)) {
            return false;
        }
    }
    IniFile ini = settingsFile();
    ini.setPrivate(true);   // the file holds the merchant's credentials
    // Each && chain stops at the first failed write, so keys written before it stay changed.
    // Scrambled values are trimmed first; subjects, body and key path are written as entered.
    bool ok = ini.writeBool(Section, QStringLiteral("Zfb"), s.Zfb);
    if (s.Zfb) {
        ok = ok && ini.writeString(Section, QStringLiteral("Zfb_Appid"), jm(s.Zfb_Appid.trimmed()))
             && ini.writeString(Section, QStringLiteral("Zfb_subject"), s.Zfb_subject)
             && ini.writeString(Section, QStringLiteral("Zfb_private"), s.Zfb_private);
    }
    ok = ok && ini.writeBool(Section, QStringLiteral("Wx"), s.Wx);
    if (s.Wx) {
        ok = ok && ini.writeString(Section, QStringLiteral("Wx_APP_ID"), jm(s.Wx_APP_ID.trimmed()))
             && ini.writeString(Section, QStringLiteral("Wx_MCH_ID"), jm(s.Wx_MCH_ID.trimmed()))
             && ini.writeString(Section, QStringLiteral("Wx_body"), s.Wx_body)
             && ini.writeString(Section, QStringLiteral("Wx_KEYID"), jm(s.Wx_KEYID.trimmed()));
    }
    ok = ok && ini.writeBool(Section, QStringLiteral("Xp"), s.Xp);
    if (s.Xp) {
        ok = ok && ini.writeString(Section, QStringLiteral("Print_Name"), StoredPrinterName(s.Print_Name))
             && ini.writeBool(Section, QStringLiteral("Qz"), s.Qz) && ini.writeString(Section, QStringLiteral("Mdid"), s.Mdid)
             && ini.writeString(Section, QStringLiteral("Mdmc"), s.Mdmc) && ini.writeInteger(Section, QStringLiteral("fs"), s.fs)
             && ini.writeInteger(Section, QStringLiteral("kh"), s.kh);
    }
    if (!ok)
        error = QStringLiteral("无法写入设置文件：") + ini.fileName();
    return ok;
}

// `refusedField` is reset first, so a missing terminal or any tried payment returns with it at 0.
QString TestPayment(PayChannel channel, Currency amount, const QString &code, int &refusedField)
{
    refusedField = 0;
    if (amount <= Currency()) {
        refusedField = 1;
        return PaySetupText::BadTestAmount;
    }
    if (code.trimmed().isEmpty()) {
        refusedField = 2;
        return PaySetupText::NoTestCode;
    }
    QString error;
    const std::shared_ptr<PayTerminal> terminal = CurrentPayTerminal(error);
    if (!terminal)
        return error;
    // The order id is "FB" plus the current time to the second.
    const QString orderId = QStringLiteral("FB") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const PayAttempt a = RunPayment(*terminal, channel, code.trimmed(), orderId, PaySetupText::TestOperator, amount.toDouble());
    const QString outcome = a.result == PayAttempt::Paid      ? QStringLiteral("测试支付成功")
                            : a.result == PayAttempt::NotPaid ? QStringLiteral("测试支付失败")
                                                              : QStringLiteral("测试支付错误：") + a.error;
    // Every tried payment is logged with its outcome, a library error included, before the
    // window's message is chosen.
    LogPayment(channel, orderId, amount, PaySetupText::TestOperator, outcome);
    if (a.result == PayAttempt::Failed)
        return QStringLiteral("支付库出错，付款结果未知：") + a.error;
    return a.result == PayAttempt::Paid ? ScanPayText::Paid : ScanPayText::NotPaid;
}
