// The string cipher of the IC-card password and where its keys come from.

#include "core/logic/util/DES.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString allCodes(int from, int to)
{
    QString s;
    for (int c = from; c <= to; ++c)
        s += QChar(char16_t(c));
    return s;
}

bool isUpperHex(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]*$"));
    return re.match(s).hasMatch();
}

// ---- the scheme ----

TEST(DesCipher, KnownVector)
{
    // s = 0x10; ((0x10 + 'a') % 255) ^ 'k' = 0x1A; ((0x1A + 'b') % 255) ^ 'e' = 0x19;
    // ((0x19 + 'c') % 255) ^ 'y' = 0x05.
    EXPECT_EQ(EncrypStr(QStringLiteral("abc"), QStringLiteral("key"), 0x10), QStringLiteral("101A1905"));
    EXPECT_EQ(UncrypStr(QStringLiteral("101A1905"), QStringLiteral("key")), QStringLiteral("abc"));
    EXPECT_EQ(UncrypStr(QStringLiteral("101a1905"), QStringLiteral("key")), QStringLiteral("abc"));
    // The modulus is 255: 0xF0 + 'a' wraps to 0x52 (0x39 after the key), not 0x51 (0x3A).
    EXPECT_EQ(EncrypStr(QStringLiteral("a"), QStringLiteral("k"), 0xF0), QStringLiteral("F039"));
}

TEST(DesCipher, RoundTripsEveryCodeFrom1To254)
{
    struct Case { QString text; QString key; };
    const Case cases[] = {
        {allCodes(1, 254), QStringLiteral("abcdef")},
        {QStringLiteral("123456789012"), QStringLiteral("abcdef")},   // a 12-character card password
        {QStringLiteral("ffffff"), QStringLiteral("abcdef")},          // a 6-character one
        {QStringLiteral("x"), QStringLiteral("z")},
        {QStringLiteral("ab"), QStringLiteral("longerthanthetext")},
        {allCodes(1, 254), QString(QChar(char16_t(255)))},           // key char with all bits set
    };
    for (const Case &c : cases) {
        for (int start : {0, 1, 127, 254, 255}) {
            const QString cipher = EncrypStr(c.text, c.key, quint8(start));
            EXPECT_EQ(cipher.size(), 2 + 2 * c.text.size());
            EXPECT_TRUE(isUpperHex(cipher)) << cipher.toStdString();
            EXPECT_EQ(UncrypStr(cipher, c.key), c.text) << "start " << start;
            EXPECT_EQ(UncrypStr(cipher.toLower(), c.key), c.text) << "start " << start;
        }
        const QString random = EncrypStr(c.text, c.key);
        EXPECT_EQ(UncrypStr(random, c.key), c.text);
    }
    const QString password = QStringLiteral("123456789012");
    EXPECT_EQ(EncrypStr(password, QStringLiteral("abcdef")).size(), 26);
}

TEST(DesCipher, KeyIsReusedFromItsFirstCharacter)
{
    const QString text = QStringLiteral("1234567");
    const QString six = EncrypStr(text, QStringLiteral("abcdef"), 0x42);
    // The seventh character takes the first key character again...
    EXPECT_EQ(six, EncrypStr(text, QStringLiteral("abcdefa"), 0x42));
    // ...and only the seventh pair depends on a seventh key character.
    const QString other = EncrypStr(text, QStringLiteral("abcdefb"), 0x42);
    EXPECT_EQ(other.left(14), six.left(14));
    EXPECT_NE(other.mid(14), six.mid(14));
}

TEST(DesCipher, StartValueIsRandomOverAByte)
{
    QSet<QString> starts;
    QSet<QString> ciphers;
    for (int i = 0; i < 600; ++i) {
        const QString cipher = EncrypStr(QStringLiteral("123456"), QStringLiteral("abcdef"));
        starts.insert(cipher.left(2));
        ciphers.insert(cipher);
    }
    // 600 draws from 256 values leave about 24 unseen; a fixed or narrow start leaves most.
    EXPECT_GT(starts.size(), 180);
    EXPECT_EQ(ciphers.size(), starts.size());   // the start value decides the rest
}

TEST(DesCipher, CodesOutsideOneTo254)
{
    const QString key = QStringLiteral("abcdef");
    const QChar c255(char16_t(255));
    // 255 comes back as 255...
    EXPECT_EQ(UncrypStr(EncrypStr(QString(c255), key, 0x00), key), QString(c255));
    // ...except after a step whose value was 255, where it comes back as 0.
    EXPECT_EQ(UncrypStr(EncrypStr(QString(c255), key, 0xFF), key), QString(QChar(char16_t(0))));

    // A code above 255 comes back as its code mod 255, and 255 for a multiple of 255.
    const QString chinese = QStringLiteral("会员卡");
    QString expected;
    for (QChar c : chinese)
        expected += QChar(char16_t(c.unicode() % 255 == 0 ? 255 : c.unicode() % 255));
    EXPECT_EQ(UncrypStr(EncrypStr(chinese, key, 0x00), key), expected);
    EXPECT_EQ(UncrypStr(EncrypStr(QString(QChar(char16_t(510))), key, 0x00), key), QString(c255));
    EXPECT_EQ(expected.at(0), QChar(u'i'));   // 会 is U+4F1A = 20250 = 79 * 255 + 105
}

TEST(DesCipher, WrongKeyGivesAnotherTextOfTheSameLength)
{
    const QString text = QStringLiteral("123456789012");
    const QString cipher = EncrypStr(text, QStringLiteral("abcdef"));
    for (const QString &wrong : {QStringLiteral("abcdeg"), QStringLiteral("bbcdef"), QStringLiteral("abc")}) {
        const QString plain = UncrypStr(cipher, wrong);
        EXPECT_EQ(plain.size(), text.size());
        EXPECT_NE(plain, text) << wrong.toStdString();
    }
}

TEST(DesCipher, EmptyAndOddTexts)
{
    const QString key = QStringLiteral("abcdef");
    EXPECT_EQ(UncrypStr(QString(), key), QString());
    EXPECT_EQ(UncrypStr(QString(), QString()), QString());

    // An empty text enciphers to the start value alone, which does not decipher.
    const QString empty = EncrypStr(QString(), key, 0x3C);
    EXPECT_EQ(empty, QStringLiteral("3C"));
    EXPECT_THROW(UncrypStr(empty, key), PlatformError);

    // A single trailing digit is ignored; a text too short for one pair is refused.
    const QString cipher = EncrypStr(QStringLiteral("abc"), key, 0x10);
    EXPECT_EQ(UncrypStr(cipher + u'7', key), QStringLiteral("abc"));
    for (const char *bad : {"1", "3C4", "ZZ01", "10G1", "10 1", "101A19-5", "１０1A"})
        EXPECT_THROW(UncrypStr(QString::fromUtf8(bad), key), PlatformError) << bad;
}

// ---- keys ----

TEST(DesKeys, EmptyKeyMeansTheDefaultKey)
{
    const QString text = QStringLiteral("654321");
    const QString defaultKey = DesSettings::defaultKey();
    EXPECT_FALSE(defaultKey.isEmpty());
    EXPECT_EQ(UncrypStr(EncrypStr(text, QString()), defaultKey), text);
    EXPECT_EQ(UncrypStr(EncrypStr(text, defaultKey), QString()), text);
    EXPECT_EQ(EncrypStr(text, QString(), 7), EncrypStr(text, defaultKey, 7));
}

TEST(DesKeys, OneArgumentFormsUseTheSettingsKey)
{
    const QString text = QStringLiteral("123456789012");
    EXPECT_EQ(UncrypStr(EncrypStr(text), DesSettings::key()), text);
    EXPECT_EQ(UncrypStr(EncrypStr(text, DesSettings::key())), text);
    EXPECT_NE(DesSettings::key(), DesSettings::defaultKey());
}

TEST(DesKeys, KeysComeFromTheIniFileWithTheBuiltInsAsFallback)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Sys_Setup.ini"));
    {
        IniFile ini(path);   // no file yet
        EXPECT_EQ(DesSettings::key(ini), DesSettings::BuiltInKey);
        EXPECT_EQ(DesSettings::defaultKey(ini), DesSettings::BuiltInDefaultKey);
    }
    {
        IniFile ini(path);
        ASSERT_TRUE(ini.writeString(QStringLiteral("IC"), QStringLiteral("ICPWD"), QStringLiteral("00")));
        ASSERT_TRUE(ini.writeString(QStringLiteral("DES"), QStringLiteral("Key"), QStringLiteral("mnopqr")));
        ASSERT_TRUE(ini.writeString(QStringLiteral("DES"), QStringLiteral("DefaultKey"), QString()));
    }
    IniFile ini(path);
    EXPECT_EQ(DesSettings::key(ini), QStringLiteral("mnopqr"));
    EXPECT_EQ(DesSettings::defaultKey(ini), DesSettings::BuiltInDefaultKey);   // empty = unset
}

TEST(DesKeys, KeysBeyondOneByteAreRefused)
{
    const QString wide = QStringLiteral("密钥");
    EXPECT_THROW(EncrypStr(QStringLiteral("123456"), wide), PlatformError);
    EXPECT_THROW(UncrypStr(QStringLiteral("101A"), wide), PlatformError);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Sys_Setup.ini"));
    {
        IniFile ini(path);
        ASSERT_TRUE(ini.writeString(QStringLiteral("DES"), QStringLiteral("Key"), wide));
    }
    IniFile ini(path);
    EXPECT_THROW(DesSettings::key(ini), PlatformError);
}

} // namespace
