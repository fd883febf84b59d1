#include "server/methods/Shorthand.h"

#include "platform/text/Gbk.h"

#include <array>

namespace {

// The first-level characters of GB2312 (0xB0A1 to 0xD7F9) are ordered by their pinyin, so
// the code of each character falls into the range of its initial. The initials I, U and V
// begin no syllable.
struct Range
{
    int from;
    char initial;
};
constexpr std::array<Range, 23> Ranges{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};
constexpr int LastFirstLevel = 0xD7F9;

char initialOf(const QChar c)
{
    if (c.unicode() < 0x80) {
        const char a = char(c.unicode());
        if (a >= 'a' && a <= 'z')
            return char(a - 'a' + 'A');
        if ((a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9'))
            return a;
        return 0;
    }
    const QByteArray b = Gbk::encode(QString(c));
    if (b.size() != 2)
        return 0;
    const int code = (uchar(b[0]) << 8) | uchar(b[1]);
    if (code < Ranges.front().from || code > LastFirstLevel)
        return 0;
    char found = 0;
    for (const Range &r : Ranges) {
        if (code < r.from)
            break;
        found = r.initial;
    }
    return found;
}

} // namespace

namespace Shorthand {

QString of(const QString &name, int maxBytes)
{
    QString out;
    for (const QChar c : name) {
        if (out.size() >= maxBytes)
            break;
        if (const char i = initialOf(c))
            out.append(QLatin1Char(i));
    }
    return out;
}

} // namespace Shorthand
