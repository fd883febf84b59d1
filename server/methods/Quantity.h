#pragma once
// A quantity as the server counts it: rounded once to the thousandths that the till's
// quantity editors give (a half away from zero). That one figure is what a line's amount, the
// total, the stock, the points, the purchase limit and the erased amount are worked out
// from, so that no rounding of its own lets stock leave unpaid or money be charged for
// nothing. A figure that rounds to 0 is no quantity.

#include "platform/text/Currency.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quantity {

inline constexpr int64_t PerUnit = 1000;   // thousandths

// `v` must be finite and well inside the money range (the callers bound it first).
inline Currency rounded(double v)
{
    return Currency::fromRaw(std::llround(v * double(PerUnit)) * (Currency::Scale / PerUnit));
}

inline Currency rounded(Currency c)
{
    // Divided first: any raw value rounds without overflow.
    constexpr int64_t step = Currency::Scale / PerUnit;
    int64_t whole = c.raw() / step;
    const int64_t part = c.raw() % step;
    if (part >= step / 2)
        ++whole;
    else if (part <= -step / 2)
        --whole;
    // At the very ends of the range (a figure every caller refuses) it stays the nearest step.
    whole = std::clamp(whole, std::numeric_limits<int64_t>::min() / step, std::numeric_limits<int64_t>::max() / step);
    return Currency::fromRaw(whole * step);
}

} // namespace Quantity
