#pragma once
// A growing pause after wrong passwords, so that nobody can try passwords quickly: per
// operator (or member) and per peer address, whatever the connection. The n-th failure in a
// row of a key is answered only after base × 2^(n-1), at most the cap; a good password
// forgets the keys' failures. Checks of the same key take turns: a check waits until the
// pause of that key's last failure is over, and reserves the next slot for itself, so that
// many connections at once are no quicker than one.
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

// One password check under the pause of its keys.
class PasswordTurn
{
public:
    // Waits for the keys' turn. Throws PlatformError when the connection is interrupted
    // meanwhile (the peer hung up, the server stops).
    PasswordTurn(ServerContext &ctx, QStringList keys);
    // The answer of a wrong password waits out the pause the failure earns.
    void failed();
    // A good password forgets the keys' failures.
    void succeeded();

private:
    ServerContext &m_ctx;
    QStringList m_keys;
};
