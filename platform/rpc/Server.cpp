#include "platform/rpc/Rpc.h"
#include "platform/dataset/Packet.h"
#include "platform/rpc/Tls.h"
#include "platform/rpc/Values.h"
#include "platform/rpc/Wire.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QDebug>
#include <QHash>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <list>
#include <malloc.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Rpc {

namespace {

const QString MethodPrefix = QStringLiteral("TServerMethods1.");

// The peer broke the protocol: the connection is dropped with this reason in the log.
[[noreturn]] void violation(const QString &reason)
{
    throw RpcError(reason);
}

void logDrop(const QString &peer, const QString &reason)
{
    // The reason may quote what the peer sent (its user name, say).
    qWarning().noquote() << "rpc:" << peer << "dropped:" << Wire::printable(reason, 500);
}

QCborValue errorReply(qint64 seq, const QString &message)
{
    return QCborArray{seq, 1, message};
}

const QString OutOfMemory = QStringLiteral("服务器内存不足，无法完成这次调用，请缩小查询范围");

// The reply [seq, 0, params, result] (and the extra item), written item by item.
RpcValue::Encoded resultReply(qint64 seq, const QCborArray &params, const QCborValue &result, const QCborMap &extra)
{
    RpcValue::Encoder e;
    e.beginArray(extra.isEmpty() ? 4 : 5);
    e.integer(seq);
    e.integer(0);
    e.value(params);
    e.value(result);
    if (!extra.isEmpty())
        e.value(QCborValue(extra));
    return e.finish();
}

RpcValue::Encoded answer(Session &session, qint64 seq, QString method, QCborArray &params, const CallInfo &info)
{
    if (!method.startsWith(MethodPrefix))
        return RpcValue::encode(errorReply(seq, QStringLiteral("未知的服务器方法：%1").arg(method)));
    method.remove(0, MethodPrefix.size());   // in place: the name is this call's own
    try {
        const QCborValue result = session.call(method, params, info);
        return resultReply(seq, params, result, info.wantsExtra ? session.answerExtra() : QCborMap());
    } catch (const CallLater &) {
        if (info.wake)
            throw;
        qWarning().noquote() << "rpc: method" << Wire::printable(method) << "deferred a call that may not be";
        return RpcValue::encode(errorReply(seq, QStringLiteral("服务器方法 %1 出现未知错误").arg(method)));
    } catch (const PlatformError &e) {   // a packet reference the answer cannot keep among them
        return RpcValue::encode(errorReply(seq, e.message()));
    } catch (const std::bad_alloc &) {
        return RpcValue::encode(errorReply(seq, OutOfMemory));
    } catch (const std::exception &e) {
        return RpcValue::encode(errorReply(seq, QString::fromUtf8(e.what())));
    } catch (...) {
        qWarning().noquote() << "rpc: method" << Wire::printable(method) << "raised an unknown exception";
        return RpcValue::encode(errorReply(seq, QStringLiteral("服务器方法 %1 出现未知错误").arg(method)));
    }
}

void putHead(QByteArray &out, int major, quint64 value)
{
    char b[9];
    int n = 1;
    if (value < 24) {
        b[0] = char((major << 5) | int(value));
    } else {
        const int k = value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffffu ? 4 : 8;
        b[0] = char((major << 5) | (k == 1 ? 24 : k == 2 ? 25 : k == 4 ? 26 : 27));
        for (int i = 0; i < k; ++i)
            b[1 + i] = char(value >> (8 * (k - 1 - i)));
        n = 1 + k;
    }
    out.append(b, n);
}

// Sends the rows of an answer's packet while they are read, to a caller that asked for
// parts: [seq, 2, the fields packet] (again: start over), then [seq, 3, count, rows] for
// each part, a frame each, before the reply itself. What they send counts towards the
// reply limit. Once a send failed the link is in the middle of a frame: nothing more goes.
class AnswerParts : public PacketParts
{
public:
    AnswerParts(Wire::Link &link, qint64 seq, Wire::Patience patience, quint64 limit)
        : m_link(link), m_seq(seq), m_patience(patience), m_limit(limit)
    {
    }
    void begin(const std::vector<FieldDef> &fields) override { send(2, -1, Packet::empty(fields)); }
    void rows(int count, QByteArrayView bytes) override { send(3, count, bytes); }
    quint64 sent() const { return m_sent; }
    const QString &failure() const { return m_failure; }

private:
    void send(int kind, int count, QByteArrayView bytes)
    {
        if (!m_failure.isEmpty())
            throw RpcError(m_failure);
        QByteArray head;
        putHead(head, 4, count < 0 ? 3 : 4);
        if (m_seq >= 0)
            putHead(head, 0, quint64(m_seq));
        else
            putHead(head, 1, ~quint64(m_seq));
        putHead(head, 0, quint64(kind));
        if (count >= 0)
            putHead(head, 0, quint64(count));
        putHead(head, 2, quint64(bytes.size()));
        const quint64 frame = 4 + quint64(head.size()) + quint64(bytes.size());
        if (m_sent + frame > m_limit)
            throw PlatformError(QStringLiteral("应答超过了一次应答的上限 %1 字节，请缩小查询范围").arg(m_limit));
        try {
            Wire::sendFrame(m_link, std::vector<QByteArray>{head, QByteArray::fromRawData(bytes.data(), bytes.size())},
                            m_patience, MaxReplyFrame);
        } catch (const Wire::WireError &e) {
            m_failure = e.message();
            throw;
        }
        m_sent += frame;
    }

    Wire::Link &m_link;
    qint64 m_seq;
    Wire::Patience m_patience;
    quint64 m_limit;
    quint64 m_sent = 0;
    QString m_failure;
};

// The hello of a till: [user, proof]. Read straight from the bytes with every size checked,
// so a peer that has proven nothing cannot make us build a tree of its choosing.
struct Hello
{
    QString user;
    QByteArray proof;
};

template <typename Read>
bool readCapped(QCborStreamReader &r, qsizetype maxBytes, Read read)
{
    qsizetype total = 0;
    for (;;) {
        const qsizetype chunk = r.currentStringChunkSize();
        if (chunk > 0 && (total += chunk) > maxBytes)
            return false;
        const auto part = read();
        if (part.status == QCborStreamReader::EndOfString)
            return true;
        if (part.status != QCborStreamReader::Ok)
            return false;
    }
}

bool readHello(const QByteArray &body, Hello &out)
{
    QCborStreamReader r(body);
    if (!r.isArray() || !r.isLengthKnown() || r.length() != 2 || !r.enterContainer())
        return false;
    if (!r.isString() || !readCapped(r, HelloMaxUserBytes, [&] {
            auto part = r.readString();
            out.user += part.data;
            return part;
        }))
        return false;
    if (!r.isByteArray() || !readCapped(r, NonceSize, [&] {
            auto part = r.readByteArray();
            out.proof += part.data;
            return part;
        }))
        return false;
    if (r.hasNext() || !r.leaveContainer())
        return false;
    return r.lastError() == QCborError::NoError && r.currentOffset() == body.size();
}

// A peer address without its port: what the per-address cap counts.
QByteArray addressKey(const sockaddr_storage &ss)
{
    if (ss.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&ss);
        return QByteArray(reinterpret_cast<const char *>(&a->sin_addr), sizeof a->sin_addr);
    }
    if (ss.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&ss);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))   // an IPv4 peer on a "::" listener
            return QByteArray(reinterpret_cast<const char *>(&a->sin6_addr) + 12, 4);
        return QByteArray(reinterpret_cast<const char *>(&a->sin6_addr), sizeof a->sin6_addr);
    }
    return QByteArray();
}

QString addressText(const QByteArray &key)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (key.size() == 4 || key.size() == 16)
        ::inet_ntop(key.size() == 4 ? AF_INET : AF_INET6, key.constData(), text, sizeof text);
    return QString::fromLatin1(text);
}

// A connection in its handshake: a descriptor, its TLS state and a small buffer each, however
// many come. The accept thread waits on its socket; each step (the TLS key exchange and
// signature, our hello, the till's) runs on one of a few handshake workers.
struct Greeting
{
    enum Where { Polled, Queued, Working };
    Where where = Polled;
    bool doomed = false;    // dropped (and closed) while queued: the worker that takes it forgets it
    Wire::Link link;
    bool secured = false;   // the TLS handshake is done and our hello sent
    short waitingFor = POLLIN;
    QByteArray address;
    QByteArray nonce;
    QByteArray received;    // the hello's header, then its body
    quint32 bodySize = 0;   // known once the header is in
    std::chrono::steady_clock::time_point deadline;
};

// Which budget a connection past the handshake counts in; Leaving once pushed out to make
// room (it counts until it is closed), Released once it counts in none.
enum class Stage { NotSignedOn, SignedOn, Leaving, Released };

// The most a frame may hold before its connection's operator has signed on: what the start-up,
// the login window and the sign-on send is far less, and it is read into memory as it comes.
constexpr quint32 BeforeSignOnMaxFrame = 256 * 1024;

struct Connection
{
    // Until its operator signs on a connection has no thread: the accept thread waits on its
    // socket (Polled), and one of a few sign-on workers reads its call and answers it
    // (Queued, then Working). A call that has to wait (CallLater) waits on no worker: the
    // accept thread holds it (Deferred) and queues it again when its time comes or its
    // session wakes it. From the sign-on on it has a thread of its own.
    enum Place { Polled, Queued, Working, Deferred, OwnThread };

    quint64 id = 0;
    QByteArray address;
    QString user;
    QString peer;
    Wire::Link link;               // its own thread's, or the worker's that serves its call
    std::unique_ptr<Session> session;
    Place place = Working;
    short waitingFor = POLLIN;     // while polled
    QByteArray received;           // before sign-on: the frame so far, its header first
    quint32 bodySize = 0;          // known once the header is in
    std::chrono::steady_clock::time_point lastProgress;   // of the frame so far
    int fd = -1;                   // the link's socket, closed by its own thread under the server's mutex
    bool finished = false;
    Stage stage = Stage::Released;
    Session *calling = nullptr;    // the session while a call runs on it
    quint64 callSerial = 0;        // which call that is
    // Its sign-on is under way: the session is being made, or a frame has begun, or a call
    // runs. Such a connection is never pushed out to make room.
    bool busy = true;
    std::chrono::steady_clock::time_point lastAnswer;   // [0] or the answer of its last call
    QCborValue deferredCall;       // while Deferred: the call to run again
    std::chrono::steady_clock::time_point deferredUntil;
    bool woken = false;            // its session woke its call since a worker took it
    std::thread thread;
};

// Connections of one stage: in all and by peer address.
struct Budget
{
    int count = 0;
    QHash<QByteArray, int> perAddress;

    void add(const QByteArray &address)
    {
        ++count;
        ++perAddress[address];
    }
    void remove(const QByteArray &address)
    {
        --count;
        if (--perAddress[address] <= 0)
            perAddress.remove(address);
    }
    int from(const QByteArray &address) const { return perAddress.value(address); }
};

// The first bytes of every call go uncharged, so that a budget taken by large answers never
// holds up the small calls (sign-ons, saves): what those hold is bounded by the connection caps.
constexpr qint64 FreePerCall = 256 * 1024;
// How long an answer waits for room while its rows are read.
constexpr int AnswerWaitMs = 3000;
// What a call holds for each byte of its frame: the bytes, the value decoded from them,
// and what is built of it.
constexpr qint64 HeldPerByte = 3;
// And for each byte of an answer while its rows are read: a large packet is sent from the
// buffer it is built in, which grows ahead of its bytes.
constexpr qint64 HeldPerAnswerByte = 2;
// How far ahead of what it holds a growing call takes room, at least.
constexpr qint64 ChargeStep = 4 * 1024 * 1024;
// A call that held this much gives its memory back to the system when it ends at rest.
constexpr qint64 TrimAfterBytes = 8 * 1024 * 1024;

class MemoryBudget
{
public:
    void setLimit(qint64 bytes) { m_limit = bytes; }
    qint64 limit() const { return m_limit; }
    // False when n more bytes did not fit within waitMs, or never can beside what the caller holds.
    bool take(qint64 n, int waitMs, qint64 heldByCaller)
    {
        std::unique_lock lock(m_mutex);
        if (m_limit > 0) {
            if (heldByCaller + n > m_limit
                || !m_freed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_used + n <= m_limit; }))
                return false;
        }
        m_used += n;
        return true;
    }
    // True when this left no call holding any of the budget.
    bool give(qint64 n)
    {
        bool none;
        {
            std::lock_guard lock(m_mutex);
            m_used -= n;
            none = m_used == 0;
        }
        m_freed.notify_all();
        return none;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_used = 0;
    qint64 m_limit = 0;
};

// What one call holds of the budget, from its frame's header until its reply is sent.
class CallCharge
{
public:
    explicit CallCharge(MemoryBudget &budget) : m_budget(budget) { t_current = this; }
    // The call's frame, its answer and what was built of them are freed by now: when it was
    // a large call and the last one holding anything, the freed memory goes back to the system
    // (the allocator keeps it otherwise, see the server's main), so that a burst of large
    // answers leaves the server at rest small again.
    ~CallCharge()
    {
        t_current = nullptr;
        if (m_held > 0 && m_budget.give(m_held) && m_held >= TrimAfterBytes)
            ::malloc_trim(0);
    }
    CallCharge(const CallCharge &) = delete;
    CallCharge &operator=(const CallCharge &) = delete;

    bool growTo(qint64 bytes, int waitMs)
    {
        const qint64 wanted = bytes - FreePerCall;
        if (wanted <= m_held)
            return true;
        // An answer grows cell by cell: taking room a step ahead keeps the budget's one lock
        // off the path of every cell, which would make the calls of all connections take turns.
        // The step is only taken when there is room for it at once.
        const qint64 ahead = wanted + std::max(ChargeStep, m_held / 4);
        if (m_budget.take(ahead - m_held, 0, m_held)) {
            m_held = ahead;
            return true;
        }
        if (!m_budget.take(wanted - m_held, waitMs, m_held))
            return false;
        m_held = wanted;
        return true;
    }
    void setFrame(qint64 bytes) { m_frame = bytes; }
    qint64 frame() const { return m_frame; }
    QString refusal() const
    {
        return QStringLiteral("服务器正忙：各连接的调用占用的内存已到上限 %1 MB，这次调用的应答放不下，请稍后再试或缩小查询范围")
            .arg(m_budget.limit() >> 20);
    }
    static CallCharge *current() { return t_current; }

private:
    static thread_local CallCharge *t_current;
    MemoryBudget &m_budget;
    qint64 m_held = 0;
    qint64 m_frame = 0;
};

thread_local CallCharge *CallCharge::t_current = nullptr;

// The niceness of the handshake workers, against 0 for the rest of the server.
constexpr int HandshakeNice = 10;

const QString NoRoomToSignOn = QStringLiteral("服务器已登录的连接已满（%1 个），请稍后再试");
const QString NoRoomBeforeSignOn = QStringLiteral("服务器未登录操作员的连接已满，请稍后再试");
const QString NoThread = QStringLiteral("服务器无法为这个连接启动线程，请稍后再试");

// Peers that have not signed on come in bursts (a flood, a misconfigured till): the log
// notes the first and then counts the rest, so a flood cannot flood the log too.
class LogThrottle
{
public:
    void note(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (m_logged && now - m_last < std::chrono::seconds(10)) {
            ++m_quiet;
            return;
        }
        if (m_quiet > 0)
            qWarning().noquote() << "rpc:" << m_quiet << "more connections refused or dropped before sign-on since the last note";
        qWarning().noquote() << "rpc:" << Wire::printable(line, 500);
        m_logged = true;
        m_last = now;
        m_quiet = 0;
    }

private:
    std::mutex m_mutex;
    bool m_logged = false;
    std::chrono::steady_clock::time_point m_last;
    int m_quiet = 0;
};

} // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl>
{
    SessionFactory factory;
    QString password;
    ServerLimits limits;
    Tls::Identity identity;
    Tls::Context tls;

    Wire::Socket listener;
    quint16 port = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    int spareFd = -1;              // given up to accept and close a peer when out of descriptors
    std::thread acceptThread;
    std::thread watchThread;
    std::atomic<bool> stopping{false};
    LogThrottle beforeSignOn;      // refusals and drops of peers not signed on

    MemoryBudget memory;
    // Connections in their handshake, oldest first, and the steps ready to run: a queue for
    // each peer address, the addresses taking turns, so that a flood from one address waits
    // behind its own steps while a till elsewhere has its step at the next free worker.
    std::mutex greetMutex;
    std::condition_variable greetReady;
    std::list<Greeting> greetings;
    std::atomic<int> greetingCount{0};   // in the list, doomed ones included
    int liveGreetings = 0;               // not doomed
    QHash<QByteArray, int> greetingsFrom;
    QHash<QByteArray, std::deque<std::list<Greeting>::iterator>> readyFrom;
    std::deque<QByteArray> readyTurn;
    std::vector<std::thread> handshakeWorkers;
    int returnRead = -1;                 // a worker hands a greeting back to the accept thread
    int returnWrite = -1;

    mutable std::mutex mutex;
    std::condition_variable finishedCv;
    std::list<Connection> connections;   // oldest first
    Budget notSignedOn;
    Budget signedOn;
    int leaving = 0;                     // pushed out before sign-on, not closed yet
    quint64 nextId = 0;
    // Connections before sign-on whose call is in, waiting for a sign-on worker: a queue for
    // each peer address, the addresses taking turns (under the mutex).
    std::condition_variable callReady;
    QHash<QByteArray, std::deque<Connection *>> callsFrom;
    std::deque<QByteArray> callTurn;
    std::vector<std::thread> signOnWorkers;
    bool reapSoon = false;               // a connection before sign-on finished (under the mutex)

    void acceptLoop();
    void acceptPending();
    void acceptWithoutDescriptors();
    int nextGreetingDeadlineMs() const;
    void greet(Wire::Socket socket, const sockaddr_storage &ss);
    void retireGreeting(std::list<Greeting>::iterator it, const QString &reason);
    void dropGreeting(std::list<Greeting>::iterator it, const QString &reason);
    void queueGreeting(std::list<Greeting>::iterator it);
    void handshakeLoop();
    void handBack(std::list<Greeting>::iterator it);
    void serveGreeting(std::list<Greeting>::iterator it);
    bool readGreeting(Greeting &g);
    void finishGreeting(std::list<Greeting>::iterator it);
    void refuse(Wire::Link &link, const QString &peer, const QString &user, const QString &reason);
    void startSession(Greeting g, const QString &user, const QString &peer);
    void wakeAcceptThread();
    void pollBeforeSignOn(std::vector<pollfd> &fds, std::vector<Connection *> &polled, int &timeoutMs);
    void queueCall(Connection &c);
    void signOnLoop();
    void serveBeforeSignOn(Connection *c);
    void defer(Connection &c, QCborValue call, const CallLater &later);
    void wakeDeferred(const Connection *c, quint64 id);
    bool readCallFrame(Connection &c);
    void backToPoll(Connection &c, bool answered);
    bool startOwnThread(Connection &c, RpcValue::Encoded first, const QCborValue &refusal,
                        std::unique_lock<std::mutex> &lock);
    void finishBeforeSignOn(Connection &c, const QString &reason);
    bool makeRoomBeforeSignOn(const QByteArray &address);
    int signedOnBudget() const { return std::max(1, limits.maxConnections - limits.maxNotSignedOn); }
    Budget &budgetOf(Stage stage) { return stage == Stage::SignedOn ? signedOn : notSignedOn; }
    void release(Connection &c);
    void markBusy(Connection &c, bool busy);
    bool settle(Connection &c, const Session &session);
    qint64 idleLimitMs(const Connection &c) const;
    void watchLoop();
    void reapFinished();
    void openSession(Connection *c);
    void serve(Connection *c, RpcValue::Encoded first);
    void callLoop(Connection *c, Wire::FrameReader &reader, Session &session);
    RpcValue::Encoded replyTo(Connection *c, Session &session, const QCborValue &request, const QString &peerAddress,
                              bool *closeAfter, std::function<void()> wake = {});
};

void chargeAnswer(qint64 bytes)
{
    CallCharge *charge = CallCharge::current();
    if (charge && !charge->growTo(charge->frame() + HeldPerAnswerByte * bytes, AnswerWaitMs))
        throw PlatformError(charge->refusal());
}

void Server::Impl::acceptLoop()
{
    std::vector<std::list<Greeting>::iterator> polled;
    std::vector<Connection *> beforeSignOnPolled;
    for (;;) {
        std::vector<pollfd> p{{listener.fd(), POLLIN, 0}, {wakeRead, POLLIN, 0}, {returnRead, POLLIN, 0}};
        polled.clear();
        int timeoutMs;
        {
            std::lock_guard lock(greetMutex);
            for (auto it = greetings.begin(); it != greetings.end(); ++it) {
                if (it->where != Greeting::Polled)
                    continue;
                p.push_back({it->link.fd(), it->waitingFor, 0});
                polled.push_back(it);
            }
            timeoutMs = nextGreetingDeadlineMs();
        }
        const size_t firstConnection = p.size();
        pollBeforeSignOn(p, beforeSignOnPolled, timeoutMs);
        if (::poll(p.data(), nfds_t(p.size()), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            qWarning().noquote() << "rpc: accept loop stops:" << Wire::errnoText(errno);
            return;
        }
        if (p[1].revents)
            return;
        if (p[2].revents) {
            char drained[256];
            while (::read(returnRead, drained, sizeof drained) > 0) {
            }
        }
        {
            // Only this thread drops or queues a greeting that waits on its socket, so those
            // polled are all still there.
            std::lock_guard lock(greetMutex);
            for (size_t i = 0; i < polled.size(); ++i)
                if (p[i + 3].revents)
                    queueGreeting(polled[i]);
            const auto now = std::chrono::steady_clock::now();
            for (auto g = greetings.begin(); g != greetings.end();) {
                const auto next = std::next(g);
                if (g->deadline <= now && g->where != Greeting::Working && !g->doomed)
                    retireGreeting(g, QStringLiteral("no handshake within %1 ms").arg(limits.handshakeTimeoutMs));
                g = next;
            }
        }
        {
            // Only this thread takes a connection off its poll, so those polled are still there.
            std::lock_guard lock(mutex);
            for (size_t i = 0; i < beforeSignOnPolled.size(); ++i) {
                if (!p[firstConnection + i].revents)
                    continue;
                Connection &c = *beforeSignOnPolled[i];
                if (c.stage == Stage::Leaving || c.place == Connection::Deferred)   // a deferred one hung up
                    finishBeforeSignOn(c, QString());
                else
                    queueCall(c);
            }
        }
        bool reap = false;
        {
            std::lock_guard lock(mutex);
            reap = std::exchange(reapSoon, false);
        }
        // What the sessions of connections ended here hold (a place in a password check's
        // line) goes with them now, not at the next newcomer.
        if (reap)
            reapFinished();
        if (p[0].revents)
            acceptPending();
    }
}

// Under greetMutex: the step of a greeting whose socket is ready waits for a worker.
void Server::Impl::queueGreeting(std::list<Greeting>::iterator it)
{
    it->where = Greeting::Queued;
    auto &queue = readyFrom[it->address];
    if (queue.empty())
        readyTurn.push_back(it->address);
    queue.push_back(it);
    greetReady.notify_one();
}

// A handshake worker: takes the next address's oldest ready step, in turn. It runs below the
// connections' threads: a flood of handshakes, each a key exchange and a signature, then takes
// only the processor time that the signed-on tills' calls leave.
void Server::Impl::handshakeLoop()
{
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), HandshakeNice);
    for (;;) {
        std::list<Greeting>::iterator it;
        {
            std::unique_lock lock(greetMutex);
            greetReady.wait(lock, [&] { return stopping || !readyTurn.empty(); });
            if (stopping)
                return;
            const QByteArray address = readyTurn.front();
            readyTurn.pop_front();
            auto &queue = readyFrom[address];
            it = queue.front();
            queue.pop_front();
            if (queue.empty())
                readyFrom.remove(address);
            else
                readyTurn.push_back(address);
            if (it->doomed) {
                dropGreeting(it, QString());
                continue;
            }
            it->where = Greeting::Working;
        }
        serveGreeting(it);
    }
}

// A worker's greeting waits on its socket again.
void Server::Impl::handBack(std::list<Greeting>::iterator it)
{
    {
        std::lock_guard lock(greetMutex);
        it->where = Greeting::Polled;
    }
    const char wake = 1;
    while (::write(returnWrite, &wake, 1) < 0 && errno == EINTR) {
    }
}

// Takes what the backlog holds, a bounded number at a time so that the greetings in progress
// are read in between.
void Server::Impl::acceptPending()
{
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr *>(&ss), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                acceptWithoutDescriptors();
                continue;
            }
            if (errno == ENOBUFS || errno == ENOMEM) {
                beforeSignOn.note(QStringLiteral("cannot accept: %1").arg(Wire::errnoText(errno)));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return;
            }
            if (errno == ECONNABORTED || errno == EINTR)
                continue;   // the peer is gone already
            return;         // EAGAIN: the backlog is empty
        }
        try {
            greet(Wire::Socket(fd), ss);
        } catch (const std::exception &e) {   // out of memory, say: this peer is refused, not the server
            beforeSignOn.note(QStringLiteral("refused a connection: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }
}

// Out of descriptors: a waiting peer would stay in the backlog, so the loop would spin on it.
// Take it with the spare descriptor and close it at once.
void Server::Impl::acceptWithoutDescriptors()
{
    const int err = errno;
    if (spareFd >= 0) {
        ::close(spareFd);
        const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    beforeSignOn.note(QStringLiteral("refused a connection: out of file descriptors: %1").arg(Wire::errnoText(err)));
}

int Server::Impl::nextGreetingDeadlineMs() const
{
    if (greetings.empty())
        return -1;
    auto first = greetings.front().deadline;
    for (const Greeting &g : greetings)
        first = std::min(first, g.deadline);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now()).count();
    return int(std::clamp<qint64>(ms + 1, 0, INT_MAX));
}

void Server::Impl::greet(Wire::Socket socket, const sockaddr_storage &ss)
{
    reapFinished();
    const QByteArray address = addressKey(ss);
    Wire::tuneConnection(socket.fd());
    Greeting g;
    g.address = address;
    g.nonce = QByteArray(NonceSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(g.nonce.data()),
                                         reinterpret_cast<quint32 *>(g.nonce.data() + NonceSize));
    g.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.handshakeTimeoutMs);
    Tls::Ssl ssl = Tls::newSsl(tls, socket.fd());
    g.link = Wire::Link(std::move(socket), std::move(ssl));

    std::lock_guard lock(greetMutex);
    // A full budget makes room with its oldest (one a worker holds finishes its step first):
    // an honest hello comes within a round trip.
    auto oldest = [&](bool sameAddress) {
        return std::find_if(greetings.begin(), greetings.end(), [&](const Greeting &o) {
            return o.where != Greeting::Working && !o.doomed && (!sameAddress || o.address == address);
        });
    };
    if (const int fromAddress = greetingsFrom.value(address); fromAddress >= limits.maxHandshakesPerAddress) {
        if (const auto it = oldest(true); it != greetings.end())
            retireGreeting(it, QStringLiteral("%1 connections from %2 in their handshake; the oldest makes room")
                                   .arg(fromAddress).arg(addressText(address)));
    } else if (liveGreetings >= limits.maxHandshakes) {
        if (const auto it = oldest(false); it != greetings.end())
            retireGreeting(it, QStringLiteral("%1 connections in their handshake; the oldest makes room").arg(liveGreetings));
    }
    greetings.push_back(std::move(g));
    ++greetingCount;
    ++liveGreetings;
    ++greetingsFrom[address];
}

// Under greetMutex, for a greeting no worker holds: one in a worker's queue is closed at once
// (its descriptor is free again) and left for the worker that takes it to forget.
void Server::Impl::retireGreeting(std::list<Greeting>::iterator it, const QString &reason)
{
    if (it->where == Greeting::Polled) {
        dropGreeting(it, reason);
        return;
    }
    if (!reason.isEmpty())
        beforeSignOn.note(QStringLiteral("%1 dropped: %2").arg(Wire::peerName(it->link.fd()), reason));
    it->link.close();
    it->doomed = true;
    --liveGreetings;
    if (--greetingsFrom[it->address] <= 0)
        greetingsFrom.remove(it->address);
}

// Under greetMutex.
void Server::Impl::dropGreeting(std::list<Greeting>::iterator it, const QString &reason)
{
    if (!reason.isEmpty())
        beforeSignOn.note(QStringLiteral("%1 dropped: %2").arg(Wire::peerName(it->link.fd()), reason));
    if (!it->doomed) {
        --liveGreetings;
        if (--greetingsFrom[it->address] <= 0)
            greetingsFrom.remove(it->address);
    }
    greetings.erase(it);
    --greetingCount;
}

// One step of a handshake whose socket is ready, on a handshake worker: TLS first, then our
// hello, then the till's.
void Server::Impl::serveGreeting(std::list<Greeting>::iterator it)
{
    Greeting &g = *it;
    try {
        if (!g.secured) {
            if ((g.waitingFor = Wire::handshakeStep(g.link.ssl(), true)) != 0)
                return handBack(it);
            g.secured = true;
            g.waitingFor = POLLIN;
            // Into an empty socket buffer: it does not wait.
            Wire::sendFrame(g.link, QCborValue(QCborArray{QStringLiteral("QZORIN"), 1, g.nonce}), Wire::Deadline::in(100));
        }
        if (readGreeting(g))
            finishGreeting(it);
        else
            handBack(it);
    } catch (const Wire::WireError &e) {
        // A peer that leaves before it has said a word is no news.
        const bool silent = e.kind() == Wire::WireError::Closed && g.received.isEmpty();
        std::lock_guard lock(greetMutex);
        dropGreeting(it, silent ? QString() : e.message());
    }
}

// True once the whole hello is in. Reads no further than the hello: what follows it belongs
// to the connection's thread (TLS keeps any record already read for it).
bool Server::Impl::readGreeting(Greeting &g)
{
    for (;;) {
        const qsizetype have = g.received.size();
        const qsizetype want = have < 4 ? 4 - have : 4 + qsizetype(g.bodySize) - have;
        char buffer[16 * 1024];
        const qsizetype n = g.link.tryRead(buffer, std::min<qsizetype>(want, sizeof buffer), have > 0, &g.waitingFor);
        if (n == 0)
            return false;
        g.received.append(buffer, n);
        if (g.received.size() == 4) {
            const auto *h = reinterpret_cast<const uchar *>(g.received.constData());
            g.bodySize = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | quint32(h[3]);
            if (g.bodySize == 0 || g.bodySize > Wire::HandshakeMaxFrame)
                throw Wire::WireError(Wire::WireError::TooLong, QStringLiteral("帧长度 %1 字节超过上限 %2 字节")
                                                                    .arg(g.bodySize).arg(Wire::HandshakeMaxFrame));
        } else if (g.received.size() == 4 + qsizetype(g.bodySize)) {
            return true;
        }
    }
}

void Server::Impl::finishGreeting(std::list<Greeting>::iterator it)
{
    Greeting g;
    {
        std::lock_guard lock(greetMutex);
        g = std::move(*it);
        it->address = g.address;   // what the budget counted it by
        dropGreeting(it, QString());
    }
    const QString peer = Wire::peerName(g.link.fd());
    Hello hello;
    if (!readHello(g.received.mid(4), hello)) {
        beforeSignOn.note(QStringLiteral("%1 dropped: malformed handshake").arg(peer));
        return;
    }
    const QByteArray expected = proof(password, g.nonce, hello.user);
    if (hello.proof.size() != expected.size()
        || CRYPTO_memcmp(hello.proof.constData(), expected.constData(), size_t(expected.size())) != 0) {
        refuse(g.link, peer, hello.user, QStringLiteral("会话密码不正确，连接被拒绝"));
        return;
    }
    startSession(std::move(g), hello.user, peer);
}

void Server::Impl::refuse(Wire::Link &link, const QString &peer, const QString &user, const QString &reason)
{
    beforeSignOn.note(QStringLiteral("%1 dropped: user %2 refused: %3").arg(peer, user, reason));
    try {
        Wire::sendFrame(link, QCborValue(QCborArray{1, reason}), Wire::Deadline::in(100));
    } catch (const Wire::WireError &) {
        // the peer is gone already; nothing more to tell it
    }
}

// On a handshake worker: the hello was good. The connection takes its place before sign-on,
// and a sign-on worker makes its session.
void Server::Impl::startSession(Greeting g, const QString &user, const QString &peer)
{
    std::unique_lock lock(mutex);
    if (!makeRoomBeforeSignOn(g.address)) {
        lock.unlock();
        refuse(g.link, peer, user, NoRoomBeforeSignOn);
        return;
    }
    Connection *c = nullptr;
    try {
        c = &connections.emplace_back();
    } catch (const std::exception &e) {   // out of memory: refuse this one
        lock.unlock();
        beforeSignOn.note(QStringLiteral("refused a connection: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    c->id = ++nextId;
    c->address = g.address;
    c->user = user;
    c->peer = peer;
    c->fd = g.link.fd();
    c->link = std::move(g.link);
    c->stage = Stage::NotSignedOn;
    notSignedOn.add(c->address);
    queueCall(*c);
}

// On a sign-on worker: the session of a connection whose hello was good. It is small until its
// operator signs on (it borrows a store for each call); one signed on from the start gets its
// own thread at once.
void Server::Impl::openSession(Connection *c)
{
    QString reason = QStringLiteral("服务器无法为这个连接建立会话");
    try {
        c->session = factory(c->user);
    } catch (const PlatformError &e) {
        reason = e.message();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (c->session && c->session->signedOn() && !settle(*c, *c->session)) {
        c->session.reset();
        reason = NoRoomToSignOn.arg(signedOnBudget());
    }
    if (!c->session) {
        refuse(c->link, c->peer, c->user, reason);
        std::lock_guard lock(mutex);
        finishBeforeSignOn(*c, QString());
        return;
    }
    if (c->session->signedOn()) {
        // That thread says the hello was good.
        std::unique_lock lock(mutex);
        if (stopping)
            finishBeforeSignOn(*c, QString());
        else
            startOwnThread(*c, RpcValue::encode(QCborValue(QCborArray{0})), QCborArray{1, NoThread}, lock);
        return;
    }
    try {
        // Into an empty socket buffer: it does not wait.
        Wire::sendFrame(c->link, QCborValue(QCborArray{0}), Wire::Deadline::in(100));
    } catch (const Wire::WireError &e) {
        std::lock_guard lock(mutex);
        finishBeforeSignOn(*c, e.kind() == Wire::WireError::Closed ? QString() : e.message());
        return;
    }
    backToPoll(*c, true);
}

// Under the mutex (held by lock): the connection is served on a thread of its own from now on,
// which first sends `first`. When no thread can start, the peer is sent `refusal` and the
// connection closed; false then.
bool Server::Impl::startOwnThread(Connection &c, RpcValue::Encoded first, const QCborValue &refusal,
                                  std::unique_lock<std::mutex> &lock)
{
    c.place = Connection::OwnThread;
    c.busy = true;
    try {
        c.thread = std::thread([self = shared_from_this(), conn = &c, first = std::move(first)]() mutable {
            self->serve(conn, std::move(first));
        });
        return true;
    } catch (const std::exception &e) {   // out of threads or memory: refuse this one
        beforeSignOn.note(QStringLiteral("refused a connection: cannot start a thread for %1: %2")
                              .arg(addressText(c.address), QString::fromLocal8Bit(e.what())));
        release(c);
        c.finished = true;   // the link is closed once the refusal is sent, below
        c.fd = -1;
        Wire::Link link = std::move(c.link);
        lock.unlock();
        try {
            Wire::sendFrame(link, refusal, Wire::Deadline::in(100));
        } catch (const Wire::WireError &) {
            // the peer is gone already
        }
        lock.lock();
        return false;
    }
}

// Without the mutex; the connection's call (or its step of one) is done. Its next is waited
// for on the accept thread.
void Server::Impl::backToPoll(Connection &c, bool answered)
{
    {
        std::lock_guard lock(mutex);
        if (stopping || c.stage == Stage::Leaving) {
            finishBeforeSignOn(c, QString());
            return;
        }
        c.busy = !c.received.isEmpty();
        if (answered)
            c.lastAnswer = std::chrono::steady_clock::now();
        if (c.link.hasPending()) {   // TLS holds the next call already: the socket would not tell
            queueCall(c);
            return;
        }
        c.place = Connection::Polled;
    }
    wakeAcceptThread();
}

void Server::Impl::wakeAcceptThread()
{
    const char wake = 1;
    while (::write(returnWrite, &wake, 1) < 0 && errno == EINTR) {
    }
}

// The accept thread waits on the sockets of the connections before sign-on
// that wait for their next call, and closes those pushed out or past their time.
void Server::Impl::pollBeforeSignOn(std::vector<pollfd> &fds, std::vector<Connection *> &polled, int &timeoutMs)
{
    polled.clear();
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    const qint64 idleMs = std::min<qint64>(limits.idleTimeoutMs, limits.notSignedOnIdleMs);
    for (Connection &c : connections) {
        if ((c.place != Connection::Polled && c.place != Connection::Deferred) || c.finished)
            continue;
        if (c.stage == Stage::Leaving) {
            finishBeforeSignOn(c, QString());
            continue;
        }
        if (c.place == Connection::Deferred) {
            // Its socket is watched only for the peer hanging up: a call it sends meanwhile
            // waits until the deferred one is answered.
            if (c.deferredUntil <= now) {
                queueCall(c);
                continue;
            }
            const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.deferredUntil - now).count() + 1;
            if (timeoutMs < 0 || ms < timeoutMs)
                timeoutMs = int(std::min<qint64>(ms, INT_MAX));
            fds.push_back({c.fd, POLLRDHUP, 0});
            polled.push_back(&c);
            continue;
        }
        const bool midFrame = !c.received.isEmpty();
        const auto deadline = midFrame ? c.lastProgress + std::chrono::milliseconds(limits.transferTimeoutMs)
                                       : c.lastAnswer + std::chrono::milliseconds(idleMs);
        if (deadline <= now) {
            finishBeforeSignOn(c, midFrame ? QStringLiteral("a frame stalled for %1 ms").arg(limits.transferTimeoutMs)
                                           : QStringLiteral("no call for %1 ms").arg(idleMs));
            continue;
        }
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (timeoutMs < 0 || ms < timeoutMs)
            timeoutMs = int(std::min<qint64>(ms, INT_MAX));
        fds.push_back({c.fd, c.waitingFor, 0});
        polled.push_back(&c);
    }
}

// Under the mutex: the call of a connection before sign-on is in (or its socket is ready), and
// waits for a sign-on worker behind the other addresses' calls.
void Server::Impl::queueCall(Connection &c)
{
    c.place = Connection::Queued;
    c.busy = true;
    auto &queue = callsFrom[c.address];
    if (queue.empty())
        callTurn.push_back(c.address);
    queue.push_back(&c);
    callReady.notify_one();
}

// Under the mutex: a connection before sign-on that no worker holds any longer ends here.
void Server::Impl::finishBeforeSignOn(Connection &c, const QString &reason)
{
    if (!reason.isEmpty())
        beforeSignOn.note(QStringLiteral("%1 dropped: %2").arg(c.peer, reason));
    c.link.close();
    c.fd = -1;
    c.finished = true;
    c.deferredCall = QCborValue();
    reapSoon = true;
    release(c);
    finishedCv.notify_all();
}

// A sign-on worker: serves the calls of connections before sign-on, one step at a time, the
// addresses in turn. As few as the stores those calls borrow, so a call never waits for one.
void Server::Impl::signOnLoop()
{
    for (;;) {
        Connection *c = nullptr;
        {
            std::unique_lock lock(mutex);
            callReady.wait(lock, [&] { return stopping || !callTurn.empty(); });
            if (stopping)
                return;
            const QByteArray address = callTurn.front();
            callTurn.pop_front();
            auto &queue = callsFrom[address];
            c = queue.front();
            queue.pop_front();
            if (queue.empty())
                callsFrom.remove(address);
            else
                callTurn.push_back(address);
            c->place = Connection::Working;
            c->woken = false;
        }
        serveBeforeSignOn(c);
    }
}

// Makes the connection's session first. Then reads what its socket holds of its call; once
// the call is in, answers it. The call that signs the operator on hands the connection to a
// thread of its own, which sends its answer.
void Server::Impl::serveBeforeSignOn(Connection *c)
{
    if (!c->session)
        return openSession(c);
    QString dropped;
    try {
        QCborValue request = std::exchange(c->deferredCall, QCborValue());
        if (request.isUndefined() && !readCallFrame(*c))
            return backToPoll(*c, false);
        CallCharge charge(memory);
        if (request.isUndefined()) {
            const QByteArray body = std::exchange(c->received, QByteArray()).mid(4);
            c->bodySize = 0;
            Wire::checkShape(body, CallMaxDepth, CallMaxItems);
            request = Wire::decodeOne(body);
        }
        bool closeAfter = false;
        RpcValue::Encoded reply;
        try {
            RpcValue::PacketShelf shelf;
            RpcValue::PacketShelf::Use use(shelf);
            auto wake = [weak = weak_from_this(), c, id = c->id] {
                if (const auto self = weak.lock())
                    self->wakeDeferred(c, id);
            };
            reply = replyTo(c, *c->session, request, addressText(c->address), &closeAfter, wake);
        } catch (const CallLater &later) {
            return defer(*c, std::move(request), later);
        }
        if (!closeAfter) {
            std::unique_lock lock(mutex);
            if (c->stage == Stage::SignedOn && !stopping) {
                startOwnThread(*c, std::move(reply), errorReply(request.toArray().at(0).toInteger(), NoThread), lock);
                return;
            }
        }
        Wire::sendFrame(c->link, reply.parts, Wire::Patience(Wire::Deadline::in(limits.handshakeTimeoutMs), limits.transferTimeoutMs),
                        MaxReplyFrame);
        if (closeAfter)
            violation(QStringLiteral("signed on with every place of a signed-on session taken"));
        return backToPoll(*c, true);
    } catch (const Wire::WireError &e) {
        if (e.kind() != Wire::WireError::Closed)
            dropped = e.message();
    } catch (const PlatformError &e) {
        dropped = e.message();
    } catch (const std::exception &e) {
        dropped = QString::fromUtf8(e.what());
    } catch (...) {
        dropped = QStringLiteral("unknown exception");
    }
    std::lock_guard lock(mutex);
    finishBeforeSignOn(*c, stopping ? QString() : dropped);
}

// Without the mutex: the connection's call waits on the accept thread, not on a worker.
void Server::Impl::defer(Connection &c, QCborValue call, const CallLater &later)
{
    {
        std::lock_guard lock(mutex);
        if (stopping || c.stage == Stage::Leaving) {
            finishBeforeSignOn(c, QString());
            return;
        }
        c.deferredCall = std::move(call);
        c.deferredUntil = c.woken ? std::chrono::steady_clock::now() : later.until;
        c.woken = false;
        c.place = Connection::Deferred;
        c.busy = !later.onlyItsAnswer;
    }
    wakeAcceptThread();
}

// From any thread: the deferred call of the connection (when it is still there) runs again now.
void Server::Impl::wakeDeferred(const Connection *c, quint64 id)
{
    {
        std::lock_guard lock(mutex);
        const auto it = std::find_if(connections.begin(), connections.end(),
                                     [&](const Connection &k) { return &k == c && k.id == id; });
        if (it == connections.end() || it->finished)
            return;
        it->woken = true;
        if (it->place != Connection::Deferred)
            return;   // a worker has it: it is deferred, if it is, to now
        it->deferredUntil = std::chrono::steady_clock::now();
    }
    wakeAcceptThread();
}

// True once the whole call is in. Reads no further than the call: what follows stays with TLS.
bool Server::Impl::readCallFrame(Connection &c)
{
    for (;;) {
        const qsizetype have = c.received.size();
        const qsizetype want = have < 4 ? 4 - have : 4 + qsizetype(c.bodySize) - have;
        char buffer[16 * 1024];
        const qsizetype n = c.link.tryRead(buffer, std::min<qsizetype>(want, sizeof buffer), have > 0, &c.waitingFor);
        if (n == 0)
            return false;
        c.received.append(buffer, n);
        c.lastProgress = std::chrono::steady_clock::now();
        if (c.received.size() == 4) {
            const auto *h = reinterpret_cast<const uchar *>(c.received.constData());
            c.bodySize = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | quint32(h[3]);
            if (c.bodySize == 0 || c.bodySize > BeforeSignOnMaxFrame)
                throw Wire::WireError(Wire::WireError::TooLong, QStringLiteral("帧长度 %1 字节超过登录前的上限 %2 字节")
                                                                    .arg(c.bodySize).arg(BeforeSignOnMaxFrame));
        } else if (c.received.size() == 4 + qsizetype(c.bodySize)) {
            return true;
        }
    }
}

// Under the mutex. Pushes out a connection without an operator that is between calls: from
// this address when its share is full; one past its grace before one within it; of those,
// from the address that holds the most (the peer that floods, not its neighbours), the
// oldest first. One whose sign-on is under way stays. False when none may go, or when
// those already pushed out are not closed yet and hold as many places again.
bool Server::Impl::makeRoomBeforeSignOn(const QByteArray &address)
{
    if (notSignedOn.count + leaving >= 2 * limits.maxNotSignedOn)
        return false;
    const bool addressFull = notSignedOn.from(address) >= limits.maxNotSignedOnPerAddress;
    if (!addressFull && notSignedOn.count < limits.maxNotSignedOn)
        return true;
    const auto graceEnds = std::chrono::steady_clock::now() - std::chrono::milliseconds(limits.signOnGraceMs);
    Connection *chosen = nullptr;
    int chosenFrom = 0;
    bool chosenPast = false;
    for (Connection &c : connections) {
        if (c.stage != Stage::NotSignedOn || c.busy || c.calling || c.fd < 0 || (addressFull && c.address != address))
            continue;
        const int from = notSignedOn.from(c.address);
        const bool past = c.lastAnswer <= graceEnds;
        if (!chosen || (past && !chosenPast) || (past == chosenPast && from > chosenFrom)) {
            chosen = &c;
            chosenFrom = from;
            chosenPast = past;
        }
    }
    if (!chosen)
        return false;
    beforeSignOn.note(QStringLiteral("%1 dropped: idle without an operator while %2 more connections wait")
                          .arg(chosen->peer, addressFull ? addressText(address) : QStringLiteral("others")));
    release(*chosen);
    chosen->stage = Stage::Leaving;
    ++leaving;
    ::shutdown(chosen->fd, SHUT_RDWR);   // its thread sees the close and ends
    return true;
}

// Under the mutex.
void Server::Impl::release(Connection &c)
{
    if (c.stage == Stage::Released)
        return;
    if (c.stage == Stage::Leaving)
        --leaving;
    else
        budgetOf(c.stage).remove(c.address);
    c.stage = Stage::Released;
}

// A frame has begun or an answer is sent: a connection without an operator may be pushed out
// only between calls, and not within its grace after an answer.
void Server::Impl::markBusy(Connection &c, bool busy)
{
    std::lock_guard lock(mutex);
    c.busy = busy;
    if (!busy)
        c.lastAnswer = std::chrono::steady_clock::now();
}

// Counts the connection in the budget its session's state calls for; false when that is the
// signed-on budget and it is full (the connection is to be closed).
bool Server::Impl::settle(Connection &c, const Session &session)
{
    const Stage wanted = session.signedOn() ? Stage::SignedOn : Stage::NotSignedOn;
    std::lock_guard lock(mutex);
    if (c.stage == Stage::Released || c.stage == Stage::Leaving || c.stage == wanted)
        return true;   // a connection pushed out is closed already
    if (wanted == Stage::SignedOn
        && (signedOn.count >= signedOnBudget() || signedOn.from(c.address) >= limits.maxConnectionsPerAddress))
        return false;
    release(c);
    c.stage = wanted;
    budgetOf(wanted).add(c.address);
    return true;
}

qint64 Server::Impl::idleLimitMs(const Connection &c) const
{
    std::lock_guard lock(mutex);
    return c.stage == Stage::SignedOn ? limits.idleTimeoutMs : std::min<qint64>(limits.idleTimeoutMs, limits.notSignedOnIdleMs);
}

// Watches the connections whose call is running: a peer that hangs up meanwhile gets its
// call interrupted, so a runaway statement does not outlive the till that sent it.
void Server::Impl::watchLoop()
{
    struct Watched
    {
        quint64 id, serial;
    };
    std::vector<Watched> gone;   // hung up; interrupted again on every round until the call ends
    for (;;) {
        std::vector<pollfd> fds{{wakeRead, POLLIN, 0}};
        std::vector<Watched> watched;
        {
            std::lock_guard lock(mutex);
            std::vector<Watched> stillGone;
            for (Connection &c : connections) {
                if (!c.calling)
                    continue;
                const bool isGone = std::any_of(gone.begin(), gone.end(), [&](const Watched &w) {
                    return w.id == c.id && w.serial == c.callSerial;
                });
                if (isGone) {
                    // An interrupt that came between two statements of the call is lost.
                    c.calling->interrupt();
                    stillGone.push_back({c.id, c.callSerial});
                } else {
                    fds.push_back({c.fd, POLLRDHUP, 0});
                    watched.push_back({c.id, c.callSerial});
                }
            }
            gone = std::move(stillGone);
        }
        const int n = ::poll(fds.data(), nfds_t(fds.size()), 100);
        if (n < 0 && errno != EINTR) {
            qWarning().noquote() << "rpc: call watcher stops:" << Wire::errnoText(errno);
            return;
        }
        if (fds[0].revents)
            return;
        if (n <= 0)
            continue;
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < watched.size(); ++i) {
            if (!(fds[i + 1].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                continue;
            for (Connection &c : connections) {
                if (c.id == watched[i].id && c.calling && c.callSerial == watched[i].serial) {
                    qWarning().noquote() << "rpc:" << addressText(c.address)
                                         << "hung up during a call: the call is interrupted";
                    c.calling->interrupt();
                    gone.push_back(watched[i]);
                }
            }
        }
    }
}

void Server::Impl::reapFinished()
{
    std::list<Connection> done;
    {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if (it->finished)
                done.splice(done.end(), connections, it);
            it = next;
        }
    }
    for (Connection &c : done)
        if (c.thread.joinable())   // not one left behind by stop()
            c.thread.join();
}

// A connection's own thread, from its operator's sign-on (or from the hello, for a session
// signed on from the start): it sends `first`, then serves the calls until the end.
void Server::Impl::serve(Connection *c, RpcValue::Encoded first)
{
    const QString peer = c->peer;
    try {
        Wire::FrameReader reader(&c->link);
        Wire::sendFrame(c->link, first.parts, Wire::Patience(Wire::Deadline(), limits.transferTimeoutMs), MaxReplyFrame);
        first = {};
        markBusy(*c, false);
        callLoop(c, reader, *c->session);
    } catch (const Wire::WireError &e) {
        if (!stopping && e.kind() != Wire::WireError::Closed)
            logDrop(peer, e.message());
    } catch (const PlatformError &e) {
        if (!stopping)
            logDrop(peer, e.message());
    } catch (const std::exception &e) {
        logDrop(peer, QString::fromUtf8(e.what()));
    } catch (...) {
        logDrop(peer, QStringLiteral("unknown exception"));
    }
    c->session.reset();   // its store closes on this thread, not the one that reaps it
    std::lock_guard lock(mutex);
    c->link.close();
    c->fd = -1;
    c->finished = true;
    release(*c);
    finishedCv.notify_all();
}

void Server::Impl::callLoop(Connection *c, Wire::FrameReader &reader, Session &session)
{
    const Wire::Patience sending(Wire::Deadline(), limits.transferTimeoutMs);
    // Written out once: the address does not change, and formatting it is not free.
    const QString peerAddress = addressText(c->address);
    for (;;) {
        CallCharge charge(memory);
        QCborValue request;
        const qint64 idle = idleLimitMs(*c);
        {
            QByteArray body;
            // A large frame waits for room before it is read: the peer's sending stalls meanwhile.
            auto makeRoom = [&](quint32 length) {
                markBusy(*c, true);
                charge.setFrame(HeldPerByte * qint64(length));
                if (!charge.growTo(charge.frame(), limits.transferTimeoutMs))
                    violation(QStringLiteral("a call of %1 bytes found no room in the memory budget of %2 MB")
                                  .arg(length).arg(memory.limit() >> 20));
            };
            try {
                const Wire::Patience patience(Wire::Deadline::in(int(std::min<qint64>(idle, INT_MAX))), limits.transferTimeoutMs);
                // The till sends its next call only after it has read this answer: waiting
                // first saves a read that would find nothing.
                if (!reader.hasBuffered())
                    c->link.awaitReadable(patience);
                body = reader.receiveBody(MaxFrame, patience, makeRoom);
            } catch (const Wire::WireError &e) {
                if (e.kind() == Wire::WireError::Timeout)
                    violation(QStringLiteral("%1 (no call for %2 ms, or a frame stalled for %3 ms)")
                                  .arg(e.message()).arg(idle).arg(limits.transferTimeoutMs));
                throw;
            }
            // Nothing the method table takes nests deeply or has many items: such a frame
            // is refused before it is built into a tree many times its size.
            Wire::checkShape(body, CallMaxDepth, CallMaxItems);
            request = Wire::decodeOne(body);
        }
        bool closeAfter = false;
        // The answer's large packets stay where the store built them until they are sent.
        RpcValue::PacketShelf shelf;
        RpcValue::PacketShelf::Use use(shelf);
        const RpcValue::Encoded reply = replyTo(c, session, request, peerAddress, &closeAfter);
        request = QCborValue();
        Wire::sendFrame(c->link, reply.parts, sending, MaxReplyFrame);
        markBusy(*c, false);
        if (closeAfter)
            violation(QStringLiteral("signed on with every place of a signed-on session taken"));
    }
}

RpcValue::Encoded Server::Impl::replyTo(Connection *c, Session &session, const QCborValue &request,
                                         const QString &peerAddress, bool *closeAfter, std::function<void()> wake)
{
    const QCborArray a = request.toArray();
    if (!request.isArray() || (a.size() != 3 && a.size() != 4) || !a.at(0).isInteger()
        || !a.at(1).isString() || !a.at(2).isArray() || (a.size() == 4 && !a.at(3).isMap()))
        violation(QStringLiteral("malformed call"));
    const qint64 seq = a.at(0).toInteger();
    CallInfo info;
    info.peerAddress = peerAddress;
    bool takesParts = false;
    info.wake = std::move(wake);
    if (a.size() == 4) {
        const QCborMap options = a.at(3).toMap();
        const QCborValue rid = options.value(QStringLiteral("rid"));
        const QCborValue extra = options.value(QStringLiteral("extra"));
        const QCborValue inParts = options.value(QStringLiteral("parts"));
        if ((!rid.isUndefined() && !rid.isString()) || (!extra.isUndefined() && !extra.isBool())
            || (!inParts.isUndefined() && !inParts.isBool()))
            violation(QStringLiteral("malformed call options"));
        info.requestId = rid.toString();
        info.wantsExtra = extra.isTrue();
        takesParts = inParts.isTrue();
    }
    QCborArray params = a.at(2).toArray();
    {
        std::lock_guard lock(mutex);
        c->calling = &session;
        ++c->callSerial;
    }
    const quint64 limit = std::min<quint64>(limits.replyLimit, MaxReplyFrame);
    AnswerParts parts(c->link, seq, Wire::Patience(Wire::Deadline(), limits.transferTimeoutMs), limit);
    RpcValue::Encoded reply;
    try {
        // Only a signed-on connection has a thread of its own to wait on a slow reader with.
        Packet::Parts offer(takesParts && session.signedOn() ? &parts : nullptr);
        reply = answer(session, seq, a.at(1).toString(), params, info);
    } catch (const CallLater &) {
        std::lock_guard lock(mutex);
        c->calling = nullptr;
        throw;
    } catch (const std::bad_alloc &) {
        reply = {};
    } catch (const RpcError &e) {   // a packet reference the answer cannot keep
        reply = RpcValue::encode(errorReply(seq, e.message()));
    }
    {
        std::lock_guard lock(mutex);
        c->calling = nullptr;
    }
    if (!parts.failure().isEmpty())
        violation(parts.failure());
    params = QCborArray();
    if (!settle(*c, session)) {
        *closeAfter = true;
        return RpcValue::encode(errorReply(seq, NoRoomToSignOn.arg(signedOnBudget())));
    }
    if (CallCharge *charge = CallCharge::current(); charge && reply.size > 0
        && !charge->growTo(charge->frame() + reply.size, AnswerWaitMs))
        reply = RpcValue::encode(errorReply(seq, charge->refusal()));
    if (reply.size == 0)
        reply = RpcValue::encode(errorReply(seq, OutOfMemory));
    else if (quint64(reply.size) + parts.sent() > limit)
        reply = RpcValue::encode(errorReply(seq, QStringLiteral("应答有 %1 字节，超过一次应答的上限 %2 字节，请缩小查询范围")
                                                     .arg(quint64(reply.size) + parts.sent()).arg(limit)));
    return reply;
}

Server::Server(SessionFactory factory, QString password) : d(std::make_shared<Impl>())
{
    d->factory = std::move(factory);
    d->password = std::move(password);
}

Server::~Server()
{
    stop();
}

void Server::setHandshakeTimeout(int ms)
{
    d->limits.handshakeTimeoutMs = ms;
}

void Server::setLimits(const ServerLimits &limits)
{
    d->limits = limits;
}

void Server::setIdentity(const Tls::Identity &identity)
{
    d->tls = Tls::serverContext(identity);
    d->identity = identity;
}

QString Server::fingerprint() const
{
    return Tls::fingerprint(d->identity.certPem);
}

void Server::listen(const QString &address, quint16 port)
{
    if (d->listener.isValid())
        throw RpcError(QStringLiteral("服务器已经在端口 %1 上监听").arg(d->port));
    if (!d->tls)
        setIdentity(Tls::makeIdentity(QStringLiteral("Qzorin_Member_Server")));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const bool any = address.isEmpty() || address == QLatin1String("*");
    const QByteArray host = address.toUtf8();
    const QByteArray portText = QByteArray::number(port);
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(any ? nullptr : host.constData(), portText.constData(), &hints, &list);
    if (rc != 0 || !list)
        throw RpcError(QStringLiteral("无法监听地址 %1：%2").arg(address, QString::fromLocal8Bit(::gai_strerror(rc))));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);

    int lastError = EADDRNOTAVAIL;
    Wire::Socket s;
    for (addrinfo *ai = list; ai && !s.isValid(); ai = ai->ai_next) {
        Wire::Socket candidate(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
        if (!candidate.isValid()) {
            lastError = errno;
            continue;
        }
        const int on = 1, off = 0;
        ::setsockopt(candidate.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (ai->ai_family == AF_INET6)   // "::" serves IPv4 clients too
            ::setsockopt(candidate.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        if (::bind(candidate.fd(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(candidate.fd(), SOMAXCONN) != 0) {
            lastError = errno;
            continue;
        }
        s = std::move(candidate);
    }
    if (!s.isValid())
        throw RpcError(QStringLiteral("无法在 %1 端口 %2 上监听：%3")
                           .arg(any ? QStringLiteral("*") : address).arg(port).arg(Wire::errnoText(lastError)));

    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr *>(&ss), &len);
    d->port = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    int pipeFds[2], returnFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw RpcError(QStringLiteral("无法启动服务器：%1").arg(Wire::errnoText(errno)));
    if (::pipe2(returnFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw RpcError(QStringLiteral("无法启动服务器：%1").arg(Wire::errnoText(err)));
    }
    d->wakeRead = pipeFds[0];
    d->wakeWrite = pipeFds[1];
    d->returnRead = returnFds[0];
    d->returnWrite = returnFds[1];
    d->listener = std::move(s);
    d->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    d->stopping = false;
    d->memory.setLimit(qint64(std::min<quint64>(d->limits.callMemoryBytes, quint64(LLONG_MAX))));
    d->acceptThread = std::thread(&Impl::acceptLoop, d.get());
    d->watchThread = std::thread(&Impl::watchLoop, d.get());
    for (int i = 0; i < std::max(1, d->limits.handshakeWorkers); ++i)
        d->handshakeWorkers.emplace_back(&Impl::handshakeLoop, d.get());
    for (int i = 0; i < std::max(1, d->limits.signOnWorkers); ++i)
        d->signOnWorkers.emplace_back([self = d] { self->signOnLoop(); });
}

quint16 Server::port() const
{
    return d->port;
}

bool Server::stop(int graceMs)
{
    if (!d->listener.isValid())
        return true;
    d->stopping = true;
    const char wake = 1;
    while (::write(d->wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    d->acceptThread.join();
    d->watchThread.join();
    {
        std::lock_guard lock(d->greetMutex);   // a worker between its check and its wait sees it
    }
    d->greetReady.notify_all();
    for (std::thread &t : d->handshakeWorkers)
        t.join();
    d->handshakeWorkers.clear();
    d->readyFrom.clear();
    d->readyTurn.clear();
    d->greetingsFrom.clear();
    d->greetings.clear();
    d->greetingCount = 0;
    d->liveGreetings = 0;
    {
        // Those before sign-on that no worker holds end now; a worker ends its own after its call.
        std::lock_guard lock(d->mutex);
        for (Connection &c : d->connections)
            if (!c.finished && (c.place == Connection::Polled || c.place == Connection::Queued || c.place == Connection::Deferred))
                d->finishBeforeSignOn(c, QString());
        d->callsFrom.clear();
        d->callTurn.clear();
    }
    d->callReady.notify_all();

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    std::list<Connection> done;
    bool all = false;
    {
        std::unique_lock lock(d->mutex);
        for (Connection &c : d->connections)
            if (c.fd >= 0)
                ::shutdown(c.fd, SHUT_RDWR);   // wakes the thread blocked on it
        for (;;) {
            all = true;
            for (Connection &c : d->connections) {
                all = all && c.finished;
                if (c.calling)   // again on every round: one between two statements is lost
                    c.calling->interrupt();
            }
            if (all || std::chrono::steady_clock::now() >= until)
                break;
            d->finishedCv.wait_for(lock, std::chrono::milliseconds(20));
        }
        for (auto it = d->connections.begin(); it != d->connections.end();) {
            auto next = std::next(it);
            if (it->finished)
                done.splice(done.end(), d->connections, it);
            else if (it->thread.joinable())
                it->thread.detach();   // it holds the Impl and ends on its own
            it = next;
        }
    }
    for (Connection &c : done)
        if (c.thread.joinable())
            c.thread.join();
    for (std::thread &t : d->signOnWorkers) {
        if (all)
            t.join();
        else
            t.detach();   // its call is stuck too; it holds the Impl and ends on its own
    }
    d->signOnWorkers.clear();
    d->listener.close();
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
    ::close(d->returnRead);
    ::close(d->returnWrite);
    d->returnRead = d->returnWrite = -1;
    if (d->spareFd >= 0)
        ::close(d->spareFd);
    d->wakeRead = d->wakeWrite = d->spareFd = -1;
    d->stopping = false;
    return all;
}

int Server::handshakeCount() const
{
    return d->greetingCount;
}

int Server::connectionCount() const
{
    std::lock_guard lock(d->mutex);
    int n = d->greetingCount;
    for (const Connection &c : d->connections)
        n += c.finished ? 0 : 1;
    return n;
}

} // namespace Rpc
