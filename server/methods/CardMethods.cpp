// Typed methods that keep the three kinds of card type: discount levels (Rebate_Card),
// stored-value types (Bank_Card) and count types (Degree_Card), a level's money per point
// (jfje), and the deletes. The till's SQL text writes none of these tables: the top-up, the
// sale and the points are worked out from their figures.
//
// Members refer to a type by its name, so a rename moves the members (and the level prices
// of Grade_Rebate) with it in the same transaction, two types of one kind never share a
// name, and a type that a member holds is not deleted. Add and update have no Result_Str:
// the reason of a refusal is the (negative) result, CardTypeRules::Result, which names the
// figure out of bounds. The deletes and the money per point answer with Result_Str.

#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "rules/CardTypeRules.h"
#include "server/methods/Methods.h"

#include <QDebug>

#include <cmath>

namespace {

using namespace CardTypeRules;

// One kind of card type: its table, name column, the other value columns and who refers to
// it by name.
struct CardKind
{
    QString table;
    QString nameColumn;
    QStringList valueColumns;
    QStringList referrers;   // tables whose nameColumn holds the name
    QString caption;         // for the operation log and the refusals
};

const CardKind Rebate{QStringLiteral("Rebate_Card"), QStringLiteral("C_R_Name"),
                      {QStringLiteral("C_Rebate"), QStringLiteral("C_Up"), QStringLiteral("C_Down")},
                      {QStringLiteral("Member"), QStringLiteral("Grade_Rebate")}, QStringLiteral("折扣卡")};
const CardKind Bank{QStringLiteral("Bank_Card"), QStringLiteral("C_B_Name"),
                    {QStringLiteral("C_Class"), QStringLiteral("C_Percent"), QStringLiteral("C_Add"),
                     QStringLiteral("C_Encouragement"), QStringLiteral("C_Bz")},
                    {QStringLiteral("Member")}, QStringLiteral("储值卡")};
const CardKind Degree{QStringLiteral("Degree_Card"), QStringLiteral("C_D_Name"),
                      {QStringLiteral("C_Expenditure"), QStringLiteral("C_Degree"), QStringLiteral("C_Bz")},
                      {QStringLiteral("Member")}, QStringLiteral("计次卡")};

// A figure within [least, most] (NaN is not), otherwise the refusal that names it.
void require(double v, double least, double most, Result refusal)
{
    if (!(v >= least && v <= most))
        throw Refusal{refusal};
}

// The values of one call: id, trimmed name and the kind's other columns, checked.
struct CardValues
{
    QString id;
    QString name;
    QVariantList values;
};

// For the add and the change alike (the same parameters).
const auto rebateValues = [](const auto &p) -> CardValues {
    const double rate = arg<"AC_Rebate">(p), up = arg<"C_UP">(p), down = arg<"C_Down">(p);
    // A rate of 0 would give every goods away at this level.
    if (!(rate > 0 && rate <= 1))
        throw Refusal{BadRate};
    require(up, 0, MaxRange, BadRange);
    require(down, up, MaxRange, BadRange);
    return {arg<"AID">(p).trimmed(), arg<"AC_R_Name">(p).trimmed(), {rate, up, down}};
};

const auto bankValues = [](const auto &p) -> CardValues {
    const qint64 cls = arg<"AC_Class">(p);
    double percent = arg<"AC_Percent">(p);
    const double add = arg<"AC_Add">(p), credit = arg<"AC_Encouragement">(p);
    if (cls < 0 || cls > 2)
        throw Refusal{BadInput};
    if (percent == 0)
        percent = 1;   // a top-up never stores nothing
    if (!(percent > 0 && percent <= MaxFactor))
        throw Refusal{BadFactor};
    require(add, 0, MaxAmount, BadCashBack);
    require(credit, 0, MaxAmount, BadCashBack);
    return {arg<"AID">(p).trimmed(), arg<"AC_B_Name">(p).trimmed(),
            {cls, percent, add, credit, arg<"AC_Bz">(p)}};
};

const auto degreeValues = [](const auto &p) -> CardValues {
    const double pay = arg<"APay">(p);
    const qint64 counts = arg<"ACounts">(p);
    // A top-up buys whole packages: a package must cost something and hold a use.
    if (!(pay > 0 && pay <= MaxAmount))
        throw Refusal{BadPrice};
    if (counts < 1 || counts > MaxPackageUses)
        throw Refusal{BadUses};
    return {arg<"AID">(p).trimmed(), arg<"AName">(p).trimmed(), {pay, counts, arg<"ANote">(p)}};
};

void save(ServerContext &ctx, const CardKind &kind, const CardValues &v, bool add)
{
    if (v.id.isEmpty() || v.name.isEmpty())
        throw Refusal{BadInput};
    Store &s = ctx.store;
    const QList<QVariantList> existing =
        s.rows(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(kind.nameColumn, kind.table), {v.id});
    if (add != existing.isEmpty())
        throw Refusal{NoSuchId};
    if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? COLLATE NOCASE AND id <> ?")
                     .arg(kind.table, kind.nameColumn), {v.name, v.id}).toInt() > 0)
        throw Refusal{NameUsed};

    QVariantList all{v.name};
    all += v.values;
    if (add) {
        QStringList marks(kind.valueColumns.size() + 2, QStringLiteral("?"));
        all.prepend(v.id);
        s.exec(QStringLiteral("INSERT INTO %1 (id, %2, %3) VALUES (%4)")
                   .arg(kind.table, kind.nameColumn, kind.valueColumns.join(QStringLiteral(", ")),
                        marks.join(QStringLiteral(", "))), all);
        LogWork(ctx, QStringLiteral("增加%1：%2").arg(kind.caption, v.name));
        return;
    }
    QStringList sets{kind.nameColumn + QStringLiteral(" = ?")};
    for (const QString &c : kind.valueColumns)
        sets << c + QStringLiteral(" = ?");
    all.append(v.id);
    s.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(kind.table, sets.join(QStringLiteral(", "))), all);
    const QString oldName = existing[0][0].toString();
    if (oldName != v.name)
        for (const QString &t : kind.referrers)
            // The name as its column compares it too: what its index finds, the exact name decides.
            s.exec(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %2 = ?2 AND %2 = ?2 COLLATE BINARY").arg(t, kind.nameColumn),
                   {v.name, oldName});
    LogWork(ctx, QStringLiteral("修改%1：%2").arg(kind.caption, v.name));
}

template <typename Read>
auto cardMethod(const char *what, const CardKind &kind, Read read, bool add)
{
    return [what, &kind, read, add](ServerContext &ctx, auto &p) -> QCborValue {
        try {
            save(ctx, kind, read(p), add);
            return Done;
        } catch (const Refusal &r) {
            return r.result;
        } catch (const StoreError &e) {
            qWarning().noquote() << what << "failed:" << e.message();
            return StoreFailed;
        }
    };
}

[[noreturn]] void refuse(const QString &why) { throw PlatformError(why); }

// DeleteRebate_CardByID, DeleteBank_CardByID, DeleteDegree_CardByID(&Result_Str, AID): a type
// that a member holds stays, or the member would name a type that no longer exists.
void removeType(ServerContext &ctx, const CardKind &kind, const QString &id)
{
    Store &s = ctx.store;
    const QList<QVariantList> row =
        s.rows(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(kind.nameColumn, kind.table), {id.trimmed()});
    if (row.isEmpty())
        refuse(QStringLiteral("该%1不存在！").arg(kind.caption));
    const QString name = row[0][0].toString();
    if (s.scalar(QStringLiteral("SELECT 1 FROM Member WHERE %1 = ? LIMIT 1").arg(kind.nameColumn), {name}).isValid())
        refuse(QStringLiteral("%1“%2”已经有会员在使用，不能被删除！").arg(kind.caption, name));
    s.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(kind.table), {id.trimmed()});
    LogWork(ctx, QStringLiteral("删除%1：%2").arg(kind.caption, name));
}

auto deleteMethod(const CardKind &kind)
{
    return [&kind](ServerContext &ctx, auto &p) {
        return withResultStr(p, [&] { removeType(ctx, kind, arg<"AID">(p)); });
    };
}

// UpdateRebate_CardJfje(&Result_Str, AC_R_Name, Ajfje): the level's money per point.
void setPointsRate(ServerContext &ctx, const QString &level, Currency jfje)
{
    if (!pointsRateFits(jfje.toDouble()))
        refuse(BadPointsRate);
    if (ctx.store.exec(QStringLiteral("UPDATE Rebate_Card SET jfje = ? WHERE C_R_Name = ?"), {jfje.toDouble(), level}) == 0)
        refuse(QStringLiteral("折扣卡“%1”不存在！").arg(level));
    LogWork(ctx, QStringLiteral("设置等级积分：%1，%2元积一分").arg(level, jfje.toString()));
}

} // namespace

void registerCardMethods(MethodTable &t)
{
    // Card types: 会员卡设置; a level's money per point: 按会员等级设置积分, opened from 积分设置.
    t.add<MethodList::AddRebate_Card>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                      cardMethod("AddRebate_Card", Rebate, rebateValues, true));
    t.add<MethodList::UpdateRebate_CardByID>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                             cardMethod("UpdateRebate_CardByID", Rebate, rebateValues, false));
    t.add<MethodList::AddBank_Card>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                    cardMethod("AddBank_Card", Bank, bankValues, true));
    t.add<MethodList::UpdateBank_CardByID>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                           cardMethod("UpdateBank_CardByID", Bank, bankValues, false));
    t.add<MethodList::AddDegree_Card>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                      cardMethod("AddDegree_Card", Degree, degreeValues, true));
    t.add<MethodList::UpdateDeGree_Card>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                         cardMethod("UpdateDeGree_Card", Degree, degreeValues, false));
    t.add<MethodList::DeleteRebate_CardByID>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                             deleteMethod(Rebate));
    t.add<MethodList::DeleteBank_CardByID>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                           deleteMethod(Bank));
    t.add<MethodList::DeleteDegree_CardByID>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::CardTypes}),
                                             deleteMethod(Degree));
    t.add<MethodList::UpdateRebate_CardJfje>(
        MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::PointsSettings}),
        [](ServerContext &ctx, auto &p) {
            return withResultStr(p, [&] {
                setPointsRate(ctx, arg<"AC_R_Name">(p).trimmed(), arg<"Ajfje">(p));
            });
        });
}
