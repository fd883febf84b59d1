// The stock-change query reads its days through the index of the movements' time, whatever
// filters come with it: it never scans the movements or the goods.

#include "../support/QueryPlan.h"

#include "cashier/logic/Exchange.h"
#include "cashier/logic/SaleLines.h"
#include "goods/logic/GoodsList.h"
#include "goods/logic/StockMoves.h"


TEST(StockQueryPlans, TheStockChangeQueryReadsItsDaysThroughTheIndex)
{
    PlanStore plans;
    Store &store = *plans.store;
    const QDate from(2024, 5, 20), to(2024, 5, 31);
    ExpectNoTableScan(store, {StockChangeQuery({QString(), QString(), from, to, {}}),
                              StockChangeQuery({QStringLiteral("可"), QStringLiteral("饮料"), from, to, {2, 3}})});
}

// The goods windows' searches by a text of three characters or more go through the goods'
// search index, with or without a category: none reads all the goods or all their movements.
TEST(StockQueryPlans, TheGoodsSearchesReadThroughTheSearchIndex)
{
    PlanStore plans;
    Store &store = *plans.store;
    const QString part = QStringLiteral("矿泉水");
    const QDate from(2024, 5, 20), to(2024, 5, 31);
    ExpectNoScanOfGrowingTables(store, {GoodsListQuery(part, QString(), false), GoodsListQuery(QStringLiteral("69012"), QStringLiteral("饮料"), true),
                                        CandidateQuery(part, QString()), CandidateQuery(QStringLiteral("G00"), QStringLiteral("饮料")),
                                        GoodsSearchQuery(part), ExchangeGoodsSQL(part), StockHistoryQuery(QStringLiteral("G0001")),
                                        StockChangeQuery({part, QString(), from, to, {}})});
}

// A goods' purchase history reads its purchases and returns by their kind: a goods sold a
// million times is not read line by line to find them.
TEST(StockQueryPlans, ThePurchaseHistoryReadsOnlyPurchasesAndReturns)
{
    PlanStore plans;
    const QStringList plan = PlanOf(*plans.store, TillQueryAsRun(*plans.store, StockHistoryQuery(QStringLiteral("G0001"))));
    EXPECT_TRUE(plan.join(u'|').contains(QStringLiteral("(G_id=? AND State=?)"))) << plan.join(u'|').toStdString();
}
