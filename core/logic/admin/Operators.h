#pragma once
// Operators and their permissions, without a screen: the mapping between the permission
// tree and the five permission strings, the checks of the operator editor, and the server
// calls of the operator list, the editor and the password change with their messages.
//
// The till never holds a password or its hash (Users.U_Pass reads as NULL through till
// SQL): an edited operator's password fields start empty and an empty password keeps the
// stored one; the own password change sends the old password to the server, which checks it.

#include "rules/Names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TClientDataSet;

// --- the permission tree and the five strings ---
namespace UserPopedomTree {

// Check states of the tree's nodes; PartlyChecked only for area nodes.
enum class NodeState { Unchecked = 1, Checked = 2, PartlyChecked = 3 };

struct AreaStates
{
    NodeState area = NodeState::Unchecked;
    QList<bool> leaves;   // one per flag of the area, in position order
};

// The area node's state from its leaves: checked when all are, unchecked when none is.
NodeState areaState(const QList<bool> &leaves);

// strings[k] is the string of the k-th area (M_Consume, Member, Report, Goods, Sys_Setup);
// a missing string counts as empty. Leaf j is checked when character j is '1'; characters
// beyond the area's flags are ignored, and flags beyond a short string stay unchecked (the
// permission test refuses them, so the area then shows as partly checked).
QList<AreaStates> fromStrings(const QStringList &strings);

// One string per area, one character per flag: '1' checked, '0' not. Missing areas or
// leaves give '0'; leaves beyond an area's flags are ignored.
QStringList toStrings(const QList<QList<bool>> &leaves);

// The strings of an operator with no rights: all '0', of lengths 14, 17, 9, 8 and 10.
QStringList noRights();

} // namespace UserPopedomTree

// --- texts ---
namespace OperatorText {
inline const QString ListCaption = QStringLiteral("操作员设置");
inline const QString AddCaption = QStringLiteral("增加操作员");
inline const QString EditCaption = QStringLiteral("修改操作员");
inline const QString NameColumn = QStringLiteral("操作员名称");
inline const QString PasswordsDiffer = QStringLiteral("两次输入的密码不正确，请重新输入！");
inline const QString EmptyName = QStringLiteral("操作员密码不能为空！");
inline const QString NoBranch = QStringLiteral("请选择操作员的所属分店！");
inline const QString NameUsed = QStringLiteral("操作员名称已经存在，不能重复！");
inline const QString AdminNotDeleted = QStringLiteral("admin为系统管理员不能删除！");
inline const QString ConfirmDelete = QStringLiteral("是否要删除该操作员?");
inline const QString KeepPassword = QStringLiteral("不修改请留空");
inline const QString AddChain = QStringLiteral("添加分店");
inline const QString Admin = QString::fromUtf16(Names::Admin);

inline const QString PasswordCaption = QStringLiteral("修改密码");
inline const QString OldPasswordWrong = QStringLiteral("初始密码错误！");
inline const QString NewPasswordsDiffer = QStringLiteral("新密码与验证密码不一致！");
inline const QString PasswordChanged = QStringLiteral("密码修改成功！");
inline const QString PasswordFailed = QStringLiteral("密码修改失败！");
}

// Results of AddOperator, UpdateOperatorByID and DeleteOperatorByID, as the server gives
// them: 0 done, a negative value names the refusal.
namespace OperatorResult {
constexpr int Done = 0;
constexpr int NotSignedOn = -1;
constexpr int NoRight = -2;
constexpr int NameUsed = -3;
constexpr int AdminNotDeleted = -4;
constexpr int AdminNotRenamed = -5;
constexpr int AdminPasswordOnlyByAdmin = -6;
constexpr int NoSuchOperator = -7;
constexpr int IdUsed = -8;
constexpr int BadInput = -9;
constexpr int StoreFailed = -10;
}

// Results of ChangePassword (a Result_Str method: Result_Str holds the text).
namespace ChangePasswordResult {
constexpr int Done = 0;
constexpr int NotSignedOn = 1;
constexpr int OldPasswordWrong = 2;
constexpr int Failed = 3;
}

// What a refusal of an operator method means; empty for a result the server does not give.
QString OperatorRefusalText(int result);

// --- the list ---
inline const QString UsersQuery = QStringLiteral("select * from Users");
QString UserPopedomQuery(const QString &id);

// Deletes the operator (DeleteOperatorByID) after the checks and the question; messages shown.
// True when the server deleted it.
bool DeleteOperator(const QString &id, const QString &name);

// The five strings of the operator's UserPopedom row; empty strings when it has none or
// the row could not be read.
QStringList ReadUserPopedom(const QString &id);

// --- the editor ---
struct OperatorEntry
{
    QString userId;        // empty for a new operator
    QString name;
    QString password;
    QString confirmation;
    QString chainId;
    QString chainName;     // the branch list's text
    QStringList powers;    // five strings
};

// The checks of 保存 before the name is looked up: passwords equal, name, branch.
struct OperatorCheck
{
    enum class Field { None, Password, Name, Branch };
    Field focus = Field::None;   // None: the entry may be saved
    QString message;
};
OperatorCheck CheckOperatorEntry(const OperatorEntry &entry);

// The count of other operators with the name (for an edit, rows of another id).
QString OperatorNameCountQuery(const QString &name, const QString &userId);
// Whether another operator has the name; nullopt when the look-up failed (its message has
// been shown, and nothing is saved).
std::optional<bool> OperatorNameUsed(const QString &name, const QString &userId);

// AddOperator (with a new id) or UpdateOperatorByID, names and passwords trimmed. A refusal
// shows "服务器返回提示！" and its reason. True when saved.
bool SaveOperator(const OperatorEntry &entry);

// --- the own password change ---
enum class PasswordChange { Changed, OldPasswordWrong, Failed };
// Checks and changes the signed-on operator's password on the server; the old password is
// trimmed, the new one sent as typed. Only a raised error shows its message ("本地提示："); the
// dialog shows the outcome.
PasswordChange ChangeOwnPassword(const QString &oldPassword, const QString &newPassword);
// Asks the server whether the old password (trimmed) is the signed-on operator's, changing
// nothing: Changed here means it is. A raised error shows its message.
PasswordChange CheckOwnPassword(const QString &oldPassword);
