#pragma once
// The till's side of the upper bounds on typed amounts (platform/text/AmountLimits.h): the
// refusal a cashier sees when a price, a quantity, a tender, a top-up or a goods price is above the shop's
// bound, with the bound shown as the setting has it. Empty when the figure is within it.

#include "platform/text/Currency.h"

#include <QString>

namespace AmountBounds {
QString price(double price, Currency limit);         // "单价不能大于…，请重新输入！"
QString quantity(double quantity, double limit);     // "数量不能大于…，请重新输入！"
QString amount(Currency amount, Currency limit);     // "金额不能大于…，请重新输入！": a tender, a top-up
// A price of the goods file, named by its field: "销售价格不能大于…，请重新输入！".
QString goodsPrice(const QString &what, Currency price, Currency limit);
}
