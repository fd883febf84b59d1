#pragma once
// Transfer, card change and manual points: the member's figures read for the dialogs, the
// transfer's target search, the checks made before a call and the three server calls. The
// server checks the balance and the points itself on the current values; the checks here
// only spare a call that cannot succeed.

#include "core/logic/session/Gateway.h"
#include "members/logic/MemberFigures.h"
#include "platform/text/Currency.h"

#include <QString>

namespace MemberChangeText {
inline const QString NoTarget = QStringLiteral("请选择要转入的会员");
inline const QString NoAmount = QStringLiteral("请输入要转入的金额");
inline const QString AmountAboveBalance = QStringLiteral("转出的金额大于该会员的卡内金额");
inline const QString NewCardEmpty = QStringLiteral("更换的新卡号不能为空！");
inline const QString PointsShort = QStringLiteral("会员积分小于要减少的积分，请重新输入！");
inline const QString NoSuchMember = QStringLiteral("会员卡号不存在");
}

// The refusals of Transfer, ChangeCardNo and UpdateMemberIntegral: each negative result names
// its reason (the server's server/methods/MemberChangeMethods.cpp answers the same numbers).
QString MemberChangeRefusalText(int result);

// "0.00元" and "0分" as the dialogs show the figures.
QString YuanText(Currency c);
QString PointsFigureText(int points);

// Candidates for the transfer's target: usable members with a stored-value card other than
// the source whose card number, name or shorthand contains the text (every one when empty).
QString TransferTargetsSQL(const QString &text, const QString &sourceId);

// What stops a transfer before the call: the field to correct and its message.
struct TransferCheck
{
    enum class Field { None, Target, Amount } field = Field::None;
    QString message;
    explicit operator bool() const { return field == Field::None; }
};
TransferCheck CheckTransfer(const QString &targetId, Currency amount, Currency balance);
// The question before a transfer; amountText is the amount as typed.
QString TransferQuestion(const QString &from, const QString &to, const QString &amountText);

// The remaining points the dialogs show for a change of `amount`.
int RemainingPoints(int points, int amount, bool decrease);

// The calls (hourglass, probe, call; a refusal shown with its reason). True when done. A
// transfer and a change of points leave the showing to their window: a refusal or failure
// comes back in the outcome's `failure`.
CallOutcome SendTransfer(const QString &from, const QString &to, const QString &remark, Currency amount);
bool SendCardChange(const QString &newId, const QString &oldId, const QString &remark, const QString &innerNo);
// After a card change: this till's copy of the photo, "Picture/<card>.jpg" in the shop's
// folder, takes the new number (a failure is shown as a local error).
void MovePhotoFile(const QString &oldId, const QString &newId);
// `amount` positive to add, negative to take away; on success *remaining (when given) holds
// the member's points as the server has them now.
CallOutcome SendPointsChange(const QString &mId, const QString &name, const QString &remark, int amount,
                             int *remaining = nullptr);
