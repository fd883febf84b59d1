// The top-up of a member's card: Update_Member_Money_PC takes the one-row top-up packet and,
// in the method's one transaction, adds the money (amount paid plus bonus) to the stored
// value or the uses to the count card, writes the M_Money row and a Log_Work row.
//
// What the server decides, whatever a till sends:
// - The member's balance or uses change by a difference (a conditional update of the usable
//   member), never by a figure the till read earlier.
// - The operator and the branch of the row are the ones signed on on this connection (the
//   branch of the operator's Users row); the packet's U_Name and C_Name are not used.
// - Refused with nothing written: no sign-on; a packet that is not one row with the fields
//   of the top-up; a type other than 1 (stored value) or 2 (uses); an amount paid of 0 or
//   below; a stored-value top-up that would store 0 or less; a count top-up of fewer than one
//   use or with a bonus; an unknown, disabled or expired member (End_Data before today); a
//   member without a card of that kind.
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

#include <QDate>
#include <QDateTime>

namespace {

constexpr int CardWidth = 50;
constexpr int RemarkWidth = 100;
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

TopUp topUpOf(const QByteArray &packet)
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
    if (t.state == StoredValue) {
        if (t.paid + t.bonus <= Currency())
            refuse(QStringLiteral("实际卡内存入金额必须大于0"));
        t.uses = 0;
    } else {
        if (t.bonus != Currency())
            refuse(QStringLiteral("计次卡交费没有优惠金额"));
        if (t.uses < 1 || t.uses > 1000000000)
            refuse(QStringLiteral("可用次数必须大于0"));
    }
    return t;
}

struct MemberCard
{
    QString id;       // as the member row holds it
    QString level;    // C_R_Name
};

MemberCard usableMember(Store &s, const TopUp &t)
{
    const QList<QVariantList> r = s.rows(
        QStringLiteral("SELECT M_id, M_State, End_Data, C_B_Name, C_D_Name, C_R_Name FROM Member WHERE M_id = ?"), {t.memberId});
    if (r.isEmpty())
        refuse(QStringLiteral("会员卡号不存在：") + t.memberId);
    const QVariantList &m = r[0];
    if (m[1].toInt() != 0)
        refuse(QStringLiteral("该会员已经被禁用，请选择其它会员"));
    const QDate end = TextFormat::parseDate(m[2].toString().left(10));
    if (end.isValid() && end < QDate::currentDate())
        refuse(QStringLiteral("该会员已经过期，不能交费"));
    if (t.state == StoredValue && m[3].toString().trimmed().isEmpty())
        refuse(QStringLiteral("该会员没有使用储值卡，不能储值卡交费"));
    if (t.state == CountCard && m[4].toString().trimmed().isEmpty())
        refuse(QStringLiteral("该会员没有使用计次卡，不能计次卡交费"));
    return {m[0].toString(), m[5].toString()};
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
    return Currency::fromDouble(s.scalar(QStringLiteral("SELECT jfje FROM Rebate_Card WHERE C_R_Name = ?"), {level}).toDouble());
}

qint64 pointsFor(Currency paid, Currency rate)
{
    return rate > Currency() ? paid.raw() / rate.raw() : 0;   // whole points, the fraction dropped
}

QCborValue updateMemberMoney(ServerContext &ctx, QCborArray &p)
{
    return withResultStr(p, [&] {
        if (ctx.operatorName.isEmpty())
            refuse(QStringLiteral("请先登录操作员！"));
        const TopUp t = topUpOf(RpcValue::toPacket(p[1]));
        Store &s = ctx.store;
        const MemberCard member = usableMember(s, t);
        const qint64 points = t.state == StoredValue ? pointsFor(t.paid, pointsRate(s, member.level)) : 0;
        const Currency stored = t.paid + t.bonus;
        const int changed = t.state == StoredValue
            ? s.exec(QStringLiteral("UPDATE Member SET M_Money = round(M_Money + ?, 4), M_Integral = M_Integral + ? "
                                    "WHERE M_id = ? AND M_State = 0"),
                     {stored.toDouble(), points, member.id})
            : s.exec(QStringLiteral("UPDATE Member SET M_Degree = M_Degree + ? WHERE M_id = ? AND M_State = 0"),
                     {t.uses, member.id});
        if (changed != 1)
            refuse(QStringLiteral("会员卡号不存在：") + t.memberId);
        const QString branch =
            s.scalar(QStringLiteral("SELECT C_Name FROM Users WHERE U_Name = ?"), {ctx.operatorName}).toString();
        s.exec(QStringLiteral("INSERT INTO M_Money (M_id, Money_State, M_Money, Preferential_Money, M_Degree, Money_Bz, "
                              "Money_DateTime, U_Name, C_Name, Integral) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {member.id, t.state, t.paid.toDouble(), t.bonus.toDouble(), t.uses, t.remark,
                TextFormat::dateTimeText(QDateTime::currentDateTime()), ctx.operatorName, branch, points});
        LogWork(ctx, t.state == StoredValue
                         ? QStringLiteral("会员交费：卡号%1，储值卡交费%2，存入%3").arg(member.id, TextFormat::money2(t.paid),
                                                                                 TextFormat::money2(stored))
                         : QStringLiteral("会员交费：卡号%1，计次卡交费%2，可用次数%3").arg(member.id, TextFormat::money2(t.paid))
                               .arg(t.uses));
    });
}

} // namespace

void registerTopUpMethods(MethodTable &t)
{
    t.implement(QStringLiteral("Update_Member_Money_PC"), updateMemberMoney);
}
