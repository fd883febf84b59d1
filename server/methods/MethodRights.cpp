/*
 * Decides whether the signed-on operator holds a right flag. holdsAny reads that operator's single
 * UserPopedom row by exact name and tests each flag's area column with grants; the admin name
 * skips the store. requireRight and checkMethodRight throw RightRefused when holdsAny fails, and
 * rightRefusal turns that into the answer. tillWriteRight lets till SQL write only M_Remind, under
 * the reminder flags.
 */
#include "server/methods/MethodRights.h"

#include "rules/Names.h"

#include <algorithm>

namespace {

using namespace Rights;

bool isAdmin(const QString &name) { return name.compare(QStringView(Names::Admin), Qt::CaseInsensitive) == 0; }

template <typename Flags>
bool holdsAny(ServerContext &ctx, const Flags &anyOf)
{
    if (ctx.operatorName.isEmpty())
        return false;
    // Admin passes as soon as any entry satisfies isFlag, without reading UserPopedom.
    if (isAdmin(ctx.operatorName))
        return std::any_of(anyOf.begin(), anyOf.end(), isFlag);
    // The signed-on operator by its exact name (the column's collation ignores case).
    const QList<QVariantList> found = ctx.store.rows(
        QStringLiteral("SELECT p.M_Consume, p.Member, p.Report, p.Goods, p.Sys_Setup FROM UserPopedom p "
                       "JOIN Users u ON u.id = p.u_id WHERE u.U_Name = ? COLLATE BINARY"),
        {ctx.operatorName});
    // No row, or several operators with exactly this name, refuses.
    if (found.size() != 1)
        return false;
    return std::any_of(anyOf.begin(), anyOf.end(), [&](const Flag &f) {
        // area is a 1-based index into the five selected columns in order, so area 2 reads Member;
        // an area outside 1..5 refuses that flag.
        return f.area >= 1 && f.area <= found[0].size() && grants(found[0][f.area - 1].toString(), f);
    });
}

} // namespace

bool holdsRight(ServerContext &ctx, std::initializer_list<Flag> anyOf) { return holdsAny(ctx, anyOf); }

void requireRight(ServerContext &ctx, std::initializer_list<Flag> anyOf)
{
    if (!holdsAny(ctx, anyOf))
        throw RightRefused{};
}

std::vector<Flag> methodRights(const QString &method)
{
    const MethodSignature *sig = MethodTable::instance().signature(method);
    return sig && sig->right.who == MethodRight::Who::AnyFlag ? sig->right.flags : std::vector<Flag>{};
}

void checkMethodRight(ServerContext &ctx, const MethodSignature &sig)
{
    // Without a signed-on operator this check passes, and refuseBeforeSignOn decides instead.
    if (sig.right.who != MethodRight::Who::AnyFlag || ctx.operatorName.isEmpty())
        return;
    if (!holdsAny(ctx, sig.right.flags))
        throw RightRefused{};
}

Store::TillWriteRight tillWriteRight(ServerContext &ctx)
{
    return [&ctx](TillAccess::Write write, const QString &table) -> QString {
        if (table.compare(QLatin1String("M_Remind"), Qt::CaseInsensitive) != 0)
            return QString::fromUtf16(RefusedText);
        // Insert needs AddRemind and Update needs ChangeRemind; any other write needs
        // DeleteRemind.
        const Flag fromCashier = write == TillAccess::Write::Insert   ? M_Consume::AddRemind
                                 : write == TillAccess::Write::Update ? M_Consume::ChangeRemind
                                                                      : M_Consume::DeleteRemind;
        // An empty text lets the write through; RefusedText stops it.
        return holdsAny(ctx, std::initializer_list<Flag>{Member::EditReminds, fromCashier}) ? QString()
                                                                                            : QString::fromUtf16(RefusedText);
    };
}

QCborValue rightRefusal(const MethodSignature &sig, QCborArray &params)
{
    if (sig.hasResultStr())
        params[0] = QString::fromUtf16(RefusedText);
    return RefusedResult;
}
