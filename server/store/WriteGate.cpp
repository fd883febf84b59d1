/*
 * Runs the write gate of one database file: every store that opens the file gets the same gate
 * from `of`. `enter` puts a Waiter on its peer's queue; only the front waiter of each peer joins
 * the shared line, through `joinIfReady`. When the gate is free, `handOver` gives it to the queued
 * peer with the least held time and wakes just that waiter. `leave` charges the holder for its
 * turn, may keep it away after a long turn, frees the long-turn place and hands over again. The
 * turn state and the commit counters all sit under `m_mutex`, and `leave` may only follow a Given
 * `enter`.
 */
#include "server/store/WriteGate.h"

#include "server/store/OnePerFile.h"

#include <algorithm>
#include <iterator>

namespace {
// A waiter kept away looks at its interrupt this often.
constexpr std::chrono::milliseconds InterruptLook{50};
// Peers kept in the table before the ones nobody came back for are looked for.
constexpr size_t SweepAbove = 64;
} // namespace

std::shared_ptr<WriteGate> WriteGate::of(const QString &path)
{
    return onePerFile<WriteGate>(path, [] { return std::make_shared<WriteGate>(); });
}

WriteGate::Clock::time_point WriteGate::readyAt(const Peer &p, Clock::time_point now) const
{
    // A peer that took a long turn lately must also wait for `m_longNext`; for example, with
    // `nextTurn` now+300ms and `m_longNext` now+500ms, it is ready at now+500ms.
    Clock::time_point at = p.nextTurn;
    if (p.longUntil > now) {
        if (m_longSlotTaken && !p.longSlot)
            return Clock::time_point::max();
        at = std::max(at, m_longNext);
    }
    return at;
}

void WriteGate::joinIfReady(Peer &p, Clock::time_point now)
{
    // Only a peer's front waiter stands for it, and only once `readyAt` has passed, so extra
    // connections add no place in the line.
    if (p.waiters.empty() || p.inLine || p.holding || readyAt(p, now) > now)
        return;
    if (p.longUntil > now) {
        p.longSlot = true;
        m_longSlotTaken = true;
    }
    p.inLine = true;
    // A returning peer is raised to the last holder's time: a peer with 2s held against
    // `m_virtualNow` 10s counts as 10s, so it cannot take eight seconds of turns in a row.
    p.used = std::max(p.used, m_virtualNow);
    p.joined = ++m_joins;
    m_line.push_back(&p);
    // This flag is what `leave` reads to decide whether a long turn held someone up.
    if (m_holder && m_holder != &p)
        m_othersWaited = true;
}

void WriteGate::handOver(Clock::time_point now)
{
    if (m_holder || m_line.empty())
        return;
    const auto best = std::min_element(m_line.begin(), m_line.end(), [](const Peer *a, const Peer *b) {
        return a->used != b->used ? a->used < b->used : a->joined < b->joined;
    });
    Peer &p = **best;
    m_line.erase(best);
    p.inLine = false;
    p.holding = true;
    m_holder = &p;
    m_heldSince = now;
    // Peers still in line at the handover already count as held up by this turn.
    m_othersWaited = !m_line.empty();
    m_virtualNow = std::max(m_virtualNow, p.used);
    // The front waiter is popped here, so when it wakes it finds `given` set and returns Given
    // without touching the queue.
    Waiter *w = p.waiters.front();
    p.waiters.pop_front();
    --m_waiting;
    w->given = true;
    w->wake.notify_one();
}

void WriteGate::leaveLine(Peer &p)
{
    if (p.inLine) {
        m_line.erase(std::find(m_line.begin(), m_line.end(), &p));
        p.inLine = false;
    }
    // Freeing the long-turn place changes `readyAt` for every peer that was given max(), so the
    // peers kept away are woken to look again.
    if (std::exchange(p.longSlot, false)) {
        m_longSlotTaken = false;
        wakeHeldBack();
    }
}

// The first waiters of the peers kept away look again at when they may join.
void WriteGate::wakeHeldBack()
{
    for (auto &[key, p] : m_peers) {
        if (!p.waiters.empty() && !p.inLine && !p.holding)
            p.waiters.front()->wake.notify_one();
    }
}

void WriteGate::forgetIfIdle(Peer &p, Clock::time_point now)
{
    // A peer that is still kept away stays in the map, so its `nextTurn` and `longUntil` outlive
    // its connections.
    if (p.users == 0 && p.nextTurn <= now && p.longUntil <= now)
        m_peers.erase(m_peers.find(p.key));
}

void WriteGate::forgetKeptAway(Clock::time_point now)
{
    // The sweep runs only when 64 or more peers are kept, and at most once per `LongTurnMemory`.
    if (m_peers.size() < SweepAbove || now < m_nextSweep)
        return;
    m_nextSweep = now + LongTurnMemory;
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        const Peer &p = it->second;
        it = p.users == 0 && p.nextTurn <= now && p.longUntil <= now ? m_peers.erase(it) : std::next(it);
    }
}

WriteGate::Entry WriteGate::enter(const QString &peer, Clock::duration patience, const std::atomic<bool> *interrupted)
{
    std::unique_lock lock(m_mutex);
    Clock::time_point now = Clock::now();
    forgetKeptAway(now);
    auto [it, added] = m_peers.try_emplace(peer);
    Peer &p = it->second;
    if (added)
        p.key = peer;
    // Each waiter and the holder count once; the count drops when a waiter gives up or in `leave`.
    ++p.users;
    Waiter me;
    p.waiters.push_back(&me);
    ++m_waiting;
    Clock::time_point deadline = now + patience;
    for (;;) {
        // Given the turn while it slept: it is off its peer's waiters already.
        if (me.given)
            return Entry::Given;
        // Only the front waiter tries to join; the others sleep until the front one gives up or
        // their turn is handed to them.
        if (p.waiters.front() == &me) {
            joinIfReady(p, now);
            handOver(now);
        }
        if (me.given)
            return Entry::Given;
        Clock::time_point until = deadline;
        // Time kept away after its own long turns extends the deadline: with a patience of 2s and
        // readiness at now+6s, it sleeps until now+6s and gives up no earlier than now+8s.
        if (p.waiters.front() == &me && !p.inLine && !p.holding) {
            const Clock::time_point ready = readyAt(p, now);
            if (ready != Clock::time_point::max())
                deadline = std::max(deadline, ready + patience);   // its own peer's time away is not waiting for others
            until = std::min(deadline, ready);
        }
        const bool stop = interrupted && interrupted->load();
        if (!stop && now < deadline) {
            // With an interrupt flag the wait wakes at least every 50ms; a spurious or early wake
            // just runs the loop again.
            if (interrupted)
                until = std::min(until, now + InterruptLook);
            me.wake.wait_until(lock, until);
            now = Clock::now();
            continue;
        }
        // Gives up: the next waiter of its peer takes its place, in line or not.
        const bool first = p.waiters.front() == &me;
        p.waiters.erase(std::find(p.waiters.begin(), p.waiters.end(), &me));
        --m_waiting;
        --p.users;
        // If the peer is still in line, the next waiter inherits its place, because `handOver`
        // takes whoever is at the front.
        if (first) {
            if (p.waiters.empty())
                leaveLine(p);
            else if (!p.inLine)
                p.waiters.front()->wake.notify_one();
        }
        forgetIfIdle(p, now);
        return stop ? Entry::Interrupted : Entry::TimedOut;
    }
}

void WriteGate::leave()
{
    std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    // The caller must hold the turn; `m_holder` is cleared before any handover.
    Peer &p = *std::exchange(m_holder, nullptr);
    p.holding = false;
    const Clock::duration held = now - m_heldSince;
    p.used += held;
    // A turn of 400ms that held someone up keeps its peer away for 1.2s, marks it for 60s, and
    // pushes `m_longNext` 1.2s further; this caps long turns at a quarter of the time.
    if (m_othersWaited && held > LongTurn) {
        const Clock::duration away = held * YieldFactor;
        p.nextTurn = now + away;
        p.longUntil = now + LongTurnMemory;
        m_longNext = std::max(m_longNext, now) + away;
    }
    if (std::exchange(p.longSlot, false)) {
        m_longSlotTaken = false;
        wakeHeldBack();
    }
    // The peer's next connection competes again right away, unless it is being kept away.
    joinIfReady(p, now);   // its next connection, when it may go on
    handOver(now);
    // A waiter kept away is woken so that it recomputes its ready time and its deadline.
    if (!p.waiters.empty() && !p.inLine && !p.holding)
        p.waiters.front()->wake.notify_one();   // kept away: it waits for its time
    --p.users;
    forgetIfIdle(p, now);
}

int WriteGate::waiting()
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

uint64_t WriteGate::committed()
{
    std::lock_guard lock(m_mutex);
    // Commits are numbered from 1, in the order they are reported under the lock.
    return ++m_committed;
}

void WriteGate::waitDurable(uint64_t commit, const std::function<void()> &sync)
{
    std::unique_lock lock(m_mutex);
    while (m_durable < commit) {
        if (m_syncing) {
            // After that sync ends, the loop checks again, because its cover may have been counted
            // before this commit.
            m_syncDone.wait(lock);
            continue;
        }
        // Every commit counted so far is in the log already: this sync covers them all.
        const uint64_t covers = m_committed;
        m_syncing = true;
        // The lock is released so that other writers can take turns and commit while the disk
        // syncs.
        lock.unlock();
        try {
            sync();
        } catch (...) {
            lock.lock();
            m_syncing = false;
            m_syncDone.notify_all();
            throw;
        }
        lock.lock();
        m_syncing = false;
        m_durable = std::max(m_durable, covers);
        m_syncDone.notify_all();
    }
}
