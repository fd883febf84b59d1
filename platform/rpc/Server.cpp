#include "platform/rpc/Rpc.h"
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
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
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

QCborValue answer(Session &session, qint64 seq, const QString &name, QCborArray &params,
                  const CallInfo &info)
{
    if (!name.startsWith(MethodPrefix))
        return errorReply(seq, QStringLiteral("未知的服务器方法：%1").arg(name));
    const QString method = name.mid(MethodPrefix.size());
    try {
        QCborValue result = session.call(method, params, info);
        return QCborArray{seq, 0, params, result};
    } catch (const PlatformError &e) {
        return errorReply(seq, e.message());
    } catch (const std::bad_alloc &) {
        return errorReply(seq, OutOfMemory);
    } catch (const std::exception &e) {
        return errorReply(seq, QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << "rpc: method" << Wire::printable(method) << "raised an unknown exception";
        return errorReply(seq, QStringLiteral("服务器方法 %1 出现未知错误").arg(method));
    }
}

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

struct Connection
{
    quint64 id = 0;
    QByteArray address;
    int fd = -1;                   // closed by its own thread, under the server's mutex
    bool finished = false;
    Session *calling = nullptr;    // the session while a call runs on it
    quint64 callSerial = 0;        // which call that is
    std::thread thread;
};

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

    Wire::Socket listener;
    quint16 port = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    int spareFd = -1;              // given up to accept and close a peer when out of descriptors
    std::thread acceptThread;
    std::thread watchThread;
    std::atomic<bool> stopping{false};
    LogThrottle beforeSignOn;      // refusals and drops of peers not signed on

    mutable std::mutex mutex;
    std::condition_variable finishedCv;
    std::list<Connection> connections;
    QHash<QByteArray, int> perAddress;   // connections not finished, by peer address
    int live = 0;
    quint64 nextId = 0;

    void acceptLoop();
    void acceptWithoutDescriptors();
    void admit(Wire::Socket socket, const sockaddr_storage &ss);
    void watchLoop();
    void reapFinished();
    void serve(Connection *c);
    std::unique_ptr<Session> handshake(int fd, Wire::FrameReader &reader, const QString &peer);
    void callLoop(Connection *c, Wire::FrameReader &reader, Session &session);
    QByteArray replyTo(Connection *c, Session &session, const QCborValue &request);
};

void Server::Impl::acceptLoop()
{
    for (;;) {
        pollfd p[2] = {{listener.fd(), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qWarning().noquote() << "rpc: accept loop stops:" << Wire::errnoText(errno);
            return;
        }
        if (p[1].revents)
            return;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr *>(&ss), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                acceptWithoutDescriptors();
            } else if (errno == ENOBUFS || errno == ENOMEM) {
                beforeSignOn.note(QStringLiteral("cannot accept: %1").arg(Wire::errnoText(errno)));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;   // EAGAIN, ECONNABORTED...: the peer is gone already
        }
        try {
            admit(Wire::Socket(fd), ss);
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

void Server::Impl::admit(Wire::Socket socket, const sockaddr_storage &ss)
{
    reapFinished();
    const QByteArray address = addressKey(ss);
    std::unique_lock lock(mutex);
    QString refusal;
    if (live >= limits.maxConnections)
        refusal = QStringLiteral("%1 connections in all already").arg(live);
    else if (perAddress.value(address) >= limits.maxConnectionsPerAddress)
        refusal = QStringLiteral("%1 connections from %2 already").arg(perAddress.value(address)).arg(addressText(address));
    if (!refusal.isEmpty()) {
        lock.unlock();
        socket.close();   // at once: a flood of them costs no thread and no descriptor
        beforeSignOn.note(QStringLiteral("refused a connection: ") + refusal);
        return;
    }
    Wire::tuneConnection(socket.fd());
    ++perAddress[address];
    ++live;
    bool added = false;
    try {
        Connection &c = connections.emplace_back();
        added = true;
        c.id = ++nextId;
        c.address = address;
        c.fd = socket.fd();
        c.thread = std::thread([self = shared_from_this(), conn = &c] { self->serve(conn); });
    } catch (const std::exception &e) {   // out of threads or memory: refuse this one
        if (added)
            connections.pop_back();
        if (--perAddress[address] <= 0)
            perAddress.remove(address);
        --live;
        lock.unlock();
        socket.close();
        beforeSignOn.note(QStringLiteral("refused a connection: cannot start a thread for %1: %2")
                              .arg(addressText(address), QString::fromLocal8Bit(e.what())));
        return;
    }
    socket.release();   // the connection's thread closes it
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

void Server::Impl::serve(Connection *c)
{
    const int fd = c->fd;   // valid until this thread closes it below
    const QString peer = Wire::peerName(fd);
    bool signedOn = false;
    auto drop = [&](const QString &reason) {
        if (signedOn)
            logDrop(peer, reason);
        else
            beforeSignOn.note(QStringLiteral("%1 dropped: %2").arg(peer, reason));
    };
    try {
        Wire::FrameReader reader(fd);
        if (std::unique_ptr<Session> session = handshake(fd, reader, peer)) {
            signedOn = true;
            callLoop(c, reader, *session);
        }
    } catch (const Wire::WireError &e) {
        if (!stopping && e.kind() != Wire::WireError::Closed)
            drop(e.message());
    } catch (const PlatformError &e) {
        if (!stopping)
            drop(e.message());
    } catch (const std::exception &e) {
        drop(QString::fromUtf8(e.what()));
    } catch (...) {
        drop(QStringLiteral("unknown exception"));
    }
    std::lock_guard lock(mutex);
    ::close(c->fd);
    c->fd = -1;
    c->finished = true;
    if (--perAddress[c->address] <= 0)
        perAddress.remove(c->address);
    --live;
    finishedCv.notify_all();
}

std::unique_ptr<Session> Server::Impl::handshake(int fd, Wire::FrameReader &reader, const QString &peer)
{
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(nonce.data()),
                                         reinterpret_cast<quint32 *>(nonce.data() + NonceSize));
    const Wire::Deadline deadline = Wire::Deadline::in(limits.handshakeTimeoutMs);
    Wire::sendFrame(fd, QCborValue(QCborArray{QStringLiteral("QZORIN"), 1, nonce}), deadline);

    QByteArray body;
    try {
        body = reader.receiveBody(Wire::HandshakeMaxFrame, deadline);
    } catch (const Wire::WireError &e) {
        if (e.kind() == Wire::WireError::Timeout)
            violation(QStringLiteral("no handshake within %1 ms").arg(limits.handshakeTimeoutMs));
        throw;
    }
    Hello hello;
    if (!readHello(body, hello))
        violation(QStringLiteral("malformed handshake"));
    const QString &user = hello.user;
    const QByteArray expected = proof(password, nonce, user);

    auto refuse = [&](const QString &reason) {
        beforeSignOn.note(QStringLiteral("%1 dropped: user %2 refused: %3").arg(peer, user, reason));
        try {
            Wire::sendFrame(fd, QCborValue(QCborArray{1, reason}), deadline);
        } catch (const Wire::WireError &) {
            // the peer is gone already; nothing more to tell it
        }
        return nullptr;
    };
    if (hello.proof.size() != expected.size()
        || CRYPTO_memcmp(hello.proof.constData(), expected.constData(), size_t(expected.size())) != 0)
        return refuse(QStringLiteral("会话密码不正确，连接被拒绝"));

    std::unique_ptr<Session> session;
    QString reason = QStringLiteral("服务器无法为这个连接建立会话");
    try {
        session = factory(user);
    } catch (const PlatformError &e) {
        reason = e.message();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (!session)
        return refuse(reason);
    Wire::sendFrame(fd, QCborValue(QCborArray{0}), deadline);
    return session;
}

void Server::Impl::callLoop(Connection *c, Wire::FrameReader &reader, Session &session)
{
    const int fd = c->fd;
    const Wire::Patience sending(Wire::Deadline(), limits.transferTimeoutMs);
    for (;;) {
        QCborValue request;
        {
            QByteArray body;
            try {
                body = reader.receiveBody(MaxFrame, Wire::Patience(Wire::Deadline::in(int(std::min<qint64>(
                                                                       limits.idleTimeoutMs, INT_MAX))),
                                                                   limits.transferTimeoutMs));
            } catch (const Wire::WireError &e) {
                if (e.kind() == Wire::WireError::Timeout)
                    violation(QStringLiteral("%1 (no call for %2 ms, or a frame stalled for %3 ms)")
                                  .arg(e.message()).arg(limits.idleTimeoutMs).arg(limits.transferTimeoutMs));
                throw;
            }
            // Nothing the method table takes nests deeply or has many items: such a frame
            // is refused before it is built into a tree many times its size.
            Wire::checkShape(body, CallMaxDepth, CallMaxItems);
            request = Wire::decodeOne(body);
        }
        const QByteArray reply = replyTo(c, session, request);
        request = QCborValue();
        Wire::sendFrame(fd, reply, sending, MaxReplyFrame);
    }
}

QByteArray Server::Impl::replyTo(Connection *c, Session &session, const QCborValue &request)
{
    const QCborArray a = request.toArray();
    if (!request.isArray() || (a.size() != 3 && a.size() != 4) || !a.at(0).isInteger()
        || !a.at(1).isString() || !a.at(2).isArray() || (a.size() == 4 && !a.at(3).isMap()))
        violation(QStringLiteral("malformed call"));
    const qint64 seq = a.at(0).toInteger();
    CallInfo info;
    info.peerAddress = addressText(c->address);
    if (a.size() == 4) {
        const QCborValue rid = a.at(3).toMap().value(QStringLiteral("rid"));
        if (!rid.isUndefined() && !rid.isString())
            violation(QStringLiteral("malformed call options"));
        info.requestId = rid.toString();
    }
    QCborArray params = a.at(2).toArray();
    {
        std::lock_guard lock(mutex);
        c->calling = &session;
        ++c->callSerial;
    }
    QByteArray reply;
    try {
        reply = answer(session, seq, a.at(1).toString(), params, info).toCbor();
    } catch (const std::bad_alloc &) {
        reply.clear();
    }
    {
        std::lock_guard lock(mutex);
        c->calling = nullptr;
    }
    params = QCborArray();
    const quint64 limit = std::min<quint64>(limits.replyLimit, MaxReplyFrame);
    if (reply.isEmpty())
        reply = errorReply(seq, OutOfMemory).toCbor();
    else if (quint64(reply.size()) > limit)
        reply = errorReply(seq, QStringLiteral("应答有 %1 字节，超过一次应答的上限 %2 字节，请缩小查询范围")
                                    .arg(reply.size()).arg(limit)).toCbor();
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

void Server::listen(const QString &address, quint16 port)
{
    if (d->listener.isValid())
        throw RpcError(QStringLiteral("服务器已经在端口 %1 上监听").arg(d->port));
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
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw RpcError(QStringLiteral("无法启动服务器：%1").arg(Wire::errnoText(errno)));
    d->wakeRead = pipeFds[0];
    d->wakeWrite = pipeFds[1];
    d->listener = std::move(s);
    d->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    d->stopping = false;
    d->acceptThread = std::thread(&Impl::acceptLoop, d.get());
    d->watchThread = std::thread(&Impl::watchLoop, d.get());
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
    d->listener.close();
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
    if (d->spareFd >= 0)
        ::close(d->spareFd);
    d->wakeRead = d->wakeWrite = d->spareFd = -1;
    d->stopping = false;
    return all;
}

int Server::connectionCount() const
{
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const Connection &c : d->connections)
        n += c.finished ? 0 : 1;
    return n;
}

} // namespace Rpc
