#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths of a yuan, as the stored
// amounts and the printed receipts expect. Products and quotients of two amounts are
// rounded to four decimals with a half going to the even neighbour. A sum, difference or
// multiple past the 64-bit range stops the program (a wrapped amount would be booked as a
// plausible wrong one); products and quotients of two amounts throw instead.

#include "platform/check/Check.h"

#include <QString>
#include <cstdint>
#include <compare>

class Currency
{
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t tenThousandths) { Currency c; c.m_raw = tenThousandths; return c; }
    static constexpr Currency fromInt(int64_t yuan) { return fromRaw(product(yuan, Scale)); }
    // Nearest amount with four decimals; a half of the last place goes to the even neighbour.
    static Currency fromDouble(double yuan);
    // Parses "12", "-3.5", "0.0001"; more than four decimals are rounded half-to-even.
    // Returns false (and leaves *out alone) on anything that is not a plain decimal number.
    static bool fromString(const QString &text, Currency *out);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    // Shortest plain decimal text: "12", "12.5", "-0.0001".
    QString toString() const;

    constexpr Currency operator-() const { return fromRaw(difference(0, m_raw)); }
    constexpr Currency operator+(Currency o) const { return fromRaw(sum(m_raw, o.m_raw)); }
    constexpr Currency operator-(Currency o) const { return fromRaw(difference(m_raw, o.m_raw)); }
    Currency operator*(Currency o) const;   // rounded half-to-even
    Currency operator/(Currency o) const;   // rounded half-to-even; throws std::domain_error on zero
    Currency operator*(int64_t n) const { return fromRaw(product(m_raw, n)); }
    Currency &operator+=(Currency o) { return *this = *this + o; }
    Currency &operator-=(Currency o) { return *this = *this - o; }
    constexpr auto operator<=>(const Currency &) const = default;

private:
    static constexpr int64_t sum(int64_t a, int64_t b)
    {
        int64_t r = 0;
        QZ_CHECK_RANGE(!__builtin_add_overflow(a, b, &r));
        return r;
    }
    static constexpr int64_t difference(int64_t a, int64_t b)
    {
        int64_t r = 0;
        QZ_CHECK_RANGE(!__builtin_sub_overflow(a, b, &r));
        return r;
    }
    static constexpr int64_t product(int64_t a, int64_t b)
    {
        int64_t r = 0;
        QZ_CHECK_RANGE(!__builtin_mul_overflow(a, b, &r));
        return r;
    }

    int64_t m_raw = 0;
};

// Delphi's rounding routines as the points rules use them.
namespace Delphi {
// Round: to the nearest integer, a half to the even neighbour (banker's rounding).
int64_t Round(double v);
int64_t Round(Currency v);
// Int: the integer part as a floating value (fraction dropped, towards zero).
double Int(double v);
// Trunc: the integer part (towards zero).
int64_t Trunc(double v);
int64_t Trunc(Currency v);
}
