#include "core/logic/util/AmountBounds.h"

#include "platform/text/TextFormat.h"

#include <cmath>

namespace {

// Compared as the amounts they stand for (four decimals), so a float that prints as the
// bound is not above it; a figure too large for an amount is above any bound.
bool above(double value, Currency limit)
{
    constexpr double Largest = 1e14;
    if (!std::isfinite(value) || std::abs(value) >= Largest)
        return !(value < 0);
    return Currency::fromDouble(value) > limit;
}

QString over(const QString &what, const QString &limit)
{
    return what + QStringLiteral("不能大于") + limit + QStringLiteral("，请重新输入！");
}
QString over(const char *what, const QString &limit) { return over(QString::fromUtf8(what), limit); }

} // namespace

namespace AmountBounds {

QString price(double price, Currency limit)
{
    return above(price, limit) ? over("单价", TextFormat::money2(limit)) : QString();
}

QString quantity(double quantity, double limit)
{
    return above(quantity, Currency::fromDouble(limit)) ? over("数量", TextFormat::floatToStr(limit)) : QString();
}

QString amount(Currency amount, Currency limit)
{
    return amount > limit ? over("金额", TextFormat::money2(limit)) : QString();
}

QString goodsPrice(const QString &what, Currency price, Currency limit)
{
    return price > limit ? over(what, TextFormat::money2(limit)) : QString();
}

} // namespace AmountBounds
