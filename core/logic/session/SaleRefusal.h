#pragma once
// The refusals of the bill saves. SaveConsume and SaveReturn have no Result_Str: the negative
// result itself names the reason, and these are its texts (the server's server/SaleMethods.cpp
// answers the same numbers). Save_Gd answers the same numbers with the text in Result_Str.
// For CodedCall: CodedCall(call, SaleRefusalText).

#include <QString>

QString SaleRefusalText(int result);

namespace SaleRefusal {
// A sale past a goods' purchase limit: SaveConsume names the goods and what is left in AMsg.
constexpr int OverLimit = -14;
// The member's level is no longer a card type: SaveConsume names it in AMsg.
constexpr int NoSuchLevel = -15;
}
