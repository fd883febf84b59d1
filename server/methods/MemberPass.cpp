// CheckMemberPass(&Result_Str, M_id, APass): 0 when the entry (trimmed, case and every
// character counting) is the member's password (for a member without one: the empty entry); 1 with
// "密码不正确，请重新输入！" otherwise, answered only after a pause that grows with each wrong
// try in a row, per member and per peer address (FailurePause.h), so that nobody can try
// passwords quickly; 2 when there is no such member (which counts as a wrong try of the address).
//
// It opens its own transaction (the method table puts none around it): the check and the
// pause come before any write lock, so that a till trying passwords holds up no other till.

#include "server/methods/MemberPass.h"

#include "platform/rpc/Values.h"
#include "server/methods/FailurePause.h"
#include "server/methods/Methods.h"
#include "server/methods/Password.h"

#include <QDebug>

#include <openssl/crypto.h>

namespace MemberPass {

const QString &marker()
{
    static const QString m = QStringLiteral("******");
    return m;
}

std::optional<Columns> columnsFor(const QString &sent, bool hasHash)
{
    const QString pass = sent.trimmed();
    if (pass.isEmpty())
        return Columns{};
    if (pass == marker() && hasHash)
        return std::nullopt;
    return Columns{marker(), Password::hash(pass)};
}

} // namespace MemberPass

namespace {

enum CheckResult { Matches = 0, WrongPassword = 1, UnknownMember = 2 };

bool sameText(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return x.size() == y.size() && CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

// An old clear password that was just typed correctly becomes a hash; a change made
// meanwhile elsewhere wins.
void replaceClearPassword(ServerContext &ctx, const QString &mId, const QString &clear, const QString &typed)
{
    const QString hash = Password::hash(typed);
    try {
        Store::Transaction t(ctx.store, Store::Transaction::Begin::Now, ctx.limits.writeSeconds);
        ctx.store.exec(QStringLiteral("UPDATE Member SET M_Pass = ?, M_PassHash = ? "
                                      "WHERE M_id = ? AND M_PassHash = '' AND M_Pass = ? COLLATE BINARY"),
                       {MemberPass::marker(), hash, mId, clear});
        t.commit();
    } catch (const StoreError &e) {
        qWarning().noquote() << "CheckMemberPass: the clear password of" << mId << "stays until the next check:" << e.message();
    }
}

QCborValue checkMemberPass(ServerContext &ctx, MethodArgs<MethodList::CheckMemberPass> &p)
{
    const QString mId = arg<"M_id">(p).trimmed();
    const QString typed = arg<"APass">(p).trimmed();
    const QList<QVariantList> r = ctx.store.rows(QStringLiteral("SELECT M_Pass, M_PassHash, M_id FROM Member WHERE M_id = ?"), {mId});
    const bool known = !mId.isEmpty() && !r.isEmpty();
    PasswordTurn &turn = PasswordTurn::take(ctx, known ? QStringList{QStringLiteral("member@") + ctx.peerAddress, QStringLiteral("member:") + r[0][2].toString()}
                                                       : QStringList{QStringLiteral("member@") + ctx.peerAddress});
    if (!known) {
        turn.failed();
        setArg<"Result_Str">(p, QStringLiteral("会员卡号不存在"));
        return UnknownMember;
    }
    const QString stored = r[0][0].toString(), hash = r[0][1].toString();
    const bool clear = hash.isEmpty();
    const bool matches = !clear ? Password::verify(typed, hash) : sameText(typed, stored.trimmed());
    if (!matches) {
        turn.failed();
        setArg<"Result_Str">(p, QStringLiteral("密码不正确，请重新输入！"));
        return WrongPassword;
    }
    turn.succeeded();
    if (clear && !stored.isEmpty())
        replaceClearPassword(ctx, mId, stored, typed);
    setArg<"Result_Str">(p, QString());
    return Matches;
}

} // namespace

void registerMemberPassMethods(MethodTable &t)
{
    // The password check comes before the write lock: it opens its own transaction.
    t.add<MethodList::CheckMemberPass>(MethodWork::OwnTransaction, MethodRight::signedOn(), checkMemberPass);
}
