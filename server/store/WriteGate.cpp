#include "server/store/WriteGate.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <thread>

std::shared_ptr<WriteGate> WriteGate::of(const QString &path)
{
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<WriteGate>> gates;
    const QFileInfo info(path);
    const QString key = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    std::lock_guard lock(guard);
    std::shared_ptr<WriteGate> gate = gates[key].lock();
    if (!gate) {
        gate = std::make_shared<WriteGate>();
        gates[key] = gate;
    }
    return gate;
}

bool WriteGate::enter(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    if (!m_held && m_queue.empty()) {
        m_held = true;
        return true;
    }
    Waiter me;
    m_queue.push_back(&me);
    for (;;) {
        me.wake.wait_until(lock, deadline, [&] { return me.given.load() || me.soon; });
        if (me.given)
            return true;   // handed over by leave(): held all along
        if (!me.soon)
            break;   // the deadline
        me.soon = false;
        lock.unlock();
        const Clock::time_point until = std::min(deadline, Clock::now() + WatchAtMost);
        while (!me.given.load(std::memory_order_acquire) && Clock::now() < until)
            std::this_thread::yield();
        lock.lock();
        if (me.given)
            return true;
        if (Clock::now() >= deadline)
            break;
    }
    m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &me));
    return false;
}

void WriteGate::leave()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) {
        m_held = false;
        return;
    }
    Waiter *next = m_queue.front();
    m_queue.pop_front();
    // Woken under the lock, and marked last: a waiter that watches returns as soon as it sees
    // the mark, and its Waiter goes with it.
    next->wake.notify_one();
    next->given.store(true, std::memory_order_release);
}

void WriteGate::leavingSoon()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty() || m_queue.front()->soon)
        return;
    m_queue.front()->soon = true;
    m_queue.front()->wake.notify_one();
}

int WriteGate::waiting()
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

uint64_t WriteGate::committed()
{
    std::lock_guard lock(m_mutex);
    return ++m_committed;
}

void WriteGate::waitDurable(uint64_t commit, const std::function<void()> &sync)
{
    std::unique_lock lock(m_mutex);
    while (m_durable < commit) {
        if (m_syncing) {
            m_syncDone.wait(lock);
            continue;
        }
        // Every commit counted so far is in the log already: this sync covers them all.
        const uint64_t covers = m_committed;
        m_syncing = true;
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
