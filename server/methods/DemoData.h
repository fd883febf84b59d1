#pragma once
// Demo data for a first look (the server's --demo-data): a few goods in categories with
// units, level prices and one timed goods, the card types, and members with balances,
// points and a password, so that a newcomer can sell at once.

#include <QString>

class Store;

namespace DemoData {

// Fills the database in one transaction. Refused (false, with the reason) when the database
// already has members besides the walk-in member: demo rows never mix with a shop's own.
bool fill(Store &store, QString *error);

// The password of the demo members that have one.
inline QString memberPassword() { return QStringLiteral("123456"); }

} // namespace DemoData
