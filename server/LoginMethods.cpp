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

#include "platform/rpc/Values.h"
#include "server/Methods.h"
#include "server/Password.h"

#include <QDateTime>

namespace {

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

QCborValue czydl(ServerContext &ctx, QCborArray &p)
{
    const QString name = RpcValue::toText(p[1]);
    const QString typed = RpcValue::toText(p[4]);

    Operator op;
    if (name.isEmpty() || !findOperator(ctx.store, name, op)) {
        p[0] = QStringLiteral("用户名不存在，请重新输入！");
        return UnknownName;
    }
    // The slow hash runs before the write lock is taken, so other tills are not held up.
    if (!passwordMatches(ctx.store, op, typed)) {
        p[0] = QStringLiteral("密码错误，请重新输入！");
        return WrongPassword;
    }
    const QString upgraded = Password::isHash(op.storedPass) ? QString() : Password::hash(typed);

    try {
        Store::Transaction t(ctx.store);
        if (!upgraded.isEmpty()) {
            ctx.store.exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE id = ? AND U_Pass = ? COLLATE BINARY"),
                           {upgraded, op.id, op.storedPass});
            ctx.store.forgetPasswordKeptInClear(op.id);
        }
        ServerContext signedOn{ctx.store, ctx.clientId, op.name};
        LogWork(signedOn, QStringLiteral("操作员登录"));
        t.commit();
    } catch (const StoreError &e) {
        p[0] = e.message();
        return Failed;
    }

    ctx.operatorName = op.name;
    if (typed.isEmpty()) {
        p[0] = QStringLiteral("操作员%1的密码为空，请及时修改密码！").arg(op.name);
        return DoneWithNotice;
    }
    p[0] = QString();
    return Done;
}

} // namespace

void registerLoginMethods(MethodTable &t) { t.implement(QStringLiteral("czydl"), czydl); }
