// What the server keeps of a till's session across connections and restarts: the sign-on
// token handed out at czydl, and the answers of writes by their request id. Against the
// real server process, with raw calls as a till (or an attacker) would make them.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/store/Store.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The operator account the tests sign on as, and its password, which the fixture passes to
// ServerProcess at 189 so that signing on as Admin with it succeeds.
const QString Admin = QStringLiteral("admin");
const QString AdminPassword = QStringLiteral("secret");

// One connection under a session user (the till's client id).
class Connection
{
public:
    Connection(const ServerProcess &server, const QString &user)
    {
        // The connection logs in under the till's id with ServerProcess::password(), not an
        // operator's password; signing on as an operator is the separate czydl call below.
        m_client.open(QStringLiteral("127.0.0.1"), server.port(), user, ServerProcess::password());
    }
    int signOn(const QString &name, const QString &password)
    {
        QCborArray p{QString(), name, QStringLiteral("till"), 0, password};
        // The call's answer is turned into an int, and -99 stands in whenever it is not an
        // integer, so any other shape of answer can never pass for 0, 1 or 2.
        return int(m_client.call(QStringLiteral("czydl"), p).toInteger(-99));
    }
    int takeToken(QString *token)
    {
        QCborArray p{QString()};
        // The token is read from p[0] after the call, so the test relies on the call filling the
        // first slot in place; an empty first slot means no token came back.
        const int r = int(m_client.call(QStringLiteral("GetSignOnToken"), p).toInteger(-99));
        *token = RpcValue::toText(p[0]);
        return r;
    }
    int resume(const QString &token)
    {
        QCborArray p{QString(), token};
        return int(m_client.call(QStringLiteral("ResumeSignOn"), p).toInteger(-99));
    }
    int addOperator(const QString &id, const QString &name)
    {
        QCborArray p{id, name, QStringLiteral("pw"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0"), QStringLiteral("0"), QString(), QString()};
        // The tests use this as a probe of the session: with a signed-on operator it returns 0,
        // and without one it throws Rpc::RemoteError (202, 240). The password "pw" is the one
        // Zhang signs on with at 255.
        return int(m_client.call(QStringLiteral("AddOperator"), p).toInteger(-99));
    }
    // Exe_SQL with a request id: the result and the text.
    std::pair<int, QString> exec(const QString &sql, const QString &requestId)
    {
        // "before" sits in the message slot so a test can see whether the server overwrote it; the
        // tests expect an empty text back for a write that succeeded.
        QCborArray p{QStringLiteral("before"), sql};
        // The request id goes with the call; an empty QString is a call without an id (302), which
        // is never deduplicated.
        const int r = int(m_client.call(QStringLiteral("Exe_SQL"), p, requestId).toInteger(-99));
        return {r, RpcValue::toText(p[0])};
    }
    // Gives raw access for methods without a wrapper here, such as GetSearchData and
    // Delete_Exchange.
    Rpc::Client &client() { return m_client; }

private:
    Rpc::Client m_client;
};

class SessionMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        // Opens the server's own database file directly, so the tests can check what is stored and
        // change rows (Sign_Time, Users) behind the server's back.
        db = std::make_unique<Store>(server.databaseFile());
    }
    void restart()
    {
        const quint16 port = server.port();
        server.kill();
        // The server comes back on the same port after being killed, so everything it remembers
        // after this must come from the database file rather than from its memory.
        ASSERT_TRUE(server.start(port)) << server.log().toStdString();
    }
    // A token of `operatorName` issued to the till `user`.
    QString signedOnToken(const QString &user, const QString &operatorName, const QString &password)
    {
        Connection c(server, user);
        EXPECT_EQ(c.signOn(operatorName, password), 0);
        QString token;
        EXPECT_EQ(c.takeToken(&token), 0);
        QString again;
        // A second request on the same sign-on gets result 1 and an empty string: the token is
        // handed out only once.
        EXPECT_EQ(c.takeToken(&again), 1) << "handed out once";
        EXPECT_TRUE(again.isEmpty());
        return token;
    }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }

    ServerProcess server{AdminPassword};
    std::unique_ptr<Store> db;
};

TEST_F(SessionMemory, ATokenSignsItsOwnTillOnAgainAfterARestart)
{
    const QString token = signedOnToken(QStringLiteral("till-A"), Admin, AdminPassword);
    // 256 bits at 6 bits per base64 character need ceil(256 / 6) = 43 characters.
    EXPECT_GE(token.size(), 43) << "at least 256 random bits";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Sign_On WHERE Token_Hash = '%1'").arg(token)), 0)
        << "only its hash is stored";
    restart();

    Connection c(server, QStringLiteral("till-A"));
    EXPECT_THROW(c.addOperator(QStringLiteral("02"), QStringLiteral("Before")), Rpc::RemoteError) << "not signed on yet";
    // A fresh connection under the same till id is not signed on until it resumes with the token;
    // the Log_Work row then names Admin, so the resumed session carries the operator who signed
    // on.
    ASSERT_EQ(c.resume(token), 0);
    EXPECT_EQ(c.addOperator(QStringLiteral("02"), QStringLiteral("Zhang")), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT U_Name FROM Log_Work WHERE Content = '增加操作员：Zhang'")).toString(), Admin);
}

// A database from before the server kept sign-ons and answers: they are made at the start.
TEST_F(SessionMemory, AnOlderDatabaseGetsTheTablesAtTheStart)
{
    // The server is stopped before the tables are dropped, so its restart at 214 has to create
    // both again for the sign-on and the answer below to work.
    server.stop();
    db->exec(QStringLiteral("DROP TABLE Sign_On"));
    db->exec(QStringLiteral("DROP TABLE Call_Reply"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const QString token = signedOnToken(QStringLiteral("till-A"), Admin, AdminPassword);
    Connection c(server, QStringLiteral("till-A"));
    EXPECT_EQ(c.resume(token), 0);
    EXPECT_EQ(c.exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')"), QStringLiteral("till-A-1")).first, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Call_Reply")), 1);
}

TEST_F(SessionMemory, ForeignForgedExpiredAndReplacedTokensAreRefused)
{
    const QString token = signedOnToken(QStringLiteral("till-A"), Admin, AdminPassword);
    struct Case
    {
        const char *what;
        QString user, token;
        int result;
    };
    const Case cases[] = {
        {"another till's token", QStringLiteral("till-B"), token, 1},
        {"a forged token", QStringLiteral("till-A"), QStringLiteral("A").repeated(43), 1},
        {"no token", QStringLiteral("till-A"), QString(), 1},
        {"an overlong token", QStringLiteral("till-A"), token + QString(200, u'x'), 1},
    };
    for (const Case &c : cases) {
        Connection conn(server, c.user);
        // Each case is refused with 1 and leaves the connection unsigned, so AddOperator still
        // throws; a valid token with extra characters appended is refused rather than cut back to
        // size.
        EXPECT_EQ(conn.resume(c.token), c.result) << c.what;
        EXPECT_THROW(conn.addOperator(QStringLiteral("09"), QStringLiteral("Nobody")), Rpc::RemoteError) << c.what;
    }

    // Older than the lifetime (24 h): expired.
    db->exec(QStringLiteral("UPDATE Sign_On SET Sign_Time = Sign_Time - 25 * 3600"));
    // Moving Sign_Time back 25 hours, past the 24-hour lifetime, gives 2, which tells an expired
    // token apart from an unknown one (1).
    EXPECT_EQ(Connection(server, QStringLiteral("till-A")).resume(token), 2);
    db->exec(QStringLiteral("UPDATE Sign_On SET Sign_Time = Sign_Time + 25 * 3600"));
    // Moving the time forward again brings the token back to 0, so refusing it as expired did not
    // delete its row.
    EXPECT_EQ(Connection(server, QStringLiteral("till-A")).resume(token), 0);

    // The next operator of the same till (a shift handover) replaces the token.
    {
        Connection admin(server, QStringLiteral("till-A"));
        ASSERT_EQ(admin.resume(token), 0);
        ASSERT_EQ(admin.addOperator(QStringLiteral("02"), QStringLiteral("Zhang")), 0);
    }
    const QString zhang = signedOnToken(QStringLiteral("till-A"), QStringLiteral("Zhang"), QStringLiteral("pw"));
    // Zhang's sign-on on till-A replaced Admin's row, so Admin's token is now unknown (1), not
    // expired (2).
    EXPECT_EQ(Connection(server, QStringLiteral("till-A")).resume(token), 1) << "the old operator's token is gone";
    EXPECT_EQ(Connection(server, QStringLiteral("till-A")).resume(zhang), 0);

    // An operator deleted since signs on no more.
    db->exec(QStringLiteral("DELETE FROM Users WHERE U_Name = 'Zhang'"));
    // Zhang's token has not expired, yet resume refuses it with 1 once the operator's row is gone
    // from Users.
    EXPECT_EQ(Connection(server, QStringLiteral("till-A")).resume(zhang), 1);
}

TEST_F(SessionMemory, TillSqlCannotReachTheServersOwnTables)
{
    signedOnToken(QStringLiteral("till-A"), Admin, AdminPassword);
    Connection c(server, QStringLiteral("till-A"));
    // Signing on again on till-A still leaves a single Sign_On row, which the count at 279 relies
    // on.
    ASSERT_EQ(c.signOn(Admin, AdminPassword), 0);
    const QString texts[] = {
        QStringLiteral("insert into Sign_On (Token_Hash, Client_ID, U_ID, Sign_Time) values ('00', 'till-A', '01', 0)"),
        QStringLiteral("update Sign_On set U_ID = '01'"),
        QStringLiteral("delete from Call_Reply"),
        QStringLiteral("update Goods_Unit set G_Unit = (select min(Token_Hash) from Sign_On)"),
    };
    for (const QString &sql : texts)
        EXPECT_NE(c.exec(sql, QString()).first, 0) << sql.toStdString();
    QCborArray p{QString(), QStringLiteral("select * from Call_Reply"), QCborValue()};
    EXPECT_NE(c.client().call(QStringLiteral("GetSearchData"), p).toInteger(-99), 0);
    // The single row from the earlier sign-on is still the only one, so none of the refused writes
    // landed.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Sign_On")), 1);
}

TEST_F(SessionMemory, AWriteRepeatedWithItsIdIsDoneOnceEvenAfterAKill)
{
    const QString insert = QStringLiteral("insert into Tel_Record (Tel_HM) values ('13800000000')");
    const QString failing = QStringLiteral("insert into NoSuchTable values (1)");
    {
        Connection c(server, QStringLiteral("till-A"));
        ASSERT_EQ(c.signOn(Admin, AdminPassword), 0);
        EXPECT_EQ(c.exec(insert, QStringLiteral("till-A-1")), std::make_pair(0, QString()));
        const auto refused = c.exec(failing, QStringLiteral("till-A-2"));
        EXPECT_EQ(refused.first, 1);
        // Repeating the id returns the stored first answer; the count at 299 shows the row was not
        // inserted again.
        EXPECT_EQ(c.exec(insert, QStringLiteral("till-A-1")), std::make_pair(0, QString())) << "the first answer";
    }
    restart();
    Connection c(server, QStringLiteral("till-A"));
    ASSERT_EQ(c.signOn(Admin, AdminPassword), 0);
    EXPECT_EQ(c.exec(insert, QStringLiteral("till-A-1")), std::make_pair(0, QString()));
    // A refused write keeps no answer under its id, so repeating it runs the SQL again and is
    // refused again.
    EXPECT_EQ(c.exec(failing, QStringLiteral("till-A-2")).first, 1) << "a refusal keeps no answer: tried again, refused again";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tel_Record WHERE Tel_HM = '13800000000'")), 1);

    // Without an id, or with a new one, it is another write.
    EXPECT_EQ(c.exec(insert, QString()).first, 0);
    EXPECT_EQ(c.exec(insert, QStringLiteral("till-A-3")).first, 0);
    // One write with id till-A-1, one without an id and one with till-A-3 make 3 rows.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tel_Record WHERE Tel_HM = '13800000000'")), 3);

    // An id is no key to another till's answers or another method.
    Connection other(server, QStringLiteral("till-B"));
    ASSERT_EQ(other.signOn(Admin, AdminPassword), 0);
    // Till-B reusing till-A's id is refused outright rather than answered, and so is the same id
    // sent with another method; the count stays 3.
    EXPECT_THROW(other.exec(insert, QStringLiteral("till-A-1")), Rpc::RemoteError);
    QCborArray p{QString(), QStringLiteral("x")};
    EXPECT_THROW(c.client().call(QStringLiteral("Delete_Exchange"), p, QStringLiteral("till-A-1")), Rpc::RemoteError);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Tel_Record WHERE Tel_HM = '13800000000'")), 3);
}

TEST_F(SessionMemory, AnswersOlderThanADayArePurged)
{
    // Stopped so that rows can be put into Call_Reply directly, with Call_Time in seconds since
    // the epoch.
    server.stop();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    db->exec(QStringLiteral("INSERT INTO Call_Reply (Request_ID, Client_ID, Method, Call_Time) VALUES ('old', 'till-A', 'Exe_SQL', ?)"),
             {now - 25 * 3600});
    db->exec(QStringLiteral("INSERT INTO Call_Reply (Request_ID, Client_ID, Method, Call_Time) VALUES ('recent', 'till-A', 'Exe_SQL', ?)"),
             {now - 23 * 3600});
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Connection c(server, QStringLiteral("till-A"));
    ASSERT_EQ(c.signOn(Admin, AdminPassword), 0);
    EXPECT_EQ(c.exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')"), QStringLiteral("till-A-9")).first, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Call_Reply WHERE Request_ID = 'old'")), 0);
    // By the time the write with till-A-9 has been answered, the 25-hour-old row is gone while the
    // 23-hour-old one and the new one remain: 2 rows.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Call_Reply WHERE Request_ID IN ('recent', 'till-A-9')")), 2);
}

} // namespace
