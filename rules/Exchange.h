#pragma once
// Points exchange, as the exchange dialog shows it and the server takes it: the points of a
// line and which goods may be exchanged in parts.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace ExchangeRule {

// Goods whose unit is a measure (weight, length, volume, area) can be had in parts; the goods
// file says so by nothing else. Every other goods is exchanged by the whole piece.
inline bool soldByMeasure(const QString &unit)
{
    static const QStringList Measures = {
        QStringLiteral("斤"),   QStringLiteral("两"),   QStringLiteral("公斤"), QStringLiteral("千克"), QStringLiteral("克"),
        QStringLiteral("吨"),   QStringLiteral("kg"),   QStringLiteral("g"),    QStringLiteral("米"),   QStringLiteral("厘米"),
        QStringLiteral("毫米"), QStringLiteral("公里"), QStringLiteral("千米"), QStringLiteral("m"),    QStringLiteral("cm"),
        QStringLiteral("尺"),   QStringLiteral("升"),   QStringLiteral("毫升"), QStringLiteral("l"),    QStringLiteral("ml"),
        QStringLiteral("平方米"), QStringLiteral("平米"), QStringLiteral("立方米"),
    };
    return Measures.contains(unit.trimmed(), Qt::CaseInsensitive);
}

// Quantities are held to four decimals.
inline constexpr int64_t QuantityScale = 10000;

// The points of a quantity (in ten-thousandths) at `each` points a unit: a part of a point
// counts as a whole one, so that a part of a gift is never free.
inline int64_t points(int64_t quantityTenThousandths, int64_t each)
{
    const int64_t exact = quantityTenThousandths * each;
    return exact / QuantityScale + (exact % QuantityScale > 0 ? 1 : 0);
}

// The refusal of a part of goods exchanged by the piece.
inline QString wholePiecesText() { return QStringLiteral("按件兑换的商品数量应为整数"); }

} // namespace ExchangeRule
