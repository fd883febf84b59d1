#pragma once
// A growing pause after wrong passwords, so that nobody can try passwords quickly: per
// operator (or member) and per peer address, whatever the connection. The n-th failure in a
// row of a key is answered only after base × 2^(n-1), at most the cap; a good password
// forgets the keys' failures. Checks of the same key take turns: one at a time, the next
// one not before the pause of the last failure is over, so that many connections at once
// are no quicker than one.
//
// The keys of a check are taken one after the other, in the order given: the peer's address
// first, then the operator. A peer's checks thus wait among themselves for its address, and
// only one of them at a time waits for the operator; there the checks from addresses with
// fewer failures go first. However many guesses one address keeps waiting, the operator's
// own password from another address is checked once the operator's pause is over. A check
// whose peer hangs up leaves its place at once.
//
// The pause is spent on the calling connection's own thread, never inside a transaction or
// under a lock that other tills need: only that till waits.

#include "server/methods/Methods.h"

#include <QStringList>

struct FailurePauseSettings
{
    qint64 baseMs = 500;
    qint64 capMs = 30000;
};
// Set once at start (the server's settings fail_pause_ms and fail_pause_max_ms).
void SetFailurePause(const FailurePauseSettings &s);

// One password check under the pause of its keys: the turn is held from the constructor
// until failed(), succeeded() or the end of the object.
class PasswordTurn
{
public:
    // Waits for the keys' turn. Throws PlatformError when the connection is interrupted
    // meanwhile (the peer hung up, the server stops); the keys it held or waited for are
    // given back.
    PasswordTurn(ServerContext &ctx, QStringList keys);
    ~PasswordTurn();
    PasswordTurn(const PasswordTurn &) = delete;
    PasswordTurn &operator=(const PasswordTurn &) = delete;
    // The answer of a wrong password waits out the pause the failure earns.
    void failed();
    // A good password forgets the keys' failures.
    void succeeded();

private:
    void take(qsizetype index);
    void release();

    ServerContext &m_ctx;
    QStringList m_keys;
    qsizetype m_held = 0;   // m_keys[0, m_held) are this check's
};
