// The operator sign-on czydl: its answers over the real session, and its effects on the
// connection's context and the database.

#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Methods.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Holds one czydl outcome: the integer the call returns and the text found afterwards in the first
// parameter slot. result starts at -1, the same value callCzydl uses when the reply is not an
// integer.
struct Answer
{
    int result = -1;
    QString text;
};

// The till's call as the proxy makes it: Result_Str, U_Name, AppID, Client_Ver, APassword.
Answer callCzydl(const std::function<QCborValue(QCborArray &)> &call, const QString &name, const QString &password)
{
    // The parameter slots in order are the empty text slot for the answer, the name, the AppID
    // "till-1", a client version of 0 and the password. The array is passed by reference, so
    // whatever the call leaves in slot 0 is readable afterwards.
    QCborArray p{QString(), name, QStringLiteral("till-1"), 0, password};
    Answer a;
    a.result = int(call(p).toInteger(-1));
    // The answer text is read from slot 0 after the call, which the expected texts in the tests
    // below rely on being filled for failures and for the empty-password notice.
    a.text = p[0].toString();
    return a;
}

// --- over the wire, against the server program ---

class LoginServerWire : public ::testing::Test
{
protected:
    // Must run before czydl. The connection uses the same AppID "till-1" that callCzydl puts in
    // its parameters, and the session password from ServerProcess rather than any operator
    // password.
    void open(ServerProcess &server)
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        client.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("till-1"), ServerProcess::password());
    }
    Answer czydl(const QString &name, const QString &password)
    {
        // Sends the call over the real session, so everything the server does for the connection
        // carries over between calls in one test.
        return callCzydl([&](QCborArray &p) { return client.call(QStringLiteral("czydl"), p); }, name, password);
    }

    Rpc::Client client;
};

// The server starts with the administrator password "secret". Codes expected: 0 signs on, 2 means
// a known name with the wrong password, 1 means an unknown name. Both fields match exactly:
// "Secret", a trailing space and "ADMIN" all fail, and the quoted name is looked up as a plain
// name, so it gives 1.
TEST_F(LoginServerWire, AnswersEachOutcome)
{
    ServerProcess server(QStringLiteral("secret"));
    open(server);
    struct Case
    {
        const char *name, *password;
        int result;
        QString text;
    };
    const Case cases[] = {
        {"admin", "secret", 0, QString()},
        {"admin", "Secret", 2, QStringLiteral("密码错误，请重新输入！")},
        {"admin", "", 2, QStringLiteral("密码错误，请重新输入！")},
        {"admin", "secret ", 2, QStringLiteral("密码错误，请重新输入！")},
        {"ADMIN", "secret", 1, QStringLiteral("用户名不存在，请重新输入！")},   // names match exactly
        {"nobody", "secret", 1, QStringLiteral("用户名不存在，请重新输入！")},
        {"", "", 1, QStringLiteral("用户名不存在，请重新输入！")},
        {"admin' or '1'='1", "secret", 1, QStringLiteral("用户名不存在，请重新输入！")},
    };
    for (const Case &c : cases) {
        const Answer a = czydl(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(a.result, c.result) << c.name << " / " << c.password;
        EXPECT_EQ(a.text, c.text) << c.name << " / " << c.password;
    }
}

TEST_F(LoginServerWire, EmptyPasswordSignsOnWithANotice)
{
    // The empty stored password signs on with code 5 and a notice naming the operator. Any other
    // password, such as "x", then gives 2.
    ServerProcess server;   // admin_password left empty, as a new installation has it
    open(server);
    const Answer a = czydl(QStringLiteral("admin"), QString());
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(a.text, QStringLiteral("操作员admin的密码为空，请及时修改密码！"));
    EXPECT_EQ(czydl(QStringLiteral("admin"), QStringLiteral("x")).result, 2);
}

// The password a new shop starts with is not left in clear in the settings: once the
// database holds its hash, the server takes it out of the file, and it still signs on.
TEST_F(LoginServerWire, TheInitialAdminPasswordLeavesTheSettingsFile)
{
    ServerProcess server(QStringLiteral("first-secret"));
    open(server);
    // The settings file is read after start and sign-on: the key and its value must be gone while
    // session_password stays, and "first-secret" must still sign on, so the password now lives
    // only in the database.
    QFile ini(QDir(server.folder()).filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("admin_password")) << text.toStdString();
    EXPECT_FALSE(text.contains("first-secret"));
    EXPECT_TRUE(text.contains("session_password")) << "the other settings stay";
    EXPECT_EQ(czydl(QStringLiteral("admin"), QStringLiteral("first-secret")).result, 0);
}

TEST_F(LoginServerWire, OldFourParameterCallIsRefused)
{
    ServerProcess server(QStringLiteral("secret"));
    open(server);
    // Only four slots, without the password. The server refuses it, the client raises RemoteError,
    // and the same connection then answers a proper five-slot call with 0.
    QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till-1"), 0};
    EXPECT_THROW(client.call(QStringLiteral("czydl"), p), Rpc::RemoteError);
    EXPECT_EQ(czydl(QStringLiteral("admin"), QStringLiteral("secret")).result, 0) << "the session goes on";
}

// --- in the server, on its store ---

class LoginServerStore : public ::testing::Test
{
protected:
    // Builds a fresh database in a temporary folder with the administrator's hash of "secret". It
    // then fetches the czydl handler from MethodTable so it can be called directly on a
    // ServerContext without any network.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
        store->ensureSchema(Password::hash(QStringLiteral("secret")));
        // The context begins with no operator signed on. The tests then read ctx->operatorName to
        // see what each attempt left there.
        ctx = std::make_unique<ServerContext>(ServerContext{*store, QStringLiteral("till-1"), QString(), QString(), {}, QString(), {}});
        handler = MethodTable::instance().handler(QStringLiteral("czydl"));
        ASSERT_NE(handler, nullptr);
    }
    Answer czydl(const QString &name, const QString &password)
    {
        // Every call goes through the same ctx, so what one sign-on stores in it is what the next
        // call starts from.
        return callCzydl([&](QCborArray &p) { return (*handler)(*ctx, p); }, name, password);
    }
    void addOperator(const QString &id, const QString &name, const QString &storedPass)
    {
        // storedPass goes into U_Pass as it is, either a hash or clear text as an older file holds
        // it.
        store->exec(QStringLiteral("INSERT INTO Users (id, U_Name, U_Pass, C_ID, C_Name) VALUES (?, ?, ?, '02', '东门店')"),
                    {id, name, storedPass});
    }
    QString storedPass(const QString &id)
    {
        return store->scalar(QStringLiteral("SELECT U_Pass FROM Users WHERE id = ?"), {id}).toString();
    }
    QList<QVariantList> log()
    {
        // Ordered by id, so the rows come back in the order they were written.
        return store->rows(QStringLiteral("SELECT Content, U_Name FROM Log_Work ORDER BY id"));
    }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServerContext> ctx;
    const MethodHandler *handler = nullptr;
};

TEST_F(LoginServerStore, GoodSignOnRecordsTheOperatorAndFailuresKeepIt)
{
    addOperator(QStringLiteral("101500"), QStringLiteral("Cashier"), Password::hash(QStringLiteral("pw")));
    ASSERT_EQ(czydl(QStringLiteral("Cashier"), QStringLiteral("pw")).result, 0);
    EXPECT_EQ(ctx->operatorName, QStringLiteral("Cashier"));

    EXPECT_EQ(czydl(QStringLiteral("admin"), QStringLiteral("wrong")).result, 2);
    EXPECT_EQ(czydl(QStringLiteral("cashier"), QStringLiteral("pw")).result, 1);
    EXPECT_EQ(ctx->operatorName, QStringLiteral("Cashier")) << "a failed attempt leaves the one signed on";

    ASSERT_EQ(czydl(QStringLiteral("admin"), QStringLiteral("secret")).result, 0);
    EXPECT_EQ(ctx->operatorName, QStringLiteral("admin"));

    const QList<QVariantList> expected = {
        {QStringLiteral("操作员登录"), QStringLiteral("Cashier")},
        {QStringLiteral("操作员登录"), QStringLiteral("admin")},
    };
    EXPECT_EQ(log(), expected) << "one row per good sign-on, none for the failures";
}

TEST_F(LoginServerStore, ClearPasswordFromAnOldFileIsComparedExactlyThenHashed)
{
    // The clear text "Abc" is stored. "abc" fails and leaves it untouched; "Abc" succeeds and
    // replaces it with a hash that verifies "Abc". Sending that hash string as the password
    // afterwards gives 2.
    addOperator(QStringLiteral("090000"), QStringLiteral("Old"), QStringLiteral("Abc"));
    EXPECT_EQ(czydl(QStringLiteral("Old"), QStringLiteral("abc")).result, 2) << "case counts, whatever the collation";
    EXPECT_EQ(storedPass(QStringLiteral("090000")), QStringLiteral("Abc"));

    ASSERT_EQ(czydl(QStringLiteral("Old"), QStringLiteral("Abc")).result, 0);
    const QString now = storedPass(QStringLiteral("090000"));
    EXPECT_TRUE(Password::isHash(now)) << now.toStdString();
    EXPECT_TRUE(Password::verify(QStringLiteral("Abc"), now));
    EXPECT_EQ(czydl(QStringLiteral("Old"), QStringLiteral("Abc")).result, 0);
    EXPECT_EQ(czydl(QStringLiteral("Old"), now).result, 2) << "the hash itself is no password";
}

TEST_F(LoginServerStore, EmptyClearPasswordAcceptsOnlyTheEmptyEntry)
{
    // The stored password is empty. A single space gives 2, and the empty password gives 5 with
    // the notice. Afterwards the stored value still verifies against the empty password.
    addOperator(QStringLiteral("090001"), QStringLiteral("Blank"), QString());
    EXPECT_EQ(czydl(QStringLiteral("Blank"), QStringLiteral(" ")).result, 2);
    const Answer a = czydl(QStringLiteral("Blank"), QString());
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(a.text, QStringLiteral("操作员Blank的密码为空，请及时修改密码！"));
    EXPECT_TRUE(Password::verify(QString(), storedPass(QStringLiteral("090001"))));
}

TEST_F(LoginServerStore, SignOnThatCannotBeRecordedIsRefusedAndChangesNothing)
{
    addOperator(QStringLiteral("090002"), QStringLiteral("Old"), QStringLiteral("pw"));
    store->exec(QStringLiteral("CREATE TRIGGER no_log BEFORE INSERT ON Log_Work BEGIN SELECT RAISE(ABORT, '日志表只读'); END"));
    const Answer a = czydl(QStringLiteral("Old"), QStringLiteral("pw"));
    EXPECT_EQ(a.result, 3);
    EXPECT_TRUE(a.text.contains(QStringLiteral("日志表只读"))) << a.text.toStdString();
    EXPECT_TRUE(ctx->operatorName.isEmpty());
    EXPECT_EQ(storedPass(QStringLiteral("090002")), QStringLiteral("pw")) << "the hash upgrade went back with the log row";
}

} // namespace
