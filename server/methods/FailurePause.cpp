#include "server/methods/FailurePause.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Failures
{
    int count = 0;
    Clock::time_point next;   // the earliest time of the key's next check
    Clock::time_point last;   // of the last failure
};

// Keys quiet for this long are forgotten, so the table stays as small as the recent failures.
constexpr auto ForgetAfter = std::chrono::hours(1);
constexpr auto PruneEvery = std::chrono::minutes(1);

std::mutex g_mutex;
FailurePauseSettings g_settings;            // under g_mutex
QHash<QString, Failures> g_failures;        // under g_mutex
Clock::time_point g_lastPrune;              // under g_mutex

Clock::duration pauseAfter(int failures)
{
    const qint64 cap = std::max(g_settings.capMs, g_settings.baseMs);
    qint64 ms = g_settings.baseMs;
    for (int i = 1; i < failures && ms < cap; ++i)
        ms *= 2;
    return std::chrono::milliseconds(std::min(ms, cap));
}

void pruneLocked(Clock::time_point now)
{
    if (now - g_lastPrune < PruneEvery)
        return;
    g_lastPrune = now;
    for (auto it = g_failures.begin(); it != g_failures.end();)
        it = now - it->last > ForgetAfter && it->next < now ? g_failures.erase(it) : std::next(it);
}

void waitUntil(ServerContext &ctx, Clock::time_point until)
{
    if (until <= Clock::now())
        return;
    if (!ctx.waitUntil) {
        std::this_thread::sleep_until(until);
        return;
    }
    if (!ctx.waitUntil(until))
        throw PlatformError(QStringLiteral("调用被中断，没有执行"));
}

} // namespace

void SetFailurePause(const FailurePauseSettings &s)
{
    std::lock_guard lock(g_mutex);
    g_settings = s;
}

PasswordTurn::PasswordTurn(ServerContext &ctx, QStringList keys) : m_ctx(ctx), m_keys(std::move(keys))
{
    Clock::time_point start = Clock::now();
    {
        std::lock_guard lock(g_mutex);
        pruneLocked(start);
        for (const QString &k : m_keys) {
            const auto it = g_failures.constFind(k);
            if (it != g_failures.constEnd())
                start = std::max(start, it->next);
        }
        // The slot after this check is taken now: another connection's check of the same key
        // comes a whole pause later.
        for (const QString &k : m_keys) {
            const auto it = g_failures.find(k);
            if (it != g_failures.end() && it->count > 0)
                it->next = start + pauseAfter(it->count);
        }
    }
    waitUntil(m_ctx, start);
}

void PasswordTurn::failed()
{
    const Clock::time_point now = Clock::now();
    Clock::time_point answer = now;
    {
        std::lock_guard lock(g_mutex);
        for (const QString &k : m_keys) {
            Failures &f = g_failures[k];
            f.count = std::min(f.count + 1, 64);
            f.last = now;
            f.next = std::max(f.next, now + pauseAfter(f.count));
            answer = std::max(answer, f.next);
        }
    }
    waitUntil(m_ctx, answer);
}

void PasswordTurn::succeeded()
{
    std::lock_guard lock(g_mutex);
    for (const QString &k : m_keys)
        g_failures.remove(k);
}
