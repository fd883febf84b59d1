#include "platform/text/DecimalDigits.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace DecimalDigits {

namespace {

void stripZeros(Digits *d)
{
    size_t lead = 0;
    while (lead < d->digits.size() && d->digits[lead] == '0')
        ++lead;
    d->digits.erase(0, lead);
    d->pointPos -= int(lead);
    while (!d->digits.empty() && d->digits.back() == '0')
        d->digits.pop_back();
    if (d->digits.empty())
        d->pointPos = 0;
}

// Adds one to a digit string in place; returns true when it grew by a digit (999 -> 1000).
bool increment(std::string *s)
{
    for (size_t i = s->size(); i-- > 0;) {
        if ((*s)[i] != '9') {
            ++(*s)[i];
            return false;
        }
        (*s)[i] = '0';
    }
    s->insert(s->begin(), '1');
    return true;
}

// Whether dropping digits[from...] rounds the kept head up.
bool roundsUp(const std::string &digits, size_t from, char lastKept, Tie tie)
{
    if (from >= digits.size())
        return false;
    const char first = digits[from];
    if (first != '5')
        return first > '5';
    const bool exactHalf = from + 1 == digits.size(); // no trailing zeros are stored
    if (!exactHalf || tie == Tie::AwayFromZero)
        return true;
    return (lastKept - '0') % 2 == 1;
}

} // namespace

Digits shortest(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char *p = buf;
    const char *end = res.ptr;

    Digits d;
    if (p < end && *p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits.push_back(*p);
    }
    int exponent = 0;
    if (p < end)
        exponent = std::atoi(std::string(p + 1, end).c_str());
    d.pointPos = exponent + 1;
    stripZeros(&d);
    return d;
}

Digits fromScaled(int64_t units, int scale)
{
    Digits d;
    d.negative = units < 0;
    const uint64_t magnitude = d.negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    d.digits = std::to_string(magnitude);
    d.pointPos = int(d.digits.size()) - scale;
    stripZeros(&d);
    return d;
}

bool parsePlain(QStringView text, Digits *out)
{
    Digits d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    int intDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            d.digits.push_back(char(c));
            anyDigit = true;
            if (!point)
                ++intDigits;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!anyDigit)
        return false;
    d.pointPos = intDigits;
    stripZeros(&d);
    *out = d;
    return true;
}

std::string scaledMagnitude(const Digits &d, int decimals, Tie tie)
{
    const long keep = long(d.pointPos) + decimals;
    if (d.isZero() || keep < 0)
        return "0";
    const size_t n = d.digits.size();
    std::string head = d.digits.substr(0, std::min<size_t>(size_t(keep), n));
    if (size_t(keep) > n)
        head.append(size_t(keep) - n, '0');
    const char lastKept = head.empty() ? '0' : head.back();
    if (roundsUp(d.digits, size_t(keep), lastKept, tie))
        increment(&head);
    return head.empty() ? std::string("0") : head;
}

Digits roundSignificant(const Digits &d, int significant, Tie tie)
{
    if (d.digits.size() <= size_t(significant))
        return d;
    Digits r = d;
    r.digits = d.digits.substr(0, size_t(significant));
    if (roundsUp(d.digits, size_t(significant), r.digits.back(), tie) && increment(&r.digits))
        ++r.pointPos;
    stripZeros(&r);
    r.negative = d.negative;
    return r;
}

bool toInt64(const std::string &magnitude, bool negative, int64_t *out)
{
    if (magnitude.size() > 19)
        return false;
    uint64_t v = 0;
    const auto res = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), v);
    if (res.ec != std::errc() || res.ptr != magnitude.data() + magnitude.size())
        return false;
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (v > limit)
        return false;
    *out = negative ? int64_t(uint64_t(0) - v) : int64_t(v);
    return true;
}

} // namespace DecimalDigits
