#pragma once
// The operators' rights on the server. Every typed method that changes data is refused
// unless the operator signed on on this connection holds a flag the till tests before it
// opens the window or does the action (rules/Rights.h; "admin" holds every flag). The
// method's row in the method table names those flags (any one of them will do), or says
// that it checks its own right or needs none (MethodRight); a method whose
// packet carries a choice that needs a right of its own (adding or changing, a figure only
// a right lets the till change) asks for it with requireRight once it has read the choice.
//
// A refused call writes nothing and answers Rights::RefusedResult, with Rights::RefusedText
// in Result_Str when the method has one; the till shows it like its other refusals.

#include "rules/Rights.h"
#include "server/methods/Methods.h"

#include <initializer_list>

// Thrown by requireRight and checkMethodRight; the dispatch answers the refusal (see
// rightRefusal), and the method's transaction goes back with it.
struct RightRefused
{
};

// Whether the signed-on operator holds one of the flags. The strings are read from
// UserPopedom at each check (one row), so a change of an operator's rights counts from
// that operator's next call. Nobody signed on holds none.
bool holdsRight(ServerContext &ctx, std::initializer_list<Rights::Flag> anyOf);
// Throws RightRefused unless holdsRight.
void requireRight(ServerContext &ctx, std::initializer_list<Rights::Flag> anyOf);

// The check of the whole method, before it runs: throws RightRefused when the method's row
// asks for flags and the operator holds none of them. A connection without a signed-on
// operator is left to the sign-on rule and the method's own answer to it.
void checkMethodRight(ServerContext &ctx, const MethodSignature &sig);
// The flags of a method's row (empty: the method checks itself or needs none).
std::vector<Rights::Flag> methodRights(const QString &method);

// What the till's SQL text of this connection may write beyond what the store lets any
// signed-on operator write: the reminders with the right of the window that writes them
// (adding, changing, deleting: from the reminder list or the cashier).
Store::TillWriteRight tillWriteRight(ServerContext &ctx);

// The answer to a refused call of this method.
QCborValue rightRefusal(const MethodSignature &sig, QCborArray &params);
