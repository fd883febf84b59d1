// The one transaction the method table opens around every method that changes data: what a
// method's result does to its work, the write lock taken only at its first statement, and
// a till's write that fails part way.

#include "../support/ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Methods.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>

namespace {

MethodSignature signature(bool resultStr)
{
    MethodSignature s;
    s.name = QStringLiteral("Probe");
    s.params.push_back(resultStr ? ParamSignature{ParamKind::Text, true, QStringLiteral("Result_Str")}
                                 : ParamSignature{ParamKind::Text, false, QStringLiteral("AID")});
    return s;
}

class MethodTransaction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Store>(file());
        store->ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
    }
    QString file() const { return dir.filePath(QStringLiteral("member.db")); }

    // Runs the handler as the method table runs a method that changes data.
    QCborValue run(bool resultStr, const MethodHandler &h, QCborArray *params = nullptr,
                   int writeSeconds = MethodLimits().writeSeconds)
    {
        QCborArray p{QString()};
        ServerContext ctx{*store, QStringLiteral("till-1"), QString(), QString(), {}, QString(), {}};
        ctx.limits.writeSeconds = writeSeconds;
        const QCborValue r = inOneTransaction(signature(resultStr), h)(ctx, p);
        if (params)
            *params = p;
        return r;
    }
    static void addUnit(Store &s, const char *unit)
    {
        s.exec(QStringLiteral("INSERT INTO Goods_Unit (G_Unit) VALUES (?)"), {QString::fromUtf8(unit)});
    }
    bool kept(const char *unit)
    {
        return store->scalar(QStringLiteral("SELECT count(*) FROM Goods_Unit WHERE G_Unit = ?"), {QString::fromUtf8(unit)}).toInt() == 1;
    }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

TEST_F(MethodTransaction, ASuccessIsCommittedAndARefusalTakesTheWholeWorkBack)
{
    struct Case
    {
        const char *what;
        bool resultStr;
        QCborValue result;
        bool kept;
    };
    const Case cases[] = {
        {"Result_Str 0", true, 0, true},
        {"Result_Str 1", true, 1, false},
        {"Result_Str 5", true, 5, false},
        {"0", false, 0, true},
        {"a count", false, 7, true},
        {"a negative code", false, -3, false},
        {"true", false, true, true},
        {"false", false, false, false},
        {"no result", false, QCborValue(), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray unit = "unit" + QByteArray::number(++n);
        // A transaction of the method's own (a savepoint) is undone with it.
        const QCborValue r = run(c.resultStr, [&](ServerContext &ctx, QCborArray &) -> QCborValue {
            addUnit(ctx.store, "first");
            Store::Transaction own(ctx.store);
            addUnit(ctx.store, unit.constData());
            own.commit();
            ctx.store.exec(QStringLiteral("DELETE FROM Goods_Unit WHERE G_Unit = 'first'"));
            return c.result;
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(kept(unit.constData()), c.kept);
        EXPECT_FALSE(store->inTransaction());
    }
}

TEST_F(MethodTransaction, AnErrorTakesTheWorkBackAndIsRaised)
{
    const MethodHandler failing = [](ServerContext &ctx, QCborArray &) -> QCborValue {
        addUnit(ctx.store, "half");
        addUnit(ctx.store, "half");   // the key again
        return 0;
    };
    for (const bool resultStr : {true, false}) {
        EXPECT_THROW(run(resultStr, failing), StoreError);
        EXPECT_FALSE(kept("half"));
        EXPECT_FALSE(store->inTransaction());
    }
}

TEST_F(MethodTransaction, ACommitThatFailsIsTheMethodsFailure)
{
    // A check made only at the commit: the work went on past its time limit after its last
    // statement.
    const MethodHandler late = [](ServerContext &ctx, QCborArray &) -> QCborValue {
        addUnit(ctx.store, "late");
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        return 0;
    };
    QCborArray p;
    EXPECT_EQ(run(true, late, &p, 1), 1);
    EXPECT_TRUE(RpcValue::toText(p[0]).contains(QStringLiteral("时限"))) << RpcValue::toText(p[0]).toStdString();
    EXPECT_THROW(run(false, late, nullptr, 1), StoreError);
    EXPECT_FALSE(kept("late"));
    EXPECT_FALSE(store->inTransaction());
}

TEST_F(MethodTransaction, TheWriteLockIsTakenAtTheFirstStatement)
{
    // Another till's write holds the lock.
    Store other(file());
    Store::Transaction held(other);
    addUnit(other, "other");

    // Work before any statement (a refusal of bad input, a password's hash) does not wait:
    // waiting for the lock, it would end in the busy error after the wait instead.
    EXPECT_EQ(run(false, [](ServerContext &, QCborArray &) -> QCborValue { return -9; }), -9);
    EXPECT_EQ(run(true, [](ServerContext &, QCborArray &) -> QCborValue { return 0; }), 0);
    held.commit();

    // The first statement, a read, takes it: what the method reads stays as it read it.
    EXPECT_EQ(run(false, [&](ServerContext &ctx, QCborArray &) -> QCborValue {
                  const int before = ctx.store.scalar(QStringLiteral("SELECT count(*) FROM Goods_Unit")).toInt();
                  EXPECT_TRUE(ctx.store.inTransaction());
                  return before;
              }),
              1);
}

// A column added on another connection (an upgrade by another server or program) is checked
// for its width by the next transaction here, from its first write on.
TEST_F(MethodTransaction, AColumnAddedElsewhereIsWidthCheckedFromTheNextTransaction)
{
    EXPECT_EQ(run(false, [](ServerContext &ctx, QCborArray &) -> QCborValue {
                  addUnit(ctx.store, "before");
                  return 0;
              }),
              0);
    {
        Store other(file());
        other.exec(QStringLiteral("ALTER TABLE Goods_Unit ADD COLUMN Probe_Note VARCHAR(4)"));
    }
    auto withNote = [](const char *unit, const char *note) {
        return [=](ServerContext &ctx, QCborArray &) -> QCborValue {
            ctx.store.exec(QStringLiteral("INSERT INTO Goods_Unit (G_Unit, Probe_Note) VALUES (?, ?)"),
                           {QString::fromUtf8(unit), QString::fromUtf8(note)});
            return 0;
        };
    };
    try {
        run(false, withNote("wide", "abcde"));
        ADD_FAILURE() << "a note over its 4 bytes was written";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("Probe_Note"))) << e.what();
    }
    EXPECT_FALSE(kept("wide"));
    EXPECT_FALSE(store->inTransaction());
    EXPECT_EQ(run(false, withNote("fits", "abcd")), 0);
    EXPECT_TRUE(kept("fits"));
}

// A till's text that fails part way (its first row written, the second refused) keeps none
// of its rows: the till is told it failed.
TEST(TillWriteInOneTransaction, AStatementThatFailsPartWayKeepsNothing)
{
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Rpc::Client till;
    till.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("qzorin-txn-test"), ServerProcess::password());
    QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
    ASSERT_EQ(till.call(QStringLiteral("czydl"), signOn).toInteger(-1), 5);
    for (const char *sql : {"insert or fail into ChainSet (id, Chain_Name) values ('02', '东店'), ('02', '西店')",
                            "insert into ChainSet (id, Chain_Name) values ('03', '南店'), ('04', '北店'), ('03', '又一店')"}) {
        SCOPED_TRACE(sql);
        QCborArray p{QString(), QString::fromUtf8(sql)};
        EXPECT_EQ(till.call(QStringLiteral("Exe_SQL"), p).toInteger(-1), 1);
        EXPECT_FALSE(RpcValue::toText(p[0]).isEmpty());
    }
    Store db(server.databaseFile());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ChainSet")).toInt(), 1) << "the head office alone";
}

} // namespace
