#include "server/store/WriteGate.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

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
    if (!me.wake.wait_until(lock, deadline, [&] { return me.given; })) {
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &me));
        return false;
    }
    return true;   // handed over by leave(): held all along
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
    next->given = true;
    // Under the lock: the waiter may return, and its Waiter go, as soon as the lock is free.
    next->wake.notify_one();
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
