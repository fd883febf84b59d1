#pragma once
// DES: the keyed scrambler that keeps the IC-card password out of plain sight in the server
// table (Sys_Setup.IC_MM) and in "Sys_Setup.ini" [IC] ICPWD. It is the unit's own scheme,
// not the DES block cipher: each character is chained to the previous output value and
// written as two hexadecimal digits after a random start value, so the cipher text of n
// characters has 2 + 2n digits and differs from call to call.
//
// Only characters with codes 1 to 254 are sure to come back unchanged; a code above 255
// comes back as its code mod 255 (255 for 0).

#include <QString>
#include <QtGlobal>

class IniFile;

// The keys live in "Sys_Setup.ini" (DataFile), section [DES], beside the [IC]
// section whose password they scramble:
//   Key         the key the IC-card settings encipher with;
//   DefaultKey  the key used when a routine is given an empty key.
// An absent or empty value means the built-in key. The cipher texts stored in the server
// table are shared by every till of a shop, so every till must hold the same keys; a till
// that has never set them must still read what the others stored, hence the built-in
// fallback. A key must consist of single-byte characters (codes 1 to 255); a stored key
// that does not raises PlatformError.
namespace DesSettings {
inline const QString Section = QStringLiteral("DES");
inline const QString KeyName = QStringLiteral("Key");
inline const QString DefaultKeyName = QStringLiteral("DefaultKey");
inline const QString BuiltInKey = QStringLiteral("qzorin");
inline const QString BuiltInDefaultKey = QStringLiteral("jlshyk");

QString iniFile();                      // "Sys_Setup.ini" in the shop's own folder (DataFile)
QString key();                          // read from iniFile()
QString defaultKey();
QString key(const IniFile &ini);        // read from the given file
QString defaultKey(const IniFile &ini);
} // namespace DesSettings

// With the key of DesSettings::key().
QString EncrypStr(const QString &Src);
QString UncrypStr(const QString &Src);

// With an explicit key; an empty Key means DesSettings::defaultKey(). A key with a
// character above code 255 raises PlatformError.
QString EncrypStr(const QString &Src, const QString &Key);
// Cipher text in either case; an empty Src gives an empty text. Text that is not pairs of
// hexadecimal digits, or has no pair after the start value, raises PlatformError; a single
// trailing digit is ignored.
QString UncrypStr(const QString &Src, const QString &Key);

// As EncrypStr with the given start value in place of a random one: the same input then
// always gives the same cipher text.
QString EncrypStr(const QString &Src, const QString &Key, quint8 start);
