#pragma once
// The report windows' entry points and the advanced member query they open.

#include <QString>

#include <functional>

class QWidget;
class TClientDataSet;

// Each opens its window modally over `parent` and frees it; without `showCost` the cost and
// profit columns are hidden and print as 0.
void OpenMemberReport(QWidget *parent);
void OpenTrackReport(QWidget *parent);
void OpenConsumeReport(QWidget *parent, bool showCost);
void OpenPointsLedger(QWidget *parent);
void OpenStockReport(QWidget *parent, bool showCost);
void OpenGoodsSalesReport(QWidget *parent, bool showCost);
void OpenComprehensiveStats(QWidget *parent, bool showCost);

// The advanced member query (TF_M_Query) over a report: it adds its own conditions to
// T_SQL_Str and loads the result into CDS. Until one is installed it says that the function
// is not available yet. Returns the previous one; an empty function restores that.
using MemberQueryOpener = std::function<void(QWidget *parent, TClientDataSet &CDS, const QString &T_SQL_Str)>;
MemberQueryOpener SetMemberQueryOpener(MemberQueryOpener opener);
void OpenMemberQuery(QWidget *parent, TClientDataSet &CDS, const QString &T_SQL_Str);
