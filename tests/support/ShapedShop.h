#pragma once
// A shop's file of the shape a real one has, analysed: almost no member has an inner number, most have
// no credentials, no introducer and no stored-value or count card; half the bills are the
// walk-in member's; the bills crowd the last days; the goods fall into a few categories and
// a few goods sell most. Its statistics are what lead the engine's planner astray on a real
// file (an index on a column that is empty in every row looks useless), so every statement
// the tests plan is planned on it too. Made once per build (make_shaped_shop), since every
// test case of the server's program plans on it.

#include <QString>

class Store;

namespace ShapedShop {

inline constexpr int Members = 20000;
inline constexpr int Bills = 40000;
inline constexpr int Goods = 2000;

// Fills a new shop's file.
void fill(Store &s);

// The build's file (read only: a test that needs a store on it opens a copy).
inline QString file() { return QStringLiteral(QZORIN_SHAPED_SHOP); }

} // namespace ShapedShop
