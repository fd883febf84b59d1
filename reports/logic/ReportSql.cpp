/*
 * Builds the condition fragments the report queries are assembled from: a date period on a column,
 * LIKE searches over several columns, equality with a chosen list item, and the test that a
 * StockChange line counts as sold. User text always passes through QuotedStr.
 */
#include "reports/logic/ReportSql.h"

#include "core/logic/session/Gateway.h"
#include "platform/text/TextFormat.h"

namespace ReportSql {

QString inPeriod(const QString &column, const QDate &from, const QDate &to)
{
    // a and b are the quoted first and last day; the day after the last day is quoted separately
    // as %4, the exclusive upper bound.
    const QString a = QuotedStr(TextFormat::dateText(from)), b = QuotedStr(TextFormat::dateText(to));
    return QStringLiteral("(left(%1,10) between %2 and %3 and %1>=%2 and %1<%4)")
        .arg(column, a, b, QuotedStr(TextFormat::dateText(to.addDays(1))));
}

QString containsAny(const QStringList &columns, const QString &text)
{
    // The wildcards are added before quoting, so they end up inside the literal; for columns {a,
    // b} and text x the result is "(a like '%x%' or b like '%x%')".
    const QString t = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    QStringList parts;
    for (const QString &c : columns)
        parts << c + QStringLiteral(" like ") + t;
    return QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString andContains(const QStringList &columns, const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QString() : QStringLiteral(" and ") + containsAny(columns, t);
}

QString andEquals(const QString &column, const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral(" and %1=%2").arg(column, QuotedStr(text));
}

QString andSoldLine()
{
    // The subquery is correlated through StockChange.Consume_id, so the outer query must name the
    // table StockChange itself. A line whose bill row is missing passes the test.
    return QStringLiteral(" and not exists (select 1 from M_Consume where M_Consume.Consume_id=StockChange.Consume_id "
                          "and (M_Consume.del_zt<>0 or M_Consume.C_Gd<>0))");
}

} // namespace ReportSql
