#include "platform/text/Currency.h"
#include "platform/text/DecimalDigits.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Int128 = __int128;

// n / d rounded to the nearest integer, a half to the even neighbour.
Int128 divideHalfEven(Int128 n, Int128 d)
{
    Int128 q = n / d;
    const Int128 r = n % d;
    if (r == 0)
        return q;
    const Int128 twiceRest = r < 0 ? -2 * r : 2 * r;
    const Int128 absD = d < 0 ? -d : d;
    const bool up = twiceRest > absD || (twiceRest == absD && (q % 2 != 0));
    if (up)
        q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

int64_t checkedRaw(Int128 v)
{
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw std::overflow_error("Currency value out of range");
    return int64_t(v);
}

bool toRaw(const DecimalDigits::Digits &d, int64_t *raw)
{
    const std::string units = DecimalDigits::scaledMagnitude(d, 4, DecimalDigits::Tie::ToEven);
    return DecimalDigits::toInt64(units, d.negative, raw);
}

} // namespace

Currency Currency::fromDouble(double yuan)
{
    int64_t raw = 0;
    if (!std::isfinite(yuan) || !toRaw(DecimalDigits::shortest(yuan), &raw))
        throw std::overflow_error("Currency value out of range");
    return fromRaw(raw);
}

bool Currency::fromString(const QString &text, Currency *out)
{
    DecimalDigits::Digits d;
    int64_t raw = 0;
    if (!DecimalDigits::parsePlain(QStringView(text).trimmed(), &d) || !toRaw(d, &raw))
        return false;
    *out = fromRaw(raw);
    return true;
}

QString Currency::toString() const
{
    const bool negative = m_raw < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(m_raw) : uint64_t(m_raw);
    QString text = QString::number(magnitude / Scale);
    if (const uint64_t fraction = magnitude % Scale) {
        QString decimals = QString::number(fraction).rightJustified(4, u'0');
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        text += QChar(u'.') + decimals;
    }
    return negative ? QChar(u'-') + text : text;
}

Currency Currency::operator*(Currency o) const
{
    return fromRaw(checkedRaw(divideHalfEven(Int128(m_raw) * o.m_raw, Scale)));
}

Currency Currency::operator/(Currency o) const
{
    if (o.m_raw == 0)
        throw std::domain_error("Currency division by zero");
    return fromRaw(checkedRaw(divideHalfEven(Int128(m_raw) * Scale, o.m_raw)));
}

namespace Delphi {

namespace {
int64_t checkedInteger(double v)
{
    // 2^63 is exactly representable; everything below it in magnitude fits.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        throw std::overflow_error("Integer value out of range");
    return int64_t(v);
}
} // namespace

int64_t Round(double v)
{
    const double below = std::floor(v);
    const double rest = v - below; // exact for every finite double
    double r = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0))
        r = below + 1.0;
    return checkedInteger(r);
}

int64_t Round(Currency v)
{
    return int64_t(divideHalfEven(v.raw(), Currency::Scale));
}

double Int(double v)
{
    return std::trunc(v);
}

int64_t Trunc(double v)
{
    return checkedInteger(std::trunc(v));
}

int64_t Trunc(Currency v)
{
    return v.raw() / Currency::Scale;
}

} // namespace Delphi
