#pragma once
// The joint checkout's arithmetic and checks: eight parts of one bill, the cash part may
// exceed what is left for cash (the change goes back in cash). Widget-free; the window
// TF_C_Union shows what this decides.

#include "cashier/logic/Checkout.h"
#include "platform/text/Currency.h"

#include <QString>

namespace JointText {
inline const QString Caption = QStringLiteral("联合结帐");
inline const QString NotEnoughMoney = QStringLiteral("卡内金额不足");
inline const QString NotEnoughPoints = QStringLiteral("会员剩余积分不够本次消费");
inline const QString TooLittle = QStringLiteral("结帐金额不能小于消费金额");
inline const QString TooMuch = QStringLiteral("结帐金额不能大于消费金额");
inline const QString Negative = QStringLiteral("结帐金额不能为负数");
inline const QString ScanInReturn = QStringLiteral("退货不能使用扫码支付，请选择其它结帐方式");
}

// The edits of the dialog in their order (F2 .. F9).
enum class JointPart { StoredValue, Cash, Card, Points, Voucher, Alipay, Wechat, Other };
constexpr int JointPartCount = 8;

Currency &PartOf(UnionPay &pay, JointPart part);   // cash is the tendered amount
Currency PartOf(const UnionPay &pay, JointPart part);

// The seven parts other than cash.
Currency NonCash(const UnionPay &pay);
// Change as the cash hint shows it: cash − (total − the seven other parts).
Currency JointChange(const UnionPay &pay, Currency total);

struct JointCheck
{
    bool ok = true;
    QString message;
    JointPart focus = JointPart::StoredValue;
    bool hasFocus = false;
};

// The checks of "确定(=)" in their order; the first that fails.
JointCheck CheckJoint(const UnionRequest &request, const UnionPay &pay);

// The hints of the stored-value, points and cash edits.
QString StoredValueHint(Currency balance);
QString PointsHint(int integral, int points);
QString CashHint(const UnionPay &pay, Currency total);

// The next or previous enabled edit in the order of the Enter and arrow keys; `from` itself
// when there is none.
JointPart NextPart(JointPart from, bool forward, const UnionRequest &request);
// Whether the cashier may type into the edit: stored value and points as the sale dialog
// allows; a part already collected by scan-to-pay stays as it was collected.
bool PartEditable(JointPart part, const UnionRequest &request);
