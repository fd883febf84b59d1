#pragma once
// A socket that speaks bytes, inside TLS like a till or a server or plain, for playing a broken
// or hostile peer on either side of the session, and the frame and wait helpers its tests use.

#include "Flood.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Tls.h"

#include <openssl/ssl.h>

#include <QCborArray>
#include <QCborValue>
#include <QtEndian>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace rawpeer {

using namespace std::chrono_literals;

// How long a wait for something the peer or the server does may take before it counts as
// not happening: far beyond any limit the tests set, so that only its absence ends the wait.
constexpr int WaitMs = 60000;

inline QByteArray framed(const QByteArray &body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

inline QByteArray framed(const QCborValue &v)
{
    return framed(v.toCbor());
}

// What a stand-in server shows: one key for the whole test program.
inline const Rpc::Tls::Identity &testIdentity()
{
    static const Rpc::Tls::Identity id = Rpc::Tls::makeIdentity(QStringLiteral("test server"));
    return id;
}

// A socket that speaks bytes, for playing a broken peer on either side. Its socket blocks.
class RawPeer
{
public:
    explicit RawPeer(int fd) : m_fd(fd) {}
    // Connects and runs TLS as a till does, so that what follows is the session's own bytes.
    // from: the local address to connect from (any 127.x.y.z is this machine).
    static RawPeer connectTo(quint16 port, const char *from = nullptr)
    {
        RawPeer peer = connectPlain(port, from);
        static const Rpc::Tls::Context context = Rpc::Tls::clientContext();
        peer.startTls(context, false);
        return peer;
    }
    // Connects without TLS: a peer that never starts it, or sends what is not TLS at all.
    static RawPeer connectPlain(quint16 port, const char *from = nullptr)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        return RawPeer(fd);
    }
    RawPeer(RawPeer &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)), m_ssl(std::move(o.m_ssl)) {}
    ~RawPeer()
    {
        m_ssl.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Runs TLS on an accepted socket with the test key, as a server would.
    void serveTls()
    {
        static const Rpc::Tls::Context context = Rpc::Tls::serverContext(testIdentity());
        startTls(context, true);
    }

    void send(const QByteArray &bytes)
    {
        if (m_ssl) {
            // A server that drops us mid-way resets the link: what the test reads next tells.
            for (qsizetype sent = 0; sent < bytes.size();) {
                const int n = SSL_write(m_ssl.get(), bytes.constData() + sent, int(bytes.size() - sent));
                if (n <= 0)
                    return;
                sent += n;
            }
            return;
        }
        ASSERT_EQ(::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    // Reads exactly n bytes; false when the peer closed or nothing came in time.
    bool readExact(char *buf, qsizetype n, int timeoutMs = WaitMs)
    {
        for (qsizetype got = 0; got < n;) {
            if (!readable(timeoutMs))
                return false;
            const qsizetype r = receive(buf + got, n - got);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    }
    // One frame's body as it came; empty when none came whole.
    QByteArray readBody(int timeoutMs = WaitMs)
    {
        char header[4];
        if (!readExact(header, 4, timeoutMs))
            return {};
        QByteArray body(qFromBigEndian<quint32>(header), Qt::Uninitialized);
        if (!readExact(body.data(), body.size(), timeoutMs))
            return {};
        return body;
    }
    QCborValue readFrame(int timeoutMs = WaitMs)
    {
        const QByteArray body = readBody(timeoutMs);
        return body.isEmpty() ? QCborValue(QCborValue::Invalid) : QCborValue::fromCbor(body);
    }
    // True when the other side closes (or resets) the connection within the time.
    bool closedByPeer(int timeoutMs = WaitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            if (!readable(50))
                continue;
            if (receive(buf, sizeof buf) <= 0)
                return true;
        }
        return false;
    }
    // As a flood makes its connections: through TLS and the session's handshake from `from`,
    // nullptr when the server would not have it at any step (no expectation fails).
    static std::unique_ptr<RawPeer> tryPastHandshake(quint16 port, const char *from, const QString &user,
                                                     const QString &password)
    {
        std::unique_ptr<flood::Connection> c = flood::pastHandshake(port, from, user, password);
        if (!c)
            return nullptr;
        auto peer = std::make_unique<RawPeer>(std::exchange(c->fd, -1));
        peer->m_ssl = std::move(c->ssl);
        return peer;
    }
    void authenticate(const QString &user, const QString &password)
    {
        const QCborArray hello = readFrame().toArray();
        ASSERT_EQ(hello.size(), 3);
        send(framed(QCborArray{user, Rpc::proof(password, hello.at(2).toByteArray(), user)}));
        ASSERT_EQ(readFrame(), QCborValue(QCborArray{0}));
    }
    int fd() const { return m_fd; }
    ssl_st *ssl() const { return m_ssl.get(); }
    // The certificate the server showed (TLS peers only).
    QString serverFingerprint() const
    {
        X509 *cert = SSL_get1_peer_certificate(m_ssl.get());
        const QString f = Rpc::Tls::fingerprint(cert);
        X509_free(cert);
        return f;
    }

private:
    void startTls(const Rpc::Tls::Context &context, bool server)
    {
        m_ssl = Rpc::Tls::newSsl(context, m_fd);
        EXPECT_EQ(server ? SSL_accept(m_ssl.get()) : SSL_connect(m_ssl.get()), 1) << Rpc::Tls::lastError().toStdString();
    }
    bool readable(int timeoutMs)
    {
        if (m_ssl && SSL_has_pending(m_ssl.get()))
            return true;
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    qsizetype receive(char *buf, qsizetype n)
    {
        if (m_ssl)
            return SSL_read(m_ssl.get(), buf, int(n));
        return ::recv(m_fd, buf, size_t(n), 0);
    }

    int m_fd;
    Rpc::Tls::Ssl m_ssl;
};

// A socket listening on a free loopback port, and that port.
inline int listenOnLoopback(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = WaitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A listener that runs a script against the first client, to play a server that is not ours:
// inside TLS with the test key, or on the bare socket.
class FakeServer
{
public:
    enum Link { Tls, Plain };
    explicit FakeServer(std::function<void(RawPeer &)> script, Link link = Tls)
    {
        m_listener = listenOnLoopback(m_port);
        m_thread = std::thread([this, script, link] {
            RawPeer peer(::accept(m_listener, nullptr, nullptr));
            if (link == Tls)
                peer.serveTls();
            script(peer);
            peer.closedByPeer();   // keep the connection until the client gives up
        });
    }
    ~FakeServer()
    {
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener;
    quint16 m_port;
    std::thread m_thread;
};

} // namespace rawpeer
