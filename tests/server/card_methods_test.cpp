// The card-type methods against the real server process: what they store, what they refuse
// with nothing written (each figure out of bounds by its own result), a rename that moves the
// members with the type, the deletes that a member holding the type refuses, and a level's
// money per point.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Each test starts its own server process and opens the server's database file directly, so
// methods are called through the client and checks read the rows.
class CardMethods : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fails the test with the server's log when the server won't start.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        client.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("till-cards"), ServerProcess::password());
        // The first slot is empty for the reply text. Every later call depends on this sign-on,
        // and the test stops unless czydl answers 5.
        QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
        ASSERT_EQ(client.call(QStringLiteral("czydl"), signOn).toInteger(-1), 5) << "admin, with the empty password";
    }
    // Returns -99 when the answer is not an integer. p is taken by value, so callers can pass
    // literals.
    int call(const char *method, QCborArray p) { return int(client.call(QString::fromLatin1(method), p).toInteger(-99)); }
    // A method with Result_Str: the result and the text.
    std::pair<int, QString> says(const char *method, QCborArray p)
    {
        // Callers pass only the method's own arguments. The empty first slot added here is read
        // back as the reply text after the call.
        p.prepend(QString());
        const int r = int(client.call(QString::fromLatin1(method), p).toInteger(-99));
        return {r, p[0].toString()};
    }
    // Joins every column of every row, in rowid order, with '|' for before/after comparison. The
    // table name goes straight into the SQL, so only fixed names are passed.
    QString rows(const char *table)
    {
        QStringList out;
        for (const QVariantList &r : db->rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table))))
            for (const QVariant &v : r)
                out << v.toString();
        return out.join(u'|');
    }
    // Returns the first column of the first row as an int. It is also used to read a single value
    // such as C_Degree.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }

    // Declared first, so it is destroyed last, after the client and the store.
    ServerProcess server;
    std::unique_ptr<Store> db;
    Rpc::Client client;
};

TEST_F(CardMethods, StoresEachKindAndLogsIt)
{
    // The name is sent padded with spaces so the check below can see it stored trimmed.
    EXPECT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("  金卡 "), 0.8, 500.0, 500.0}), 0);
    EXPECT_EQ(call("AddBank_Card", {QStringLiteral("b1"), QStringLiteral("储值"), 1, 0.0, 0.0, 0.0,
                                    QStringLiteral("实际存入卡内金额=交费金额*1.00")}), 0);
    EXPECT_EQ(call("AddDegree_Card", {QStringLiteral("d1"), QStringLiteral("洗车"), 100.0, 10, QStringLiteral("交费100.00元，可使用10次")}), 0);

    const auto rebate = db->rows(QStringLiteral("SELECT C_R_Name, C_Rebate, C_Up, C_Down FROM Rebate_Card WHERE id = 'r1'"));
    ASSERT_EQ(rebate.size(), 1);
    EXPECT_EQ(rebate[0][0].toString(), QStringLiteral("金卡"));   // trimmed
    EXPECT_DOUBLE_EQ(rebate[0][1].toDouble(), 0.8);
    // A factor of 0 would store nothing on a top-up: kept as 1.
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT C_Percent FROM Bank_Card WHERE id = 'b1'")).toDouble(), 1.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Degree_Card WHERE C_D_Name = '洗车' AND C_Degree = 10")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Log_Work WHERE Content LIKE '%金卡%'")), 1);
}

TEST_F(CardMethods, RefusesBadInputWithNothingWritten)
{
    // One rebate type and one bank type exist first, so the duplicate-name and duplicate-id cases
    // have something to collide with.
    ASSERT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.9, 0.0, 100.0}), 0);
    ASSERT_EQ(call("AddBank_Card", {QStringLiteral("b1"), QStringLiteral("储值"), 1, 1.0, 0.0, 0.0, QString()}), 0);
    // Refusals must add no log entries.
    const int logged = count(QStringLiteral("SELECT COUNT(*) FROM Log_Work"));
    struct Case { const char *method; QCborArray params; int result; };
    // NaN is among the rebates refused, alongside values above 1 and values of 0 or less.
    const double nan = std::nan("");
    const QString r2 = QStringLiteral("r2"), b2 = QStringLiteral("b2"), d2 = QStringLiteral("d2");
    const QString silver = QStringLiteral("银卡"), cash = QStringLiteral("返现"), wash = QStringLiteral("洗车");
    // Results by check: -1 for a blank name or a bank third argument of 3; -2 for a name already
    // taken; -3 for an id already taken on add or unknown on update; -5 for the rebate; -6 for the
    // rebate card's two amounts out of order or range; -7 and -8 for the bank figures; -9 and -10
    // for the count card's money and uses. Updates answer as adds do.
    const Case cases[] = {
        {"AddRebate_Card", {r2, QStringLiteral("  "), 0.9, 0.0, 1.0}, -1},
        {"AddRebate_Card", {r2, silver, 1.01, 0.0, 1.0}, -5},
        {"AddRebate_Card", {r2, silver, -0.01, 0.0, 1.0}, -5},
        {"AddRebate_Card", {r2, silver, 0.0, 0.0, 1.0}, -5},   // every goods given away
        {"AddRebate_Card", {r2, silver, nan, 0.0, 1.0}, -5},
        {"AddRebate_Card", {r2, silver, 0.9, 500.0, 499.99}, -6},
        {"AddRebate_Card", {r2, silver, 0.9, -5.0, 1.0}, -6},
        {"AddRebate_Card", {r2, silver, 0.9, 0.0, 1e12}, -6},
        {"AddRebate_Card", {r2, QStringLiteral("金卡"), 0.9, 0.0, 1.0}, -2},
        {"AddRebate_Card", {QStringLiteral("r1"), silver, 0.9, 0.0, 1.0}, -3},
        {"UpdateRebate_CardByID", {QStringLiteral("nope"), silver, 0.9, 0.0, 1.0}, -3},
        {"UpdateRebate_CardByID", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.0, 0.0, 100.0}, -5},
        {"AddBank_Card", {b2, QStringLiteral("储值"), 1, 1.0, 0.0, 0.0, QString()}, -2},
        {"AddBank_Card", {b2, cash, 3, 1.0, 0.0, 0.0, QString()}, -1},
        {"AddBank_Card", {b2, cash, 1, -1.0, 0.0, 0.0, QString()}, -7},
        {"AddBank_Card", {b2, cash, 1, 10.01, 0.0, 0.0, QString()}, -7},   // 100.00 paid would store 1001.00
        {"AddBank_Card", {b2, cash, 2, 1.0, -1.0, 0.0, QString()}, -8},
        {"AddBank_Card", {b2, cash, 2, 1.0, 100.0, 1e7, QString()}, -8},
        {"UpdateBank_CardByID", {QStringLiteral("b1"), QStringLiteral("储值"), 1, 1000.0, 0.0, 0.0, QString()}, -7},
        {"AddDegree_Card", {d2, wash, -1.0, 1, QString()}, -9},
        {"AddDegree_Card", {d2, wash, 0.0, 10, QString()}, -9},   // one use a yuan, whatever the uses
        {"AddDegree_Card", {d2, wash, 1e7, 10, QString()}, -9},
        {"AddDegree_Card", {d2, wash, 1.0, -1, QString()}, -10},
        {"AddDegree_Card", {d2, wash, 10.0, 0, QString()}, -10},
        {"AddDegree_Card", {d2, wash, 0.01, 100001, QString()}, -10},
    };
    // A failure prints the method and its arguments in CBOR diagnostic notation.
    for (const Case &c : cases)
        EXPECT_EQ(call(c.method, c.params), c.result) << c.method << " " << c.params.toCborValue().toDiagnosticNotation().toStdString();
    // Still only r1 and b1, no count card, and the log as it was.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Rebate_Card")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Bank_Card")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Degree_Card")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Log_Work")), logged);
}

TEST_F(CardMethods, RenameMovesTheMembersWithTheType)
{
    ASSERT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.9, 0.0, 100.0}), 0);
    ASSERT_EQ(call("AddDegree_Card", {QStringLiteral("d1"), QStringLiteral("洗车"), 100.0, 10, QString()}), 0);
    // m1 holds both types by name; m2 holds another type and must be left alone.
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, C_D_Name) VALUES ('m1', '张三', '金卡', '洗车')"));
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name) VALUES ('m2', '李四', '普通')"));

    // Renames 金卡 to 钻石卡 and 洗车 to 洗车套餐. Member rows hold type names, so the rename has to carry m1
    // along.
    EXPECT_EQ(call("UpdateRebate_CardByID", {QStringLiteral("r1"), QStringLiteral("钻石卡"), 0.7, 0.0, 100.0}), 0);
    EXPECT_EQ(call("UpdateDeGree_Card", {QStringLiteral("d1"), QStringLiteral("洗车套餐"), 100.0, 12, QString()}), 0);

    EXPECT_EQ(db->scalar(QStringLiteral("SELECT C_R_Name || '/' || C_D_Name FROM Member WHERE M_id = 'm1'")).toString(),
              QStringLiteral("钻石卡/洗车套餐"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT C_R_Name FROM Member WHERE M_id = 'm2'")).toString(), QStringLiteral("普通"));
    // count reads the single value, here the new 12 uses.
    EXPECT_EQ(count(QStringLiteral("SELECT C_Degree FROM Degree_Card WHERE id = 'd1'")), 12);
}

// A type that a member holds stays; once no member holds it, it goes and the log says so.
TEST_F(CardMethods, DeletesOnlyATypeNoMemberHolds)
{
    ASSERT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.9, 0.0, 100.0}), 0);
    ASSERT_EQ(call("AddBank_Card", {QStringLiteral("b1"), QStringLiteral("储值"), 1, 1.0, 0.0, 0.0, QString()}), 0);
    ASSERT_EQ(call("AddDegree_Card", {QStringLiteral("d1"), QStringLiteral("洗车"), 100.0, 10, QString()}), 0);
    // m1 holds all three types, so each delete is refused first.
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, C_B_Name, C_D_Name) VALUES ('m1', '张三', '金卡', '储值', '洗车')"));
    struct Case
    {
        const char *method, *table, *column, *held;
        QString refusal;
    };
    const Case cases[] = {
        {"DeleteRebate_CardByID", "Rebate_Card", "C_R_Name", "金卡", QStringLiteral("折扣卡“金卡”已经有会员在使用，不能被删除！")},
        {"DeleteBank_CardByID", "Bank_Card", "C_B_Name", "储值", QStringLiteral("储值卡“储值”已经有会员在使用，不能被删除！")},
        {"DeleteDegree_CardByID", "Degree_Card", "C_D_Name", "洗车", QStringLiteral("计次卡“洗车”已经有会员在使用，不能被删除！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        // Builds the id from the table's first letter, lower-cased, plus 1: Rebate_Card gives r1,
        // Bank_Card b1 and Degree_Card d1.
        const QString id = QString::fromLatin1(c.table).left(1).toLower() + u'1';
        // Both the type table and Member must be left unchanged by the refusal.
        const QString before = rows(c.table) + rows("Member");
        // A refusal answers 1 with a text naming the kind of card and the type.
        EXPECT_EQ(says(c.method, {id}), std::pair(1, c.refusal));
        EXPECT_EQ(rows(c.table) + rows("Member"), before);

        // Clears only this type's column on m1, so the later cases still find m1 holding their
        // types.
        db->exec(QStringLiteral("UPDATE Member SET %1 = '' WHERE M_id = 'm1'").arg(QLatin1String(c.column)));
        EXPECT_EQ(says(c.method, {id}), std::pair(0, QString()));
        // The table held only this type, so it must now be empty.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table))), 0);
        // QString::arg leaves %% as it is, and in LIKE a doubled % still matches any text, so this
        // finds a log entry that starts with 删除 and names the type.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Log_Work WHERE Content LIKE '删除%%%1%%'").arg(QString::fromUtf8(c.held))), 1);
        // Deleting a type that is already gone also answers 1.
        EXPECT_EQ(says(c.method, {id}).first, 1) << "gone already";
    }
}

TEST_F(CardMethods, ALevelsMoneyPerPointIsZeroOrWithinBounds)
{
    // r1, named 金卡, is the only rebate type; each case sets its jfje and reads it back.
    ASSERT_EQ(call("AddRebate_Card", {QStringLiteral("r1"), QStringLiteral("金卡"), 0.9, 0.0, 100.0}), 0);
    const QString bounds = QStringLiteral("该等级多少元积一分必须为0或在0.01至1000000.00元之间！");
    struct Case
    {
        const char *level;
        double jfje;
        std::pair<int, QString> answer;
        // The value read from r1 after the call. Cases run in order, so a refusal leaves whatever
        // the last accepted case stored.
        const char *stored;
    };
    // 2.5, 0 and 0.01 are accepted. 0.0001, -1 and 1000000.01 are refused with the bounds text,
    // each leaving 0.01. An unknown level is refused with its own text.
    const Case cases[] = {
        {"金卡", 2.5, {0, QString()}, "2.5"},
        {"金卡", 0, {0, QString()}, "0"},   // the level earns no points
        {"金卡", 0.01, {0, QString()}, "0.01"},
        {"金卡", 0.0001, {1, bounds}, "0.01"},   // 10,000 points a yuan
        {"金卡", -1, {1, bounds}, "0.01"},
        {"金卡", 1000000.01, {1, bounds}, "0.01"},
        {"银卡", 3, {1, QStringLiteral("折扣卡“银卡”不存在！")}, "0.01"},
    };
    for (const Case &c : cases) {
        // The amount is sent as a currency value built from the double, not as a plain double.
        EXPECT_EQ(says("UpdateRebate_CardJfje", {QString::fromUtf8(c.level), RpcValue::fromCurrency(Currency::fromDouble(c.jfje))}),
                  c.answer)
            << c.level << " " << c.jfje;
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT jfje FROM Rebate_Card WHERE id = 'r1'")).toString(),
                  QString::fromLatin1(c.stored)) << c.jfje;
    }
}

} // namespace
