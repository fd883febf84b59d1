#pragma once
// Timed goods (Stock_State 2) are billed by the time they were used: the quantity of a timed
// line is worked out from its start and end by the goods' timing rule (Jssp_Zt), the same
// way on the till that takes a hung bill back and on the server that stores it.

#include <cstdint>

namespace TimedGoods {

inline constexpr int StockState = 2;

// The billable quantity of `minutes` whole minutes of use under timing rule `jsspZt`:
// 0 half hours (a part below half an hour counts as a half, above it as a whole hour),
// 1 half hours (a part below half an hour is free), 2 whole hours begun, 3 minutes.
inline double billableQuantity(int jsspZt, int64_t minutes)
{
    const int64_t h = minutes / 60;
    const int64_t r = minutes % 60;
    switch (jsspZt) {
    case 0: return r >= 30 ? double(h) + 1.0 : r > 0 ? double(h) + 0.5 : double(h);
    case 1: return r >= 30 ? double(h) + 0.5 : double(h);
    case 2: return r > 0 ? double(h) + 1.0 : double(h);
    case 3: return double(minutes);
    default: return 0;
    }
}

} // namespace TimedGoods
