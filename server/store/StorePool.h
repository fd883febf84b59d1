#pragma once
// A few stores of one database file, lent for one call at a time to connections whose operator
// has not signed on yet: what the start-up and the login window read, and the sign-on itself.
// A flood of such connections then costs no database connection each, and no schema read.
// While others wait, an address that already holds a store waits behind every address that
// holds none, so that one peer's calls never take every store from its neighbours.

#include "server/store/Store.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class StorePool
{
public:
    StorePool(QString path, int size);
    ~StorePool();
    StorePool(const StorePool &) = delete;
    StorePool &operator=(const StorePool &) = delete;

    const QString &path() const { return m_path; }
    int size() const { return m_size; }
    // Stores opened so far (at most size()).
    int opened() const;

    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease &&o) noexcept;
        Lease &operator=(Lease &&o) noexcept;
        ~Lease();
        Store *store() const { return m_store.get(); }
        void release();

    private:
        friend class StorePool;
        Lease(StorePool *pool, std::unique_ptr<Store> store, QString address)
            : m_pool(pool), m_store(std::move(store)), m_address(std::move(address))
        {
        }
        StorePool *m_pool = nullptr;
        std::unique_ptr<Store> m_store;
        QString m_address;
    };
    // A store for the peer at `address`, opened when none is free and fewer than size() are
    // open. Throws StoreError when none came within waitMs, or the file cannot be opened.
    Lease borrow(const QString &address, int waitMs);

private:
    struct Waiter
    {
        QString address;
        bool served = false;
        std::unique_ptr<Store> store;
        bool mayOpen = false;   // no store was free, but one more may be opened
    };
    void giveBack(std::unique_ptr<Store> store, const QString &address);
    // Under the mutex: the waiter the next free store (or place for one) goes to.
    Waiter *nextWaiter();
    // Under the mutex: what is free goes to the waiters, in that order.
    void handOut();

    const QString m_path;
    const int m_size;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Store>> m_free;
    int m_open = 0;                     // opened or being opened, lent or free
    QHash<QString, int> m_heldBy;       // lent stores by address
    std::list<Waiter *> m_waiting;      // oldest first
};
