// The branch methods against the real server process: what they refuse with nothing written,
// and a rename that moves the branch's operators with it.

#include "RawTill.h"
#include "ServerProcess.h"

#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture: a real server process, a Store opened straight on its database file to seed and inspect
// rows, and a till signed on as admin. It seeds branch '02' with its operator u2, an operator u3
// of branch '01', and bill B1, which names '东店' by name.
class ChainMethods : public ::testing::Test
{
protected:
    // The order matters. The server must be running before the Store opens its database file, and
    // the till must be signed on before any branch method is called.
    void SetUp() override
    {
        // A failed start stops the test here and prints the server's own log.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        till = std::make_unique<RawTill>(server, QStringLiteral("till-chain"));
        // 5 is the sign-on result the fixture requires of admin with an empty password; any other
        // value fails the setup.
        ASSERT_EQ(till->signOn(QStringLiteral("admin"), QString()), 5) << "admin, with the empty password";
        // Seeded directly rather than through the methods, so the refusals under test start from
        // rows they did not write.
        db->exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name) VALUES ('02', '东店')"));
        db->exec(QStringLiteral("INSERT INTO Users (id, U_Name, C_ID, C_Name) VALUES ('u2', '东店店员', '02', '东店'), "
                                "('u3', '总店店员', '01', '总店')"));
        // B1 ties branch 02's name to a bill. That is why renaming or deleting 02 is refused
        // later.
        db->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, M_id, C_Name) VALUES ('B1', '88888888', '东店')"));
    }
    // p is taken by value, so prepending an empty slot 0 for the result text leaves the caller's
    // array alone. Slot 0 is read back after the call, and a non-integer reply becomes -99.
    // Returns (code, text), for example (1, the refusal) or (0, empty).
    std::pair<int, QString> says(const char *method, QCborArray p)
    {
        p.prepend(QString());
        const int r = int(till->call(QString::fromLatin1(method), p).toInteger(-99));
        return {r, RpcValue::toText(p[0])};
    }
    // Flattens every column of every row into one '|'-joined string, with no mark between rows.
    // One row ('03', '西店', '555') gives "03|西店|555"; no rows give an empty string.
    QString rows(const char *sql)
    {
        QStringList out;
        for (const QVariantList &r : db->rows(QString::fromUtf8(sql)))
            for (const QVariant &v : r)
                out << v.toString();
        return out.join(u'|');
    }
    // A snapshot of all branches and each operator's branch id and name. Comparing it before and
    // after proves that a call wrote nothing to either table.
    QString state() { return rows("SELECT * FROM ChainSet ORDER BY id") + rows("SELECT id, C_ID, C_Name FROM Users ORDER BY id"); }

    // Members are destroyed in reverse order, so the till and the Store close before the server
    // process does.
    ServerProcess server;
    std::unique_ptr<Store> db;
    std::unique_ptr<RawTill> till;
};

TEST_F(ChainMethods, RefusesWhatTheEditorWouldAndANameOfAnother)
{
    // 101 single-byte characters, one past the 100-byte limit in the refusal.
    const QString wide(101, u'x');
    struct Case
    {
        const char *method;
        QCborArray params;
        QString refusal;
    };
    // The arguments are id, name, phone and a fourth text. Values are trimmed first: " " counts as
    // empty, and " 02 " matches the existing 02.
    const Case cases[] = {
        {"AddChainSet", {QStringLiteral(" "), QStringLiteral("西店"), QString(), QString()}, QStringLiteral("分店编号不能为空，请重新输入！")},
        {"AddChainSet", {QStringLiteral("03"), QStringLiteral(" "), QString(), QString()}, QStringLiteral("分店名称不能为空，请重新输入！")},
        {"AddChainSet", {QStringLiteral(" 02 "), QStringLiteral("西店"), QString(), QString()}, QStringLiteral("分店编号已经存在，请重新输入！")},
        // A bill names its branch by name: two branches of one name would share their bills.
        {"AddChainSet", {QStringLiteral("03"), QStringLiteral("东店"), QString(), QString()}, QStringLiteral("分店名称已经存在，请重新输入！")},
        {"UpdateChainSetByID", {QStringLiteral("01"), QStringLiteral("东店"), QString(), QString()},
         QStringLiteral("分店名称已经存在，请重新输入！")},
        {"AddChainSet", {QStringLiteral("03"), wide, QString(), QString()}, QStringLiteral("分店名称超过100个字节")},
        {"AddChainSet", {QStringLiteral("03"), QStringLiteral("西店"), QString(26, u'电'), QString()},
         QStringLiteral("联系电话超过50个字节")},
        {"UpdateChainSetByID", {QStringLiteral("09"), QStringLiteral("西店"), QString(), QString()}, QStringLiteral("分店“09”不存在！")},
        {"DeleteChainSetByID", {QStringLiteral("09")}, QStringLiteral("分店“09”不存在！")},
    };
    // Taken once, so every refusal below is checked against the same starting state.
    const QString before = state();
    for (const Case &c : cases)
        EXPECT_EQ(says(c.method, c.params), std::pair(1, c.refusal)) << c.method << " " << c.refusal.toStdString();
    // None of the nine refusals may have written a branch or moved an operator.
    EXPECT_EQ(state(), before);

    // Padded id, name and phone are accepted and stored trimmed, as the next check reads them
    // back.
    EXPECT_EQ(says("AddChainSet", {QStringLiteral(" 03 "), QStringLiteral(" 西店 "), QStringLiteral(" 555 "), QString()}),
              std::pair(0, QString()));
    EXPECT_EQ(rows("SELECT id, Chain_Name, Chain_TEL FROM ChainSet WHERE id = '03'"), QStringLiteral("03|西店|555"));
    EXPECT_EQ(says("DeleteChainSetByID", {QStringLiteral("03")}), std::pair(0, QString()));
    EXPECT_EQ(rows("SELECT count(*) FROM ChainSet WHERE id = '03'"), QStringLiteral("0"));
    // The add and the delete each log one line naming the branch, so exactly two match.
    EXPECT_EQ(rows("SELECT count(*) FROM Log_Work WHERE Content IN ('增加分店：西店', '删除分店：西店')"), QStringLiteral("2"));
}

// The operators of a renamed branch would otherwise sign on to a branch that no longer
// exists, and every bill of theirs would be refused. A branch that bills name keeps its name:
// renamed, they would count for no branch, and it could then be deleted.
TEST_F(ChainMethods, ARenameMovesTheBranchsOperatorsAndABranchWithBillsKeepsItsName)
{
    // Branch 03 has an operator but no bill, so its rename is allowed.
    db->exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name) VALUES ('03', '西店')"));
    db->exec(QStringLiteral("INSERT INTO Users (id, U_Name, C_ID, C_Name) VALUES ('u4', '西店店员', '03', '西店')"));
    EXPECT_EQ(says("UpdateChainSetByID", {QStringLiteral("03"), QStringLiteral("西门店"), QStringLiteral("888"), QString()}),
              std::pair(0, QString()));
    EXPECT_EQ(rows("SELECT Chain_Name, Chain_TEL FROM ChainSet WHERE id = '03'"), QStringLiteral("西门店|888"));
    // u4's stored branch name follows the rename, while u3 in branch 01 is untouched.
    EXPECT_EQ(rows("SELECT U_Name, C_Name FROM Users WHERE id IN ('u3', 'u4') ORDER BY id"),
              QStringLiteral("总店店员|总店|西店店员|西门店"));

    const QString before = state();
    EXPECT_EQ(says("UpdateChainSetByID", {QStringLiteral("02"), QStringLiteral("东门店"), QString(), QString()}),
              std::pair(1, QStringLiteral("分店“东店”已经有单据在使用，不能修改名称！")));
    EXPECT_EQ(state(), before);
    // The same name with a new phone passes, since the bill rule only blocks a change of name.
    EXPECT_EQ(says("UpdateChainSetByID", {QStringLiteral("02"), QStringLiteral("东店"), QStringLiteral("777"), QString()}),
              std::pair(0, QString()));
    // Deletion is refused while operator u2 and bill B1 still use the branch.
    EXPECT_EQ(says("DeleteChainSetByID", {QStringLiteral("02")}),
              std::pair(1, QStringLiteral("分店“东店”已经有操作员或单据在使用，不能被删除！")));
}

} // namespace
