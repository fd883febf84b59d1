#pragma once
// The payment settings of "SysSetup.ini" [VqPay]: scan-to-pay on or off for each channel, the
// merchant's credentials that the payment library reads, its receipt options, and the test
// payment. Four values are stored scrambled; the merchant's private key is copied beside the
// settings, readable by its owner only.

#include "platform/devices/PayTerminal.h"
#include "platform/text/Currency.h"
#include "rules/Names.h"

#include <QString>

#include <optional>

namespace PaySetupText {
inline const QString Caption = QStringLiteral("支付设置");
inline const QString Saved = QStringLiteral("保存完成！");
inline const QString NoZfbAppid = QStringLiteral("支付宝App ID不能为空！");
inline const QString NoSubject = QStringLiteral("商品标题不能为空！");
inline const QString NoKeyFile = QStringLiteral("请选择私钥文件！");
inline const QString NoWxAppId = QStringLiteral("公众号ID不能为空！");
inline const QString NoMchId = QStringLiteral("商户号不能为空！");
inline const QString NoKey = QStringLiteral("密钥不能为空！");
inline const QString NoPrinter = QStringLiteral("请选择打印机！");
inline const QString BadTestAmount = QStringLiteral("请输入正确的测试金额！");
inline const QString NoTestCode = QStringLiteral("请输入或扫描支付码！");
inline const QString DefaultSubject = QStringLiteral("会员消费");
inline const QString TestOperator = QString::fromUtf16(Names::Admin);
}

// The scrambling routine shared with the payment library: each 16-bit code of the text
// combined by exclusive-or with a fixed constant, in a buffer of 60 spaces whose trailing
// spaces are dropped. It is its own inverse for every value it can store.
QString jm(const QString &text);
constexpr int ScrambledWidth = 60;
constexpr char16_t ScrambleKey = 0x1F;
// Why `value` (trimmed) cannot be stored scrambled: longer than the buffer, or a character
// that would scramble to a NUL, a line break, or a space the routine or the file would drop.
// Empty when it can.
QString ScrambleProblem(const QString &what, const QString &value);

struct VqPaySettings
{
    bool Zfb = false;
    QString Zfb_Appid, Zfb_subject = PaySetupText::DefaultSubject, Zfb_private;
    bool Wx = false;
    QString Wx_APP_ID, Wx_MCH_ID, Wx_body = PaySetupText::DefaultSubject, Wx_KEYID;
    bool Xp = false;
    QString Print_Name;   // as the printer list shows it
    bool Qz = false;
    QString Mdid, Mdmc;
    int fs = 1, kh = 10;
};

// The fields the checks point at, with the page each lies on (0 Alipay, 1 WeChat, 2 receipt).
enum class PayField { ZfbAppid, ZfbSubject, ZfbPrivate, WxAppId, WxBody, WxMchId, WxKey, Printer };
int PageOf(PayField field);

struct PaySettingsCheck
{
    QString message;
    PayField field;
};

// What the window shows when it opens: a feature that is off shows the window's defaults.
VqPaySettings ReadVqPay();
// The checks of a save in their order; the first that fails.
std::optional<PaySettingsCheck> CheckVqPay(const VqPaySettings &s);
// The printer's name as stored: the part after " on " when the list's text has one.
QString StoredPrinterName(const QString &listText);
// Where the merchant's key is copied: "rsa_private_key.pem" beside "SysSetup.ini".
QString KeyCopyPath();
// Writes the settings after the checks: the switched-off features' keys are left as they
// were; with Alipay on the key file is copied first (nothing is written when that fails).
// False with `error` set when something could not be written.
bool SaveVqPay(const VqPaySettings &s, QString &error);

// A test payment of `amount` with `code` (after a successful save): the refusals, then
// "FB" + now as the order id, operator "admin", recorded in the payment log. Returns the
// message the window shows; `refusedField` is true when the message points at the amount
// (1) or the code (2), 0 after the payment was tried.
QString TestPayment(PayChannel channel, Currency amount, const QString &code, int &refusedField);
