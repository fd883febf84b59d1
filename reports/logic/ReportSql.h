#pragma once
// The pieces every report's SQL is built from: the period, the search text, a chosen list
// item. User text always goes in as a quoted literal.

#include <QDate>
#include <QString>
#include <QStringList>

namespace ReportSql {

// The first ten characters of `column` between the two days, both included. The same range
// is also stated on the column itself (from the first day up to the day after the last), which
// selects no other row but lets the server read the period through the column's index.
QString inPeriod(const QString &column, const QDate &from, const QDate &to);

// " and (c1 like '%t%' or c2 like ...)" for the trimmed text; empty when nothing is left.
QString andContains(const QStringList &columns, const QString &text);
// The bracketed OR of LIKE tests for the text as it stands (also when empty).
QString containsAny(const QStringList &columns, const QString &text);
// " and column='text'" unless the text is empty (the list's "all" item).
QString andEquals(const QString &column, const QString &text);

// " and " the StockChange line belongs to no deleted bill and to no bill still hung: a hung
// bill's lines are no sale until its successor settles it (the server then replaces them);
// the lines of a deleted bill that older files still keep are none either.
QString andSoldLine();

} // namespace ReportSql
