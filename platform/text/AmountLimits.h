#pragma once
// Upper bounds on what a cashier can type: a line price, a quantity, one tender of a bill, a
// top-up and a price of the goods file (sale, cost, special and level prices, the price of a
// purchase). A slip of the finger (999999999 for 9.99) must be refused, not booked. The till
// checks them for the cashier's comfort and the server checks them again; both read the same
// keys (`max_price`, `max_quantity`, `max_tender`, `max_topup`, `max_goods_price`) from their
// own settings and fall back to these defaults.

#include "platform/text/Currency.h"

struct AmountLimits
{
    Currency price = Currency::fromInt(1000000);
    double quantity = 100000;
    Currency tender = Currency::fromInt(1000000);
    Currency topUp = Currency::fromInt(1000000);
    Currency goodsPrice = Currency::fromInt(1000000);
};

namespace AmountLimitKeys {
inline constexpr const char *Price = "max_price";
inline constexpr const char *Quantity = "max_quantity";
inline constexpr const char *Tender = "max_tender";
inline constexpr const char *TopUp = "max_topup";
inline constexpr const char *GoodsPrice = "max_goods_price";
}
