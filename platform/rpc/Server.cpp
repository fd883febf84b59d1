#include "platform/rpc/Rpc.h"
#include "platform/rpc/Wire.h"

#include <QCborMap>
#include <QDebug>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <list>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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
    qWarning().noquote() << "rpc:" << peer << "dropped:" << reason;
}

QCborValue errorReply(qint64 seq, const QString &message)
{
    return QCborArray{seq, 1, message};
}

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
    } catch (const std::exception &e) {
        return errorReply(seq, QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << "rpc: method" << method << "raised an unknown exception";
        return errorReply(seq, QStringLiteral("服务器方法 %1 出现未知错误").arg(method));
    }
}

struct Connection
{
    int fd = -1;            // closed by its own thread, under the server's mutex
    bool finished = false;
    std::thread thread;
};

} // namespace

struct Server::Impl
{
    SessionFactory factory;
    QString password;
    int handshakeTimeoutMs = 10000;

    Wire::Socket listener;
    quint16 port = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::list<Connection> connections;

    void acceptLoop();
    void reapFinished();
    void serve(Connection *c);
    std::unique_ptr<Session> handshake(int fd, Wire::FrameReader &reader, const QString &peer);
    void callLoop(int fd, Wire::FrameReader &reader, Session &session);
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
        const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                qWarning().noquote() << "rpc: cannot accept:" << Wire::errnoText(errno);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;   // EAGAIN, ECONNABORTED...: the peer is gone already
        }
        Wire::tuneConnection(fd);
        reapFinished();
        std::lock_guard lock(mutex);
        Connection &c = connections.emplace_back();
        c.fd = fd;
        c.thread = std::thread(&Impl::serve, this, &c);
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
        c.thread.join();
}

void Server::Impl::serve(Connection *c)
{
    const int fd = c->fd;   // valid until this thread closes it below
    const QString peer = Wire::peerName(fd);
    try {
        Wire::FrameReader reader(fd);
        if (std::unique_ptr<Session> session = handshake(fd, reader, peer))
            callLoop(fd, reader, *session);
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
    std::lock_guard lock(mutex);
    ::close(c->fd);
    c->fd = -1;
    c->finished = true;
}

std::unique_ptr<Session> Server::Impl::handshake(int fd, Wire::FrameReader &reader, const QString &peer)
{
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(nonce.data()),
                                         reinterpret_cast<quint32 *>(nonce.data() + NonceSize));
    const Wire::Deadline deadline = Wire::Deadline::in(handshakeTimeoutMs);
    Wire::sendFrame(fd, QCborValue(QCborArray{QStringLiteral("QZORIN"), 1, nonce}), deadline);

    QCborValue hello;
    try {
        hello = reader.receiveFrame(Wire::HandshakeMaxFrame, deadline);
    } catch (const Wire::WireError &e) {
        if (e.kind() == Wire::WireError::Timeout)
            violation(QStringLiteral("no handshake within %1 ms").arg(handshakeTimeoutMs));
        throw;
    }
    const QCborArray a = hello.toArray();
    if (!hello.isArray() || a.size() != 2 || !a.at(0).isString() || !a.at(1).isByteArray())
        violation(QStringLiteral("malformed handshake"));
    const QString user = a.at(0).toString();
    const QByteArray given = a.at(1).toByteArray();
    const QByteArray expected = proof(password, nonce, user);

    auto refuse = [&](const QString &reason) {
        logDrop(peer, QStringLiteral("user %1 refused: %2").arg(user, reason));
        try {
            Wire::sendFrame(fd, QCborValue(QCborArray{1, reason}), deadline);
        } catch (const Wire::WireError &) {
            // the peer is gone already; nothing more to tell it
        }
        return nullptr;
    };
    if (given.size() != expected.size() || CRYPTO_memcmp(given.constData(), expected.constData(), size_t(given.size())) != 0)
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

void Server::Impl::callLoop(int fd, Wire::FrameReader &reader, Session &session)
{
    for (;;) {
        const QCborValue request = reader.receiveFrame(MaxFrame, Wire::Deadline());
        const QCborArray a = request.toArray();
        if (!request.isArray() || (a.size() != 3 && a.size() != 4) || !a.at(0).isInteger()
            || !a.at(1).isString() || !a.at(2).isArray() || (a.size() == 4 && !a.at(3).isMap()))
            violation(QStringLiteral("malformed call"));
        const qint64 seq = a.at(0).toInteger();
        QCborArray params = a.at(2).toArray();
        CallInfo info;
        if (a.size() == 4) {
            const QCborValue rid = a.at(3).toMap().value(QStringLiteral("rid"));
            if (!rid.isUndefined() && !rid.isString())
                violation(QStringLiteral("malformed call options"));
            info.requestId = rid.toString();
        }
        QByteArray reply = answer(session, seq, a.at(1).toString(), params, info).toCbor();
        if (quint64(reply.size()) > MaxFrame)
            reply = errorReply(seq, QStringLiteral("应答有 %1 字节，超过一次应答的上限 %2 字节")
                                        .arg(reply.size()).arg(MaxFrame)).toCbor();
        Wire::sendFrame(fd, reply, Wire::Deadline());
    }
}

Server::Server(SessionFactory factory, QString password) : d(std::make_unique<Impl>())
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
    d->handshakeTimeoutMs = ms;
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
    d->stopping = false;
    d->acceptThread = std::thread(&Impl::acceptLoop, d.get());
}

quint16 Server::port() const
{
    return d->port;
}

void Server::stop()
{
    if (!d->listener.isValid())
        return;
    d->stopping = true;
    const char wake = 1;
    while (::write(d->wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    d->acceptThread.join();
    {
        std::lock_guard lock(d->mutex);
        for (Connection &c : d->connections)
            if (c.fd >= 0)
                ::shutdown(c.fd, SHUT_RDWR);   // wakes the thread blocked on it
    }
    // Only the connection threads touch the list now, and only their own entry's fields.
    for (Connection &c : d->connections)
        c.thread.join();
    {
        std::lock_guard lock(d->mutex);
        d->connections.clear();
    }
    d->listener.close();
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
    d->wakeRead = d->wakeWrite = -1;
    d->stopping = false;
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
