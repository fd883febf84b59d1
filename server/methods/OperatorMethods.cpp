// Typed methods that keep the operators and their permissions, and the own password change.
//
// The server decides who may change operators: the caller must be signed on on this
// connection and be "admin" or hold 操作员设置 (flag 4 of its Sys_Setup string). A till
// that skips its own checks still cannot get past these.
//
// AddOperator, UpdateOperatorByID and DeleteOperatorByID have no Result_Str, so the reason
// of a refusal travels as the (negative) result itself; the till's core/Operators.h keeps
// the same numbers and their texts:
//   -1  not signed on              -2  no 操作员设置 right
//   -3  name used by another       -4  admin cannot be deleted
//   -5  admin cannot be renamed    -6  only admin may change admin's password
//   -7  no operator with that id   -8  the id is taken
//   -9  bad input (empty id or name, permission strings not of '0'/'1')
//  -10  the store failed (the reason is in the server's log)
//
// ChangePassword results (Result_Str holds the text):
//   0 done   1 not signed on   2 the old password is wrong   3 the store failed
//
// A new password (the own one, or one given by UpdateOperatorByID) and a deletion take the
// operator's sign-on tokens with them, and its connections on other tills are signed off at
// their next call; the till that changed its own password takes its new token
// (GetSignOnToken).
// CheckPassword (the own password, before a change is asked for) gives 0, 1 or 2 alike.

#include "platform/rpc/Values.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"
#include "server/methods/Password.h"
#include "rules/Names.h"

#include <QDebug>

#include <optional>

namespace {

enum OperatorResult {
    Done = 0,
    NotSignedOn = -1,
    NoRight = -2,
    NameUsed = -3,
    AdminNotDeleted = -4,
    AdminNotRenamed = -5,
    AdminPasswordOnlyByAdmin = -6,
    NoSuchOperator = -7,
    IdUsed = -8,
    BadInput = -9,
    StoreFailed = -10,
};

enum ChangePasswordResult { PasswordChanged = 0, PasswordNotSignedOn = 1, OldPasswordWrong = 2, PasswordFailed = 3 };

const QString Admin = QString::fromUtf16(Names::Admin);
constexpr int MaxPowerLength = 65;

struct OperatorRow
{
    QString id;
    QString name;
    QString storedPass;
};

bool findById(Store &s, const QString &id, OperatorRow &row)
{
    const QList<QVariantList> found = s.rows(QStringLiteral("SELECT id, U_Name, U_Pass FROM Users WHERE id = ?"), {id});
    if (found.isEmpty())
        return false;
    row = {found[0][0].toString(), found[0][1].toString(), found[0][2].toString()};
    return true;
}

void requireSignedOn(const ServerContext &ctx)
{
    if (ctx.operatorName.isEmpty())
        throw Refusal{NotSignedOn};
}

void requireOperatorSetupRight(ServerContext &ctx)
{
    requireSignedOn(ctx);
    if (!holdsRight(ctx, {Rights::Sys_Setup::Operators}))
        throw Refusal{NoRight};
}

// Another operator already has the name (names are unique whatever their case).
bool nameTaken(Store &s, const QString &name, const QString &exceptId)
{
    return s.scalar(QStringLiteral("SELECT COUNT(*) FROM Users WHERE U_Name = ? COLLATE NOCASE AND id <> ?"),
                    {name, exceptId}).toInt() > 0;
}

// A password an older program kept in clear counts until it is replaced by a hash.
bool passwordMatches(Store &s, const OperatorRow &row, const QString &typed)
{
    return Password::matches(typed, row.storedPass, s.passwordKeptInClear(row.id));
}

// The values of AddOperator and UpdateOperatorByID, in their parameter order.
struct OperatorValues
{
    QString id, name, password;
    QString powers[5];   // M_Consume, Member, Report, Goods, Sys_Setup
    QString chainId, chainName;

    template <const MethodList::Method &M>
    static OperatorValues from(const MethodArgs<M> &p)
    {
        OperatorValues v;
        v.id = arg<"AID">(p).trimmed();
        v.name = arg<"AName">(p).trimmed();
        v.password = arg<"APassword">(p);
        v.powers[0] = arg<"APowerC">(p);
        v.powers[1] = arg<"APowerM">(p);
        v.powers[2] = arg<"APowerR">(p);
        v.powers[3] = arg<"APowerP">(p);
        v.powers[4] = arg<"APowerS">(p);
        v.chainId = arg<"Chain_ID">(p).trimmed();
        v.chainName = arg<"Chain_Name">(p).trimmed();
        return v;
    }

    void check() const
    {
        if (id.isEmpty() || name.isEmpty())
            throw Refusal{BadInput};
        for (const QString &s : powers) {
            if (s.size() > MaxPowerLength)
                throw Refusal{BadInput};
            for (QChar c : s)
                if (c != QLatin1Char('0') && c != QLatin1Char('1'))
                    throw Refusal{BadInput};
        }
    }
};

void writePopedom(Store &s, const OperatorValues &v)
{
    s.replaceRow(QStringLiteral("UserPopedom"),
                 {QStringLiteral("u_id"), QStringLiteral("M_Consume"), QStringLiteral("Member"), QStringLiteral("Report"),
                  QStringLiteral("Goods"), QStringLiteral("Sys_Setup")},
                 {v.id, v.powers[0], v.powers[1], v.powers[2], v.powers[3], v.powers[4]});
}

// Runs one operator method: refusals and store failures become its result (and the method
// table's transaction goes back with them). The slow hash of a password comes before the
// method's first statement, so that it holds up no other till's writes.
template <typename F>
QCborValue operatorMethod(const char *what, F &&body)
{
    try {
        body();
        return Done;
    } catch (const Refusal &r) {
        return r.result;
    } catch (const StoreError &e) {
        qWarning().noquote() << what << "failed:" << e.message();
        return StoreFailed;
    }
}

QCborValue addOperator(ServerContext &ctx, MethodArgs<MethodList::AddOperator> &p)
{
    return operatorMethod("AddOperator", [&] {
        const OperatorValues v = OperatorValues::from(p);
        v.check();
        requireSignedOn(ctx);
        const QString hash = Password::hash(v.password);
        requireOperatorSetupRight(ctx);
        OperatorRow existing;
        if (findById(ctx.store, v.id, existing))
            throw Refusal{IdUsed};
        if (nameTaken(ctx.store, v.name, v.id))
            throw Refusal{NameUsed};
        ctx.store.exec(QStringLiteral("INSERT INTO Users (id, U_Name, U_Pass, C_ID, C_Name) VALUES (?, ?, ?, ?, ?)"),
                       {v.id, v.name, hash, v.chainId, v.chainName});
        writePopedom(ctx.store, v);
        LogWork(ctx, QStringLiteral("增加操作员：%1").arg(v.name));
    });
}

QCborValue updateOperator(ServerContext &ctx, MethodArgs<MethodList::UpdateOperatorByID> &p)
{
    return operatorMethod("UpdateOperatorByID", [&] {
        const OperatorValues v = OperatorValues::from(p);
        v.check();
        requireSignedOn(ctx);
        // An empty password keeps the stored one: the till never sees the stored password.
        const QString hash = v.password.isEmpty() ? QString() : Password::hash(v.password);
        requireOperatorSetupRight(ctx);
        OperatorRow target;
        if (!findById(ctx.store, v.id, target))
            throw Refusal{NoSuchOperator};
        if (target.name == Admin && v.name != Admin)
            throw Refusal{AdminNotRenamed};
        if (target.name == Admin && !hash.isEmpty() && ctx.operatorName != Admin)
            throw Refusal{AdminPasswordOnlyByAdmin};
        if (nameTaken(ctx.store, v.name, v.id))
            throw Refusal{NameUsed};
        ctx.store.exec(QStringLiteral("UPDATE Users SET U_Name = ?, C_ID = ?, C_Name = ? WHERE id = ?"),
                       {v.name, v.chainId, v.chainName, v.id});
        const bool self = v.id == ctx.operatorId;
        if (v.name != target.name) {
            ctx.operatorsChanged = true;   // its connections log under the new name
            if (self)
                ctx.operatorName = v.name;
        }
        if (!hash.isEmpty()) {
            // A new password shuts out whoever holds the old one: its tokens and its other
            // connections. The operator changing its own goes on with a new token.
            ctx.store.exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE id = ?"), {hash, v.id});
            ForgetSignOns(ctx, v.id);
            if (self) {
                ctx.operatorStamp = hash;
                IssueSignOnToken(ctx);
            }
        }
        writePopedom(ctx.store, v);
        LogWork(ctx, QStringLiteral("修改操作员：%1").arg(v.name));
    });
}

QCborValue deleteOperator(ServerContext &ctx, MethodArgs<MethodList::DeleteOperatorByID> &p)
{
    return operatorMethod("DeleteOperatorByID", [&] {
        const QString id = arg<"AID">(p).trimmed();
        if (id.isEmpty())
            throw Refusal{BadInput};
        requireOperatorSetupRight(ctx);
        OperatorRow target;
        if (!findById(ctx.store, id, target))
            throw Refusal{NoSuchOperator};
        if (target.name == Admin)
            throw Refusal{AdminNotDeleted};
        ctx.store.exec(QStringLiteral("DELETE FROM UserPopedom WHERE u_id = ?"), {id});
        ctx.store.exec(QStringLiteral("DELETE FROM Users WHERE id = ?"), {id});
        ForgetSignOns(ctx, id);   // its connections are signed off at their next call
        LogWork(ctx, QStringLiteral("删除操作员：%1").arg(target.name));
    });
}

const QString WrongOldPassword = QStringLiteral("初始密码错误！");

template <const MethodList::Method &M>
ChangePasswordResult refuseNotSignedOn(MethodArgs<M> &p)
{
    setArg<"Result_Str">(p, QStringLiteral("请先登录操作员！"));
    return PasswordNotSignedOn;
}

// The signed-on operator whose stored password matches; otherwise the refusal, with its
// text in Result_Str.
template <const MethodList::Method &M>
std::optional<ChangePasswordResult> checkOwnPassword(ServerContext &ctx, MethodArgs<M> &p, const QString &password,
                                                     OperatorRow &self)
{
    if (ctx.operatorId.isEmpty() || !findById(ctx.store, ctx.operatorId, self))
        return refuseNotSignedOn(p);
    if (!passwordMatches(ctx.store, self, password)) {
        setArg<"Result_Str">(p, WrongOldPassword);
        return OldPasswordWrong;
    }
    return std::nullopt;
}

// CheckPassword(&Result_Str, APassword): whether the signed-on operator's own password is
// this one; changes nothing.
QCborValue checkPassword(ServerContext &ctx, MethodArgs<MethodList::CheckPassword> &p)
{
    OperatorRow self;
    if (const auto refused = checkOwnPassword(ctx, p, arg<"APassword">(p), self))
        return *refused;
    setArg<"Result_Str">(p, QString());
    return PasswordChanged;
}

// ChangePassword(&Result_Str, AOldPassword, ANewPassword): the signed-on operator's own
// password, after the old one is checked against the stored form. The new one is hashed
// before the method's first statement takes the write lock.
QCborValue changePassword(ServerContext &ctx, MethodArgs<MethodList::ChangePassword> &p)
{
    const QString oldPassword = arg<"AOldPassword">(p);
    const QString newPassword = arg<"ANewPassword">(p);
    if (ctx.operatorName.isEmpty())
        return refuseNotSignedOn(p);
    const QString hash = Password::hash(newPassword);
    OperatorRow self;
    if (const auto refused = checkOwnPassword(ctx, p, oldPassword, self))
        return *refused;
    try {
        // Guarded by the form just checked: a change made meanwhile elsewhere wins.
        if (ctx.store.exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE id = ? AND U_Pass = ? COLLATE BINARY"),
                           {hash, self.id, self.storedPass}) != 1) {
            setArg<"Result_Str">(p, WrongOldPassword);
            return OldPasswordWrong;
        }
        ctx.store.forgetPasswordKeptInClear(self.id);
        // Every token of the old password goes; this till goes on with a new one.
        ForgetSignOns(ctx, self.id);
        ctx.operatorStamp = hash;
        IssueSignOnToken(ctx);
        LogWork(ctx, QStringLiteral("修改密码"));
    } catch (const StoreError &e) {
        setArg<"Result_Str">(p, e.message());
        return PasswordFailed;
    }
    setArg<"Result_Str">(p, QString());
    return PasswordChanged;
}

} // namespace

void registerOperatorMethods(MethodTable &t)
{
    // The operators' right is checked inside, with answers of their own; one's own password
    // needs none.
    t.add<MethodList::AddOperator>(MethodWork::Change, MethodRight::ownCheck(), addOperator);
    t.add<MethodList::UpdateOperatorByID>(MethodWork::Change, MethodRight::ownCheck(), updateOperator);
    t.add<MethodList::DeleteOperatorByID>(MethodWork::Change, MethodRight::ownCheck(), deleteOperator);
    t.add<MethodList::ChangePassword>(MethodWork::Change, MethodRight::signedOn(), changePassword);
    t.add<MethodList::CheckPassword>(MethodWork::Read, MethodRight::signedOn(), checkPassword);
}
