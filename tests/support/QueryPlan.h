#pragma once
// Checks that texts the till sends are answered through indexes: each is rewritten by the
// server's dialect and planned on the real schema, and no step of its plan scans a table. Each
// is planned a second time on a shop of a real one's shape whose statistics were gathered,
// where it must read no table that grows with the shop from end to end either.

#include "server/methods/Password.h"
#include "server/store/Dialect.h"
#include "server/store/MemberSearch.h"
#include "server/store/PlanCheck.h"
#include "server/store/Store.h"
#include "ShapedShop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The steps of a statement's plan, as EXPLAIN QUERY PLAN gives them.
inline QStringList PlanOf(Store &store, const QString &sql)
{
    QStringList plan;
    for (const QVariantList &row : store.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
        plan << row.last().toString();
    return plan;
}

inline QString TillQueryAsRun(Store &store, const QString &text);

// A copy of the shaped shop, opened once by each test program that plans (the build's file
// stays as it was made: test programs run side by side).
inline Store &ShapedStore()
{
    static QTemporaryDir dir;
    static Store s([] {
        const QString copy = dir.filePath(QStringLiteral("shaped.db"));
        if (!QFile::copy(ShapedShop::file(), copy))
            ADD_FAILURE() << "no shaped shop at " << ShapedShop::file().toStdString();
        return copy;
    }());
    return s;
}

inline void ExpectNoScanWithStatistics(const QString &text)
{
    Store &shaped = ShapedStore();
    const QString sql = TillQueryAsRun(shaped, text);
    const QStringList plan = PlanOf(shaped, sql);
    EXPECT_EQ(PlanCheck::scannedIn(sql, plan), QStringList())
        << "with statistics: " << text.toStdString() << ": " << plan.join(u'|').toStdString();
}

inline void ExpectNoTableScan(Store &store, const QStringList &texts)
{
    for (const QString &text : texts) {
        const Dialect::Result r = Dialect::rewrite(text, store.schema());
        ASSERT_TRUE(r.ok()) << text.toStdString() << ": " << r.error.toStdString();
        const QStringList plan = PlanOf(store, r.sql);
        EXPECT_FALSE(plan.isEmpty()) << text.toStdString();
        for (const QString &step : plan)
            EXPECT_FALSE(step.startsWith(QStringLiteral("SCAN"))) << text.toStdString() << ": " << plan.join(u'|').toStdString();
        ExpectNoScanWithStatistics(text);
    }
}

// A till's query as the store runs it: its literals bound, a search by part of a text through
// its index.
inline QString TillQueryAsRun(Store &store, const QString &text)
{
    Dialect::Result r = Dialect::rewrite(text, store.schema(), Dialect::Literals::Bind);
    EXPECT_TRUE(r.ok()) << text.toStdString() << ": " << r.error.toStdString();
    const QString indexed = MemberSearch::throughIndex(r.sql, r.literals, store.schema());
    return indexed.isEmpty() ? r.sql : indexed;
}

// Checks that texts the till sends, as the store runs them, read none of the tables that grow
// with the shop (bills, lines, top-ups, points, members, goods ...) from end to end.
inline void ExpectNoScanOfGrowingTables(Store &store, const QStringList &texts)
{
    for (const QString &text : texts) {
        const QString sql = TillQueryAsRun(store, text);
        const QStringList plan = PlanOf(store, sql);
        EXPECT_FALSE(plan.isEmpty()) << text.toStdString();
        EXPECT_EQ(PlanCheck::scannedIn(sql, plan), QStringList()) << text.toStdString() << ": " << plan.join(u'|').toStdString();
        ExpectNoScanWithStatistics(text);
    }
}

// An empty database of the current schema to plan on.
struct PlanStore
{
    PlanStore()
    {
        EXPECT_TRUE(dir.isValid());
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("plans.db")));
        store->ensureSchema(Password::hash(QStringLiteral("x"), 1));
    }
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};
