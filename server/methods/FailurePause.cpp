#include "server/methods/FailurePause.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A check waiting for a key; `before` is the key it took before this one (none for the
// first), whose failures decide who goes first.
struct Waiting
{
    quint64 seq;
    QString before;
    std::function<void()> wake;   // of a deferred call; empty for one that waits on its thread
};

struct Key
{
    int count = 0;            // failures in a row
    Clock::time_point next;   // the earliest time of the key's next check
    Clock::time_point last;   // of the last failure
    bool checking = false;    // a check holds the key
    std::vector<Waiting> waiting;
};

// Keys quiet for this long are forgotten, so the table stays as small as the recent failures.
constexpr auto ForgetAfter = std::chrono::hours(1);
constexpr auto PruneEvery = std::chrono::minutes(1);
// How often a check that is not first in line looks again: one that waits on its thread, and
// a deferred one, which its line wakes whenever it moves (this is only in case).
constexpr auto LookAgain = std::chrono::milliseconds(25);
constexpr auto LookAgainDeferred = std::chrono::seconds(1);

std::mutex g_mutex;
FailurePauseSettings g_settings;   // under g_mutex
QHash<QString, Key> g_keys;        // under g_mutex
Clock::time_point g_lastPrune;     // under g_mutex
quint64 g_lastSeq = 0;             // under g_mutex

Clock::duration pauseAfter(int failures)
{
    const qint64 cap = std::max(g_settings.capMs, g_settings.baseMs);
    qint64 ms = g_settings.baseMs;
    for (int i = 1; i < failures && ms < cap; ++i)
        ms *= 2;
    return std::chrono::milliseconds(std::min(ms, cap));
}

bool idle(const Key &k) { return !k.checking && k.waiting.empty(); }

void forgetIfIdle(const QString &key)
{
    const auto it = g_keys.find(key);
    if (it != g_keys.end() && idle(*it) && it->count == 0)
        g_keys.erase(it);
}

void pruneLocked(Clock::time_point now)
{
    if (now - g_lastPrune < PruneEvery)
        return;
    g_lastPrune = now;
    for (auto it = g_keys.begin(); it != g_keys.end();)
        it = idle(*it) && now - it->last > ForgetAfter && it->next < now ? g_keys.erase(it) : std::next(it);
}

int failuresOf(const QString &key)
{
    const auto it = g_keys.constFind(key);
    return it == g_keys.constEnd() ? 0 : it->count;
}

// Whether the check `seq` is first among the key's waiting ones: the fewest failures of the
// key each took before, then the earliest.
bool firstInLine(const Key &k, quint64 seq)
{
    const Waiting *first = nullptr;
    int firstFailures = 0;
    for (const Waiting &w : k.waiting) {
        const int failures = w.before.isEmpty() ? 0 : failuresOf(w.before);
        if (!first || failures < firstFailures || (failures == firstFailures && w.seq < first->seq)) {
            first = &w;
            firstFailures = failures;
        }
    }
    return first && first->seq == seq;
}

// The deferred checks in the key's line look again: it has moved.
void wakeLine(const Key &k, std::vector<std::function<void()>> &wakes)
{
    for (const Waiting &w : k.waiting)
        if (w.wake)
            wakes.push_back(w.wake);
}

void stopWaiting(const QString &key, quint64 seq, std::vector<std::function<void()>> &wakes)
{
    const auto it = g_keys.find(key);
    if (it == g_keys.end())
        return;
    std::erase_if(it->waiting, [seq](const Waiting &w) { return w.seq == seq; });
    wakeLine(*it, wakes);
    forgetIfIdle(key);
}

// Called once g_mutex is given back: a wake takes the server's own lock.
void wakeAll(const std::vector<std::function<void()>> &wakes)
{
    for (const auto &wake : wakes)
        wake();
}

// False when the connection is interrupted meanwhile.
bool waitUntil(ServerContext &ctx, Clock::time_point until)
{
    if (until <= Clock::now())
        return true;
    if (!ctx.waitUntil) {
        std::this_thread::sleep_until(until);
        return true;
    }
    return ctx.waitUntil(until);
}

PlatformError interrupted() { return PlatformError(QStringLiteral("调用被中断，没有执行")); }

} // namespace

void SetFailurePause(const FailurePauseSettings &s)
{
    std::lock_guard lock(g_mutex);
    g_settings = s;
}

PasswordTurn::PasswordTurn(QStringList keys, std::function<void()> wake) : m_keys(std::move(keys)), m_wake(std::move(wake)) {}

PasswordTurn &PasswordTurn::take(ServerContext &ctx, QStringList keys)
{
    if (!ctx.passwordTurn || ctx.passwordTurn->m_keys != keys)
        ctx.passwordTurn.reset(new PasswordTurn(std::move(keys), ctx.wake));
    PasswordTurn &turn = *ctx.passwordTurn;
    turn.m_ctx = &ctx;
    for (;;) {
        const std::optional<Clock::time_point> until = turn.advance();
        if (!until)
            return turn;
        if (ctx.wake)
            throw Rpc::CallLater{*until, false};
        if (!waitUntil(ctx, *until)) {
            ctx.passwordTurn.reset();   // gives back its keys and its place
            throw interrupted();
        }
    }
}

PasswordTurn::~PasswordTurn()
{
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(g_mutex);
        if (m_waiting != 0)
            stopWaiting(m_keys[m_held], m_waiting, wakes);
        for (qsizetype i = 0; i < m_held; ++i) {
            const auto it = g_keys.find(m_keys[i]);
            if (it == g_keys.end())
                continue;
            it->checking = false;
            wakeLine(*it, wakes);
            forgetIfIdle(m_keys[i]);
        }
    }
    wakeAll(wakes);
}

std::optional<PasswordTurn::Clock::time_point> PasswordTurn::advance()
{
    std::lock_guard lock(g_mutex);
    const Clock::time_point now = Clock::now();
    pruneLocked(now);
    while (m_held < m_keys.size()) {
        const QString &key = m_keys[m_held];
        Key &k = g_keys[key];
        if (m_waiting == 0) {
            m_waiting = ++g_lastSeq;
            k.waiting.push_back({m_waiting, m_held > 0 ? m_keys[m_held - 1] : QString(), m_wake});
        }
        if (k.checking || !firstInLine(k, m_waiting))
            return now + (m_wake ? Clock::duration(LookAgainDeferred) : Clock::duration(LookAgain));
        if (now < k.next)
            return k.next;
        std::erase_if(k.waiting, [this](const Waiting &w) { return w.seq == m_waiting; });
        k.checking = true;
        m_waiting = 0;
        ++m_held;
    }
    return std::nullopt;
}

void PasswordTurn::failed()
{
    const Clock::time_point now = Clock::now();
    Clock::time_point answer = now;
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(g_mutex);
        for (const QString &key : m_keys) {
            Key &k = g_keys[key];
            k.count = std::min(k.count + 1, 64);
            k.last = now;
            k.next = std::max(k.next, now + pauseAfter(k.count));
            k.checking = false;
            wakeLine(k, wakes);
            answer = std::max(answer, k.next);
        }
        m_held = 0;
    }
    wakeAll(wakes);
    if (m_ctx->wake)
        m_ctx->answerNotBefore = answer;
    else if (!waitUntil(*m_ctx, answer))
        throw interrupted();
}

void PasswordTurn::succeeded()
{
    const Clock::time_point now = Clock::now();
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(g_mutex);
        for (const QString &key : m_keys) {
            Key &k = g_keys[key];
            k.count = 0;
            k.next = now;
            k.checking = false;
            wakeLine(k, wakes);
            forgetIfIdle(key);
        }
        m_held = 0;
    }
    wakeAll(wakes);
}
