/*
 * Hashes and checks operator passwords. hash draws a 16-byte salt and writes the iteration count,
 * salt and derived key as '$'-separated fields after the scheme name. verify splits that text
 * again and re-derives the key with the stored salt and count. matches chooses between verify and
 * an exact comparison of clear text. Both comparisons use CRYPTO_memcmp, whose time does not
 * depend on where the bytes differ. derive feeds each pad through SHA-256 once and copies those
 * states for every HMAC.
 */
#include "server/methods/Password.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

// The SHA-256 state is kept by value: OpenSSL's own PBKDF2 allocates twice per iteration,
// which costs little natively but most of a sign-on under a checking allocator (and of the
// sanitized test suite with it). The low-level calls are deprecated, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>

namespace {

constexpr int BlockSize = 64;

// PBKDF2-HMAC-SHA256 for one block of output (32 bytes): the inner and outer HMAC states
// are worked out once from the key, each iteration then costs two compressions.
QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    QByteArray key = plain.toUtf8();
    // HMAC first hashes a key longer than one SHA-256 block down to 32 bytes; a shorter key is
    // zero-padded by the pad arrays below.
    if (key.size() > BlockSize) {
        std::array<unsigned char, SHA256_DIGEST_LENGTH> shortKey{};
        SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), shortKey.data());
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        key = QByteArray(reinterpret_cast<const char *>(shortKey.data()), int(shortKey.size()));
    }
    std::array<unsigned char, BlockSize> innerPad{}, outerPad{};
    innerPad.fill(0x36);
    outerPad.fill(0x5c);
    for (qsizetype i = 0; i < key.size(); ++i) {
        innerPad[size_t(i)] ^= static_cast<unsigned char>(key[i]);
        outerPad[size_t(i)] ^= static_cast<unsigned char>(key[i]);
    }
    // Each context has already taken one block of pad, so a copy of it saves that compression on
    // every call.
    SHA256_CTX inner, outer;
    SHA256_Init(&inner);
    SHA256_Update(&inner, innerPad.data(), innerPad.size());
    SHA256_Init(&outer);
    SHA256_Update(&outer, outerPad.data(), outerPad.size());
    OPENSSL_cleanse(innerPad.data(), innerPad.size());
    OPENSSL_cleanse(outerPad.data(), outerPad.size());
    OPENSSL_cleanse(key.data(), size_t(key.size()));

    std::array<unsigned char, SHA256_DIGEST_LENGTH> u{}, innerSum{}, sum{};
    // hmac leaves HMAC(key, a||b) in u; b is given only for the first block index.
    const auto hmac = [&](const unsigned char *a, size_t an, const unsigned char *b, size_t bn) {
        SHA256_CTX c = inner;
        SHA256_Update(&c, a, an);
        if (bn > 0)
            SHA256_Update(&c, b, bn);
        SHA256_Final(innerSum.data(), &c);
        c = outer;
        SHA256_Update(&c, innerSum.data(), innerSum.size());
        SHA256_Final(u.data(), &c);
        OPENSSL_cleanse(&c, sizeof c);
    };
    // The big-endian block index 1 ends the first input, salt||INT(1); one 32-byte block is the
    // whole output.
    static constexpr unsigned char firstBlock[4] = {0, 0, 0, 1};
    hmac(reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()), firstBlock, sizeof firstBlock);
    sum = u;
    // U1 is already in sum, so one iteration gives U1 alone; each further U is the HMAC of the one
    // before, XORed into sum.
    for (int k = 1; k < iterations; ++k) {
        hmac(u.data(), u.size(), nullptr, 0);
        for (size_t j = 0; j < sum.size(); ++j)
            sum[j] ^= u[j];
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(innerSum.data(), innerSum.size());
    return QByteArray(reinterpret_cast<const char *>(sum.data()), int(sum.size()));
}

} // namespace

namespace Password {

QString hash(const QString &plain, int iterations)
{
    QByteArray salt(16, '\0');
    // The 16 bytes are filled as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(plain, salt, iterations).toBase64()));
}

bool isHash(const QString &stored)
{
    // Three '$' mean exactly four fields, so verify can read parts[1] to parts[3].
    return stored.startsWith(QLatin1String("pbkdf2-sha256$")) && stored.count(QLatin1Char('$')) == 3;
}

bool verify(const QString &plain, const QString &stored)
{
    if (!isHash(stored))
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count is bounded, so a stored text cannot ask for an unbounded derivation;
    // "pbkdf2-sha256$0$…" fails here.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray want = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray got = derive(plain, salt, iterations);
    // The size check comes first because CRYPTO_memcmp compares two buffers of one length.
    return want.size() == got.size() && CRYPTO_memcmp(want.constData(), got.constData(), size_t(got.size())) == 0;
}

bool matches(const QString &typed, const QString &stored, bool clearTextAllowed)
{
    if (isHash(stored))
        return verify(typed, stored);
    if (!clearTextAllowed)
        return false;
    const QByteArray x = typed.toUtf8(), y = stored.toUtf8();
    return x.size() == y.size() && CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace Password
