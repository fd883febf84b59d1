#include "platform/text/TextFormat.h"
#include "platform/text/DecimalDigits.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using DecimalDigits::Digits;
using DecimalDigits::Tie;

namespace TextFormat {

namespace {

// The pieces of a FormatFloat pattern this program uses: literal text around one number
// made of '0' (digit always shown), '#' (digit shown when significant), '.' and ','.
struct NumberPattern
{
    QString prefix;
    QString suffix;
    int minIntDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool thousands = false;
    bool hasDigits = false;
};

NumberPattern parsePattern(const QString &pattern)
{
    NumberPattern p;
    bool point = false;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (p.hasDigits ? p.suffix : p.prefix) += c;
            continue;
        }
        switch (c.unicode()) {
        case u'"':
        case u'\'':
            quote = c;
            break;
        case u'0':
        case u'#':
            p.hasDigits = true;
            if (point) {
                ++p.maxDecimals;
                if (c == u'0')
                    p.minDecimals = p.maxDecimals;
            } else if (c == u'0') {
                ++p.minIntDigits;
            }
            break;
        case u'.':
            point = true;
            break;
        case u',':
            if (!point)
                p.thousands = true;
            break;
        default:
            (p.hasDigits ? p.suffix : p.prefix) += c;
        }
    }
    return p;
}

QString groupThousands(const std::string &digits)
{
    QString out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += QLatin1Char(digits[i]);
    }
    return out;
}

QString formatDigits(const NumberPattern &p, const Digits &d)
{
    const std::string units = DecimalDigits::scaledMagnitude(d, p.maxDecimals, Tie::AwayFromZero);
    const size_t decimals = size_t(p.maxDecimals);
    std::string intPart = units.size() > decimals ? units.substr(0, units.size() - decimals) : "0";
    std::string fraction = units.size() > decimals ? units.substr(units.size() - decimals)
                                                   : std::string(decimals - units.size(), '0') + units;
    const bool zero = units == "0";

    while (fraction.size() > size_t(p.minDecimals) && fraction.back() == '0')
        fraction.pop_back();
    if (intPart == "0" && p.minIntDigits == 0)
        intPart.clear();
    if (intPart.size() < size_t(p.minIntDigits))
        intPart.insert(0, size_t(p.minIntDigits) - intPart.size(), '0');

    QString number = p.thousands ? groupThousands(intPart) : QString::fromLatin1(intPart);
    if (!fraction.empty())
        number += u'.' + QString::fromLatin1(fraction);
    const QString sign = d.negative && !zero ? QStringLiteral("-") : QString();
    return sign + p.prefix + number + p.suffix;
}

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Delphi's general format: fixed notation while the value has at most `precision` digits
// before the point and is at least 0.0001, scientific otherwise.
QString generalFormat(Digits d, int precision)
{
    d = DecimalDigits::roundSignificant(d, precision, Tie::AwayFromZero);
    if (d.isZero())
        return QStringLiteral("0");
    const QString digits = QString::fromLatin1(d.digits);
    const int n = int(digits.size());
    QString text;
    if (d.pointPos > precision || d.pointPos < -3) {
        text = digits.left(1);
        if (n > 1)
            text += u'.' + digits.mid(1);
        text += u'E' + QString::number(d.pointPos - 1);
    } else if (d.pointPos <= 0) {
        text = QStringLiteral("0.") + QString(-d.pointPos, u'0') + digits;
    } else if (d.pointPos >= n) {
        text = digits + QString(d.pointPos - n, u'0');
    } else {
        text = digits.left(d.pointPos) + u'.' + digits.mid(d.pointPos);
    }
    return d.negative ? u'-' + text : text;
}

bool parseInt64(QStringView text, int64_t *out)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return false;
    const QByteArray latin = text.toLatin1();
    uint64_t magnitude = 0;
    const auto res = std::from_chars(latin.data(), latin.data() + latin.size(), magnitude, base);
    if (res.ec != std::errc() || res.ptr != latin.data() + latin.size())
        return false;
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    *out = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return true;
}

// [+|-] digits [. digits] [E [+|-] digits], with digits on at least one side of the point.
bool isDecimalNumber(QStringView t)
{
    qsizetype i = 0;
    const auto digitsFrom = [&t, &i] {
        const qsizetype start = i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype mantissa = digitsFrom();
    if (i < t.size() && t[i] == u'.') {
        ++i;
        mantissa += digitsFrom();
    }
    if (mantissa == 0)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        if (digitsFrom() == 0)
            return false;
    }
    return i == t.size();
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

} // namespace

QString formatFloat(const QString &pattern, double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const NumberPattern p = parsePattern(pattern);
    if (!p.hasDigits)
        return pattern.isEmpty() ? floatToStr(value) : p.prefix;
    return formatDigits(p, DecimalDigits::shortest(value));
}

QString formatCurrency(const QString &pattern, Currency value)
{
    const NumberPattern p = parsePattern(pattern);
    if (!p.hasDigits)
        return pattern.isEmpty() ? currToStr(value) : p.prefix;
    return formatDigits(p, DecimalDigits::fromScaled(value.raw(), 4));
}

QString money2(double value)
{
    return formatFloat(QStringLiteral("0.00"), value);
}

QString money2(Currency value)
{
    return formatCurrency(QStringLiteral("0.00"), value);
}

QString floatToStr(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    return generalFormat(DecimalDigits::shortest(value), 15);
}

QString currToStr(Currency value)
{
    return value.toString();
}

QString yuan(double value)
{
    return money2(value) + u'元';
}

QString yuan(Currency value)
{
    return money2(value) + u'元';
}

QString dateText(const QDate &d)
{
    if (!d.isValid())
        return QString();
    return QString::number(d.year()).rightJustified(4, u'0') + u'-' + twoDigits(d.month()) + u'-'
        + twoDigits(d.day());
}

QString timeText(const QTime &t)
{
    if (!t.isValid())
        return QString();
    return twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

QString dateTimeText(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    return dateText(dt.date()) + u' ' + timeText(dt.time());
}

QString monthDayText(const QDate &d)
{
    if (!d.isValid())
        return QString();
    return twoDigits(d.month()) + u'-' + twoDigits(d.day());
}

namespace {
const QRegularExpression &dateTimePattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?$)"));
    return re;
}
} // namespace

QDate parseDate(const QString &text)
{
    return parseDateTime(text).date();
}

QDateTime parseDateTime(const QString &text)
{
    const QRegularExpressionMatch m = dateTimePattern().match(text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        QString ms = m.captured(7);
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     ms.isEmpty() ? 0 : ms.leftJustified(3, u'0').toInt());
    }
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

int64_t strToIntDef(const QString &text, int64_t def)
{
    int64_t v = 0;
    return parseInt64(text, &v) ? v : def;
}

double strToFloatDef(const QString &text, double def)
{
    double v = 0;
    return tryStrToFloat(text, &v) ? v : def;
}

bool tryStrToFloat(const QString &text, double *out)
{
    QStringView t = QStringView(text).trimmed();
    if (!isDecimalNumber(t))
        return false;
    if (t.startsWith(u'+'))
        t = t.mid(1);
    const QByteArray latin = t.toLatin1();
    double v = 0;
    const auto res = std::from_chars(latin.data(), latin.data() + latin.size(), v);
    if (res.ec != std::errc() || res.ptr != latin.data() + latin.size())
        return false;
    *out = v;
    return true;
}

} // namespace TextFormat
