// Typed methods that keep the three kinds of card type: discount levels (Rebate_Card),
// stored-value types (Bank_Card) and count types (Degree_Card).
//
// Members refer to a type by its name, so a rename moves the members (and the level prices
// of Grade_Rebate) with it in the same transaction, and two types of one kind never share a
// name. The methods have no Result_Str: the reason of a refusal is the (negative) result:
//   -1  bad input (empty id or name, a rate outside 0..1, a negative amount or count,
//       a range whose end is below its start)
//   -2  the name is used by another type of the kind
//   -3  add: the id is taken; update: no type with that id
//   -4  the store failed (the reason is in the server's log)

#include "platform/rpc/Values.h"
#include "server/methods/Methods.h"

#include <QDebug>

#include <cmath>

namespace {

enum CardResult { Done = 0, BadInput = -1, NameUsed = -2, NoSuchId = -3, StoreFailed = -4 };

// One kind of card type: its table, name column, the other value columns and who refers to
// it by name.
struct CardKind
{
    QString table;
    QString nameColumn;
    QStringList valueColumns;
    QStringList referrers;   // tables whose nameColumn holds the name
    QString caption;         // for the operation log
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

void requireAmount(double v)
{
    if (!std::isfinite(v) || v < 0)
        throw Refusal{BadInput};
}

// The values of one call: id, trimmed name and the kind's other columns, checked.
struct CardValues
{
    QString id;
    QString name;
    QVariantList values;
};

CardValues rebateValues(const QCborArray &p)
{
    const double rate = RpcValue::toDouble(p[2]), up = RpcValue::toDouble(p[3]), down = RpcValue::toDouble(p[4]);
    requireAmount(rate);
    requireAmount(up);
    requireAmount(down);
    if (rate > 1 || down < up)
        throw Refusal{BadInput};
    return {RpcValue::toText(p[0]).trimmed(), RpcValue::toText(p[1]).trimmed(), {rate, up, down}};
}

CardValues bankValues(const QCborArray &p)
{
    const qint64 cls = RpcValue::toInt(p[2]);
    double percent = RpcValue::toDouble(p[3]);
    const double add = RpcValue::toDouble(p[4]), credit = RpcValue::toDouble(p[5]);
    requireAmount(percent);
    requireAmount(add);
    requireAmount(credit);
    if (cls < 0 || cls > 2)
        throw Refusal{BadInput};
    if (percent == 0)
        percent = 1;   // a top-up never stores nothing
    return {RpcValue::toText(p[0]).trimmed(), RpcValue::toText(p[1]).trimmed(),
            {cls, percent, add, credit, RpcValue::toText(p[6])}};
}

CardValues degreeValues(const QCborArray &p)
{
    const double pay = RpcValue::toDouble(p[2]);
    const qint64 counts = RpcValue::toInt(p[3]);
    requireAmount(pay);
    if (counts < 0)
        throw Refusal{BadInput};
    return {RpcValue::toText(p[0]).trimmed(), RpcValue::toText(p[1]).trimmed(), {pay, counts, RpcValue::toText(p[4])}};
}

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
MethodHandler cardMethod(const char *what, const CardKind &kind, Read read, bool add)
{
    return [what, &kind, read, add](ServerContext &ctx, QCborArray &p) -> QCborValue {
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

} // namespace

void registerCardMethods(MethodTable &t)
{
    t.implement(QStringLiteral("AddRebate_Card"), cardMethod("AddRebate_Card", Rebate, rebateValues, true));
    t.implement(QStringLiteral("UpdateRebate_CardByID"), cardMethod("UpdateRebate_CardByID", Rebate, rebateValues, false));
    t.implement(QStringLiteral("AddBank_Card"), cardMethod("AddBank_Card", Bank, bankValues, true));
    t.implement(QStringLiteral("UpdateBank_CardByID"), cardMethod("UpdateBank_CardByID", Bank, bankValues, false));
    t.implement(QStringLiteral("AddDegree_Card"), cardMethod("AddDegree_Card", Degree, degreeValues, true));
    t.implement(QStringLiteral("UpdateDeGree_Card"), cardMethod("UpdateDeGree_Card", Degree, degreeValues, false));
}
