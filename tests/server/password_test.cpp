// Operator and member passwords are checked against hashes that OpenSSL's PBKDF2 made:
// stored files hold them, so our own loop must give the same bytes for every kind of key.

#include "server/methods/Password.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

QString stored(const QString &plain, const QByteArray &salt, int iterations)
{
    const QByteArray p = plain.toUtf8();
    QByteArray out(32, '\0');
    PKCS5_PBKDF2_HMAC(p.constData(), int(p.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                      reinterpret_cast<unsigned char *>(out.data()));
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(out.toBase64()));
}

} // namespace

TEST(Password, HashesMadeByOpenSslVerifyForKeysOfEveryLength)
{
    const QByteArray salt = QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f0");
    const struct {
        QString plain;
        int iterations;
    } cases[] = {
        {QString(), 1},
        {QStringLiteral("secret"), 2},
        {QStringLiteral("secret"), 1000},
        {QString(64, QLatin1Char('k')), 3},    // a key as long as the block
        {QString(65, QLatin1Char('k')), 3},    // one longer: hashed first
        {QString(40, QChar(0x6536)), 5},       // 120 bytes of UTF-8
    };
    for (const auto &c : cases) {
        const QString s = stored(c.plain, salt, c.iterations);
        EXPECT_TRUE(Password::verify(c.plain, s)) << c.plain.size() << " chars, " << c.iterations << " iterations";
        EXPECT_FALSE(Password::verify(c.plain + QLatin1Char('x'), s)) << c.plain.size() << " chars";
    }
    // The published vector: PBKDF2-HMAC-SHA256("passwd", "salt", 1), its first 32 bytes.
    const QByteArray vector = QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    EXPECT_TRUE(Password::verify(QStringLiteral("passwd"), QStringLiteral("pbkdf2-sha256$1$%1$%2")
                                                              .arg(QString::fromLatin1(QByteArray("salt").toBase64()),
                                                                   QString::fromLatin1(vector.toBase64()))));
}

TEST(Password, AHashVerifiesItsOwnPasswordOnlyAndIsSaltedAnew)
{
    const QString a = Password::hash(QStringLiteral("pw"), 50);
    const QString b = Password::hash(QStringLiteral("pw"), 50);
    EXPECT_NE(a, b);
    EXPECT_TRUE(Password::verify(QStringLiteral("pw"), a));
    EXPECT_TRUE(Password::verify(QStringLiteral("pw"), b));
    EXPECT_FALSE(Password::verify(QStringLiteral("pW"), a));
    EXPECT_FALSE(Password::verify(QStringLiteral("pw"), QStringLiteral("pbkdf2-sha256$0$AAAA$AAAA")));
}
