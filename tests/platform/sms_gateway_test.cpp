// The SMS gateway layer: the vendor-library loader's errors, the simulator's scripted
// answers and buffers, and the offline gateway.

#include "platform/devices/SmsGateway.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

QString text(const QByteArray &gbk) { return Gbk::decode(gbk); }

// A send with buffers of `capacity` bytes; returns the code, the failure list as text.
int send(SmsGateway &g, const QString &numbers, const QString &message, QString *failed = nullptr, int capacity = 64)
{
    QByteArray ok(capacity, '\0'), bad(capacity, '\0');
    int okSize = capacity, badSize = capacity;
    const int code = g.multiSend(SmsCode::ContentType, {}, {}, Gbk::encode(numbers), Gbk::encode(message), ok, bad,
                                 okSize, badSize);
    EXPECT_GE(badSize, 0);
    EXPECT_LE(badSize, capacity);
    if (failed)
        *failed = text(bad.left(badSize));
    return code;
}

} // namespace

TEST(MsdpLibraryLoad, MissingFileOrFunctionIsAClearError)
{
    QString error;
    EXPECT_EQ(MsdpLibrary::load(QStringLiteral("/nonexistent/libMSDP.so"), error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/libMSDP.so"))) << error.toStdString();

    // A real shared library without the gateway's functions: Qt's own core library.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&qVersion), &info), 0);
    const QString qtCore = QString::fromLocal8Bit(info.dli_fname);
    error.clear();
    EXPECT_EQ(MsdpLibrary::load(qtCore, error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("SkInit"))) << error.toStdString();

    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("libMSDP.so"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file");
    }
    error.clear();
    EXPECT_EQ(MsdpLibrary::load(junk, error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(SmsSimulator, SignOnAnswersByAccount)
{
    SmsGatewaySimulator none;   // no account set up: no user is known, any password
    EXPECT_EQ(none.init("h:1", "anyone", "x"), SmsCode::NoSuchUser);
    EXPECT_EQ(none.init("h:1", "", ""), SmsCode::NoSuchUser);
    EXPECT_FALSE(none.signedOn());

    struct Case
    {
        const char *user, *password;
        bool down;
        int code;
    };
    const Case cases[] = {
        {"shop", "secret", false, SmsCode::Done},
        {"other", "secret", false, SmsCode::NoSuchUser},
        {"shop", "wrong", false, SmsCode::WrongPassword},
        {"shop", "secret", true, SmsCode::NetworkError},
    };
    for (const Case &c : cases) {
        SmsGatewaySimulator g;
        g.setAccount(QStringLiteral("shop"), QStringLiteral("secret"));
        g.setNetworkDown(c.down);
        EXPECT_EQ(g.init(Gbk::encode(QStringLiteral("a:1;b:2")), c.user, c.password), c.code) << c.user << c.password;
        EXPECT_EQ(g.signedOn(), c.code == SmsCode::Done);
        EXPECT_EQ(g.lastEndpoints(), QStringLiteral("a:1;b:2"));
    }
}

TEST(SmsSimulator, SendsAreRecordedWithScriptedCodes)
{
    SmsGatewaySimulator g;
    EXPECT_EQ(send(g, QStringLiteral("13800000000"), QStringLiteral("早")), SmsCode::SendNotSignedOn);
    EXPECT_TRUE(g.sent().isEmpty());

    g.setAccount(QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_EQ(g.init("h", "u", "p"), 0);
    g.scriptSendCodes({7020, 1234});
    EXPECT_EQ(send(g, QStringLiteral("1"), QStringLiteral("生日快乐")), 7020);
    EXPECT_EQ(send(g, QStringLiteral("2"), QStringLiteral("二")), 1234);
    EXPECT_EQ(send(g, QStringLiteral("3"), QStringLiteral("三")), 0);   // script used up
    const auto sent = g.sent();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].message, QStringLiteral("生日快乐"));
    EXPECT_EQ(sent[0].code, 7020);
    EXPECT_EQ(sent[2].numbers, QStringLiteral("3"));

    // The failure list never runs past the capacity the caller gave.
    g.setFailedNumbers(QStringLiteral("13800000001\r\n13800000002"));
    QString failed;
    send(g, QStringLiteral("x"), QStringLiteral("y"), &failed, 5);
    EXPECT_EQ(failed, QStringLiteral("13800"));
    send(g, QStringLiteral("x"), QStringLiteral("y"), &failed, 64);
    EXPECT_EQ(failed, QStringLiteral("13800000001\r\n13800000002"));

    g.logout();
    EXPECT_EQ(send(g, QStringLiteral("4"), QStringLiteral("四")), SmsCode::SendNotSignedOn);
}

TEST(SmsSimulator, ContentCheckBalanceAndPasswordNeedASignOn)
{
    SmsGatewaySimulator g;
    g.setAccount(QStringLiteral("shop"), QStringLiteral("old"));
    g.setBalance(1234);
    g.setRefusedWords({QStringLiteral("违禁")});
    QByteArray error;
    int balance = 0;
    EXPECT_EQ(g.checkContent(Gbk::encode(QStringLiteral("你好")), error), SmsCode::NotSignedOn);
    EXPECT_EQ(g.modifyPwd("new"), SmsCode::NotSignedOn);
    EXPECT_NE(g.queryAccu(balance), 0);

    ASSERT_EQ(g.init("h", "shop", "old"), 0);
    EXPECT_EQ(g.checkContent(Gbk::encode(QStringLiteral("你好")), error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(g.checkContent(Gbk::encode(QStringLiteral("含违禁词")), error), SmsCode::ContentRefused);
    EXPECT_EQ(text(error), QStringLiteral("短信内容含有非法字符：违禁"));
    EXPECT_EQ(g.queryAccu(balance), 0);
    EXPECT_EQ(balance, 1234);
    EXPECT_EQ(g.modifyPwd("new"), 0);
    g.logout();
    EXPECT_EQ(g.init("h", "shop", "old"), SmsCode::WrongPassword);
    EXPECT_EQ(g.init("h", "shop", "new"), SmsCode::Done);
    EXPECT_EQ(g.calls().first(), QStringLiteral("SkCheckContent"));
}

TEST(OfflineGateway, EveryCallIsANetworkError)
{
    OfflineSmsGateway g;
    QByteArray error;
    int balance = 7;
    EXPECT_EQ(g.init("h", "u", "p"), SmsCode::NetworkError);
    EXPECT_EQ(send(g, QStringLiteral("1"), QStringLiteral("x")), SmsCode::NetworkError);
    EXPECT_EQ(g.queryAccu(balance), SmsCode::NetworkError);
    EXPECT_EQ(g.checkContent("x", error), SmsCode::NetworkError);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(g.modifyPwd("x"), SmsCode::NetworkError);
}
