#pragma once
// A new member's opening balance, uses and points go onto the card as a top-up puts money
// there: within the top-up bound (max_topup), to the cent, and a figure other than the card
// type's own needs the right a top-up needs for it. The member editor and the server read
// them alike. Amounts are in ten-thousandths of a yuan.

#include "rules/Rights.h"

#include <cstdint>
#include <vector>

namespace OpeningFigures {

// What the card types say: the stored-value factor (0 counts as 1), and the count type's
// package price and uses per package.
struct Terms
{
    int64_t factor = 10000;
    int64_t packagePrice = 0;
    int64_t usesPerPackage = 0;
};

// The type's own balance is what a payment of it stores: a factor of 1.
inline bool ownBalance(int64_t factor) { return factor == 0 || factor == 10000; }

// The type's own uses are whole packages that a payment within `most` buys; with a package
// price of 0 one use a yuan.
inline bool ownUses(int64_t uses, const Terms &t, int64_t most)
{
    if (t.packagePrice <= 0)
        return uses <= most / 10000;
    return t.usesPerPackage > 0 && uses % t.usesPerPackage == 0 && uses / t.usesPerPackage <= most / t.packagePrice;
}

// The rights the opening figures need: 储值交费时修改实际存入金额 for a balance on a type
// whose factor is not 1, 计次交费时修改可用次数 for uses other than the type's own, and
// 会员积分增加 for points (points given with a card are given by hand).
inline std::vector<Rights::Flag> rightsNeeded(int64_t balance, int64_t uses, int64_t points, const Terms &t,
                                              int64_t most)
{
    std::vector<Rights::Flag> needed;
    if (balance > 0 && !ownBalance(t.factor))
        needed.push_back(Rights::Member::ChangeStored);
    if (uses > 0 && !ownUses(uses, t, most))
        needed.push_back(Rights::Member::ChangeUses);
    if (points > 0)
        needed.push_back(Rights::Member::AddPoints);
    return needed;
}

} // namespace OpeningFigures
