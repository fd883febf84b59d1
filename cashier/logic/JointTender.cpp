/*
 * Checks and helps a split payment of one bill across the eight parts of a UnionPay. PartOf maps
 * each JointPart to its Currency member, so the dialog reads and writes any part one way. NonCash
 * adds the seven non-cash parts, which JointChange and CheckJoint set against the total.
 * PartEditable and NextPart decide which edits the keys move between.
 */
#include "cashier/logic/JointTender.h"

#include "core/logic/util/AmountBounds.h"
#include "platform/text/TextFormat.h"

#include <array>

namespace {

// One order serves both the check loops and the dialog's edits, so the first failing part in this
// order gets the focus.
constexpr std::array<JointPart, JointPartCount> Order = {JointPart::StoredValue, JointPart::Cash,   JointPart::Card,
                                                         JointPart::Points,      JointPart::Voucher, JointPart::Alipay,
                                                         JointPart::Wechat,      JointPart::Other};

JointCheck refuse(const QString &message, JointPart focus)
{
    return {false, message, focus, true};
}

} // namespace

Currency &PartOf(UnionPay &pay, JointPart part)
{
    switch (part) {
    case JointPart::StoredValue: return pay.storedValue;
    case JointPart::Cash: return pay.tendered;
    case JointPart::Card: return pay.card;
    case JointPart::Points: return pay.points;
    case JointPart::Voucher: return pay.voucher;
    case JointPart::Alipay: return pay.alipay;
    case JointPart::Wechat: return pay.wechat;
    case JointPart::Other: return pay.other;
    }
    // Reached only for a value outside the enum; it falls back to the last part.
    return pay.other;
}

// Const is cast away only to reuse the switch; the value is returned by copy and `pay` is not
// written.
Currency PartOf(const UnionPay &pay, JointPart part) { return PartOf(const_cast<UnionPay &>(pay), part); }

Currency NonCash(const UnionPay &pay)
{
    return pay.storedValue + pay.card + pay.points + pay.voucher + pay.alipay + pay.wechat + pay.other;
}

// Example: total 100, card 30, tendered 80 gives 80 − (100 − 30) = 10 of change.
Currency JointChange(const UnionPay &pay, Currency total) { return pay.tendered - (total - NonCash(pay)); }

JointCheck CheckJoint(const UnionRequest &request, const UnionPay &pay)
{
    // Negatives are checked in every part before any limit, then the limits, funds, totals and
    // scans, so the message matches the first rule broken in that order.
    for (JointPart part : Order) {
        if (PartOf(pay, part) < Currency())
            return refuse(JointText::Negative, part);
    }
    for (JointPart part : Order) {
        if (const QString over = AmountBounds::amount(PartOf(pay, part), request.tenderLimit); !over.isEmpty())
            return refuse(over, part);
    }
    if (pay.storedValue > request.knje)
        return refuse(JointText::NotEnoughMoney, JointPart::StoredValue);
    if (PointsNeeded(pay.points, request.integral) > request.hyjf)
        return refuse(JointText::NotEnoughPoints, JointPart::Points);
    // Unlike refuse, this result has hasFocus false, so no edit is named. Example: total 100,
    // non-cash 30 and cash 60 make 90, which is refused.
    if (request.total > NonCash(pay) + pay.tendered)
        return {false, JointText::TooLittle, JointPart::Cash, false};
    // Non-cash parts above the total are refused, since only cash can give change.
    if (NonCash(pay) > request.total)
        return refuse(JointText::TooMuch, JointPart::Cash);
    // A return never charges the customer through the scanner.
    if (request.returnMode) {
        if (request.alipayScan && pay.alipay != Currency())
            return refuse(JointText::ScanInReturn, JointPart::Alipay);
        if (request.wechatScan && pay.wechat != Currency())
            return refuse(JointText::ScanInReturn, JointPart::Wechat);
    }
    return {};
}

QString StoredValueHint(Currency balance)
{
    return QStringLiteral("说明：卡内余额") + TextFormat::money2(balance) + QStringLiteral("元");
}

QString PointsHint(int integral, int points)
{
    return QStringLiteral("说明：%1积分等价于1元；可用积分%2分").arg(integral).arg(points);
}

QString CashHint(const UnionPay &pay, Currency total)
{
    return QStringLiteral("找零金额：") + TextFormat::money2(JointChange(pay, total)) + QStringLiteral("元");
}

bool PartEditable(JointPart part, const UnionRequest &request)
{
    switch (part) {
    case JointPart::StoredValue: return request.storedValueEnabled;
    case JointPart::Points: return request.pointsEnabled;
    case JointPart::Alipay: return !request.alipayCollected;
    case JointPart::Wechat: return !request.wechatCollected;
    default: return true;
    }
}

JointPart NextPart(JointPart from, bool forward, const UnionRequest &request)
{
    int at = int(from);
    // Moves one position per step, skipping parts that are not editable; reaching either end
    // returns `from` without wrapping, so Other moving forward stays Other.
    for (int step = 0; step < JointPartCount; ++step) {
        at += forward ? 1 : -1;
        if (at < 0 || at >= JointPartCount)
            return from;
        if (PartEditable(JointPart(at), request))
            return JointPart(at);
    }
    return from;
}
