#pragma once
// The advanced member query, for every window that lists members (the member list, the
// member statistics, the SMS centre).

#include <QString>

class QWidget;
class TClientDataSet;

// Shows TF_M_Query modally over `parent` on the opener's base query `baseSql` (a SELECT of
// Member columns ending in a condition that more can be joined to with "and"). True when it
// closed after a query that loaded its answer into `cds` (the opener's grid then shows it);
// `composedSql`, when given, then holds the statement that was run. False when it closed
// with "退出" or Esc: `cds` is untouched.
bool AskMemberQuery(QWidget *parent, const QString &baseSql, TClientDataSet &cds, QString *composedSql = nullptr);
