#pragma once
// Decimal digit strings behind the money and number texts. Rounding is decided on the
// decimal value a double stands for (its shortest round-trip text), not on its binary
// expansion, so 2.675 is a true half and 0.1 + 0.2 has no stray digits at 15 places.

#include <QStringView>
#include <cstdint>
#include <string>

namespace DecimalDigits {

// value = (negative ? -1 : 1) * 0.d1d2d3... * 10^pointPos; no leading or trailing zeros
// in digits, and an empty digits string for zero.
struct Digits
{
    bool negative = false;
    std::string digits;
    int pointPos = 0;

    bool isZero() const { return digits.empty(); }
};

enum class Tie { AwayFromZero, ToEven };

// The shortest decimal that reads back as the same double; v must be finite.
Digits shortest(double v);
// An exact count of 10^-scale units (a Currency raw value has scale 4).
Digits fromScaled(int64_t units, int scale);
// "[+|-]digits[.digits]" (one side of the point may be empty, not both); no blanks.
bool parsePlain(QStringView text, Digits *out);

// |value| * 10^decimals rounded to an integer, as digits without leading zeros ("0" for
// zero).
std::string scaledMagnitude(const Digits &d, int decimals, Tie tie);
// The value rounded to at most `significant` digits.
Digits roundSignificant(const Digits &d, int significant, Tie tie);

// The digit text as an int64, with the sign; false when it does not fit.
bool toInt64(const std::string &magnitude, bool negative, int64_t *out);

} // namespace DecimalDigits
