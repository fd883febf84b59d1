#pragma once
// What the till's SQL text may reach beyond reading: the rows it may write, and what it may
// read before an operator has signed on. The store's authorizer asks here.
//
// Balances, bills, ledgers, stock, the settings figures are worked out from and the operation
// log change only through the typed methods, each with its ledger and log rows; the till's
// text writes only the notes and logs its windows write, in the ways they write them (see
// TillAccess.cpp).

#include <QString>

namespace TillAccess {

enum class Write { Insert, Update, Delete };

// Why the till's text may not make this write; empty when it may. `column` is the column an
// update sets (the engine asks once per column), ignored for an insert or a delete. Names
// are the schema's, in any case.
QString writeRefusal(Write write, const QString &table, const QString &column);

// Whether a write that writeRefusal lets through also needs the signed-on operator's right
// (the reminders: the right of the window that writes them). The store asks its caller.
bool writeNeedsRight(const QString &table);
// The refusal of such a write when nobody is asked about the right.
QString refusalWithoutRight(const QString &table);

// Before its operator has signed on, a connection reads only what the start-up (the system
// settings but the IC card key, the points and SMS settings) and the login window (the
// operators' names and branches) need. The SMS gateway's account stays readable: the
// start-up signs on to the gateway before the login.
bool readableBeforeSignOn(const QString &table, const QString &column);

} // namespace TillAccess
