/*
 * Lends a bounded number of stores of one database file to callers, counted per client address.
 * borrow queues a waiter and waits up to waitMs while handOut, under the mutex, serves waiters
 * from the free stores or lets one open a new store outside the lock. A Lease returns its store
 * through giveBack, which counts the address down and serves the next waiters.
 */
#include "server/store/StorePool.h"

#include <chrono>

// At least one store may be open, even for a size of zero or less.
StorePool::StorePool(QString path, int size) : m_path(std::move(path)), m_size(std::max(1, size)) {}

StorePool::~StorePool() = default;

int StorePool::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

StorePool::Lease::Lease(Lease &&o) noexcept
    : m_pool(std::exchange(o.m_pool, nullptr)), m_store(std::move(o.m_store)), m_address(std::move(o.m_address))
{
}

StorePool::Lease &StorePool::Lease::operator=(Lease &&o) noexcept
{
    // The lease's own store goes back first, so replacing it loses none.
    if (this != &o) {
        release();
        m_pool = std::exchange(o.m_pool, nullptr);
        m_store = std::move(o.m_store);
        m_address = std::move(o.m_address);
    }
    return *this;
}

StorePool::Lease::~Lease()
{
    release();
}

void StorePool::Lease::release()
{
    if (m_pool)
        std::exchange(m_pool, nullptr)->giveBack(std::move(m_store), m_address);
}

// The first unserved waiter whose address holds no store now, so one address cannot crowd out
// others; failing that, the first unserved one.
StorePool::Waiter *StorePool::nextWaiter()
{
    Waiter *first = nullptr;
    for (Waiter *w : m_waiting) {
        if (w->served)
            continue;
        if (!m_heldBy.contains(w->address))
            return w;
        if (!first)
            first = w;
    }
    return first;
}

StorePool::Lease StorePool::borrow(const QString &address, int waitMs)
{
    Waiter me;
    me.address = address;
    {
        std::unique_lock lock(m_mutex);
        m_waiting.push_back(&me);
        handOut();
        // The predicate matters: handOut may have served this waiter before the wait, and
        // notify_all wakes every waiter.
        const bool served = m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return me.served; });
        m_waiting.remove(&me);
        // Seconds round up: 1500 ms reads as 2.
        if (!served)
            throw StoreError(QStringLiteral("服务器正忙：登录用的数据库连接 %1 秒内没有空出来，请稍后再试").arg((waitMs + 999) / 1000));
    }
    if (me.mayOpen) {
        try {
            me.store = std::make_unique<Store>(m_path);
        } catch (...) {
            // Undoes the slot handOut counted, so the next waiter may try opening.
            giveBack(nullptr, address);
            throw;
        }
    }
    return Lease(this, std::move(me.store), address);
}

void StorePool::giveBack(std::unique_ptr<Store> store, const QString &address)
{
    std::lock_guard lock(m_mutex);
    if (--m_heldBy[address] <= 0)
        m_heldBy.remove(address);
    if (store) {
        store->clearInterrupt();
        m_free.push_back(std::move(store));
    }
    else
        --m_open;   // it could not be opened: the next one tries again
    handOut();
}

void StorePool::handOut()
{
    bool any = false;
    while (Waiter *w = (!m_free.empty() || m_open < m_size) ? nextWaiter() : nullptr) {
        w->served = true;
        if (!m_free.empty()) {
            w->store = std::move(m_free.back());
            m_free.pop_back();
        } else {
            w->mayOpen = true;   // opened by the waiter, outside the lock
            ++m_open;
        }
        ++m_heldBy[w->address];
        any = true;
    }
    if (any)
        m_changed.notify_all();
}
