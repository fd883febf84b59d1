// The stock-change query reads its days through the index of the movements' time, whatever
// filters come with it: it never scans the movements or the goods.

#include "../support/QueryPlan.h"

#include "goods/logic/StockMoves.h"


TEST(StockQueryPlans, TheStockChangeQueryReadsItsDaysThroughTheIndex)
{
    PlanStore plans;
    Store &store = *plans.store;
    const QDate from(2024, 5, 20), to(2024, 5, 31);
    ExpectNoTableScan(store, {StockChangeQuery({QString(), QString(), from, to, {}}),
                              StockChangeQuery({QStringLiteral("可"), QStringLiteral("饮料"), from, to, {2, 3}})});
}
