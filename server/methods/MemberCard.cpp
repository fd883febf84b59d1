// What every method that spends from a member's card, or puts on it, asks first.

#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"

#include <QDate>
#include <QRegularExpression>

QString OperatorBranch(ServerContext &ctx)
{
    return ctx.store.scalar(QStringLiteral("SELECT C_Name FROM Users WHERE U_Name = ?"), {ctx.operatorName}).toString();
}

CardState CardStateOf(const QString &memberId, int mState, const QString &endData)
{
    if (mState != 0)
        return CardState::Disabled;
    if (memberId.compare(WalkIn, Qt::CaseInsensitive) == 0)
        return CardState::Usable;
    // The daily member update's own test: a text that begins with a date, compared as text.
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    const QString end = endData.left(10);
    if (date.match(end).hasMatch() && end < TextFormat::dateText(QDate::currentDate()))
        return CardState::Expired;
    return CardState::Usable;
}

QString CardStateText(CardState state)
{
    switch (state) {
    case CardState::Usable: return QString();
    case CardState::Disabled: return QStringLiteral("该会员已经被禁用，请选择其它会员");
    case CardState::Expired: return QStringLiteral("该会员已经过期，请选择其它会员");
    }
    return QString();
}
