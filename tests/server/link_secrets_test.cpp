// What a relay between a till and the real server sees of the secrets that cross the link:
// the operator's password at sign-on and its change, a new operator's password, the sign-on
// token presented again on a new connection, the till's id. A relay that only forwards sees
// none of them; one that ends TLS with a key of its own (a till that pinned nothing takes it)
// sees all, which shows the search would find them.

#include "Relay.h"
#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"

#include <gtest/gtest.h>

namespace {

const QString AdminPassword = QStringLiteral("Adm1n-秘密-pw");
const QString NewPassword = QStringLiteral("N3w-密码-pw");
const QString OperatorPassword = QStringLiteral("Op-口令-pw");
const QString Till = QStringLiteral("qzorin-5EC2E75EC2E75EC2E75EC2E75EC2E75E");

int call(Rpc::Client &c, const QString &method, QCborArray p)
{
    return int(c.call(method, p).toInteger(-99));
}

TEST(LinkSecrets, ARelayThatOnlyForwardsSeesNoSecret)
{
    ServerProcess server(AdminPassword);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    for (Relay::Sight sight : {Relay::Sight::Bytes, Relay::Sight::Plain}) {
        const bool reads = sight == Relay::Sight::Plain;
        SCOPED_TRACE(reads ? "a relay that ends TLS" : "a relay that forwards");
        Relay relay(server.port(), sight);
        relay.setRecording(true);
        const QString password = reads ? NewPassword : AdminPassword;
        const QString changed = reads ? AdminPassword : NewPassword;

        Rpc::Client till;
        till.open(QStringLiteral("127.0.0.1"), relay.port(), Till, ServerProcess::password());
        QCborArray signOn{QString(), QStringLiteral("admin"), Till, 0, password};
        ASSERT_EQ(till.call(QStringLiteral("czydl"), signOn).toInteger(-99), 0);
        ASSERT_EQ(call(till, QStringLiteral("ChangePassword"), {QString(), password, changed}), 0);
        // The token of the new password, which the change hands out in place of the first.
        QCborArray tokenParams{QString()};
        ASSERT_EQ(till.call(QStringLiteral("GetSignOnToken"), tokenParams).toInteger(-99), 0);
        const QString token = RpcValue::toText(tokenParams.at(0));
        ASSERT_FALSE(token.isEmpty());
        const QString newId = reads ? QStringLiteral("0091") : QStringLiteral("0092");
        ASSERT_EQ(call(till, QStringLiteral("AddOperator"),
                       {newId, QStringLiteral("夜班") + newId, OperatorPassword, QStringLiteral("10000000000001"),
                        QStringLiteral("01000000000000010"), QStringLiteral("001000000"), QStringLiteral("00010000"),
                        QStringLiteral("1110111111"), QStringLiteral("02"), QStringLiteral("东门店")}),
                  0);

        // A new connection carries the sign-on over with the token.
        Rpc::Client again;
        again.open(QStringLiteral("127.0.0.1"), relay.port(), Till, ServerProcess::password());
        ASSERT_EQ(call(again, QStringLiteral("ResumeSignOn"), {QString(), token}), 0);

        const QByteArray seen = relay.tillBytes();
        ASSERT_GT(seen.size(), 0);
        struct Secret { const char *name; QByteArray bytes; } secrets[] = {
            {"the sign-on password", password.toUtf8()},
            {"the new password", changed.toUtf8()},
            {"the new operator's password", OperatorPassword.toUtf8()},
            {"the sign-on token", token.toUtf8()},
            {"the till's id", Till.toUtf8()},
            {"a method's name", QByteArrayLiteral("TServerMethods1.")},
        };
        for (const Secret &s : secrets)
            EXPECT_EQ(seen.contains(s.bytes), reads) << s.name;
        EXPECT_FALSE(seen.contains(ServerProcess::password().toUtf8())) << "the session password never travels";
    }
}

// A till that pinned the server's certificate does not talk through a relay that ends TLS.
TEST(LinkSecrets, APinnedTillRefusesARelayThatEndsTls)
{
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Rpc::Client direct;
    direct.open(QStringLiteral("127.0.0.1"), server.port(), Till, ServerProcess::password());
    const QString pin = direct.serverFingerprint();
    EXPECT_TRUE(server.log().contains(pin)) << "the server shows its fingerprint at its start";

    Relay relay(server.port(), Relay::Sight::Plain);
    relay.setRecording(true);
    Rpc::Client till;
    till.setPinnedFingerprint(pin);
    EXPECT_THROW(till.open(QStringLiteral("127.0.0.1"), relay.port(), Till, ServerProcess::password()), Rpc::CertificateChanged);
    EXPECT_FALSE(relay.tillBytes().contains(Till.toUtf8())) << "the till said nothing to it";
}

} // namespace
