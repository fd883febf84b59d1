#include "reports/logic/GoodsSalesReport.h"

#include "reports/logic/ReportSql.h"

namespace {

const QStringList GoodsText = {QStringLiteral("StockChange.G_id"), QStringLiteral("G_Name"), QStringLiteral("G_Shorthand")};

// The period, the lines sold, the category and the branch.
QString filters(const GoodsSalesFilter &f)
{
    return ReportSql::inPeriod(QStringLiteral("StockChange.Date_Time"), f.from, f.to) + ReportSql::andSoldLine()
        + ReportSql::andEquals(QStringLiteral("G_Sort"), f.category) + ReportSql::andEquals(QStringLiteral("StockChange.C_Name"), f.branch);
}

} // namespace

QString GoodsSalesSummarySQL(const GoodsSalesFilter &f)
{
    return QStringLiteral("select StockChange.G_id,G_Name,StockChange.C_Name,sum(Amount_OUT-Amount_IN) as sl,"
                          "sum(Member_Price*Amount_OUT-Member_Price*Amount_IN) as zje,"
                          "sum(Profit*(Amount_OUT-Amount_IN)) as zcb,"
                          "sum(Member_Price*Amount_OUT-Member_Price*Amount_IN-Profit*(Amount_OUT-Amount_IN)) as lr "
                          "from StockChange,Goods where StockChange.G_id=Goods.G_id and (State=2 or State=3) and ")
        + filters(f) + ReportSql::andContains(GoodsText, f.text)
        + QStringLiteral(" group by StockChange.G_id,G_Name,StockChange.C_Name");
}

QString GoodsSalesDetailsSQL(const GoodsSalesFilter &f)
{
    const QString common = QStringLiteral(
        "select id,StockChange.G_id,G_Name,Price,%1 as sl,Rebate,Date_Time,StockChange.C_Name,Consume_id,Price*Rebate as zhj,"
        "%2 as zje,Member_Price,%3 as zcb,%4 as lr from StockChange,Goods where StockChange.G_id=Goods.G_id and State=%5 and ");
    const QString rest = filters(f) + QStringLiteral(" and ") + ReportSql::containsAny(GoodsText, f.text.trimmed());
    return common.arg(QStringLiteral("Amount_OUT"), QStringLiteral("Member_Price*Amount_OUT"), QStringLiteral("Profit*Amount_OUT"),
                      QStringLiteral("Member_Price*Amount_OUT-Profit*Amount_OUT"), QStringLiteral("2"))
        + rest + QStringLiteral(" union all ")
        + common.arg(QStringLiteral("-Amount_IN"), QStringLiteral("-Member_Price*Amount_IN"), QStringLiteral("-Profit*Amount_IN"),
                     QStringLiteral("-(Member_Price*Amount_IN-Profit*Amount_IN)"), QStringLiteral("3"))
        + rest;
}
