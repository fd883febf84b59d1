#pragma once
// The purchase limit of goods (Goods.Xzzt, Goods.Xzsl): at most Xzsl units a member in a day,
// week (Monday to Sunday), month or year (Xzzt 0 to 3); 0 units is no limit. What a member has
// bought is read from the member's live bills of the period (deleted and hung bills do not
// count): the units sold less those brought back.

#include "platform/text/Currency.h"

#include <QDate>
#include <QString>

#include <vector>

class Store;

namespace PurchaseLimit {

// The units of one goods a bill sells.
struct Wanted
{
    QString gId;
    Currency quantity;
};

// The first day of the period `period` (0 day, 1 week, 2 month, 3 year) that holds `day`.
QDate periodStart(int period, const QDate &day);

// Empty when the member may buy every goods of `wanted` today, else the refusal naming the
// first goods that would pass its limit and what the member may still buy of it.
QString check(Store &s, const QString &memberId, const QDate &today, const std::vector<Wanted> &wanted);

} // namespace PurchaseLimit
