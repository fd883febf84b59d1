/*
 * Builds the member picker's search statement from a base member query, and checks a member's
 * password through the server gateway by turning the server's numeric answer into a PassCheck.
 */
#include "members/logic/MemberSearch.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"

QString PickerSearchSQL(const QString &sqlMember, const QString &text)
{
    // Blank text, including text of spaces only, adds no where clause, so the picker lists every
    // row of the base query.
    if (text.trimmed().isEmpty())
        return sqlMember;
    const QString t = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    return sqlMember + QStringLiteral(" where M_id like %1 or M_Name like %1 or M_Shorthand like %1"
                                      " or M_Tel like %1 or M_Credentials like %1")
                           .arg(t);
}

PassCheck VerifyMemberPass(const QString &M_id, const QString &entry)
{
    enum { Matches = 0, Wrong = 1 };
    const CallOutcome out = TypedCall(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &Result_Str) {
        return s.CheckMemberPass(Result_Str, M_id.trimmed(), entry.trimmed());
    });
    if (!out.answered)
        return PassCheck::Failed;
    if (out.iRet == Matches)
        return PassCheck::Match;
    if (out.iRet == Wrong)
        return PassCheck::Wrong;
    // Any answer other than 0 or 1 counts as a refusal: its text is shown and Failed is returned.
    Msg::ShowMessage(GatewayText::ServerRefused + out.Result_Str);
    return PassCheck::Failed;
}
