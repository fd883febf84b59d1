#pragma once
// The writers of one database file in this process: whose turn it is to write, and which
// commits are on the disk.
//
// Turns are shared between peers (an operator on an address), not between connections: a
// peer's connections queue behind each other and only the first of them stands in line with
// the other peers, so that opening more connections buys a peer no more turns. Of the peers in
// line the one that has held the gate least goes first (the time of a peer that was away is
// brought up to the others' when it comes back, so staying away earns nothing), ties in the
// order they joined. The writer that leaves hands the turn over and wakes that one only.
// SQLite's busy handler would instead let whoever tries at the right moment win, again and
// again.
//
// A turn cannot be cut short, so a long one (a statement run into its limit, a large
// purchase) holds up every till behind it. A turn longer than LongTurn that held another peer
// up keeps its peer, with all of its connections, from the gate for YieldFactor times its
// length. Peers that took such turns lately also take their turns one at a time and together
// keep no more than a quarter of the time, so that several of them (one peer on several
// addresses) cannot take the gate in relay. Short turns, and long ones that held up nobody (an
// import at night), leave it alone.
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
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class WriteGate
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds LongTurn{100};
    static constexpr int YieldFactor = 3;
    // How long a peer counts as one that takes long turns after its last one.
    static constexpr std::chrono::seconds LongTurnMemory{60};

    // The gate of one file, shared by every store of this process that opens it.
    static std::shared_ptr<WriteGate> of(const QString &path);

    enum class Entry { Given, TimedOut, Interrupted };
    // Waits for a turn of `peer`. Refused (TimedOut) when it has waited `patience` for others;
    // the time its own peer is kept away after long turns is not counted. Looks at
    // `interrupted` (when given) while it waits.
    Entry enter(const QString &peer, Clock::duration patience, const std::atomic<bool> *interrupted = nullptr);
    void leave();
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
        bool given = false;
    };
    struct Peer
    {
        QString key;
        std::deque<Waiter *> waiters;   // in arrival order; the first is the one in line
        int users = 0;                  // its waiters and its holder
        bool inLine = false;
        bool holding = false;
        bool longSlot = false;          // it holds the one place of the peers with long turns
        uint64_t joined = 0;            // when it joined the line, in joins
        Clock::duration used{};         // time it has held the gate (see the fair order above)
        Clock::time_point nextTurn{};   // kept from the gate until then (after a long turn)
        Clock::time_point longUntil{};  // took a long turn lately
    };

    // When the peer may join the line; max() while another peer with long turns has the place.
    Clock::time_point readyAt(const Peer &p, Clock::time_point now) const;
    void joinIfReady(Peer &p, Clock::time_point now);
    void handOver(Clock::time_point now);
    void leaveLine(Peer &p);
    void wakeHeldBack();
    void forgetIfIdle(Peer &p, Clock::time_point now);
    // Now and then, the peers no longer kept away that nobody came back for.
    void forgetKeptAway(Clock::time_point now);

    std::mutex m_mutex;
    std::map<QString, Peer> m_peers;   // those waiting, holding, or kept away
    std::vector<Peer *> m_line;        // peers whose first waiter may have the turn next
    Peer *m_holder = nullptr;
    Clock::time_point m_heldSince{};
    bool m_othersWaited = false;       // another peer waited during the turn
    Clock::duration m_virtualNow{};    // the time held of the last peer given the turn
    uint64_t m_joins = 0;
    Clock::time_point m_longNext{};    // no peer with long turns lately gets one before
    bool m_longSlotTaken = false;
    int m_waiting = 0;
    Clock::time_point m_nextSweep{};

    std::condition_variable m_syncDone;
    uint64_t m_committed = 0;   // commits written to the log
    uint64_t m_durable = 0;     // of them, those a finished sync covers
    bool m_syncing = false;
    uint64_t m_syncedLogFile = 0;
};

// Holds a turn of the gate for its lifetime (from a Given enter()).
class WriteTurn
{
public:
    WriteTurn() = default;
    explicit WriteTurn(WriteGate &gate) : m_gate(&gate) {}
    ~WriteTurn() { release(); }
    WriteTurn(WriteTurn &&o) noexcept : m_gate(std::exchange(o.m_gate, nullptr)) {}
    WriteTurn &operator=(WriteTurn &&o) noexcept
    {
        if (this != &o) {
            release();
            m_gate = std::exchange(o.m_gate, nullptr);
        }
        return *this;
    }
    bool held() const { return m_gate != nullptr; }
    void release()
    {
        if (WriteGate *g = std::exchange(m_gate, nullptr))
            g->leave();
    }

private:
    WriteGate *m_gate = nullptr;
};
