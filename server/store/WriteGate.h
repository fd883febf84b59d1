#pragma once
// The writers of one database file in this process: whose turn it is to write, and which
// commits are on the disk.
//
// Turns are given in the order they were asked for: the writer that leaves hands the turn to
// the first in the queue and wakes that one only. Each connection asks for one turn at a
// time, so no connection can queue ahead of another more than once: a peer that writes
// without a pause still waits behind every till that asked before it. SQLite's busy handler
// would instead let whoever tries at the right moment win, again and again.
//
// Commits are made durable together: a writer commits in its turn without waiting for the
// disk, lets the turn go and then waits until one sync of the log covers its commit. While
// one sync runs the next writers commit, and the sync after it covers all of them at once.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class WriteGate
{
public:
    using Clock = std::chrono::steady_clock;
    // How long a waiter told the turn comes soon watches for it before it sleeps again (a
    // commit that copies the log back takes longer).
    static constexpr std::chrono::microseconds WatchAtMost{1000};

    // The gate of one file, shared by every store of this process that opens it.
    static std::shared_ptr<WriteGate> of(const QString &path);

    // Waits for the turn until the deadline; false when it did not come by then.
    bool enter(Clock::time_point deadline);
    void leave();
    // The holder says it is about to leave (its commit is being written): the first in the
    // queue wakes now and watches for the turn, rather than being woken only once it is free,
    // so that getting to a processor overlaps the commit instead of following it.
    void leavingSoon();
    // Turns asked for and not yet given.
    int waiting();

    // Called in the turn right after a commit that did not wait for the disk: its number.
    uint64_t committed();
    // Returns once the commit numbered `commit` is on the disk. One caller at a time runs
    // sync (which makes every commit written before it durable); the others wait for it. A
    // failed sync is thrown on as the error of those that needed it, and is tried again by
    // the next caller.
    void waitDurable(uint64_t commit, const std::function<void()> &sync);
    // The log file whose folder entry is synced (its inode); only the one running sync uses it.
    uint64_t &syncedLogFile() { return m_syncedLogFile; }

private:
    // One queued writer: the turn is handed to it by the one who leaves, who wakes it alone.
    struct Waiter
    {
        std::condition_variable wake;
        std::atomic<bool> given{false};   // the last thing leave() touches: watched without the lock
        bool soon = false;
    };

    std::mutex m_mutex;
    bool m_held = false;
    std::deque<Waiter *> m_queue;   // in arrival order

    std::condition_variable m_syncDone;
    uint64_t m_committed = 0;   // commits written to the log
    uint64_t m_durable = 0;     // of them, those a finished sync covers
    bool m_syncing = false;
    uint64_t m_syncedLogFile = 0;
};

// Holds a turn of the gate for its lifetime (from a successful enter()). A turn held long
// while others waited (LongTurn) moves `nextTurn` on by YieldFactor times its length: its
// holder's next turn waits that long, so that one connection writing without a pause, in
// large transactions or statements run into their limit, keeps no more than a quarter of the
// time from the tills behind it. Short turns, and long ones that held up nobody (an import at
// night), leave it alone.
class WriteTurn
{
public:
    static constexpr std::chrono::milliseconds LongTurn{100};
    static constexpr int YieldFactor = 3;

    WriteTurn() = default;
    WriteTurn(WriteGate &gate, WriteGate::Clock::time_point *nextTurn)
        : m_gate(&gate), m_nextTurn(nextTurn), m_since(WriteGate::Clock::now()) {}
    ~WriteTurn() { release(); }
    WriteTurn(WriteTurn &&o) noexcept { *this = std::move(o); }
    WriteTurn &operator=(WriteTurn &&o) noexcept
    {
        if (this != &o) {
            release();
            m_gate = std::exchange(o.m_gate, nullptr);
            m_nextTurn = o.m_nextTurn;
            m_since = o.m_since;
        }
        return *this;
    }
    bool held() const { return m_gate != nullptr; }
    void release()
    {
        WriteGate *g = std::exchange(m_gate, nullptr);
        if (!g)
            return;
        const WriteGate::Clock::time_point now = WriteGate::Clock::now();
        const auto held = now - m_since;
        if (m_nextTurn && held > LongTurn && g->waiting() > 0)
            *m_nextTurn = now + held * YieldFactor;
        g->leave();
    }

private:
    WriteGate *m_gate = nullptr;
    WriteGate::Clock::time_point *m_nextTurn = nullptr;
    WriteGate::Clock::time_point m_since{};
};
