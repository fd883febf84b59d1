#pragma once
// Scan-to-pay at the till: whether it is on for a channel, the terminal that collects, the
// order ids, and one press of "保存" in a scan dialog with the journal kept around the call.

#include "cashier/logic/PayJournal.h"
#include "platform/devices/PayTerminal.h"
#include "platform/text/Currency.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace ScanPayText {
inline const QString EmptyCode = QStringLiteral("付款码不能为空！");
inline const QString Paid = QStringLiteral("支付成功！");
inline const QString NotPaid = QStringLiteral("支付失败！");
inline const QString NoJournal = QStringLiteral("无法写入支付记录，不能扫码收款：");
inline const QString AlipayCaption = QStringLiteral("支付宝付款");
inline const QString WechatCaption = QStringLiteral("微信付款");
}

// "SysSetup.ini" [VqPay] Zfb / Wx: scan-to-pay is on for the channel.
bool ScanPayOn(PayChannel channel);

// The terminal, chosen when scan-to-pay is first used and kept once it is there: the
// vendor's library beside the program, else the simulator when "SysSetup.ini" [VqPay]
// Simulator=1. Null with `error` set when there is neither; asked again next time.
std::shared_ptr<PayTerminal> CurrentPayTerminal(QString &error);
// Sets the terminal (tests, the demo); null: choose again at the next use.
void SetPayTerminal(std::shared_ptr<PayTerminal> terminal);

// "ZFK" / "WFK" followed by the time as "yyyyMMddhhmmss".
QString NewOrderId(PayChannel channel, const QDateTime &at);
constexpr int OrderIdLength = 17;

// A line in "VqPay.log" of the data folder for every payment asked for: time, channel,
// order id, amount, operator and outcome. Never a code or a key.
void LogPayment(PayChannel channel, const QString &orderId, Currency amount, const QString &operatorName,
                const QString &outcome);

// What a scan dialog collects, fixed when it is created.
struct ScanRequest
{
    PayChannel channel = PayChannel::Alipay;
    QString orderId;
    Currency amount;
    QString operatorName;
    QString cardNo, memberName;
};

struct ScanOutcome
{
    enum Kind { Paid, NotPaid, Refused, Failed } kind = NotPaid;
    QString message;   // what the cashier is shown (Failed: a local failure's text)
};

// One press of "保存": an empty code is refused; nothing to collect is paid at once;
// otherwise the order goes into the journal, the terminal is asked, and the journal follows
// the answer (paid: kept as paid; refused: taken out; an error: kept, its outcome unknown).
ScanOutcome CollectScan(const ScanRequest &request, const QString &payCode);
