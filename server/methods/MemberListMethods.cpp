// Deleting a member from the member list: DeleteMemberByID(card number, name, operator).
//
// A member is removed with everything that is only his (sub cards, reminders, the photo in
// his row); what the shop's books rest on is never removed with him, so a member who still
// holds a balance, points or uses, or has any bill, top-up, points change, exchange or
// transfer on record, is refused. Members he introduced stay, without an introducer. The method has no
// Result_Str: the reason of a refusal is the (negative) result:
//   -1  no card number
//   -2  the walk-in member, which every till relies on
//   -3  no member with that card number
//   -4  the member still holds a balance, points or uses
//   -5  the member has bills or other records
//   -6  no operator signed on, or one without the right to delete members
//   -7  the store failed (the reason is in the server's log)
// The operator is the one signed on on this connection, not the name the till sends.

#include "platform/rpc/Values.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"

#include <QDebug>

namespace {

enum DeleteResult { Done = 0, NoCardNo = -1, WalkInMember = -2, NoSuchMember = -3, StillHolds = -4,
                    HasRecords = -5, NoRight = -6, StoreFailed = -7 };

void requireDeleteRight(ServerContext &ctx)
{
    if (!holdsRight(ctx, {Rights::Member::Delete}))
        throw Refusal{NoRight};
}

// The tables whose rows record what happened to a member's money, points and uses.
const char *const RecordTables[] = {"M_Consume", "M_Money", "M_Integral", "ExchangeGoods", "M_Transfer"};

void deleteMember(ServerContext &ctx, const QString &cardNo)
{
    if (cardNo.isEmpty())
        throw Refusal{NoCardNo};
    if (cardNo.compare(WalkIn, Qt::CaseInsensitive) == 0)
        throw Refusal{WalkInMember};
    requireDeleteRight(ctx);
    Store &s = ctx.store;
    const QList<QVariantList> found = s.rows(
        QStringLiteral("SELECT M_id, M_Name, M_Money, M_Integral, M_Degree FROM Member WHERE M_id = ?"), {cardNo});
    if (found.isEmpty())
        throw Refusal{NoSuchMember};
    const QVariantList &m = found[0];
    const QString id = m[0].toString();   // as stored (card numbers match whatever their case)
    if (m[2].toDouble() != 0 || m[3].toLongLong() != 0 || m[4].toLongLong() != 0)
        throw Refusal{StillHolds};
    for (const char *table : RecordTables) {
        if (s.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE M_id = ?)").arg(QLatin1String(table)), {id}).toBool())
            throw Refusal{HasRecords};
    }
    s.exec(QStringLiteral("DELETE FROM Child_Member WHERE M_ID = ?"), {id});
    s.exec(QStringLiteral("DELETE FROM M_Remind WHERE M_id = ?"), {id});
    s.exec(QStringLiteral("UPDATE Member SET M_Introducer = '' WHERE M_Introducer = ?"), {id});
    s.exec(QStringLiteral("DELETE FROM Member WHERE M_id = ?"), {id});
    LogWork(ctx, QStringLiteral("删除会员：%1(%2)").arg(m[1].toString(), id));
}

QCborValue deleteMemberByID(ServerContext &ctx, MethodArgs<MethodList::DeleteMemberByID> &p)
{
    try {
        deleteMember(ctx, arg<"AID">(p).trimmed());
        return Done;
    } catch (const Refusal &r) {
        return r.result;
    } catch (const StoreError &e) {
        qWarning().noquote() << "DeleteMemberByID failed:" << e.message();
        return StoreFailed;
    }
}

} // namespace

void registerMemberListMethods(MethodTable &t)
{
    // The right is checked inside, with an answer of its own.
    t.add<MethodList::DeleteMemberByID>(MethodWork::Change, MethodRight::ownCheck(), deleteMemberByID);
}
