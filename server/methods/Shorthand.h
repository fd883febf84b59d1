#pragma once
// The short code of a name (简码), as every goods and member search matches it with LIKE:
// the initial letter of each common Chinese character (the first level of GB2312, which is
// ordered by pronunciation), letters in upper case and digits as they are; anything else
// is left out.

#include <QString>

QString NameShorthand(const QString &name);
