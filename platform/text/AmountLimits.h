#pragma once
// Upper bounds on what a cashier can type: a line price, a quantity, one tender of a bill and
// a top-up. A slip of the finger (999999999 for 9.99) must be refused, not booked. The till
// checks them for the cashier's comfort and the server checks them again; both read the same
// keys (`max_price`, `max_quantity`, `max_tender`, `max_topup`) from their own settings and
// fall back to these defaults.

#include "platform/text/Currency.h"

struct AmountLimits
{
    Currency price = Currency::fromInt(1000000);
    double quantity = 100000;
    Currency tender = Currency::fromInt(1000000);
    Currency topUp = Currency::fromInt(1000000);
};

namespace AmountLimitKeys {
inline constexpr const char *Price = "max_price";
inline constexpr const char *Quantity = "max_quantity";
inline constexpr const char *Tender = "max_tender";
inline constexpr const char *TopUp = "max_topup";
}
