/*
 * Maps operators' permissions between the tree's check states and one '0'/'1' string per area, and
 * runs the operator editor's checks and server calls. fromStrings turns the stored strings into
 * leaf states with an area state each, and toStrings turns leaves back into strings sized by each
 * area's flagCount. SaveOperator normalizes the strings that way before AddOperator or
 * UpdateOperatorByID. Refusals of those calls become text through OperatorRefusalText. Password
 * changes that succeed for the signed-on operator take a fresh sign-on token from the server.
 */
#include "core/logic/admin/Operators.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"

namespace UserPopedomTree {

NodeState areaState(const QList<bool> &leaves)
{
    // The zero test comes first, so an area without leaves is Unchecked, not Checked. Example:
    // leaves {true, false, true} give 2 of 3, so PartlyChecked.
    const auto checked = std::count(leaves.begin(), leaves.end(), true);
    if (checked == 0)
        return NodeState::Unchecked;
    return checked == leaves.size() ? NodeState::Checked : NodeState::PartlyChecked;
}

QList<AreaStates> fromStrings(const QStringList &strings)
{
    QList<AreaStates> areas;
    const QList<PopedomAreaInfo> &infos = PopedomAreas();
    for (qsizetype k = 0; k < infos.size(); ++k) {
        // value(k) yields an empty string when fewer strings than areas are given.
        const QString s = strings.value(k);
        AreaStates a;
        for (int j = 0; j < infos[k].flagCount; ++j)
            a.leaves << (j < s.size() && s.at(j) == QLatin1Char('1'));
        a.area = areaState(a.leaves);
        areas << a;
    }
    return areas;
}

QStringList toStrings(const QList<QList<bool>> &leaves)
{
    QStringList strings;
    const QList<PopedomAreaInfo> &infos = PopedomAreas();
    for (qsizetype k = 0; k < infos.size(); ++k) {
        const QList<bool> area = leaves.value(k);
        QString s;
        for (int j = 0; j < infos[k].flagCount; ++j)
            s += area.value(j) ? QLatin1Char('1') : QLatin1Char('0');
        strings << s;
    }
    return strings;
}

// An empty leaf list makes every area all '0' at its full length.
QStringList noRights() { return toStrings({}); }

} // namespace UserPopedomTree

QString OperatorRefusalText(int result)
{
    switch (result) {
    case OperatorResult::NotSignedOn: return QStringLiteral("请先登录操作员！");
    case OperatorResult::NoRight: return QStringLiteral("您没有权限操作该功能！");
    case OperatorResult::NameUsed: return OperatorText::NameUsed;
    case OperatorResult::AdminNotDeleted: return OperatorText::AdminNotDeleted;
    case OperatorResult::AdminNotRenamed: return QStringLiteral("admin为系统管理员不能修改名称！");
    case OperatorResult::AdminPasswordOnlyByAdmin: return QStringLiteral("只有admin才能修改admin的密码！");
    case OperatorResult::NoSuchOperator: return QStringLiteral("该操作员不存在！");
    case OperatorResult::IdUsed: return QStringLiteral("操作员编号已经存在，请重新保存！");
    case OperatorResult::BadInput: return QStringLiteral("操作员信息不正确！");
    case OperatorResult::StoreFailed: return QStringLiteral("服务器保存操作员失败！");
    // Results without a text come back empty here.
    default: return QString();
    }
}

namespace {

// An operator method by the typed-call pattern; a refusal shows "服务器返回提示！" and its
// reason (these methods have no Result_Str: the result itself names the reason).
bool OperatorCall(const std::function<int(TServerMethods1Client &)> &call)
{
    return CodedCall(call, OperatorRefusalText);
}

// A new password of the operator signed on here comes with a new sign-on token in place of
// the one the server dropped with the old password; none comes for another operator's.
void TakeNewSignOnToken(TServerMethods1Client &s)
{
    QString token;
    // A non-zero answer keeps whatever token is already held.
    if (s.GetSignOnToken(token) == 0)
        KeepSignOnToken(token);
}

// The strings as the tree would save them: every area at its full length.
QStringList fullLength(const QStringList &powers)
{
    // The round trip pads short strings with '0' and cuts longer ones. Example: "11" for a 14-flag
    // area becomes "11" followed by twelve '0'.
    QList<QList<bool>> leaves;
    for (const UserPopedomTree::AreaStates &a : UserPopedomTree::fromStrings(powers))
        leaves << a.leaves;
    return UserPopedomTree::toStrings(leaves);
}

} // namespace

QString UserPopedomQuery(const QString &id)
{
    return QStringLiteral("select * from UserPopedom where u_id=%1").arg(QuotedStr(id));
}

bool DeleteOperator(const QString &id, const QString &name)
{
    if (name == OperatorText::Admin) {
        Msg::Info(OperatorText::AdminNotDeleted);
        return false;
    }
    if (!Msg::Confirm(OperatorText::ConfirmDelete))
        return false;
    return OperatorCall([&](TServerMethods1Client &s) { return s.DeleteOperatorByID(id); });
}

QStringList ReadUserPopedom(const QString &id)
{
    QStringList strings;
    TClientDataSet cds;
    // read is false both when the query fails and when no row exists; each area then gets an empty
    // string, one per area.
    const bool read = Select_SQL(UserPopedomQuery(id), cds) && !cds.IsEmpty();
    for (const PopedomAreaInfo &a : PopedomAreas())
        strings << (read ? cds.FieldByName(a.column).AsString() : QString());
    return strings;
}

OperatorCheck CheckOperatorEntry(const OperatorEntry &entry)
{
    using Field = OperatorCheck::Field;
    // The passwords are compared first. Two empty fields pass, which is how an edit keeps the
    // stored password.
    if (entry.password.trimmed() != entry.confirmation.trimmed())
        return {Field::Password, OperatorText::PasswordsDiffer};
    if (entry.name.trimmed().isEmpty())
        return {Field::Name, OperatorText::EmptyName};
    if (entry.chainName.trimmed().isEmpty())
        return {Field::Branch, OperatorText::NoBranch};
    return {};
}

QString OperatorNameCountQuery(const QString &name, const QString &userId)
{
    QString sql = QStringLiteral("select count(*) as sl from Users where U_Name=%1").arg(QuotedStr(name.trimmed()));
    // A new operator has no id, so every row with the name counts; an edit leaves out its own row.
    if (!userId.isEmpty())
        sql += QStringLiteral(" and id<>%1").arg(QuotedStr(userId));
    return sql;
}

std::optional<bool> OperatorNameUsed(const QString &name, const QString &userId)
{
    TClientDataSet cds;
    if (!Select_SQL(OperatorNameCountQuery(name, userId), cds))
        return std::nullopt;
    // No row or a count of 0 means the name is free.
    return !cds.IsEmpty() && cds.Fields(0).AsInteger() > 0;
}

bool SaveOperator(const OperatorEntry &entry)
{
    // p[0] to p[4] are read below, so PopedomAreas must hold at least five areas.
    const QStringList p = fullLength(entry.powers);
    const QString name = entry.name.trimmed();
    const QString password = entry.password.trimmed();
    const QString chainName = entry.chainName.trimmed();
    if (entry.userId.isEmpty()) {
        // The new id is taken before the call, so AddOperator receives it as an argument.
        const QString id = GetId(QStringLiteral("Users"));
        return OperatorCall([&](TServerMethods1Client &s) {
            return s.AddOperator(id, name, password, p[0], p[1], p[2], p[3], p[4], entry.chainId, chainName);
        });
    }
    return OperatorCall([&](TServerMethods1Client &s) {
        const int r = s.UpdateOperatorByID(entry.userId, name, password, p[0], p[1], p[2], p[3], p[4], entry.chainId, chainName);
        // The token is taken only after a successful update that carries a password; an empty
        // password keeps the stored one.
        if (r == OperatorResult::Done && !password.isEmpty())
            TakeNewSignOnToken(s);
        return r;
    });
}

namespace {

PasswordChange passwordOutcome(const CallOutcome &answer)
{
    // A call that failed locally has no iRet worth reading, so it counts as Failed.
    if (!answer)
        return PasswordChange::Failed;
    // Results other than Done and OldPasswordWrong, such as NotSignedOn, all map to Failed.
    switch (answer.iRet) {
    case ChangePasswordResult::Done: return PasswordChange::Changed;
    case ChangePasswordResult::OldPasswordWrong: return PasswordChange::OldPasswordWrong;
    default: return PasswordChange::Failed;
    }
}

} // namespace

PasswordChange ChangeOwnPassword(const QString &oldPassword, const QString &newPassword)
{
    return passwordOutcome(TypedCall(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &text) {
        // Only the old password is trimmed; the new one goes to the server exactly as typed.
        const int r = s.ChangePassword(text, oldPassword.trimmed(), newPassword);
        if (r == ChangePasswordResult::Done)
            TakeNewSignOnToken(s);
        return r;
    }));
}

PasswordChange CheckOwnPassword(const QString &oldPassword)
{
    return passwordOutcome(TypedCall(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &text) {
        // Uses the same mapping, so Done from CheckPassword reads as Changed, meaning the old
        // password is right.
        return s.CheckPassword(text, oldPassword.trimmed());
    }));
}
