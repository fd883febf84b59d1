#include "platform/rpc/Wire.h"

#include <QCborStreamReader>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Rpc::Wire {

namespace {

constexpr qsizetype FirstChunk = 1024 * 1024;

QString endpointText(const QString &host, quint16 port)
{
    return host.contains(u':') ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                               : QStringLiteral("%1:%2").arg(host).arg(port);
}

// Waits until fd is ready for events; throws Timeout when the patience runs out first.
// Between frames only the deadline counts: a peer may be silent then for as long as it likes.
void waitFor(int fd, short events, const Patience &patience, bool midFrame = true)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, midFrame ? patience.waitMs() : patience.deadline.remainingMs());
        if (n > 0)
            return;   // ready, or an error/hang-up the next recv/send will report
        if (n == 0)
            throw WireError(WireError::Timeout, QStringLiteral("等待对方超时"));
        if (errno != EINTR)
            throw WireError(WireError::Io, errnoText(errno));
    }
}

int ioFlags(const Patience &patience)
{
    return MSG_NOSIGNAL | (patience.isInfinite() ? 0 : MSG_DONTWAIT);
}

// Reads at least one byte. midFrame tells how an orderly close is to be reported.
qsizetype readSome(int fd, char *buf, qsizetype len, const Patience &patience, bool midFrame)
{
    for (;;) {
        const ssize_t n = ::recv(fd, buf, size_t(len), ioFlags(patience));
        if (n > 0)
            return n;
        if (n == 0) {
            if (midFrame)
                throw WireError(WireError::Truncated, QStringLiteral("连接在一帧的中途断开"));
            throw WireError(WireError::Closed, QStringLiteral("对方关闭了连接"));
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            try {
                waitFor(fd, POLLIN, patience, midFrame);
            } catch (const WireError &e) {
                if (midFrame && e.kind() == WireError::Timeout)
                    throw WireError(WireError::Timeout, QStringLiteral("对方在一帧的中途停止了发送"));
                throw;
            }
            continue;
        }
        throw WireError(WireError::Io, errnoText(errno));
    }
}

[[noreturn]] void notCbor(const QCborError &err)
{
    throw WireError(WireError::NotCbor, QStringLiteral("帧内容不是有效的 CBOR：%1").arg(err.toString()));
}

} // namespace

Deadline Deadline::in(int ms)
{
    Deadline d;
    if (ms > 0) {
        d.m_infinite = false;
        d.m_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    return d;
}

int Deadline::remainingMs() const
{
    if (m_infinite)
        return -1;
    using namespace std::chrono;
    const auto left = duration_cast<microseconds>(m_at - steady_clock::now()).count();
    if (left <= 0)
        return 0;
    return int(std::min<long long>((left + 999) / 1000, 24LL * 3600 * 1000));
}

int Patience::waitMs() const
{
    const int left = deadline.remainingMs();
    if (stallMs <= 0)
        return left;
    return left < 0 ? stallMs : std::min(left, stallMs);
}

Socket &Socket::operator=(Socket &&o) noexcept
{
    if (this != &o) {
        close();
        m_fd = o.release();
    }
    return *this;
}

int Socket::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Socket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QString errnoText(int err)
{
    switch (err) {
    case ECONNREFUSED: return QStringLiteral("对方拒绝连接（服务器程序没有运行？）");
    case ECONNRESET: return QStringLiteral("连接被对方重置");
    case EPIPE: return QStringLiteral("连接已断开");
    case ETIMEDOUT: return QStringLiteral("连接超时");
    case EADDRINUSE: return QStringLiteral("端口已被占用");
    case EADDRNOTAVAIL: return QStringLiteral("本机没有这个地址");
    case ENETUNREACH:
    case EHOSTUNREACH: return QStringLiteral("网络不可达");
    default: return qt_error_string(err);
    }
}

void tuneConnection(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // An idle link is probed after 15 s, every 5 s, and given up after 3 unanswered probes.
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    const int idleS = 15, intervalS = 5, probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // Data sent and not acknowledged for 30 s: the peer is gone (without this the kernel
    // retransmits for some 15 minutes while a call waits).
    const unsigned userTimeoutMs = 30000;
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

QString printable(const QString &text, int maxChars)
{
    QString out;
    const qsizetype n = std::min<qsizetype>(text.size(), maxChars);
    out.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        default: break;
        }
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:        // bidirectional overrides among them
        case QChar::Other_Surrogate:     // a lone half; a whole pair is kept below
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
                continue;
            }
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        default:
            out += c;
        }
    }
    if (text.size() > n)
        out += QStringLiteral("…(%1 more)").arg(text.size() - n);
    return out;
}

QString peerName(int fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0)
        return QStringLiteral("(unknown peer)");
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&ss);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        return endpointText(QString::fromLatin1(text), ntohs(a->sin_port));
    }
    if (ss.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&ss);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        return endpointText(QString::fromLatin1(text), ntohs(a->sin6_port));
    }
    return QStringLiteral("(unknown peer)");
}

Socket connectTo(const QString &host, quint16 port, int timeoutMs)
{
    const QString endpoint = endpointText(host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray portText = QByteArray::number(port);
    const int rc = ::getaddrinfo(host.toUtf8().constData(), portText.constData(), &hints, &list);
    if (rc != 0 || !list) {
        const QString why = rc == EAI_SYSTEM ? errnoText(errno) : QString::fromLocal8Bit(::gai_strerror(rc));
        throw RpcError(QStringLiteral("找不到服务器 %1：%2").arg(host, why));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);

    const Deadline deadline = Deadline::in(timeoutMs);
    int lastError = ECONNREFUSED;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
        if (!s.isValid()) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(s.fd(), ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                try {
                    waitFor(s.fd(), POLLOUT, deadline);
                } catch (const WireError &e) {
                    if (e.kind() == WireError::Timeout)
                        throw RpcError(QStringLiteral("连接服务器 %1 超时（%2 毫秒内没有应答）")
                                           .arg(endpoint).arg(timeoutMs));
                    throw RpcError(QStringLiteral("无法连接服务器 %1：%2").arg(endpoint, e.message()));
                }
                socklen_t len = sizeof err;
                if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
        if (err != 0) {
            lastError = err;
            continue;
        }
        const int flags = ::fcntl(s.fd(), F_GETFL);
        ::fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK);
        tuneConnection(s.fd());
        return s;
    }
    throw RpcError(QStringLiteral("无法连接服务器 %1：%2").arg(endpoint, errnoText(lastError)));
}

void sendFrame(int fd, const QByteArray &body, Patience patience, quint32 maxLength)
{
    if (quint64(body.size()) > maxLength)
        throw WireError(WireError::TooLong,
                        QStringLiteral("要发送的数据有 %1 字节，超过一帧的上限 %2 字节")
                            .arg(body.size()).arg(maxLength));
    uchar header[4];
    qToBigEndian(quint32(body.size()), header);
    iovec parts[2] = {{header, 4}, {const_cast<char *>(body.constData()), size_t(body.size())}};
    int first = 0;
    while (first < 2) {
        msghdr msg{};
        msg.msg_iov = parts + first;
        msg.msg_iovlen = size_t(2 - first);
        ssize_t n = ::sendmsg(fd, &msg, ioFlags(patience));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(fd, POLLOUT, patience);
                continue;
            }
            throw WireError(WireError::Io, errnoText(errno));
        }
        while (first < 2 && size_t(n) >= parts[first].iov_len) {
            n -= ssize_t(parts[first].iov_len);
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + n;
            parts[first].iov_len -= size_t(n);
        }
    }
}

void sendFrame(int fd, const QCborValue &value, Patience patience)
{
    sendFrame(fd, value.toCbor(), patience);
}

QCborValue decodeOne(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    const QCborError err = reader.lastError();
    if (err != QCborError::NoError)
        notCbor(err);
    if (reader.currentOffset() != bytes.size())
        throw WireError(WireError::NotCbor, QStringLiteral("帧内容在一个 CBOR 值之后还有多余的字节"));
    return value;
}

void checkShape(const QByteArray &bytes, int maxDepth, int maxItems)
{
    QCborStreamReader r(bytes);
    int depth = 0;
    int items = 0;
    for (;;) {
        if (r.lastError() != QCborError::NoError)
            notCbor(r.lastError());
        if (depth > 0 && !r.hasNext()) {
            r.leaveContainer();
            if (--depth == 0)
                break;
            continue;
        }
        if (++items > maxItems)
            throw WireError(WireError::TooComplex, QStringLiteral("帧内容的项数超过 %1").arg(maxItems));
        if (r.isArray() || r.isMap()) {
            if (++depth > maxDepth)
                throw WireError(WireError::TooComplex, QStringLiteral("帧内容的嵌套超过 %1 层").arg(maxDepth));
            r.enterContainer();
            continue;
        }
        const bool tag = r.isTag();   // the tagged item follows as an item of its own
        r.next();
        if (!tag && depth == 0)
            break;
    }
    if (r.lastError() != QCborError::NoError)
        notCbor(r.lastError());
}

void FrameReader::reset(int fd)
{
    m_fd = fd;
    m_pos = m_end = 0;
}

void FrameReader::readExact(char *dst, qsizetype len, const Patience &patience, bool atFrameStart)
{
    bool midFrame = !atFrameStart;
    while (len > 0) {
        if (m_pos == m_end) {
            if (len >= qsizetype(sizeof m_buffer)) {   // a large body goes straight to its place
                const qsizetype n = readSome(m_fd, dst, len, patience, midFrame);
                dst += n;
                len -= n;
                midFrame = true;
                continue;
            }
            m_pos = 0;
            m_end = readSome(m_fd, m_buffer, sizeof m_buffer, patience, midFrame);
        }
        const qsizetype n = std::min(len, m_end - m_pos);
        memcpy(dst, m_buffer + m_pos, size_t(n));
        m_pos += n;
        dst += n;
        len -= n;
        midFrame = true;
    }
}

QCborValue FrameReader::receiveFrame(quint32 maxLength, Patience patience)
{
    return decodeOne(receiveBody(maxLength, patience));
}

QByteArray FrameReader::receiveBody(quint32 maxLength, Patience patience)
{
    return receiveBody(maxLength, patience, {});
}

QByteArray FrameReader::receiveBody(quint32 maxLength, Patience patience, const std::function<void(quint32)> &beforeBody)
{
    char header[4];
    readExact(header, 4, patience, true);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > maxLength)
        throw WireError(WireError::TooLong, QStringLiteral("帧长度 %1 字节超过上限 %2 字节")
                                                .arg(length).arg(maxLength));
    if (length == 0)
        throw WireError(WireError::NotCbor, QStringLiteral("收到空帧"));
    if (beforeBody)
        beforeBody(length);

    // Grow with the bytes that really arrive, so a claimed length costs nothing up front.
    QByteArray body;
    qsizetype got = 0;
    while (got < qsizetype(length)) {
        const qsizetype step = std::min<qsizetype>(length - got, std::max<qsizetype>(got, FirstChunk));
        body.resize(got + step);
        readExact(body.data() + got, step, patience, false);
        got += step;
    }
    return body;
}

} // namespace Rpc::Wire
