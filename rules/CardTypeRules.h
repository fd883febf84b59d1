#pragma once
// The figures of the three kinds of card type and of a level's money per point, as the server
// accepts them, and the results of AddRebate_Card ... UpdateDeGree_Card with the till's text
// for each: one list, so that the server's numbers and the till's texts cannot drift apart.
// The top-up, the sale and the points are worked out from these figures, so each has bounds
// that keep a figure a shop could mean.

#include <QString>

namespace CardTypeRules {

inline constexpr double MaxRange = 99999999.99;       // a level's accumulated-consumption range, yuan
inline constexpr double MaxFactor = 10;               // a stored-value type's deposit factor
inline constexpr double MaxAmount = 1000000;          // cash back, package price, money per point, yuan
inline constexpr double MinPointsRate = 0.01;         // money per point: 0 (no points) or at least this
inline constexpr long long MaxPackageUses = 100000;   // uses in one package of a count type

enum Result {
    Done = 0,
    BadInput = -1,      // empty id or name, a class other than 0, 1, 2
    NameUsed = -2,
    NoSuchId = -3,      // add: the id is taken; update: no type with that id
    StoreFailed = -4,
    BadRate = -5,
    BadRange = -6,
    BadFactor = -7,
    BadCashBack = -8,
    BadPrice = -9,
    BadUses = -10,
};

inline QString text(int result)
{
    switch (result) {
    case BadInput: return QStringLiteral("卡类型信息不正确！");
    case NameUsed: return QStringLiteral("该名称已经存在！");
    case NoSuchId: return QStringLiteral("该卡类型不存在或编号已经存在！");
    case BadRate: return QStringLiteral("折扣率必须大于0且不大于1！");
    case BadRange: return QStringLiteral("等级区间必须在0至99999999.99元之间，且上限不大于下限！");
    case BadFactor: return QStringLiteral("存入比例必须大于0且不大于10！");
    case BadCashBack: return QStringLiteral("返现金额必须在0至1000000.00元之间！");
    case BadPrice: return QStringLiteral("计次卡交费金额必须大于0且不大于1000000.00元！");
    case BadUses: return QStringLiteral("计次卡可使用次数必须在1至100000次之间！");
    default: return QString();
    }
}

// Money per point of a level: 0 (the level earns no points) or MinPointsRate to MaxAmount.
inline bool pointsRateFits(double v) { return v == 0 || (v >= MinPointsRate && v <= MaxAmount); }
inline const QString BadPointsRate = QStringLiteral("该等级多少元积一分必须为0或在0.01至1000000.00元之间！");

} // namespace CardTypeRules
