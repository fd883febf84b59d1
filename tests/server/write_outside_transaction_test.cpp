// A write of the server's own SQL outside the transaction a method opens would be committed
// alone, whatever the method does next: the server's store stops it there, naming the place
// and the statement, in every build. Each case runs in a child (a death test) on a real file.

#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString Write = QStringLiteral("UPDATE Member SET M_Integral = M_Integral + 1 WHERE M_id = ?");
const QVariantList Args = {QStringLiteral("88888888")};

class WriteOutsideTransaction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("checks.db")));
        store->ensureSchema(Password::hash(QString()));
        Store::setWritesOnlyInTransactions(true);   // as the server asks at its start
    }
    void TearDown() override { Store::setWritesOnlyInTransactions(false); }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

} // namespace

TEST_F(WriteOutsideTransaction, StopsTheServerNamingTheStatement)
{
    const struct
    {
        const char *name;
        std::function<void(Store &)> run;
    } cases[] = {
        {"no transaction at all", [](Store &s) { s.exec(Write, Args); }},
        {"after the transaction committed",
         [](Store &s) {
             Store::Transaction t(s);
             s.exec(Write, Args);
             t.commit();
             s.exec(Write, Args);
         }},
        {"after a savepoint was released, the outer one committed",
         [](Store &s) {
             Store::Transaction outer(s);
             {
                 Store::Transaction inner(s);
                 inner.commit();
             }
             outer.commit();
             s.exec(Write, Args);
         }},
        {"after the transaction was rolled back",
         [](Store &s) {
             { Store::Transaction t(s); }
             s.exec(Write, Args);
         }},
        {"inside a read snapshot", [](Store &s) {
             Store::ReadSnapshot snapshot(s);
             s.exec(Write, Args);
         }},
        {"a row replaced outside", [](Store &s) {
             s.replaceRow(QStringLiteral("Daily_Task"), {QStringLiteral("Task"), QStringLiteral("Run_Date")},
                          {QStringLiteral("t"), QStringLiteral("2026-01-01")});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.run(*store), "Store\\.cpp:[0-9]+: check failed: .*insideWriteTransaction\\(\\)");
    }
}

TEST_F(WriteOutsideTransaction, WritesInsideOneGoThroughAndReadsNeedNone)
{
    {
        Store::Transaction outer(*store);
        EXPECT_EQ(store->exec(Write, Args), 1);
        Store::Transaction inner(*store);
        EXPECT_EQ(store->exec(Write, Args), 1);
        inner.commit();
        EXPECT_EQ(store->exec(Write, Args), 1);
        outer.commit();
    }
    {
        Store::Transaction late(*store, Store::Transaction::Begin::AtFirstStatement);
        EXPECT_EQ(store->exec(Write, Args), 1);
        late.commit();
    }
    // A tool or a test that fills a file directly has not asked for it.
    Store::setWritesOnlyInTransactions(false);
    EXPECT_EQ(store->exec(Write, Args), 1);
    EXPECT_EQ(store->scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = ?"), Args).toInt(), 5);
}
