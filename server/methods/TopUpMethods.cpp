// The top-up of a member's card: Update_Member_Money_PC takes the one-row top-up packet and,
// in the method's one transaction, adds the money (amount paid plus bonus) to the stored
// value or the uses to the count card, writes the M_Money row and a Log_Work row.
//
// What the server decides, whatever a till sends:
// - The member's balance or uses change by a difference (a conditional update of the usable
//   member), never by a figure the till read earlier; points and uses stay within
//   MaxPointsOrUses.
// - The figures: the amount stored is the amount paid times the factor of the member's
//   stored-value type (C_Percent, 1 when the type has none), to the cent as the dialog shows
//   it; the uses are the whole packages of the count type the amount pays for (C_Degree uses
//   for each C_Expenditure; with a package price of 0 the whole yuan paid). Another amount
//   stored is taken only from an operator who holds "储值交费时修改实际存入金额" (flag 16
//   of the Member area), other uses only with "计次交费时修改可用次数" (flag 17), and then
//   within the dialog's bounds: above 0, to the cent.
// - The amount paid and the amount stored are above 0, to the cent, and at most max_topup of
//   the server's settings, as the dialog bounds both.
// - The operator and the branch of the row are the ones signed on on this connection (the
//   branch of the operator's Users row); the packet's U_Name and C_Name are not used.
// - Refused with nothing written: no sign-on; a packet that is not one row with the fields
//   of the top-up; a type other than 1 (stored value) or 2 (uses); a figure outside the
//   bounds above; a count top-up with a bonus; an unknown member, or one whose card may not
//   be used (CardStateOf: disabled, or expired by the server's date); a member without a card
//   of that kind.
// - Points: a stored-value top-up earns points when the points rule of the stored value
//   (Integral.Formula) is 0 or 2, at the money per point the cashier uses for the member
//   (Integral_Mod 1: the settings' Integral while goods points are on; otherwise the level's
//   jfje), on the amount paid (the bonus is not money the member paid), whole points only.
//   They go into the member's points and the row's Integral column, which the points ledger
//   reads; no M_Integral row is written for them.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"
#include "server/methods/MemberFigures.h"
#include "server/methods/MethodRights.h"

#include <QDateTime>

namespace {

constexpr int CardWidth = 50;
constexpr int RemarkWidth = 100;
// What a packet's money fields may hold at all; the top-up's own bounds come after.
const Currency MaxAmount = Currency::fromInt(1000000000);

enum MoneyState { StoredValue = 1, CountCard = 2 };

struct TopUp
{
    QString memberId;
    int state = 0;
    Currency paid;
    Currency bonus;
    qint64 uses = 0;
    QString remark;
};

[[noreturn]] void refuse(const QString &why) { throw PlatformError(why); }

// An amount as the dialog's fields hold it: to the cent, and at most max_topup.
void checkTyped(const ServerContext &ctx, Currency c, const QString &what)
{
    if (c.raw() % 100 != 0)
        refuse(QStringLiteral("%1最多两位小数").arg(what));
    const Currency max = ctx.limits.amounts.topUp;
    if (c > max)
        refuse(QStringLiteral("%1不能大于%2元").arg(what, TextFormat::money2(max)));
}

TopUp topUpOf(const ServerContext &ctx, const QByteArray &packet)
{
    TClientDataSet ds;
    try {
        ds.SetData(packet);
    } catch (const DataSetError &e) {
        refuse(QStringLiteral("交费信息不正确：") + e.message());
    }
    if (ds.RecordCount() != 1)
        refuse(QStringLiteral("交费信息应为一行"));
    ds.First();
    auto field = [&](const char *name, bool numeric) {
        const TField f = ds.FindField(QLatin1String(name));
        if (f.Index() < 0)
            refuse(QStringLiteral("交费信息缺少字段“%1”").arg(QLatin1String(name)));
        const FieldType t = f.DataType();
        const bool isNumber = t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Currency
                              || t == FieldType::Float;
        if (numeric != isNumber)
            refuse(QStringLiteral("交费信息字段“%1”的类型不正确").arg(QLatin1String(name)));
        return f;
    };
    auto amount = [&](const char *name) {
        const TField f = field(name, true);
        const Currency c = f.DataType() == FieldType::Float ? Currency::fromDouble(f.AsFloat()) : f.AsCurrency();
        if (c > MaxAmount || c < -MaxAmount)
            refuse(QStringLiteral("交费信息字段“%1”超出范围").arg(QLatin1String(name)));
        return c;
    };
    TopUp t;
    t.memberId = field("M_id", false).AsString().trimmed();
    t.state = int(field("Money_State", true).AsLargeInt());
    t.paid = amount("M_Money");
    t.bonus = amount("Preferential_Money");
    t.uses = field("M_Degree", true).AsLargeInt();
    t.remark = field("Money_Bz", false).AsString().trimmed();
    if (t.memberId.isEmpty() || Gbk::width(t.memberId) > CardWidth)
        refuse(QStringLiteral("会员卡号不正确"));
    if (Gbk::width(t.remark) > RemarkWidth)
        refuse(QStringLiteral("交费备注超过%1个字节").arg(RemarkWidth));
    if (t.state != StoredValue && t.state != CountCard)
        refuse(QStringLiteral("交费类别不正确"));
    if (t.paid <= Currency())
        refuse(QStringLiteral("交费金额必须大于0"));
    checkTyped(ctx, t.paid, QStringLiteral("交费金额"));
    if (t.state == StoredValue) {
        if (t.paid + t.bonus <= Currency())
            refuse(QStringLiteral("实际卡内存入金额必须大于0"));
        t.uses = 0;
    } else {
        if (t.bonus != Currency())
            refuse(QStringLiteral("计次卡交费没有优惠金额"));
        if (t.uses < 1)
            refuse(QStringLiteral("可用次数必须大于0"));
        if (t.uses > MaxPointsOrUses)
            refuse(QStringLiteral("可用次数超出范围"));
    }
    return t;
}

struct MemberCard
{
    QString id;           // as the member row holds it
    QString level;        // C_R_Name
    QString bankType;     // C_B_Name
    QString degreeType;   // C_D_Name
};

MemberCard usableMember(Store &s, const TopUp &t)
{
    const QList<QVariantList> r = s.rows(
        QStringLiteral("SELECT M_id, M_State, End_Data, C_B_Name, C_D_Name, C_R_Name FROM Member WHERE M_id = ?"), {t.memberId});
    if (r.isEmpty())
        refuse(QStringLiteral("会员卡号不存在：") + t.memberId);
    const QVariantList &m = r[0];
    const CardState state = CardStateOf(m[0].toString(), m[1].toInt(), m[2].toString());
    if (state == CardState::Expired)
        refuse(QStringLiteral("该会员已经过期，不能交费"));
    if (state != CardState::Usable)
        refuse(CardStateText(state));
    const MemberCard card{m[0].toString(), m[5].toString(), m[3].toString().trimmed(), m[4].toString().trimmed()};
    if (t.state == StoredValue && card.bankType.isEmpty())
        refuse(QStringLiteral("该会员没有使用储值卡，不能储值卡交费"));
    if (t.state == CountCard && card.degreeType.isEmpty())
        refuse(QStringLiteral("该会员没有使用计次卡，不能计次卡交费"));
    return card;
}

// The amount stored for `paid` on the member's stored-value type, to the cent as the top-up
// dialog shows it: paid × C_Percent, a factor of 0 counting as 1. A type that no longer
// exists prices nothing.
Currency storedFor(Store &s, const MemberCard &m, Currency paid)
{
    const QList<QVariantList> r = s.rows(QStringLiteral("SELECT C_Percent FROM Bank_Card WHERE C_B_Name = ?"), {m.bankType});
    if (r.isEmpty())
        refuse(QStringLiteral("储值卡类型“%1”不存在，不能交费").arg(m.bankType));
    try {
        Currency factor = Currency::fromDouble(r[0][0].toDouble());
        if (factor == Currency())
            factor = Currency::fromInt(1);
        Currency shown;
        Currency::fromString(TextFormat::money2(paid * factor), &shown);
        return shown;
    } catch (const std::exception &) {   // a factor no amount can be multiplied by
        refuse(QStringLiteral("储值卡类型“%1”的存入比例不正确").arg(m.bankType));
    }
}

// The uses `paid` buys on the member's count type: whole packages of C_Degree uses at
// C_Expenditure each; with a package price of 0 the whole yuan paid. A type that no longer
// exists prices nothing.
qint64 usesFor(Store &s, const MemberCard &m, Currency paid)
{
    const QList<QVariantList> r =
        s.rows(QStringLiteral("SELECT C_Expenditure, C_Degree FROM Degree_Card WHERE C_D_Name = ?"), {m.degreeType});
    if (r.isEmpty())
        refuse(QStringLiteral("计次卡类型“%1”不存在，不能交费").arg(m.degreeType));
    qint64 uses = 0;
    try {
        const Currency price = Currency::fromDouble(r[0][0].toDouble());
        if (price <= Currency())
            return Delphi::Trunc(paid);
        if (!__builtin_mul_overflow(paid.raw() / price.raw(), r[0][1].toLongLong(), &uses))
            return uses;
    } catch (const std::exception &) {
    }
    refuse(QStringLiteral("计次卡类型“%1”的计次方式不正确").arg(m.degreeType));
}

// The amount stored and the uses, the server's own unless the operator may change them.
void settleFigures(ServerContext &ctx, const MemberCard &m, TopUp &t)
{
    if (t.state == StoredValue) {
        const Currency asked = t.paid + t.bonus;
        if (asked != storedFor(ctx.store, m, t.paid))
            requireRight(ctx, {Rights::Member::ChangeStored});
        checkTyped(ctx, asked, QStringLiteral("实际卡内存入金额"));
        return;
    }
    const qint64 computed = usesFor(ctx.store, m, t.paid);
    if (t.uses != computed)
        requireRight(ctx, {Rights::Member::ChangeUses});
}

// Money per point for the member, as the cashier takes it; 0: no points.
Currency pointsRate(Store &s, const QString &level)
{
    const QList<QVariantList> rule = s.rows(QStringLiteral("SELECT Formula, UseIntegral, Integral, Integral_Mod FROM Integral"));
    if (rule.isEmpty())
        return {};
    const int formula = rule[0][0].toInt();
    if (formula != 0 && formula != 2)
        return {};
    if (rule[0][3].toInt() == 1)
        return rule[0][1].toInt() != 0 ? Currency::fromDouble(rule[0][2].toDouble()) : Currency();
    const QVariant rate = s.scalar(QStringLiteral("SELECT jfje FROM Rebate_Card WHERE C_R_Name = ?"), {level});
    if (!rate.isValid() && !IsNoLevel(level))
        refuse(QStringLiteral("会员等级“%1”不存在，不能交费").arg(level));
    return Currency::fromDouble(rate.toDouble());
}

qint64 pointsFor(Currency paid, Currency rate)
{
    return rate > Currency() ? paid.raw() / rate.raw() : 0;   // whole points, the fraction dropped
}

QCborValue updateMemberMoney(ServerContext &ctx, MethodArgs<MethodList::Update_Member_Money_PC> &p)
{
    return withResultStr(p, [&] {
        if (ctx.operatorName.isEmpty())
            refuse(QStringLiteral("请先登录操作员！"));
        TopUp t = topUpOf(ctx, arg<"Hyxx">(p));
        Store &s = ctx.store;
        const MemberCard member = usableMember(s, t);
        settleFigures(ctx, member, t);
        const qint64 points = t.state == StoredValue ? pointsFor(t.paid, pointsRate(s, member.level)) : 0;
        if (points > MaxPointsOrUses)
            refuse(QStringLiteral("会员积分超出范围"));
        const Currency stored = t.paid + t.bonus;
        // The member row is held by this transaction since its first read: only the range can refuse.
        const int changed = t.state == StoredValue
            ? s.exec(QStringLiteral("UPDATE Member SET M_Money = round(M_Money + ?1, 4), M_Integral = M_Integral + ?2 "
                                    "WHERE M_id = ?3 AND M_State = 0 AND M_Integral + ?2 <= ?4"),
                     {stored.toDouble(), points, member.id, MaxPointsOrUses})
            : s.exec(QStringLiteral("UPDATE Member SET M_Degree = M_Degree + ?1 WHERE M_id = ?2 AND M_State = 0 "
                                    "AND M_Degree + ?1 <= ?3"),
                     {t.uses, member.id, MaxPointsOrUses});
        if (changed != 1)
            refuse(t.state == StoredValue ? QStringLiteral("会员积分超出范围") : QStringLiteral("可用次数超出范围"));
        const QString branch = OperatorBranch(ctx);
        s.exec(QStringLiteral("INSERT INTO M_Money (M_id, Money_State, M_Money, Preferential_Money, M_Degree, Money_Bz, "
                              "Money_DateTime, U_Name, C_Name, Integral) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {member.id, t.state, t.paid.toDouble(), t.bonus.toDouble(), t.uses, t.remark,
                TextFormat::dateTimeText(QDateTime::currentDateTime()), ctx.operatorName, branch, points});
        LogWork(ctx, t.state == StoredValue
                         ? QStringLiteral("会员交费：卡号%1，储值卡交费%2，存入%3").arg(member.id, TextFormat::money2(t.paid),
                                                                                 TextFormat::money2(stored))
                         : QStringLiteral("会员交费：卡号%1，计次卡交费%2，可用次数%3").arg(member.id, TextFormat::money2(t.paid))
                               .arg(t.uses));
        AnswerTopUpFigures(ctx, member.id);
    });
}

} // namespace

void registerTopUpMethods(MethodTable &t)
{
    // The top-up, from the cashier or the member list.
    t.add<MethodList::Update_Member_Money_PC>(
        MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::TopUp, Rights::Member::TopUp}),
        updateMemberMoney);
}
