#pragma once
// The member report (TF_R_Member) and the tracking report (TF_R_Track): their SQL and the
// tracking rule in words.

#include <QDate>
#include <QString>

// The member report's own filters; an empty list text is the list's "所有".
struct MemberReportFilter
{
    QString text;         // card number, name or shorthand
    QString rebateCard;   // C_R_Name
    QString bankCard;     // C_B_Name
    QString degreeCard;   // C_D_Name
    QString branch;       // C_Name
};

// T_SQL_Str: the usable members with the report's columns, what the advanced member query
// adds its conditions to.
QString MemberReportBaseSQL();
QString MemberReportSQL(const MemberReportFilter &f);

// The four kinds of the tracking report, in the order of its list.
enum class TrackKind { Absence = 0, Expiry = 1, LowBalance = 2, FewUses = 3 };

// The members under the rule; `number` is the kind's edit (days, yuan or uses). Disabled
// members are included.
QString TrackSQL(TrackKind kind, double number, const QDate &today);
// The rule in words for the printout's "统计内容："
QString TrackRuleText(TrackKind kind, double number);
