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
// The pause is spent where it holds up only the till that waits: on a signed-on connection's
// own thread, never inside a transaction or under a lock that other tills need. Before its
// sign-on a connection's calls run on a few workers and stores that every connection shares,
// so there a check waits on neither: its call is deferred (Rpc::CallLater) while it waits for
// its turn, keeping its place in line, and the answer of a wrong password is held back until
// its pause is over, the connection served nothing else meanwhile.

#include "server/methods/Methods.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

struct FailurePauseSettings
{
    qint64 baseMs = 500;
    qint64 capMs = 30000;
};
// Set once at start (the server's settings fail_pause_ms and fail_pause_max_ms).
void SetFailurePause(const FailurePauseSettings &s);

// One password check under the pause of its keys: the turn is held from take() until
// failed(), succeeded() or the end of the object. It belongs to the call's context
// (ServerContext::passwordTurn), which keeps it from one run of a deferred call to the next.
class PasswordTurn
{
public:
    using Clock = std::chrono::steady_clock;

    // The check of `keys` for the call of ctx, once every key's turn has come. Waits for it on
    // the connection's thread, and throws PlatformError when the connection is interrupted
    // meanwhile (the peer hung up, the server stops): the keys it held or waited for are
    // given back. Where the call may not wait (ctx.wake is set) it throws Rpc::CallLater
    // instead, and ctx keeps its place in line until the call runs again.
    static PasswordTurn &take(ServerContext &ctx, QStringList keys);
    ~PasswordTurn();
    PasswordTurn(const PasswordTurn &) = delete;
    PasswordTurn &operator=(const PasswordTurn &) = delete;

    // Takes the keys it can: nothing once it holds them all, else when to look again.
    std::optional<Clock::time_point> advance();
    // The answer of a wrong password waits out the pause the failure earns: on the thread, or
    // where the call may not wait, in ctx.answerNotBefore.
    void failed();
    // A good password forgets the keys' failures.
    void succeeded();

private:
    PasswordTurn(QStringList keys, std::function<void()> wake);

    QStringList m_keys;
    std::function<void()> m_wake;   // runs the deferred call again when its line moves
    ServerContext *m_ctx = nullptr;  // of the call that runs now
    qsizetype m_held = 0;            // m_keys[0, m_held) are this check's
    quint64 m_waiting = 0;           // its place in the line of m_keys[m_held]
};
