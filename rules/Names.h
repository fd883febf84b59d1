#pragma once
// The names a new database is made with, which the till and the server both treat apart:
// one spelling here, read by every use on either side.

namespace Names {

// The built-in walk-in member (散客): a sale without a member's card is booked to it, and it
// is never edited, deleted, topped up or given points of its own.
inline constexpr const char16_t *WalkInMember = u"88888888";

// The built-in operator that holds every right whatever its strings say (names compare
// without case).
inline constexpr const char16_t *Admin = u"admin";

} // namespace Names
