/*
 * Backs the transfer, card-change and manual-points dialogs. It maps server result codes to
 * refusal texts, formats figures, builds the SQL for the transfer's target search and checks a
 * transfer before it is sent. Each send reads the operator from session state just before its call
 * and passes MemberChangeRefusalText so that negative results become readable messages. After a
 * card change, MovePhotoFile renames the local photo to the new number.
 */
#include "members/logic/MemberChanges.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/State.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

// Codes -1 to -12 each have a text; any other result, including zero or a positive one, gives an
// empty string.
QString MemberChangeRefusalText(int result)
{
    switch (result) {
    case -1: return QStringLiteral("请先登录操作员！");
    case -2: return MemberChangeText::NoSuchMember;
    case -3: return QStringLiteral("该会员已经被禁用，请选择其它会员");
    case -4: return QStringLiteral("输入的数值不正确");
    case -5: return MemberChangeText::AmountAboveBalance;
    case -6: return MemberChangeText::PointsShort;
    case -7: return QStringLiteral("不能转入同一会员");
    case -8: return QStringLiteral("散客不能进行此操作");
    case -9: return QStringLiteral("转入的会员没有储值卡");
    case -10: return QStringLiteral("该卡号已经被使用，请更换其它卡号");
    case -11: return QStringLiteral("卡号为空或超过长度");
    case -12: return QStringLiteral("备注超过长度");
    default: return QString();
    }
}

QString YuanText(Currency c) { return TextFormat::money2(c) + QStringLiteral("元"); }
QString PointsFigureText(int points) { return QString::number(points) + QStringLiteral("分"); }

QString TransferTargetsSQL(const QString &text, const QString &sourceId)
{
    // The search text is wrapped in % on both sides and quoted once, then reused by all three like
    // clauses through %1; empty text gives '%%', which matches every row.
    const QString t = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    return QStringLiteral("select M_id,M_Name,C_B_Name,M_Money from Member where (M_id like %1 or M_Name like %1"
                          " or M_Shorthand like %1) and C_B_Name<>'' and M_State=0 and M_id<>%2")
        .arg(t, QuotedStr(sourceId));
}

TransferCheck CheckTransfer(const QString &targetId, Currency amount, Currency balance)
{
    using F = TransferCheck::Field;
    // The target is checked first, then the amount: zero or a negative amount is refused before it
    // is compared with the balance, and an amount equal to the balance passes.
    if (targetId.isEmpty())
        return {F::Target, MemberChangeText::NoTarget};
    if (amount.raw() <= 0)
        return {F::Amount, MemberChangeText::NoAmount};
    if (amount > balance)
        return {F::Amount, MemberChangeText::AmountAboveBalance};
    return {};
}

QString TransferQuestion(const QString &from, const QString &to, const QString &amountText)
{
    return QStringLiteral("转出的会员卡为") + from + QStringLiteral("，转入的会员卡为") + to + QStringLiteral("，转入金额为")
           + amountText + QStringLiteral("元\r确认本次转帐吗？");
}

int RemainingPoints(int points, int amount, bool decrease)
{
    // The sum is taken in 64 bits and clamped, so 2147483647 points plus 1 shows as 2147483647
    // rather than wrapping to a negative number.
    const qint64 r = decrease ? qint64(points) - amount : qint64(points) + amount;
    return int(std::clamp<qint64>(r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

CallOutcome SendTransfer(const QString &from, const QString &to, const QString &remark, Currency amount)
{
    const QString czy = ReadState(Czy), chain = ReadState(Chain_Name);
    // The operator and chain are read from state before the call; the amount goes to the server as
    // a double.
    return CodedCallOutcome([&](TServerMethods1Client &s) { return s.Transfer(from, to, czy, remark, chain, amount.toDouble()); },
                            MemberChangeRefusalText);
}

bool SendCardChange(const QString &newId, const QString &oldId, const QString &remark, const QString &innerNo)
{
    const QString czy = ReadState(Czy);
    // The new card number and the inner number are trimmed; the old number is passed as given.
    return CodedCall([&](TServerMethods1Client &s) { return s.ChangeCardNo(newId.trimmed(), oldId, remark, czy, innerNo.trimmed()); },
                     MemberChangeRefusalText);
}

void MovePhotoFile(const QString &oldId, const QString &newId)
{
    const QString from = oldId.trimmed(), to = newId.trimmed();
    // If either number fails IsPlainFileName, the photo is left where it is.
    if (!IsPlainFileName(from) || !IsPlainFileName(to))
        return;
    const QString oldFile = DataFile(QStringLiteral("Picture/") + from + QStringLiteral(".jpg"));
    const QString newFile = DataFile(QStringLiteral("Picture/") + to + QStringLiteral(".jpg"));
    // Without an old photo there is nothing to move. QFile::rename does not replace an existing
    // file, which is why a file under the new number is removed first.
    if (!QFile::exists(oldFile))
        return;
    // A file left under the new number belongs to no member any more (the number was free).
    if ((QFile::exists(newFile) && !QFile::remove(newFile)) || !QFile::rename(oldFile, newFile))
        Msg::ShowMessage(GatewayText::LocalPrefix
                         + QStringLiteral("无法更改照片文件 %1").arg(QDir::toNativeSeparators(oldFile)));
}

CallOutcome SendPointsChange(const QString &mId, const QString &name, const QString &remark, int amount, int *remaining)
{
    const QString czy = ReadState(Czy);
    // The server works out the remaining points itself: 0 goes as the till's figure.
    const CallOutcome out = CodedCallOutcome(
        [&](TServerMethods1Client &s) { return s.UpdateMemberIntegral(mId, name, czy, remark, amount, 0, false); },
        MemberChangeRefusalText);
    // remaining is written only on success and only when a pointer was given; it takes iRet, the
    // server's figure.
    if (out && remaining)
        *remaining = out.iRet;
    return out;
}
