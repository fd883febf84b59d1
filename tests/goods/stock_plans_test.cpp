// The stock-change query reads its days through the index of the movements' time, whatever
// filters come with it: it never scans the movements or the goods.

#include "../support/QueryPlan.h"

#include "goods/logic/StockMoves.h"
#include "server/methods/Password.h"

#include <QTemporaryDir>

TEST(StockQueryPlans, TheStockChangeQueryReadsItsDaysThroughTheIndex)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Store store(dir.filePath(QStringLiteral("plans.db")));
    store.ensureSchema(Password::hash(QStringLiteral("x"), 1));
    const QDate from(2024, 5, 20), to(2024, 5, 31);
    ExpectNoTableScan(store, {StockChangeQuery({QString(), QString(), from, to, {}}),
                              StockChangeQuery({QStringLiteral("可"), QStringLiteral("饮料"), from, to, {2, 3}})});
}
