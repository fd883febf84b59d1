/*
 * Turns the sale dialog's pay choice into pay fields and checks the tendered cash and points
 * against the bound on one tender. It then saves a sale, a return or a hung bill through the
 * server gateway. Each save returns a CallOutcome and fills the new bill number only on success.
 * AfterSave takes the save's answered figures, rebuilds the bill from what the server stored,
 * prints the receipt and sends the consumption SMS. Where the answer lacks the stored bill or the
 * member's figures, the points, balance and figures are read back by query instead. A hung bill
 * first needs its one-row header packet built locally.
 */
#include "cashier/logic/Checkout.h"

#include "core/logic/session/SaleRefusal.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/sms/U_SMS.h"
#include "core/logic/util/AmountBounds.h"
#include "rules/Names.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Widths of the hung-bill header in bytes, as the member and bill tables hold the texts.
constexpr int CardWidth = 50;
constexpr int OperatorWidth = 50;
constexpr int RemarkWidth = 200;
constexpr int BillIdWidth = 50;
constexpr int BranchWidth = 200;

// A packet that cannot be built (a text wider than its field) is a local failure.
CallFailure buildPackets(const std::function<void()> &build)
{
    // An empty CallFailure means the build went through; callers test it with isEmpty.
    try {
        build();
        return {};
    } catch (const PlatformError &e) {
        return {GatewayText::LocalPrefix + e.message(), false};
    }
}

} // namespace

QString PayCaption(PayChoice choice)
{
    switch (choice) {
    case PayChoice::StoredValue: return QStringLiteral("储值卡结帐");
    case PayChoice::Cash: return QStringLiteral("现金结帐");
    case PayChoice::CreditCard: return QStringLiteral("信用卡结帐");
    case PayChoice::Points: return QStringLiteral("积分结帐");
    case PayChoice::Union: return QStringLiteral("联合结帐");
    case PayChoice::Hang: return QStringLiteral("本单挂单");
    }
    // Reached only for a value outside the enum, which gets an empty caption.
    return QString();
}

// The product is truncated, not rounded: 12.34 at 10 points a yuan is 123.4, giving 123; 12.50 at
// 10 gives 125.
int64_t PointsNeeded(Currency total, int integral) { return Delphi::Trunc(total * int64_t(integral)); }

void ApplyUnion(PayFields &pay, const UnionPay &parts, Currency total, int integral)
{
    pay.czk = parts.storedValue;
    pay.xyk = parts.card;
    pay.FK_Djq = parts.voucher;
    pay.FK_Zfb = parts.alipay;
    pay.FK_Wx = parts.wechat;
    pay.FK_Qt = parts.other;
    // jfje holds a count of points kept as a Currency, for example 50 for a points part of 5.00 at
    // 10 a yuan, while FK_Jf keeps the money that part covers.
    pay.jfje = Currency::fromInt(PointsNeeded(parts.points, integral));
    pay.FK_Jf = parts.points;
    // Cash is what the other parts leave: a total of 100 with 30 stored value and 20 card gives xj
    // 50, and a tender of 60 then gives zl 10.
    pay.xj = total - parts.storedValue - parts.card - parts.points - parts.voucher - parts.wechat - parts.alipay - parts.other;
    pay.xjsf = parts.tendered;
    pay.zl = pay.xjsf - pay.xj;
}

QString CashTenderRefusal(Currency tendered, Currency total, const AmountLimits &limits)
{
    // The bound is tested on the larger of tender and total, so a total over the bound is refused
    // even when less was typed. The bound's message comes before the too-small check.
    if (const QString over = AmountBounds::amount(std::max(tendered, total), limits.tender); !over.isEmpty())
        return over;
    return tendered >= total ? QString() : CheckoutText::TenderTooSmall;
}

QString PointsPayRefusal(Currency total, int64_t needed, int held, bool returnMode, const AmountLimits &limits)
{
    if (const QString over = AmountBounds::amount(total, limits.tender); !over.isEmpty())
        return over;
    // In return mode PointsSuffice holds whatever the member holds, so only the bound can refuse.
    return PointsSuffice(needed, held, returnMode) ? QString() : CheckoutText::NotEnoughPoints;
}

int FinalPoints(double jf, const QString &cardNo, Currency pointsRate, const PayFields &pay)
{
    // The walk-in card zeroes the points before rounding. Get_Integral then gets the rounded
    // points, the rate's integer part and the voucher and points parts: 12.6 points at rate 2.9
    // pass as 13 and 2.
    if (cardNo == QStringView(Names::WalkInMember))
        jf = 0;
    return Get_Integral(int(Delphi::Round(jf)), int(Delphi::Trunc(pointsRate)), pay.FK_Djq, pay.FK_Jf);
}

QByteArray HungHeaderPacket(const SaleOpening &opening, const BillHeader &bill)
{
    // Fields must be defined before CreateDataSet, and the single row is written between Append
    // and Post. Data() then yields the packet sent as djxx, with Debt carrying the bill total as a
    // double.
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("M_id"), FieldType::String, CardWidth);
    ds.AddFieldDef(QStringLiteral("U_Name"), FieldType::String, OperatorWidth);
    ds.AddFieldDef(QStringLiteral("Debt"), FieldType::Float);
    ds.AddFieldDef(QStringLiteral("Consume_BZ"), FieldType::String, RemarkWidth);
    ds.AddFieldDef(QStringLiteral("C_M_ID"), FieldType::String, CardWidth);
    ds.AddFieldDef(QStringLiteral("id"), FieldType::String, BillIdWidth);
    ds.AddFieldDef(QStringLiteral("C_Name"), FieldType::String, BranchWidth);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("M_id")).SetAsString(opening.cardNo);
    ds.FieldByName(QStringLiteral("U_Name")).SetAsString(bill.czy);
    ds.FieldByName(QStringLiteral("Debt")).SetAsFloat(bill.total.toDouble());
    ds.FieldByName(QStringLiteral("Consume_BZ")).SetAsString(bill.remark);
    ds.FieldByName(QStringLiteral("C_M_ID")).SetAsString(opening.C_M_ID);
    ds.FieldByName(QStringLiteral("id")).SetAsString(opening.hungId);
    ds.FieldByName(QStringLiteral("C_Name")).SetAsString(bill.chainName);
    ds.Post();
    return ds.Data();
}

CallOutcome SaveSale(const SaleOpening &opening, const BillHeader &bill, const SaleLines &lines, QString &consumeId,
                     AnsweredFigures *answered, bool forReceipt)
{
    // Ordinary lines go as spxx and timed lines as jssp, both serialized before the call.
    const QByteArray spxx = lines.ordinary().Data();
    const QByteArray jssp = lines.timed().Data();
    const PayFields &p = bill.pay;
    const double total = bill.total.toDouble();
    QString id;
    QString msg;   // a refusal that needs more than its code comes back in it
    const CallOutcome out = CodedCallOutcome(
        [&](TServerMethods1Client &s) {
            const int r = s.SaveConsume(bill.time, bill.czy, opening.cardNo, opening.storedValueName, bill.remark,
                                        opening.C_M_ID, p.Fkfs_Str, opening.levelName, opening.name, bill.chainName,
                                        opening.hungId, total, total, p.czk.toDouble(), p.xj.toDouble(), p.xyk.toDouble(),
                                        p.jfje.toDouble(), bill.jf, bill.syje.toDouble(), spxx, id, msg, false, forReceipt,
                                        p.FK_Djq, p.FK_Zfb, p.FK_Wx, p.FK_Qt, jssp);
            // The figures are read from the same client right after SaveConsume, so they belong to
            // this save.
            if (answered)
                *answered = AnsweredFigures::of(s.LastFigures());
            return r;
        },
        [&](int code) { return !msg.isEmpty() ? msg : SaleRefusalText(code); });
    // On failure consumeId keeps whatever the caller had in it.
    if (out)
        consumeId = id;
    return out;
}

CallOutcome SaveReturnBill(const SaleOpening &opening, const BillHeader &bill, const SaleLines &lines,
                           QString &consumeId, AnsweredFigures *answered, bool forReceipt)
{
    const QByteArray spxx = lines.ordinary().Data();
    const PayFields &p = bill.pay;
    // The sum of the ordinary lines' zje goes as the first amount beside the bill total; a return
    // sends no timed lines.
    const double linesTotal = SaleLines::Sum(lines.ordinary(), QStringLiteral("zje"));
    QString id;
    const CallOutcome out = CodedCallOutcome(
        [&](TServerMethods1Client &s) {
            const int r = s.SaveReturn(bill.time, bill.czy, opening.cardNo, opening.storedValueName, bill.remark,
                                       opening.C_M_ID, p.Fkfs_Str, opening.levelName, opening.name, bill.chainName,
                                       linesTotal, bill.total.toDouble(), p.czk.toDouble(), p.xj.toDouble(),
                                       p.xyk.toDouble(), p.jfje.toDouble(), bill.jf, bill.syje.toDouble(), 0, 0,
                                       p.FK_Djq.toDouble(), p.FK_Zfb.toDouble(), p.FK_Wx.toDouble(), p.FK_Qt.toDouble(),
                                       spxx, Result_Str, false, forReceipt, id);
            if (answered)
                *answered = AnsweredFigures::of(s.LastFigures());
            return r;
        },
        SaleRefusalText);
    if (out)
        consumeId = id;
    return out;
}

CallOutcome SaveHungBill(const SaleOpening &opening, const BillHeader &bill, const SaleLines &lines)
{
    QByteArray djxx;
    // A header that cannot be built ends the save before any server call, and the outcome then
    // carries only that failure.
    if (CallFailure failed = buildPackets([&] { djxx = HungHeaderPacket(opening, bill); }); !failed.isEmpty()) {
        CallOutcome out;
        out.failure = std::move(failed);
        return out;
    }
    const QByteArray spxx = lines.ordinary().Data();
    const QByteArray jssp = lines.timed().Data();
    // The server's result comes back through resultStr under the ResultStr rule.
    return TypedCallOutcome(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &resultStr) {
        return s.Save_Gd(resultStr, djxx, spxx, jssp);
    });
}

TPrintXP_Member_Consume ReceiptRecord(const SaleOpening &opening, const BillHeader &bill, const QString &consumeId,
                                      Currency balance, int points)
{
    const PayFields &p = bill.pay;
    TPrintXP_Member_Consume r;
    r.Consume_id = consumeId;
    r.hy_knje = balance;
    r.hy_jf = points;
    // The bill's points are truncated for the receipt, so 12.9 prints as 12; sfje stays zero.
    r.bcjf = int(Delphi::Trunc(bill.jf));
    r.yfje = bill.total;
    r.sfje = Currency();
    // A return appends ReturnSuffix to the pay text.
    r.fkfs = p.Fkfs_Str + (opening.returnMode() ? CheckoutText::ReturnSuffix : QString());
    r.hykh = opening.cardNo;
    r.hyxm = opening.name;
    r.bzxx = bill.remark;
    r.xj = p.xj;
    r.czk = p.czk;
    r.xyk = p.xyk;
    r.jfje = p.jfje;
    r.djq = p.FK_Djq;
    r.zfb = p.FK_Zfb;
    r.wx = p.FK_Wx;
    r.qt = p.FK_Qt;
    r.czy = bill.czy;
    return r;
}

Thyxx_SMS ConsumeSms(const SaleOpening &opening, const BillHeader &bill, Currency balance, Currency consumed,
                     int points, const QString &templateText)
{
    Thyxx_SMS s;
    s.hykh = opening.cardNo;
    s.hymc = opening.name;
    s.lxdh = opening.lxdh.trimmed();
    // All three amounts are the bill total.
    s.xfje = s.ysje = s.ssje = bill.total;
    s.knje = balance;
    s.ljxf = consumed;
    s.dqjf = points;
    s.bcjf = int(Delphi::Trunc(bill.jf));
    s.SMS_nr = templateText;
    s.Sms_lx = CheckoutText::ConsumeSmsKind;
    s.Send_zt = true;
    return s;
}

QString MemberFiguresQuery(const QString &M_id)
{
    // The column order integral, money, consume is what AfterSave reads by index 0, 1 and 2.
    return QStringLiteral("select M_Integral,M_Money,M_Consume from Member where M_id=%1").arg(QuotedStr(M_id));
}

// The points the server saved the bill with, which may differ from the dialog's figure (the
// server works them out itself); the dialog's when they cannot be read. A return shows the
// points it took back, as the dialog does.
static double SavedPoints(const SaleOpening &opening, const BillHeader &bill, const QString &consumeId)
{
    TClientDataSet cds;
    // The dialog's points stand when there is no bill number, the query fails or no row comes
    // back.
    if (consumeId.isEmpty()
        || !Select_SQL(QStringLiteral("select Integral from M_Consume where Consume_id=%1").arg(QuotedStr(consumeId)), cds)
        || cds.IsEmpty())
        return bill.jf;
    cds.First();
    // A return's stored figure is negative and is shown positive: -15 becomes 15.
    const double stored = double(cds.Fields(0).AsLargeInt());
    return opening.returnMode() ? std::fabs(stored) : stored;
}

BillHeader StoredBill(const BillHeader &dialog, const AnsweredBill &stored)
{
    BillHeader b = dialog;
    if (!stored.known)
        return b;
    // A return is stored with negative amounts; the receipt shows them as the dialog did.
    auto shown = [](Currency c) { return c < Currency() ? -c : c; };
    b.total = shown(stored.total);
    b.pay.xj = shown(stored.cash);
    b.pay.czk = shown(stored.stored);
    b.pay.xyk = shown(stored.card);
    // Points paid are made positive as a whole number of points: -50 becomes 50.
    b.pay.jfje = Currency::fromInt(std::abs(int64_t(stored.pointsPaid)));
    b.pay.FK_Djq = shown(stored.voucher);
    b.pay.FK_Zfb = shown(stored.alipay);
    b.pay.FK_Wx = shown(stored.wechat);
    b.pay.FK_Qt = shown(stored.other);
    b.jf = std::fabs(double(stored.points));
    return b;
}

void AfterSave(const SaleOpening &opening, const BillHeader &dialogBill, const QString &consumeId, bool printReceipt,
               const AnsweredFigures &answered)
{
    // With no stored bill in the answer, StoredBill returns the dialog's copy, and only the points
    // are then re-read from M_Consume.
    BillHeader bill = StoredBill(dialogBill, answered.bill);
    if (!answered.bill.known)
        bill.jf = SavedPoints(opening, dialogBill, consumeId);
    const AnsweredMember &member = answered.member;
    if (printReceipt) {
        try {
            // When the answer has no member figures, balance and points are read one at a time. A
            // read that throws skips just the print, and the SMS below still goes.
            const Currency balance = member.known ? member.balance : Get_M_Money(opening.cardNo);
            const int points = member.known ? member.points : Get_M_Hyjf(opening.cardNo);
            PrintXP_Member_Consume(ReceiptRecord(opening, bill, consumeId, balance, points), answered);
        } catch (const PlatformError &) {
            // The failed read has been shown; the bill is saved, so the dialog closes all the same.
        }
    }
    // The SMS comes after the receipt, so the receipt does not depend on the SMS setting or the
    // phone.
    if (!ReadState(hyxf_SMS) || opening.lxdh.trimmed().isEmpty())
        return;
    if (member.known) {
        SMS_Send_ts(ConsumeSms(opening, bill, member.balance, member.consumed, member.points, ReadState(hyxf_nr)));
        return;
    }
    TClientDataSet cds;
    // A failed query or a missing member row means no SMS.
    if (!Select_SQL(MemberFiguresQuery(opening.cardNo), cds) || cds.IsEmpty())
        return;
    cds.First();
    // Indexes follow MemberFiguresQuery: 1 money as balance, 2 consume as consumed and 0 integral
    // as points.
    SMS_Send_ts(ConsumeSms(opening, bill, cds.Fields(1).AsCurrency(), cds.Fields(2).AsCurrency(),
                           cds.Fields(0).AsInteger(), ReadState(hyxf_nr)));
}
