#pragma once
// Member passwords. The password a member set is kept as a salted hash in Member.M_PassHash,
// which the till's SQL can neither read nor write; M_Pass holds only a marker, so that the
// till still sees whether a member has a password ('' = none). The password is checked here
// (CheckMemberPass). A clear M_Pass from an older file is accepted once and replaced by its
// hash and the marker.

#include <QString>

#include <optional>

namespace MemberPass {

// What M_Pass holds for a member with a password.
const QString &marker();

// The two columns to write when a member editor sends M_Pass.
struct Columns
{
    QString pass;   // M_Pass: the marker, or '' for no password
    QString hash;   // M_PassHash
};
// `sent` is the M_Pass of the member packet (trimmed here); `hasHash` whether the member
// already has a stored hash. Returns nothing when the stored password stays as it is: an
// editor that shows a member sends back the marker it read. Hashing is slow: call this
// before the write transaction opens.
std::optional<Columns> columnsFor(const QString &sent, bool hasHash);

} // namespace MemberPass
