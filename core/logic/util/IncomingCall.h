#pragma once
// A call the caller-ID box reported: the member whose phone number holds the caller's number,
// the row in the call log Tel_Record, and the text the main window's pop-up shows.

#include <QDateTime>
#include <QString>

struct CallerMember
{
    QString id;     // card number; empty for a stranger
    QString name;
};

// The first member whose M_Tel contains `number`. A failed lookup (its message shown)
// counts as no match.
CallerMember LookUpCaller(const QString &number);
// One row in Tel_Record at `when`; a stranger is logged with an empty card number and name.
// A failed write has shown its message.
void LogCall(const QString &number, const CallerMember &member, const QDateTime &when);
// "会员：<name>" CR "电话：<number>" for a member, "陌生人来电：<number>" for a stranger.
QString CallPopupText(const QString &number, const CallerMember &member);
