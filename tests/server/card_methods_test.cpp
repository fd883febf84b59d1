// The card-type methods against the real server process: what they store, what they refuse
// with nothing written, and a rename that moves the members with the type.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CardMethods : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        client.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("till-cards"), ServerProcess::password());
        QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
        ASSERT_EQ(client.call(QStringLiteral("czydl"), signOn).toInteger(-1), 5) << "admin, with the empty password";
    }
    int call(const char *method, QCborArray p) { return int(client.call(QString::fromLatin1(method), p).toInteger(-99)); }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }

    ServerProcess server;
    std::unique_ptr<Store> db;
    Rpc::Client client;
};

TEST_F(CardMethods, StoresEachKindAndLogsIt)
{
    EXPECT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("  金卡 "), 0.8, 500.0, 500.0}), 0);
    EXPECT_EQ(call("AddBank_Card", {QStringLiteral("b1"), QStringLiteral("储值"), 1, 0.0, 0.0, 0.0,
                                    QStringLiteral("实际存入卡内金额=交费金额*1.00")}), 0);
    EXPECT_EQ(call("AddDegree_Card", {QStringLiteral("d1"), QStringLiteral("洗车"), 0.0, 0, QStringLiteral("交费0.00元，可使用0次")}), 0);

    const auto rebate = db->rows(QStringLiteral("SELECT C_R_Name, C_Rebate, C_Up, C_Down FROM Rebate_Card WHERE id = 'r1'"));
    ASSERT_EQ(rebate.size(), 1);
    EXPECT_EQ(rebate[0][0].toString(), QStringLiteral("金卡"));   // trimmed
    EXPECT_DOUBLE_EQ(rebate[0][1].toDouble(), 0.8);
    // A factor of 0 would store nothing on a top-up: kept as 1.
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT C_Percent FROM Bank_Card WHERE id = 'b1'")).toDouble(), 1.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Degree_Card WHERE C_D_Name = '洗车' AND C_Degree = 0")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Log_Work WHERE Content LIKE '%金卡%'")), 1);
}

TEST_F(CardMethods, RefusesBadInputWithNothingWritten)
{
    ASSERT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.9, 0.0, 100.0}), 0);
    ASSERT_EQ(call("AddBank_Card", {QStringLiteral("b1"), QStringLiteral("储值"), 1, 1.0, 0.0, 0.0, QString()}), 0);
    const int logged = count(QStringLiteral("SELECT COUNT(*) FROM Log_Work"));
    struct Case { const char *method; QCborArray params; int result; };
    const Case cases[] = {
        {"AddRebate_Card", {QStringLiteral("r2"), QStringLiteral("  "), 0.9, 0.0, 1.0}, -1},
        {"AddRebate_Card", {QStringLiteral("r2"), QStringLiteral("银卡"), 1.01, 0.0, 1.0}, -1},
        {"AddRebate_Card", {QStringLiteral("r2"), QStringLiteral("银卡"), -0.01, 0.0, 1.0}, -1},
        {"AddRebate_Card", {QStringLiteral("r2"), QStringLiteral("银卡"), 0.9, 500.0, 499.99}, -1},
        {"AddRebate_Card", {QStringLiteral("r2"), QStringLiteral("银卡"), 0.9, -5.0, 1.0}, -1},
        {"AddRebate_Card", {QStringLiteral("r2"), QStringLiteral("金卡"), 0.9, 0.0, 1.0}, -2},
        {"AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("银卡"), 0.9, 0.0, 1.0}, -3},
        {"UpdateRebate_CardByID", {QStringLiteral("nope"), QStringLiteral("银卡"), 0.9, 0.0, 1.0}, -3},
        {"AddBank_Card", {QStringLiteral("b2"), QStringLiteral("储值"), 1, 1.0, 0.0, 0.0, QString()}, -2},
        {"AddBank_Card", {QStringLiteral("b2"), QStringLiteral("返现"), 2, 1.0, -1.0, 0.0, QString()}, -1},
        {"AddDegree_Card", {QStringLiteral("d2"), QStringLiteral("洗车"), -1.0, 1, QString()}, -1},
        {"AddDegree_Card", {QStringLiteral("d2"), QStringLiteral("洗车"), 1.0, -1, QString()}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(call(c.method, c.params), c.result) << c.method << " " << c.params.toCborValue().toDiagnosticNotation().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Rebate_Card")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Bank_Card")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Degree_Card")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Log_Work")), logged);
}

TEST_F(CardMethods, RenameMovesTheMembersWithTheType)
{
    ASSERT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.9, 0.0, 100.0}), 0);
    ASSERT_EQ(call("AddDegree_Card", {QStringLiteral("d1"), QStringLiteral("洗车"), 100.0, 10, QString()}), 0);
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, C_D_Name) VALUES ('m1', '张三', '金卡', '洗车')"));
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name) VALUES ('m2', '李四', '普通')"));

    EXPECT_EQ(call("UpdateRebate_CardByID", {QStringLiteral("r1"), QStringLiteral("钻石卡"), 0.7, 0.0, 100.0}), 0);
    EXPECT_EQ(call("UpdateDeGree_Card", {QStringLiteral("d1"), QStringLiteral("洗车套餐"), 100.0, 12, QString()}), 0);

    EXPECT_EQ(db->scalar(QStringLiteral("SELECT C_R_Name || '/' || C_D_Name FROM Member WHERE M_id = 'm1'")).toString(),
              QStringLiteral("钻石卡/洗车套餐"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT C_R_Name FROM Member WHERE M_id = 'm2'")).toString(), QStringLiteral("普通"));
    EXPECT_EQ(count(QStringLiteral("SELECT C_Degree FROM Degree_Card WHERE id = 'd1'")), 12);
}

} // namespace
