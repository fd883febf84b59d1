/*
 * Scrambles and unscrambles text with a character-chaining scheme keyed by a text from
 * Sys_Setup.ini. The one-argument forms read DesSettings::key() from the file on each call, and an
 * empty explicit key falls back to the file's default key. EncrypStr writes the start value, then
 * one hex pair per character, each pair depending on the one before it. UncrypStr undoes this pair
 * by pair, using the pair it read before as the previous value.
 */
#include "core/logic/util/DES.h"

#include "core/logic/session/Folders.h"

#include "platform/ini/IniFile.h"
#include "platform/text/Error.h"

#include <QRandomGenerator>

namespace {

// Every value written stays within one byte only when the key's characters do.
void requireSingleByte(const QString &key, const QString &where)
{
    for (QChar c : key)
        if (c.unicode() > 255)
            throw PlatformError(QStringLiteral("%1只能使用单字节字符").arg(where));
}

// An empty stored value means the built-in key. A non-empty value is checked, and its error names
// the file, the section and the entry.
QString storedKey(const IniFile &ini, const QString &name, const QString &builtIn)
{
    const QString value = ini.readString(DesSettings::Section, name);
    if (value.isEmpty())
        return builtIn;
    requireSingleByte(value, QStringLiteral("%1 [%2] %3 的密钥")
                                 .arg(ini.fileName(), DesSettings::Section, name));
    return value;
}

QString effectiveKey(const QString &key)
{
    if (key.isEmpty())
        return DesSettings::defaultKey();
    requireSingleByte(key, QStringLiteral("密钥"));
    return key;
}

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The two digits at pos; anything else is the conversion error the stored text gets.
int readPair(const QString &src, qsizetype pos)
{
    const QString pair = src.mid(pos, 2);
    const int hi = pair.size() == 2 ? hexDigit(pair.at(0)) : -1;
    const int lo = pair.size() == 2 ? hexDigit(pair.at(1)) : -1;
    if (hi < 0 || lo < 0)
        throw PlatformError(QStringLiteral("“%1”不是有效的十六进制数").arg(pair));
    return hi * 16 + lo;
}

} // namespace

namespace DesSettings {
QString iniFile() { return DataFile(QStringLiteral("Sys_Setup.ini")); }
QString key(const IniFile &ini) { return storedKey(ini, KeyName, BuiltInKey); }
QString defaultKey(const IniFile &ini) { return storedKey(ini, DefaultKeyName, BuiltInDefaultKey); }
QString key() { return key(IniFile(iniFile())); }
QString defaultKey() { return defaultKey(IniFile(iniFile())); }
} // namespace DesSettings

QString EncrypStr(const QString &Src)
{
    return EncrypStr(Src, DesSettings::key());
}

QString UncrypStr(const QString &Src)
{
    return UncrypStr(Src, DesSettings::key());
}

QString EncrypStr(const QString &Src, const QString &Key)
{
    return EncrypStr(Src, Key, quint8(QRandomGenerator::global()->bounded(256)));
}

// Example: start 16, key "A" (65) and text "B" (66). (16 + 66) % 255 = 82 and 82 ^ 65 = 19, so the
// output is "1013".
QString EncrypStr(const QString &Src, const QString &Key, quint8 start)
{
    const QString key = effectiveKey(Key);
    int s = start;
    QString out = hexByte(s);
    out.reserve(2 + 2 * Src.size());
    qsizetype k = 0;
    for (QChar c : Src) {
        // The modulus is 255, not 256: that is what the stored texts were made with.
        s = ((s + c.unicode()) % 255) ^ key.at(k).unicode();
        out += hexByte(s);
        k = (k + 1) % key.size();
    }
    return out;
}

QString UncrypStr(const QString &Src, const QString &Key)
{
    if (Src.isEmpty())
        return QString();
    const QString key = effectiveKey(Key);
    int p = readPair(Src, 0);
    QString out;
    qsizetype k = 0;
    qsizetype pos = 2;
    // The loop runs while a whole pair remains, so an odd trailing digit is dropped. "10" on its
    // own raises, because readPair finds no pair at position 2.
    do {   // the first pair after the start value is always read
        const int e = readPair(Src, pos);
        const int t = e ^ key.at(k).unicode();
        // Undoes the modular add. t is (p + c) % 255, so c = t - p, with 255 added when t is not
        // above p. With "1013" and key "A": t = 19 ^ 65 = 82, and 82 - 16 = 66, which is "B".
        out += QChar(char16_t(t > p ? t - p : t - p + 255));
        p = e;
        k = (k + 1) % key.size();
        pos += 2;
    } while (pos + 1 < Src.size());
    return out;
}
