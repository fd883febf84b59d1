#pragma once
// A plain socket that speaks bytes, for playing a broken or hostile peer on either side of
// the session, and the frame and wait helpers its tests use.

#include "platform/rpc/Rpc.h"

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

// A plain socket that speaks bytes, for playing a broken peer on either side.
class RawPeer
{
public:
    explicit RawPeer(int fd) : m_fd(fd) {}
    // from: the local address to connect from (any 127.x.y.z is this machine).
    static RawPeer connectTo(quint16 port, const char *from = nullptr)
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
    RawPeer(RawPeer &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    ~RawPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void send(const QByteArray &bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    // Reads exactly n bytes; false when the peer closed or nothing came in time.
    bool readExact(char *buf, qsizetype n, int timeoutMs = WaitMs)
    {
        for (qsizetype got = 0; got < n;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t r = ::recv(m_fd, buf + got, size_t(n - got), 0);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    }
    QCborValue readFrame()
    {
        char header[4];
        if (!readExact(header, 4))
            return QCborValue(QCborValue::Invalid);
        QByteArray body(qFromBigEndian<quint32>(header), Qt::Uninitialized);
        if (!readExact(body.data(), body.size()))
            return QCborValue(QCborValue::Invalid);
        return QCborValue::fromCbor(body);
    }
    // True when the other side closes (or resets) the connection within the time.
    bool closedByPeer(int timeoutMs = WaitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (::recv(m_fd, buf, sizeof buf, 0) <= 0)
                return true;
        }
        return false;
    }
    void authenticate(const QString &user, const QString &password)
    {
        const QCborArray hello = readFrame().toArray();
        ASSERT_EQ(hello.size(), 3);
        send(framed(QCborArray{user, Rpc::proof(password, hello.at(2).toByteArray(), user)}));
        ASSERT_EQ(readFrame(), QCborValue(QCborArray{0}));
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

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

} // namespace rawpeer
