#include "reports/logic/PointsStockReports.h"

#include "reports/logic/ReportSql.h"

namespace {

struct Source
{
    const char *lx;        // the type text of the rows
    const char *table;
    const char *time;      // the time column
    const char *test;      // which rows are changes of this kind
    const char *added;     // jfzj
    const char *removed;   // jfjs
    const char *remark;    // bz
};

// In the order of their type numbers.
const Source Sources[] = {
    {"会员消费增加", "M_Consume", "Date_Time", "R_Integral<>0", "R_Integral", "0", "Consume_id+';'+Consume_BZ"},
    {"积分消费减少", "M_Consume", "Date_Time", "Integral<>0", "0", "Integral", "Consume_id+';'+Consume_BZ"},
    {"充值积分增加", "M_Money", "Money_DateTime", "Integral<>0", "Integral", "0", "Money_Bz"},
    {"兑换积分减少", "ExchangeGoods", "Date_Time", "Exchange_Integral<>0", "0", "Exchange_Integral", "Exchange_Bz"},
    {"其它积分增加", "M_Integral", "Date_Time", "Integral>0", "Integral", "0", "Integral_bz"},
    {"其它积分减少", "M_Integral", "Date_Time", "Integral<0", "0", "abs(Integral)", "Integral_bz"},
};

QString sourceSQL(int n, const QDate &from, const QDate &to, const QString &text)
{
    const Source &s = Sources[n - 1];
    const QString t = QString::fromLatin1(s.table);
    auto q = [&t](const char *column) {
        const QString c = QString::fromLatin1(column);
        return c == QLatin1String("0") || c.contains(u'(') || c.contains(u'+') ? c : t + u'.' + c;
    };
    const QString time = q(s.time);
    return QStringLiteral("select %1 as Date_Time,%2.M_id,Member.M_Name as m_name,%3 as jfzj,%4 as jfjs,'%5' as lx,%6 as lxzt,"
                          "%2.U_Name as czy,%7 as bz,Member.Chain_IC from %2,Member where %2.M_id=Member.M_id and %2.%8 and ")
               .arg(time, t, q(s.added), q(s.removed), QString::fromUtf8(s.lx), QString::number(n), q(s.remark),
                    QString::fromLatin1(s.test))
        + ReportSql::inPeriod(time, from, to)
        + ReportSql::andContains({t + QStringLiteral(".M_id"), QStringLiteral("Member.M_Name"), QStringLiteral("Member.M_Shorthand")},
                                 text);
}

} // namespace

QStringList PointsTypeItems()
{
    QStringList items{QStringLiteral("所有类型")};
    for (const Source &s : Sources)
        items << QString::fromUtf8(s.lx);
    // The exchange rows are named for the goods in the list.
    items[4] = QStringLiteral("兑换商品减少");
    return items;
}

QString PointsLedgerSQL(const QDate &from, const QDate &to, const QString &text, int type)
{
    QStringList parts;
    for (int n = 1; n <= 6; ++n)
        if (type <= 0 || type > 6 || type == n)
            parts << sourceSQL(n, from, to, text);
    return parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by Date_Time desc");
}

QString StockSQL(const QString &category, const QString &text, bool showDisabled)
{
    return QStringLiteral("select G_id,G_Sort,G_Name,G_Unit,G_Bz,P_Price,S_Price,S_Amount,Cost_Price,G_State,"
                          "Cost_Price*S_Amount as cb,S_Price*S_Amount as xs from Goods where ")
        + ReportSql::containsAny({QStringLiteral("G_id"), QStringLiteral("G_Name"), QStringLiteral("G_Shorthand")}, text.trimmed())
        + ReportSql::andEquals(QStringLiteral("G_Sort"), category) + (showDisabled ? QString() : QStringLiteral(" and G_State=1"));
}
