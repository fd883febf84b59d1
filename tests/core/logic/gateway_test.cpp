// The SQL gateway and the typed-call pattern against the real server process.

#include "Relay.h"
#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <thread>

namespace {

// Each test starts its own server process, opens a till session on it signed on as admin with an
// empty password, and closes the session afterwards.
class Gateway : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server's log goes into the failure message, so a failed start shows why.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));
        // Messages raised while opening and signing on are dropped, so each test sees only those
        // from its own calls.
        messages.clear();
    }
    void TearDown() override { CloseTillSession(); }

    ServerProcess server;
    MessageRecorder messages;
};

TEST_F(Gateway, SelectLoadsRowsAndDropsTheSortIndex)
{
    TClientDataSet cds;
    // The row matches 'ADMIN' while its stored value reads 'admin', and the field is looked up by
    // a name in another case than the query uses.
    ASSERT_TRUE(Select_SQL(QStringLiteral("select U_Name from Users where U_Name='ADMIN'"), cds));
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("u_name")).AsString(), QStringLiteral("admin"));

    // Two units are added so the next select returns more than one row to sort.
    ASSERT_TRUE(server.changeFile(QStringLiteral("insert into Goods_Unit (G_Unit) values ('箱'), ('个')")));
    ASSERT_TRUE(Select_SQL(QStringLiteral("select G_Unit from Goods_Unit"), cds));
    cds.AddIndex(QStringLiteral("px"), QStringLiteral("G_Unit"), QStringLiteral("G_Unit"));
    cds.SetIndexName(QStringLiteral("px"));
    // Reloading into a dataset that has an active index must clear the index name and put the
    // cursor back on the first record.
    ASSERT_TRUE(Select_SQL(QStringLiteral("select G_Unit from Goods_Unit"), cds));
    EXPECT_EQ(cds.IndexName(), QString());
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(Gateway, RefusedQueryShowsServerTextAndKeepsTheDataset)
{
    TClientDataSet cds;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select U_Name from Users"), cds));
    const int before = cds.RecordCount();

    // Unknown table, a second statement after a semicolon, trailing text, a statement that is not
    // a query, and an unterminated literal.
    const QStringList refused = {
        QStringLiteral("select * from NoSuchTable"),
        QStringLiteral("select 1; delete from Users"),
        QStringLiteral("select 1 delete from Users"),
        QStringLiteral("delete from Users"),            // a statement through the query method
        QStringLiteral("select 'unterminated"),
    };
    for (const QString &sql : refused) {
        messages.clear();
        EXPECT_FALSE(Select_SQL(sql, cds)) << sql.toStdString();
        ASSERT_EQ(messages.texts().size(), 1) << sql.toStdString();
        // The message must hold the server's reason after the fixed prefix, and the dataset must
        // keep the rows it had before.
        EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::ServerRefused)) << messages.texts()[0].toStdString();
        EXPECT_GT(messages.texts()[0].size(), GatewayText::ServerRefused.size()) << "the reason is missing";
        EXPECT_EQ(cds.RecordCount(), before);
    }
    TClientDataSet users;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select count(*) as n from Users"), users));
    // Shows that none of the delete attempts above reached the table.
    EXPECT_GE(users.FieldByName(QStringLiteral("n")).AsInteger(), 1) << "nothing was deleted";
}

TEST_F(Gateway, EngineFilesAndSettingsAreOutOfReach)
{
    for (const QString &sql : {QStringLiteral("attach database '/tmp/x.db' as x"), QStringLiteral("pragma journal_mode=delete")}) {
        messages.clear();
        EXPECT_FALSE(Exec_SQL(sql)) << sql.toStdString();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::ServerRefused));
    }
}

TEST_F(Gateway, PasswordHashesStayOnTheServer)
{
    TClientDataSet cds;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select U_Name, U_Pass from Users where U_Name='admin'"), cds));
    // The hash column is selected yet comes back null, and writing it through Exec_SQL fails.
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("U_Pass")).IsNull());
    EXPECT_FALSE(Exec_SQL(QStringLiteral("update Users set U_Pass='x' where U_Name='admin'")));
}

TEST_F(Gateway, RestartedServerIsReconnectedSilently)
{
    const quint16 port = server.port();
    server.kill();
    // The new process listens on the same port, so the session must reach it with no new sign-on
    // and no message.
    ASSERT_TRUE(server.start(port)) << server.log().toStdString();
    TClientDataSet cds;
    EXPECT_TRUE(Select_SQL(QStringLiteral("select U_Name from Users"), cds));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(Gateway, UnreachableServerSaysConnectFailed)
{
    server.kill();
    TClientDataSet cds;
    EXPECT_FALSE(Select_SQL(QStringLiteral("select U_Name from Users"), cds));
    EXPECT_FALSE(Exec_SQL(QStringLiteral("update Users set U_Name=U_Name")));
    // Each failed call raises its own message, so the two calls give two identical texts.
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("本地提示：\r连接服务器失败！")));
}

TEST_F(Gateway, MethodNotYetServedIsALocalErrorAndTheSessionGoesOn)
{
    // A server older than the till: it does not know the method called.
    Relay relay(server.port(), Relay::Sight::Plain);
    // The relay renames the method in every request it forwards, so the server receives a method
    // name it does not know.
    relay.renameInRequests("AddGood_Unit", "AddGood_UniX");
    ASSERT_TRUE(Load_Server(QStringLiteral("127.0.0.1"), QString::number(relay.port())));
    // Result_Str gets a known value so the test can show that the failed call leaves it unchanged.
    const QString before = Result_Str = QStringLiteral("earlier text");
    // A method without Result_Str leaves the earlier text alone.
    EXPECT_FALSE(TypedCall(ResultRule::NonNegative, [](TServerMethods1Client &s) {
        return s.AddGood_Unit(QStringLiteral("箱"));
    }));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::LocalPrefix)) << messages.texts()[0].toStdString();
    EXPECT_EQ(Result_Str, before);
    TClientDataSet cds;
    // The session must still answer after the refused call.
    EXPECT_TRUE(Select_SQL(QStringLiteral("select U_Name from Users"), cds));
}

TEST_F(Gateway, TwoThreadsNeverInterleave)
{
    // The birthday worker and the user interface share the session.
    std::atomic<int> good{0};
    // Each query echoes its thread's tag and counter, so a reply handed to the wrong thread or to
    // the wrong call fails the match.
    auto worker = [&](const QString &tag) {
        for (int i = 0; i < 200; ++i) {
            TClientDataSet cds;
            const QString sql = QStringLiteral("select '%1' as t, %2 as n").arg(tag).arg(i);
            if (Select_SQL(sql, cds) && cds.FieldByName(QStringLiteral("t")).AsString() == tag
                && cds.FieldByName(QStringLiteral("n")).AsInteger() == i)
                ++good;
        }
    };
    std::thread a(worker, QStringLiteral("a")), b(worker, QStringLiteral("b"));
    a.join();
    b.join();
    // All 2 × 200 replies must match.
    EXPECT_EQ(good.load(), 400);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST(GatewayHelpers, GuidQuotedStrAndStream)
{
    // GetGUID fills the global sGUID: a 7-character prefix followed by 32 characters that are
    // already uppercase.
    GetGUID();
    EXPECT_TRUE(sGUID.startsWith(QStringLiteral("qzorin-")));
    EXPECT_EQ(sGUID.size(), 7 + 32);
    EXPECT_EQ(sGUID.mid(7).toUpper(), sGUID.mid(7));
    // An embedded quote is doubled and the whole text is wrapped in quotes.
    EXPECT_EQ(QuotedStr(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // An empty stream must convert to an empty result.
    EXPECT_TRUE(StreamToVariant(empty).isEmpty());
}

} // namespace
