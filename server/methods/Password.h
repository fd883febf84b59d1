#pragma once
// Operator passwords are kept as salted PBKDF2-SHA256 hashes:
//   "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>"
// An empty password is hashed like any other, so the stored column never shows it.

#include <QString>

namespace Password {

QString hash(const QString &plain, int iterations = 120000);
bool verify(const QString &plain, const QString &stored);
// True when the stored text is one of our hashes (not a clear password from an old file).
bool isHash(const QString &stored);
// The typed password against the stored form: a hash is verified; a text kept in clear is
// compared exactly (in constant time), and only when clearTextAllowed.
bool matches(const QString &typed, const QString &stored, bool clearTextAllowed);

} // namespace Password
