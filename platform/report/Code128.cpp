#include "platform/report/Code128.h"

namespace {

// Bar and space widths of the 107 symbols, from symbol 0 to the stop.
const char *const Patterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

constexpr int CodeC = 99;  // switch to code set C
constexpr int CodeB = 100; // switch to code set B

int digitRun(const QString &text, int from)
{
    int n = 0;
    while (from + n < text.size() && text.at(from + n).isDigit() && text.at(from + n).unicode() < 128)
        ++n;
    return n;
}

} // namespace

namespace Code128 {

QList<int> encode(const QString &text)
{
    if (text.isEmpty())
        return {};
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return {};

    // Code set C packs two digits in a symbol: worth it for a whole text of digits (even
    // length) or for a run of at least six digits inside a text.
    QList<int> out;
    bool inC = false;
    int i = 0;
    const int lead = digitRun(text, 0);
    if (lead >= 4 && lead % 2 == 0) {
        out << StartC;
        inC = true;
    } else {
        out << StartB;
    }
    while (i < text.size()) {
        const int run = digitRun(text, i);
        if (!inC && run >= 6) {
            out << CodeC;
            inC = true;
        }
        if (inC) {
            if (run >= 2) {
                out << text.mid(i, 2).toInt();
                i += 2;
                continue;
            }
            out << CodeB;
            inC = false;
        }
        out << int(text.at(i).unicode()) - 32;
        ++i;
    }
    out << checkSymbol(out) << Stop;
    return out;
}

int checkSymbol(const QList<int> &startAndData)
{
    if (startAndData.isEmpty())
        return 0;
    long sum = startAndData.first();
    for (int i = 1; i < startAndData.size(); ++i)
        sum += long(i) * startAndData.at(i);
    return int(sum % 103);
}

QString pattern(int symbol)
{
    if (symbol < 0 || symbol > Stop)
        return QString();
    return QLatin1String(Patterns[symbol]);
}

QList<int> modules(const QList<int> &symbols)
{
    QList<int> widths;
    for (int s : symbols)
        for (QChar c : pattern(s))
            widths << c.digitValue();
    return widths;
}

} // namespace Code128
