// The operator sign-on. The till never sees a password hash: it sends the typed password
// and the server checks it against the stored form, so the whole decision lies here.
//
// czydl results (the till's core/U_Login.h keeps the same numbers):
//   0  signed on
//   5  signed on with a notice in Result_Str: the operator's password is the empty one,
//      which a shop should change (the server alone can know it: the column holds a hash)
//   1  no operator of that name (names match exactly, whatever the column's collation)
//   2  wrong password
//   3  the sign-on could not be recorded (the reason in Result_Str)
// AppID and Client_Ver are taken as sent: the session user already names the till.
//
// czydl opens its own transaction (the method table puts none around it): the password is
// checked before the write lock is taken, so that a wrong one holds up no other till's
// writes, and the mark of passwords kept in clear stays even when the sign-on is refused.
// Wrong passwords and unknown names are answered after a pause that grows with each one in a
// row, per operator and per peer address (FailurePause.h).
//
// A good czydl also issues a sign-on token: random, handed to the till once (GetSignOnToken)
// and kept by it in memory only; the server keeps its SHA-256 in Sign_On with the till's
// session user, the operator's row (its id, never its name) and the time. A till that
// reconnects (a restarted server, a lost link) presents it with ResumeSignOn and is signed
// on again as that operator, never as a name it merely asserts. A new sign-on of the till
// replaces its token; a token lasts SignOnLifetime() from its sign-on, and goes with its
// operator and with every change of that operator's password (ForgetSignOns).
//
// ResumeSignOn results: 0 signed on again; 1 unknown token, another till's token, or an
// operator that is gone; 2 the token has expired.

#include "platform/rpc/Values.h"
#include "server/methods/FailurePause.h"
#include "server/methods/Methods.h"
#include "server/methods/Password.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <atomic>

namespace {

std::atomic<qint64> g_signOnLifetime{24 * 3600};
constexpr qsizetype TokenBytes = 32;
constexpr qsizetype MaxTokenLength = 100;

QString newToken()
{
    QByteArray b(TokenBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

enum CzydlResult { Done = 0, UnknownName = 1, WrongPassword = 2, Failed = 3, DoneWithNotice = 5 };

struct Operator
{
    QString id;
    QString name;
    QString storedPass;
};

bool findOperator(Store &store, const QString &name, Operator &op)
{
    // U_Name is NOCASE for the uniqueness of names; the sign-on wants the exact name.
    const QList<QVariantList> found = store.rows(
        QStringLiteral("SELECT id, U_Name, U_Pass FROM Users WHERE U_Name = ? COLLATE BINARY"), {name});
    if (found.size() != 1)
        return false;
    op = {found[0][0].toString(), found[0][1].toString(), found[0][2].toString()};
    return true;
}

// A password an older program kept in clear is compared as it is, once: the first good
// sign-on replaces it by a hash. A clear text written since is no password.
bool passwordMatches(Store &store, const Operator &op, const QString &typed)
{
    return Password::matches(typed, op.storedPass, store.passwordKeptInClear(op.id));
}

QCborValue czydl(ServerContext &ctx, MethodArgs<MethodList::czydl> &p)
{
    const QString name = arg<"U_Name">(p);
    const QString typed = arg<"APassword">(p);

    Operator op;
    const bool known = !name.isEmpty() && findOperator(ctx.store, name, op);
    // Wrong tries pause the operator's and the address's next ones (an unknown name only the
    // address's), before and apart from any lock.
    PasswordTurn &turn = PasswordTurn::take(ctx, known ? QStringList{QStringLiteral("sign-on@") + ctx.peerAddress, QStringLiteral("operator:") + op.id}
                                                       : QStringList{QStringLiteral("sign-on@") + ctx.peerAddress});
    if (!known) {
        turn.failed();
        setArg<"Result_Str">(p, QStringLiteral("用户名不存在，请重新输入！"));
        return UnknownName;
    }
    // The slow hash runs before the write lock is taken, so other tills are not held up.
    if (!passwordMatches(ctx.store, op, typed)) {
        turn.failed();
        setArg<"Result_Str">(p, QStringLiteral("密码错误，请重新输入！"));
        return WrongPassword;
    }
    turn.succeeded();
    const QString upgraded = Password::isHash(op.storedPass) ? QString() : Password::hash(typed);

    try {
        Store::Transaction t(ctx.store, Store::Transaction::Begin::Now, ctx.limits.writeSeconds);
        if (!upgraded.isEmpty()) {
            ctx.store.exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE id = ? AND U_Pass = ? COLLATE BINARY"),
                           {upgraded, op.id, op.storedPass});
            ctx.store.forgetPasswordKeptInClear(op.id);
        }
        // The password checked is still the operator's: one changed meanwhile signs nobody on.
        const QString stamp = upgraded.isEmpty() ? op.storedPass : upgraded;
        if (ctx.store.scalar(QStringLiteral("SELECT U_Pass FROM Users WHERE id = ?"), {op.id}).toString() != stamp) {
            setArg<"Result_Str">(p, QStringLiteral("密码错误，请重新输入！"));
            return WrongPassword;
        }
        ServerContext signedOn{ctx.store, ctx.clientId, op.name, QString(), ctx.limits, ctx.peerAddress, ctx.waitUntil};
        signedOn.operatorId = op.id;
        signedOn.operatorStamp = stamp;
        LogWork(signedOn, QStringLiteral("操作员登录"));
        IssueSignOnToken(signedOn);
        t.commit();
        ctx.operatorName = op.name;
        ctx.operatorId = op.id;
        ctx.operatorStamp = stamp;
        ctx.signOnToken = signedOn.signOnToken;
    } catch (const StoreError &e) {
        setArg<"Result_Str">(p, e.message());
        return Failed;
    }

    if (typed.isEmpty()) {
        setArg<"Result_Str">(p, QStringLiteral("操作员%1的密码为空，请及时修改密码！").arg(op.name));
        return DoneWithNotice;
    }
    setArg<"Result_Str">(p, QString());
    return Done;
}

// GetSignOnToken(&Token): the token of this connection's last good czydl, once.
QCborValue getSignOnToken(ServerContext &ctx, MethodArgs<MethodList::GetSignOnToken> &p)
{
    setArg<"Token">(p, ctx.signOnToken);
    const bool had = !ctx.signOnToken.isEmpty();
    ctx.signOnToken.clear();
    return had ? 0 : 1;
}

enum ResumeResult { Resumed = 0, NotValid = 1, Expired = 2 };

// ResumeSignOn(&Result_Str, Token)
QCborValue resumeSignOn(ServerContext &ctx, MethodArgs<MethodList::ResumeSignOn> &p)
{
    const QString token = arg<"Token">(p);
    setArg<"Result_Str">(p, QStringLiteral("登录已失效，请重新登录操作员！"));
    if (token.isEmpty() || token.size() > MaxTokenLength)
        return NotValid;
    // The token and its operator's row as one read: a password changed since has taken the
    // token with it, and a change after this read is followed at the next call.
    const QList<QVariantList> found = ctx.store.rows(
        QStringLiteral("SELECT s.Client_ID, s.Sign_Time, u.id, u.U_Name, u.U_Pass FROM Sign_On s "
                       "LEFT JOIN Users u ON u.id = s.U_ID WHERE s.Token_Hash = ?"),
        {tokenHash(token)});
    if (found.size() != 1 || found[0][0].toString() != ctx.clientId)
        return NotValid;
    if (found[0][1].toLongLong() < QDateTime::currentSecsSinceEpoch() - SignOnLifetime()) {
        setArg<"Result_Str">(p, QStringLiteral("登录已过期，请重新登录操作员！"));
        return Expired;
    }
    if (found[0][2].isNull())   // the operator is gone
        return NotValid;
    ctx.operatorId = found[0][2].toString();
    ctx.operatorName = found[0][3].toString();
    ctx.operatorStamp = found[0][4].toString();
    setArg<"Result_Str">(p, QString());
    return Resumed;
}

} // namespace

void IssueSignOnToken(ServerContext &ctx)
{
    const QString token = newToken();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ctx.store.exec(QStringLiteral("DELETE FROM Sign_On WHERE Client_ID = ? OR Sign_Time < ?"), {ctx.clientId, now - SignOnLifetime()});
    ctx.store.exec(QStringLiteral("INSERT INTO Sign_On (Token_Hash, Client_ID, U_ID, Sign_Time) VALUES (?, ?, ?, ?)"),
                   {tokenHash(token), ctx.clientId, ctx.operatorId, now});
    ctx.signOnToken = token;
}

void ForgetSignOns(ServerContext &ctx, const QString &operatorId)
{
    ctx.store.exec(QStringLiteral("DELETE FROM Sign_On WHERE U_ID = ?"), {operatorId});
    ctx.operatorsChanged = true;
}

void SetSignOnLifetime(qint64 seconds) { g_signOnLifetime = seconds; }
qint64 SignOnLifetime() { return g_signOnLifetime; }

void registerLoginMethods(MethodTable &t)
{
    // The password check comes before the write lock: czydl opens its own transaction.
    t.add<MethodList::czydl>(MethodWork::OwnTransaction, MethodRight::beforeSignOn(), czydl);
    t.add<MethodList::GetSignOnToken>(MethodWork::Read, MethodRight::beforeSignOn(), getSignOnToken);
    t.add<MethodList::ResumeSignOn>(MethodWork::Read, MethodRight::beforeSignOn(), resumeSignOn);
}
