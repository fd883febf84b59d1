// The period reports read their period through the tables' date indexes, whatever filters
// come with it: none of them scans a table.

#include "../support/QueryPlan.h"

#include "cashier/logic/ShiftFigures.h"
#include "reports/logic/ConsumeReport.h"
#include "reports/logic/GoodsSalesReport.h"
#include "reports/logic/MemberReports.h"
#include "reports/logic/PointsStockReports.h"


TEST(ReportQueryPlans, PeriodReportsReadThroughIndexes)
{
    PlanStore plans;
    Store &store = *plans.store;
    const QDate from(2024, 5, 1), to(2024, 5, 31);
    const QString text = QStringLiteral("张");
    const QString branch = QStringLiteral("总店");
    QStringList texts{ConsumeBillsSQL(from, to, QString()),
                      ConsumeBillsSQL(from, to, text),
                      AdvancedBillsSQL({from, to, QStringLiteral("金卡"), QString(), QString(), QStringLiteral("admin"), 4, branch}),
                      ConsumeBillLinesSQL(QStringLiteral("XF1"), true),
                      GoodsLinesSQL({from, to, text, QStringLiteral("690"), branch}),
                      RankingSQL(from, to, text, branch),
                      GoodsSalesSummarySQL({from, to, text, QStringLiteral("日化"), branch}),
                      GoodsSalesDetailsSQL({from, to, QString(), QString(), QString()})};
    for (int type = 0; type <= 6; ++type)
        texts << PointsLedgerSQL(from, to, text, type);
    ExpectNoTableScan(store, texts);
}

// A text of three characters or more finds its members and goods through their search indexes:
// with or without a period, no report reads a whole table that grows with the shop.
TEST(ReportQueryPlans, SearchesByTextReadThroughTheSearchIndexes)
{
    PlanStore plans;
    Store &store = *plans.store;
    const QDate from(2024, 5, 1), to(2024, 5, 31);
    const QString member = QStringLiteral("张三丰"), goods = QStringLiteral("矿泉水");
    const QString branch = QStringLiteral("总店");
    QStringList texts{ConsumeBillsSQL(from, to, member),
                      GoodsLinesSQL({from, to, member, goods, branch}),
                      GoodsLinesSQL({from, to, QString(), goods, QString()}),
                      RankingSQL(from, to, member, branch),
                      GoodsSalesSummarySQL({from, to, goods, QString(), QString()}),
                      GoodsSalesDetailsSQL({from, to, goods, QStringLiteral("饮料"), branch}),
                      MemberReportSQL({member, QString(), QString(), QString(), QString()}),
                      MemberReportSQL({QStringLiteral("13800"), QStringLiteral("金卡"), QString(), QString(), branch}),
                      StockSQL(QString(), goods, true),
                      StockSQL(QStringLiteral("饮料"), goods, false)};
    for (int type = 0; type <= 6; ++type)
        texts << PointsLedgerSQL(from, to, member, type);
    ExpectNoScanOfGrowingTables(store, texts);
}

// The comprehensive statistics and the shift handover sum a period of bills, top-ups and stock
// lines, for every operator or one: each part finds its period through the date index. (The
// stock's value is every enabled goods' by nature, and is no period part.)
TEST(ReportQueryPlans, TheBusinessOfAPeriodReadsThroughTheDateIndexes)
{
    PlanStore plans;
    const BusinessPeriod period{QDateTime(QDate(2024, 5, 1), QTime(0, 0)), QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59))};
    QStringList texts;
    for (BusinessFigures::Part part : BusinessFigures::parts()) {
        texts << BusinessFigures::query(part, period, QString());
        texts << BusinessFigures::query(part, period, QStringLiteral("admin"));
    }
    ExpectNoScanOfGrowingTables(*plans.store, texts);
}
