/*
 * Handles a reported caller number: LookUpCaller finds the first member whose phone contains it,
 * LogCall writes one call-log row, and CallPopupText builds the pop-up text. The member from the
 * lookup is passed to the other two; an empty id, as after a failed or empty lookup, makes the
 * caller a stranger.
 */
#include "core/logic/util/IncomingCall.h"

#include "core/logic/session/Gateway.h"

CallerMember LookUpCaller(const QString &number)
{
    CallerMember member;
    TClientDataSet found;
    // Wrapped in % on both sides, so 1234 also matches a stored 0755-12341234.
    if (Select_SQL(QStringLiteral("select M_ID,M_Name from Member where M_Tel like ")
                       + QuotedStr(QLatin1Char('%') + number + QLatin1Char('%')),
                   found)
        && !found.IsEmpty()) {
        found.First();
        member.id = found.FieldByName(QStringLiteral("M_ID")).AsString();
        member.name = found.FieldByName(QStringLiteral("M_Name")).AsString();
    }
    return member;
}

void LogCall(const QString &number, const CallerMember &member, const QDateTime &when)
{
    Exec_SQL(QStringLiteral("insert into Tel_Record (Date_Time,M_id,M_Name,Tel_HM) values (%1,%2,%3,%4)")
                 .arg(QuotedStr(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))), QuotedStr(member.id),
                      QuotedStr(member.name), QuotedStr(number)));
}

QString CallPopupText(const QString &number, const CallerMember &member)
{
    if (member.id.isEmpty())
        return QStringLiteral("陌生人来电：") + number;
    return QStringLiteral("会员：") + member.name + QLatin1Char('\r') + QStringLiteral("电话：") + number;
}
