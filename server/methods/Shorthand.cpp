#include "server/methods/Shorthand.h"

#include "platform/text/Gbk.h"

namespace {

// First code of each initial's run in the first level of GB2312 (letters I, U and V start
// no syllable), and the end of that level.
struct Run
{
    quint16 from;
    char letter;
};
constexpr Run Runs[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
};
constexpr quint16 LevelOneEnd = 0xD7F9;

char initialOf(QChar c)
{
    const QByteArray b = Gbk::encode(QString(c));
    if (b.size() != 2)
        return 0;
    const quint16 code = quint16((quint8(b[0]) << 8) | quint8(b[1]));
    if (code < Runs[0].from || code > LevelOneEnd)
        return 0;
    char letter = 0;
    for (const Run &r : Runs) {
        if (code < r.from)
            break;
        letter = r.letter;
    }
    return letter;
}

} // namespace

QString NameShorthand(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.unicode() < 128) {
            if (c.isLetterOrNumber())
                out += c.toUpper();
        } else if (const char l = initialOf(c)) {
            out += QLatin1Char(l);
        }
    }
    return out;
}
