#pragma once
// The short code of a name, as the lists search it beside number and name: the first letter
// of the pinyin of each common Chinese character, letters upper-cased and digits kept; other
// characters (rare characters, punctuation, spaces) give nothing.

#include <QString>

namespace Shorthand {

// At most maxBytes characters (each initial is one byte).
QString of(const QString &name, int maxBytes = 50);

} // namespace Shorthand
