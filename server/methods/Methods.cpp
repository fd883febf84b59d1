#include "server/methods/Methods.h"

#include "platform/check/Check.h"
#include "platform/rpc/Values.h"
#include "platform/rpc/Wire.h"
#include "server/methods/FailurePause.h"
#include "server/methods/MethodRights.h"
#include "platform/text/TextFormat.h"
#include "platform/text/Gbk.h"

#include <QCborStreamReader>
#include <QDateTime>
#include <QDebug>

namespace {

QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

} // namespace

MethodTable::MethodTable()
{
    for (const MethodList::Method *m : MethodList::All) {
        MethodSignature sig;
        sig.name = nameOf(m->name);
        for (const MethodList::Param &p : m->params)
            sig.params.push_back({p.kind, p.inOut, nameOf(p.name)});
        sig.textResult = m->answer == MethodList::Answer::Text;
        sig.write = m->write();
        m_specs.insert(sig.name, sig);
    }
    registerGenericMethods(*this);
    registerSessionMethods(*this);
    registerLoginMethods(*this);
    registerImageMethods(*this);
    registerOperatorMethods(*this);
    registerMaintenanceMethods(*this);
    registerSaleMethods(*this);
    registerMemberPassMethods(*this);
    registerCardMethods(*this);
    registerChainMethods(*this);
    registerMemberListMethods(*this);
    registerMemberMethods(*this);
    registerBillMethods(*this);
    registerGoodsMethods(*this);
    registerStockMethods(*this);
    registerTopUpMethods(*this);
    registerMemberChangeMethods(*this);
    registerCountExchangeMethods(*this);
    registerCashierLookupMethods(*this);
    registerSettingsMethods(*this);
    // A method of the list without its row would be refused at every call: stop at start-up.
    for (const MethodList::Method *m : MethodList::All) {
        if (!m_handlers.contains(nameOf(m->name)))
            qFatal("the method %s has no row in the server's method table", m->name.data());
    }
}

const MethodTable &MethodTable::instance()
{
    static const MethodTable table;
    return table;
}

const MethodSignature *MethodTable::signature(const QString &name) const
{
    const auto it = m_specs.constFind(name);
    return it == m_specs.constEnd() ? nullptr : &*it;
}

const MethodHandler *MethodTable::handler(const QString &name) const
{
    const auto it = m_handlers.constFind(name);
    return it == m_handlers.constEnd() ? nullptr : &*it;
}

QStringList MethodTable::names() const { return m_specs.keys(); }

void MethodTable::install(std::string_view method, MethodWork work, MethodRight right, MethodHandler h)
{
    const QString name = nameOf(method);
    const auto sig = m_specs.find(name);
    if (sig == m_specs.end() || m_handlers.contains(name))
        qFatal("the method %s is not in the list, or has two rows", method.data());
    sig->work = work;
    sig->right = std::move(right);
    if (work == MethodWork::Change)
        h = inOneTransaction(*sig, std::move(h));
    m_handlers.insert(name, std::move(h));
}

bool isRefusal(const MethodSignature &sig, const QCborValue &result)
{
    if (result.isInteger())
        return sig.hasResultStr() ? result.toInteger() != 0 : result.toInteger() < 0;
    return result.isFalse();
}

namespace {

// The rows of a data packet, read from the head of its "rows" array without decoding a cell;
// -1 when the packet is not one (its method then refuses it with its own reason).
qint64 packetRows(const QByteArray &packet)
{
    QCborStreamReader r(packet);
    if (!r.isMap() || !r.enterContainer())
        return -1;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        if (!r.isString())
            return -1;
        QString key;
        for (auto chunk = r.readString(); chunk.status == QCborStreamReader::Ok; chunk = r.readString())
            key += chunk.data;
        if (key != QLatin1String("rows")) {
            r.next();
            continue;
        }
        if (!r.isArray())
            return -1;
        if (r.isLengthKnown())
            return qint64(r.length());
        qint64 n = 0;
        r.enterContainer();
        while (r.lastError() == QCborError::NoError && r.hasNext() && r.next())
            ++n;
        return n;
    }
    return -1;
}

} // namespace

bool refuseOversizedPackets(const MethodSignature &sig, QCborArray &params, const MethodLimits &limits)
{
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const ParamSignature &ps = sig.params[i];
        if (ps.kind != ParamKind::Packet || ps.inOut)
            continue;
        const qint64 rows = packetRows(RpcValue::toPacket(params.at(qsizetype(i))));
        if (rows <= limits.maxPacketLines)
            continue;
        const QString why = QStringLiteral("数据“%1”有 %2 行，超过了每次最多 %3 行的上限（max_packet_lines），没有做任何修改")
                                .arg(ps.name).arg(rows).arg(limits.maxPacketLines);
        if (!sig.hasResultStr())
            throw PlatformError(why);
        params[0] = why;
        return true;
    }
    return false;
}

MethodHandler inOneTransaction(const MethodSignature &sig, MethodHandler h)
{
    return [sig, h = std::move(h)](ServerContext &ctx, QCborArray &params) -> QCborValue {
        Store::Transaction t(ctx.store, Store::Transaction::Begin::AtFirstStatement, ctx.limits.writeSeconds);
        const QCborValue result = h(ctx, params);
        if (isRefusal(sig, result))
            return result;   // rolled back with t
        if (!sig.hasResultStr()) {
            t.commit();
            return result;
        }
        try {
            t.commit();
        } catch (const StoreError &e) {
            params[0] = e.message();
            return 1;
        }
        return result;
    };
}

namespace {

// Operator changes done (a deletion, a new name, a new password), counted over every
// connection of the process: a connection looks at its operator's row again only when the
// count moved since it last looked, so that an ordinary call costs one atomic read.
std::atomic<quint64> g_operatorsChanged{0};

constexpr qsizetype MaxRequestIdLength = 128;
constexpr qint64 ReplyKeptSeconds = 24 * 3600;
constexpr qint64 PurgeEverySeconds = 3600;
std::atomic<qint64> g_lastPurge{0};

// Till SQL statements in a row that ran into their time limit, by peer (an operator on an
// address): a peer cannot shed its pause by connecting again, and neither another operator at
// its address nor a till signed on there as someone else is paused by it or clears it.
class TimeLimitHits
{
public:
    using Clock = std::chrono::steady_clock;
    // When the peer's next till statement may start: a paused peer's statements, whichever of
    // its connections they come on, start one pause apart, not side by side.
    Clock::time_point claim(const QString &peer, const MethodLimits &limits)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_peers.find(peer);
        const Clock::time_point now = Clock::now();
        if (it == m_peers.end() || limits.sqlLimitPauseMs <= 0)
            return now;
        const Clock::time_point at = std::max(now, it->next);
        it->next = at + pause(it->hits, limits);
        return at;
    }
    void note(const QString &peer, bool hit, const MethodLimits &limits)
    {
        std::lock_guard lock(m_mutex);
        if (!hit) {
            m_peers.remove(peer);
            return;
        }
        const Clock::time_point now = Clock::now();
        if (m_peers.size() >= ForgetAbove)
            forgetPast(now, limits);
        Hits &h = m_peers[peer];
        ++h.hits;
        h.next = std::max(h.next, now + pause(h.hits, limits));
    }

private:
    struct Hits
    {
        int hits = 0;
        Clock::time_point next{};   // none of its statements starts before
    };
    static constexpr qsizetype ForgetAbove = 4096;

    static std::chrono::milliseconds pause(int hits, const MethodLimits &limits)
    {
        return std::chrono::milliseconds(std::min(limits.sqlLimitPauseMaxMs, limits.sqlLimitPauseMs << std::min(hits - 1, 20)));
    }
    // Peers long past their last pause, so that many addresses cannot grow the table.
    void forgetPast(Clock::time_point now, const MethodLimits &limits)
    {
        const auto longest = std::chrono::milliseconds(limits.sqlLimitPauseMaxMs);
        for (auto it = m_peers.begin(); it != m_peers.end();)
            it = it->next + longest < now ? m_peers.erase(it) : std::next(it);
    }

    std::mutex m_mutex;
    QHash<QString, Hits> m_peers;
};
TimeLimitHits g_timeLimitHits;

bool isTillSql(const QString &method)
{
    return method == QLatin1String("Exe_SQL") || method == QLatin1String("GetSearchData");
}

// What a repeat needs: the in-out values after the call, in order, and the result.
// The in-out parameters, the result and what the method read after its change (a repeat's
// receipt shows the figures of the first run, which are what was stored).
QByteArray replyRecord(const MethodSignature &sig, const QCborArray &params, const QCborValue &result,
                       const QCborMap &extra)
{
    QCborArray inOut;
    for (size_t i = 0; i < sig.params.size(); ++i) {
        if (sig.params[i].inOut)
            inOut.append(params.at(qsizetype(i)));
    }
    QCborArray record{inOut, result};
    if (!extra.isEmpty())
        record.append(extra);
    return RpcValue::toCbor(record);   // a shelved packet by its bytes
}

QCborValue replay(const MethodSignature &sig, const QByteArray &record, QCborArray &params, QCborMap &extra)
{
    const QCborArray kept = QCborValue::fromCbor(record).toArray();
    const QCborArray inOut = kept.at(0).toArray();
    qsizetype k = 0;
    for (size_t i = 0; i < sig.params.size(); ++i) {
        if (sig.params[i].inOut)
            params[qsizetype(i)] = inOut.at(k++);
    }
    extra = kept.at(2).toMap();   // none in a record kept before there were any
    return kept.at(1);
}

} // namespace

// Before its operator signs on, a connection may only do what the start-up and the login
// window need, the methods whose row says so: the probe, the sign-on and its token, the
// daily member update (which takes no input and decides everything itself), and queries of
// the settings and the operator list (GetSearchData: the store lets no other table through,
// see TillAccess). Every other method is not run at all, and so writes nothing and keeps no
// answer.
void ServerSession::refuseBeforeSignOn(const MethodSignature &sig) const
{
    if (m_ctx->operatorName.isEmpty() && sig.right.who != MethodRight::Who::BeforeSignOn)
        throw PlatformError(QStringLiteral("请先登录操作员！"));
}

void ServerSession::followOperator()
{
    const quint64 changes = g_operatorsChanged.load(std::memory_order_acquire);
    if (changes == m_operatorsSeen)
        return;
    if (m_ctx->operatorId.isEmpty()) {
        m_operatorsSeen = changes;
        return;
    }
    // Read after the count: a change counted later is followed at the next call. A read that
    // fails refuses the call and is made again at the next.
    QList<QVariantList> row;
    try {
        row = store().rows(QStringLiteral("SELECT U_Name, U_Pass FROM Users WHERE id = ?"), {m_ctx->operatorId});
    } catch (const StoreError &e) {
        throw PlatformError(e.message());
    }
    m_operatorsSeen = changes;
    if (!row.isEmpty() && row[0][1].toString() == m_ctx->operatorStamp) {
        m_ctx->operatorName = row[0][0].toString();   // renamed: the logs and rights follow
        return;
    }
    // Gone, or another password: the connection is as one before its sign-on.
    m_ctx->operatorName.clear();
    m_ctx->operatorId.clear();
    m_ctx->operatorStamp.clear();
    m_ctx->signOnToken.clear();
}

ServerSession::ServerSession(std::shared_ptr<StorePool> stores, const QString &clientId, const MethodLimits &limits)
    : m_stores(std::move(stores)), m_clientId(clientId), m_limits(limits)
{
}

ServerSession::~ServerSession() = default;

void ServerSession::bindStore(Store &s)
{
    std::lock_guard lock(m_storeMutex);
    m_running = &s;
    if (m_ctx && &m_ctx->store == &s)
        return;
    ServerContext next = m_ctx ? ServerContext{s, m_ctx->clientId, m_ctx->operatorName, m_ctx->signOnToken,
                                               m_ctx->limits, m_ctx->peerAddress, m_ctx->waitUntil,
                                               m_ctx->operatorId, m_ctx->operatorStamp, m_ctx->operatorsChanged}
                               : ServerContext{s, m_clientId, QString(), QString(), m_limits, QString(), {}};
    if (m_ctx)
        next.passwordTurn = std::move(m_ctx->passwordTurn);
    if (!next.waitUntil)
        next.waitUntil = [this](std::chrono::steady_clock::time_point until) {
            std::unique_lock lock(m_waitMutex);
            return !m_wake.wait_until(lock, until, [this] { return m_interrupted.load(); });
        };
    m_ctx.emplace(std::move(next));
}

// The store one call runs on: before the sign-on one of the pool, lent to the peer's address
// for the call; after it the session's own. An interrupt reaches it only while the call runs.
class ServerSession::StoreTurn
{
public:
    StoreTurn(ServerSession &s, const QString &address) : m_s(s)
    {
        Store *store = nullptr;
        if (s.signedOn()) {
            if (!s.m_own)
                s.m_own = std::make_unique<Store>(s.m_stores->path());
            store = s.m_own.get();
        } else {
            m_lease = s.m_stores->borrow(address, BorrowWaitMs);
            store = m_lease.store();
        }
        s.bindStore(*store);
    }
    ~StoreTurn()
    {
        std::lock_guard lock(m_s.m_storeMutex);
        m_s.m_running = nullptr;
    }
    StoreTurn(const StoreTurn &) = delete;
    StoreTurn &operator=(const StoreTurn &) = delete;

private:
    // Calls before sign-on take moments (their statements stop after a few seconds).
    static constexpr int BorrowWaitMs = 15000;
    ServerSession &m_s;
    StorePool::Lease m_lease;   // given back after the store is no longer running
};

// Spent on this connection's thread before the statement, outside any transaction: only the
// peer whose statements keep running into their limit waits.
void ServerSession::pauseAfterTimeLimits()
{
    const auto at = g_timeLimitHits.claim(peerKey(), m_ctx->limits);
    if (at > std::chrono::steady_clock::now() && !m_ctx->waitUntil(at))
        throw PlatformError(QStringLiteral("调用被中断，没有执行"));
}

// An operator on an address: what the server's pauses and write turns are shared by.
QString ServerSession::peerKey() const
{
    return m_ctx->operatorName + QLatin1Char('@') + m_ctx->peerAddress;
}

void ServerSession::interrupt()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_interrupted = true;
    }
    m_wake.notify_all();
    std::lock_guard lock(m_storeMutex);
    if (m_running)
        m_running->interrupt();
}

// The write, its answer and the purge of day-old answers commit together: an answer is kept
// exactly when the write was done. A refusal (isRefusal) or an error keeps nothing, so that
// the same id runs again once its cause is mended (a top-up before a sale that was short).
// Two connections with the same id (the till reconnected while its first attempt still ran)
// serialise on the write lock; the second finds the answer.
QCborValue ServerSession::rememberedCall(const QString &method, const MethodSignature &sig, const MethodHandler &h,
                                         QCborArray &params, const QString &requestId)
{
    if (requestId.size() > MaxRequestIdLength)
        throw PlatformError(QStringLiteral("请求编号超过 %1 个字符").arg(MaxRequestIdLength));
    Store::Transaction t(store(), Store::Transaction::Begin::Now, m_ctx->limits.writeSeconds);
    const QList<QVariantList> kept = store().rows(
        QStringLiteral("SELECT Client_ID, Method, Reply FROM Call_Reply WHERE Request_ID = ?"), {requestId});
    if (!kept.isEmpty()) {
        if (kept[0][0].toString() != m_ctx->clientId || kept[0][1].toString() != method)
            throw PlatformError(QStringLiteral("请求编号已用于另一次调用"));
        return replay(sig, kept[0][2].toByteArray(), params, m_ctx->answerExtra);
    }
    const QCborValue result = h(*m_ctx, params);
    if (m_interrupted)
        throw PlatformError(QStringLiteral("调用被中断，没有执行"));
    // Nothing was written: rolled back with t. The engine may have undone the write itself.
    if (isRefusal(sig, result) || !store().inTransaction())
        return result;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    store().exec(QStringLiteral("INSERT INTO Call_Reply (Request_ID, Client_ID, Method, Reply, Call_Time) VALUES (?, ?, ?, ?, ?)"),
                 {requestId, m_ctx->clientId, method, replyRecord(sig, params, result, m_ctx->answerExtra), now});
    qint64 last = g_lastPurge.load();
    if (now - last >= PurgeEverySeconds && g_lastPurge.compare_exchange_strong(last, now))
        store().exec(QStringLiteral("DELETE FROM Call_Reply WHERE Call_Time < ?"), {now - ReplyKeptSeconds});
    t.commit();
    return result;
}

QCborValue ServerSession::call(const QString &method, QCborArray &params, const Rpc::CallInfo &info)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_held) {
        if (m_held->at > now)
            throw Rpc::CallLater{m_held->at, true};
        params = std::move(m_held->params);
        m_ctx->answerExtra = std::move(m_held->extra);
        const QCborValue result = std::move(m_held->result);
        m_held.reset();
        return result;
    }
    // A password check still waiting for its turn needs no store to know it.
    if (info.wake && m_ctx && m_ctx->passwordTurn)
        if (const auto until = m_ctx->passwordTurn->advance())
            throw Rpc::CallLater{*until, false};
    QCborValue result;
    try {
        result = callOnStore(method, params, info);
    } catch (const Rpc::CallLater &) {
        throw;   // the check keeps its place in line
    } catch (...) {
        if (m_ctx)
            m_ctx->passwordTurn.reset();
        throw;
    }
    if (!m_ctx)
        return result;
    m_ctx->passwordTurn.reset();
    if (m_ctx->answerNotBefore > std::chrono::steady_clock::now()) {
        m_held = HeldAnswer{params, result, std::exchange(m_ctx->answerExtra, QCborMap()), m_ctx->answerNotBefore};
        throw Rpc::CallLater{m_held->at, true};
    }
    return result;
}

QCborValue ServerSession::callOnStore(const QString &method, QCborArray &params, const Rpc::CallInfo &info)
{
    const MethodTable &t = MethodTable::instance();
    const MethodSignature *sig = t.signature(method);
    if (!sig)
        throw PlatformError(QStringLiteral("服务器没有方法“%1”").arg(method));
    if (params.size() != qsizetype(sig->params.size()))
        throw PlatformError(QStringLiteral("方法“%1”需要 %2 个参数，收到 %3 个")
                                .arg(method).arg(sig->params.size()).arg(params.size()));
    const MethodHandler *h = t.handler(method);
    if (!h)
        throw PlatformError(QStringLiteral("服务器暂不支持方法“%1”").arg(method));
    const StoreTurn turn(*this, info.peerAddress);
    m_ctx->answerExtra = QCborMap();
    m_ctx->wake = info.wake;
    m_ctx->answerNotBefore = {};
    followOperator();
    refuseBeforeSignOn(*sig);
    m_ctx->peerAddress = info.peerAddress;
    store().setWritePeer(peerKey());
    // Counted once the method's transaction is over, so that whoever looks then reads the
    // change; counted after a failure too, which costs only a needless look.
    struct CountOperatorChanges
    {
        ServerContext &ctx;
        ~CountOperatorChanges()
        {
            if (std::exchange(ctx.operatorsChanged, false))
                g_operatorsChanged.fetch_add(1, std::memory_order_release);
        }
    } countChanges{*m_ctx};
    const bool tillSql = isTillSql(method);
    if (tillSql)
        pauseAfterTimeLimits();
    try {
        checkMethodRight(*m_ctx, *sig);
        if (sig->write && refuseOversizedPackets(*sig, params, m_ctx->limits))
            return 1;
        QCborValue result = sig->write && !info.requestId.isEmpty()
                                ? rememberedCall(method, *sig, *h, params, info.requestId)
                                : (*h)(*m_ctx, params);
        if (isRefusal(*sig, result))
            m_ctx->answerExtra = QCborMap();   // rolled back: nothing of it was stored
        if (tillSql)
            g_timeLimitHits.note(peerKey(), store().tillSqlTimedOut(), m_ctx->limits);
        return result;
    } catch (const RightRefused &) {
        return rightRefusal(*sig, params);   // nothing written, nothing kept by its request id
    } catch (const StoreError &e) {
        qWarning().noquote() << "method" << method << "failed:" << Rpc::Wire::printable(e.message());
        throw PlatformError(e.message());
    }
}

void LogWork(ServerContext &ctx, const QString &content)
{
    ctx.store.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES (?, ?, ?)"),
                   {TextFormat::dateTimeText(QDateTime::currentDateTime()), content,
                    ctx.operatorName.isEmpty() ? QStringLiteral("系统") : ctx.operatorName});
}

bool MoveStock(Store &s, const QString &gId, Currency change, bool mayGoBelowZero)
{
    return s.exec(QStringLiteral("UPDATE Goods SET S_Amount = round(S_Amount + ?1, 4) "
                                 "WHERE G_id = ?2 AND (?3 OR round(S_Amount + ?1, 4) >= 0)"),
                  {change.toDouble(), gId, mayGoBelowZero || change >= Currency() ? 1 : 0}) == 1;
}

QString checkedText(const QString &value, int width, int tooWide, const QString &what)
{
    if (Gbk::width(value) > width)
        throw Refusal(tooWide, what.isEmpty() ? value : QStringLiteral("%1超过%2个字节").arg(what).arg(width));
    return value;
}
