#pragma once
// Checkout of the sale dialog: the pay choices and the pay fields they fill, the checks and
// their messages, the bill packets and the three saves (a sale, a return, a hung bill),
// then the receipt and the notification SMS of a saved bill.

#include "cashier/logic/SaleLines.h"
#include "cashier/logic/SaleOpening.h"
#include "cashier/logic/ScanPay.h"

#include "core/logic/session/AnsweredFigures.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/U_Record.h"
#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace CheckoutText {
inline const QString NoLines = QStringLiteral("请选择要结账的商品!");
inline const QString HangQuestion = QStringLiteral("是否要对本单挂单?");
inline const QString NotEnoughMoney = QStringLiteral("卡内金额不足，请选择其它结帐方式");
inline const QString TenderTooSmall = QStringLiteral("收费金额不能小于消费金额");
inline const QString NotEnoughPoints = QStringLiteral("会员剩余积分不够本次消费，请选择其它结帐方式");
inline const QString ReturnSuffix = QStringLiteral(":会员退货");
inline const QString ConsumeSmsKind = QStringLiteral("会员消费");
}

// The pay radios, in the order of the dialog.
enum class PayChoice { StoredValue, Cash, CreditCard, Points, Union, Hang };
constexpr int PayChoiceCount = 6;
// The radio's caption, which is also the pay text of the bill.
QString PayCaption(PayChoice choice);

struct PayFields
{
    Currency czk;      // stored-value part
    Currency xj;       // cash part
    Currency xjsf;     // cash tendered (shown only)
    Currency zl;       // change (shown only)
    Currency xyk;      // credit-card part
    Currency jfje;     // points paid, a number of points
    Currency FK_Jf;    // money the points paid cover
    Currency FK_Djq, FK_Zfb, FK_Wx, FK_Qt;   // voucher, Alipay, WeChat Pay, other (joint checkout)
    QString Fkfs_Str;  // pay text
};

// Points needed to pay `total` at `integral` points a yuan: Int(total x integral).
int64_t PointsNeeded(Currency total, int integral);

// The joint checkout's parts and the cash tendered.
struct UnionPay
{
    Currency storedValue, card, points, voucher, alipay, wechat, other;
    Currency tendered;
};
// What the joint checkout is opened with.
struct UnionRequest
{
    Currency total;
    bool storedValueEnabled = true;
    bool pointsEnabled = true;
    bool returnMode = false;
    Currency knje;           // the member's balance as the cashier frame shows it
    int hyjf = 0;            // the member's points as shown
    int integral = 0;        // points worth one yuan
    Currency tenderLimit = AmountLimits().tender;            // the bound on any one part
    bool alipayScan = false, wechatScan = false;             // scan-to-pay on
    bool alipayCollected = false, wechatCollected = false;   // collected for this bill already
    UnionPay start;          // what the edits show at first (the parts of an earlier try)
};
// The pay fields of a joint payment: cash covers what the other parts leave.
void ApplyUnion(PayFields &pay, const UnionPay &parts, Currency total, int integral);

// The questions and small dialogs of a checkout. The sale dialog answers them with its
// windows; each returns false when the cashier cancelled.
class CheckoutPrompts
{
public:
    virtual ~CheckoutPrompts() = default;
    virtual bool confirmHang() = 0;
    // Cash in sale mode: the tendered amount, at least the total.
    virtual bool cash(Currency total, Currency &tendered) = 0;
    // Points: the member has enough points in sale mode (the dialog's own check).
    virtual bool points(Currency total) = 0;
    virtual bool joint(const UnionRequest &request, UnionPay &parts) = 0;
    // Scan-to-pay of one part: true with the order id once it is paid. Without a scanner
    // nothing is collected.
    virtual bool scan(const ScanRequest &, QString &orderId) { (void)orderId; return false; }
};

// The bill as it is sent and what follows it.
struct BillHeader
{
    QDateTime time;          // AOptDatetime
    QString czy;             // operator
    QString chainName;       // branch
    QString remark;          // the remark box
    Currency total;          // the bill total
    double jf = 0;           // final points
    Currency syje;           // remainder
    PayFields pay;
};

// The points a bill is saved with: none for the walk-in member; otherwise the points of the
// lines (rounded) less what the part paid with points (and vouchers) takes out, at the
// integer part of the points rate.
int FinalPoints(double jf, const QString &cardNo, Currency pointsRate, const PayFields &pay);

// The hung-bill header packet (one row).
QByteArray HungHeaderPacket(const SaleOpening &opening, const BillHeader &bill);

// The saves through the typed-call pattern; a failure is not shown but comes back in the
// outcome's `failure` (a refusal with the server's reason) for the window to show.
// consumeId gets the new bill number, `answered` (when given) the stored bill and the
// member's figures after it, as the answer carries them; with `forReceipt` the save says that
// a receipt is printed (APrintFlag), and the answer carries its goods lines.
CallOutcome SaveSale(const SaleOpening &opening, const BillHeader &bill, const SaleLines &lines, QString &consumeId,
                     AnsweredFigures *answered = nullptr, bool forReceipt = false);
CallOutcome SaveReturnBill(const SaleOpening &opening, const BillHeader &bill, const SaleLines &lines,
                           QString &consumeId, AnsweredFigures *answered = nullptr, bool forReceipt = false);
CallOutcome SaveHungBill(const SaleOpening &opening, const BillHeader &bill, const SaleLines &lines);

// The receipt of a saved bill; balance and points as read again after the save.
TPrintXP_Member_Consume ReceiptRecord(const SaleOpening &opening, const BillHeader &bill, const QString &consumeId,
                                      Currency balance, int points);
// The consumption SMS of a saved bill from the member's figures after the save.
Thyxx_SMS ConsumeSms(const SaleOpening &opening, const BillHeader &bill, Currency balance, Currency consumed,
                     int points, const QString &templateText);
QString MemberFiguresQuery(const QString &M_id);   // M_Integral, M_Money, M_Consume

// The dialog's bill with the amounts and points the server stored (a return's as positive
// figures, as the dialog shows them); the dialog's own when the stored row is not known.
BillHeader StoredBill(const BillHeader &dialog, const AnsweredBill &stored);

// After a saved bill: the receipt when asked for, then the SMS when the setting is on and
// the member has a phone. They print the stored bill and the member's figures of the save's
// answer; what the answer lacks (an older server) is read. A failure of such a read is shown
// and skips its step; the bill stays saved.
void AfterSave(const SaleOpening &opening, const BillHeader &bill, const QString &consumeId, bool printReceipt,
               const AnsweredFigures &answered = {});

// The cash dialog accepts a tendered amount of at least the total, neither above the bound
// on one tender; empty when it may be accepted, else the refusal.
QString CashTenderRefusal(Currency tendered, Currency total, const AmountLimits &limits);
// The points dialog: in sale mode the member must hold the points needed.
inline bool PointsSuffice(int64_t needed, int held, bool returnMode) { return returnMode || needed <= held; }
// The points dialog's 确定: the total within the bound on one tender, then the points; empty
// when it may be accepted, else the refusal (the dialog then ends as cancelled).
QString PointsPayRefusal(Currency total, int64_t needed, int held, bool returnMode, const AmountLimits &limits);
