/*
 * Carries CBOR values over TLS as frames, each a 4-byte big-endian length followed by that many
 * body bytes. connectTo resolves the host and connects a non-blocking socket, startTls runs the
 * client handshake and wraps socket and session in a Link, sendFrame writes frames through
 * Link::writeAll, and FrameReader reads them back through Link::readSome, buffering small reads.
 * Every wait goes through waitFor's poll() bounded by a Patience: between frames only the deadline
 * counts, inside a frame the stall limit too. tlsState and wantOf turn TLS results into poll
 * events or WireError kinds, with midFrame deciding whether an end of stream is Closed or
 * Truncated. decodeOne and checkShape then vet a received body.
 */
#include "platform/rpc/Wire.h"

#include "platform/check/Check.h"
#include "platform/rpc/Values.h"

#include <QCborStreamReader>
#include <QtEndian>

#include <openssl/err.h>
#include <openssl/ssl.h>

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
#include <climits>
#include <cstring>

namespace Rpc::Wire {

namespace {

// The first step when a body longer than WholeUpTo is grown; each later step equals the bytes
// already read, so the buffer doubles: 1 MiB, 1 MiB, 2 MiB, 4 MiB and so on, cut to what remains.
constexpr qsizetype FirstChunk = 1024 * 1024;
// A body up to this long is given its whole buffer at once (the system backs it with memory
// only as it is written), so that it is never copied as it grows; a longer claim grows with
// the bytes that really arrive.
constexpr qsizetype WholeUpTo = 64 * 1024 * 1024;

// An IPv6 literal holds colons, so it is bracketed to keep the port apart: "::1" and 8080 give
// "[::1]:8080", while a name or IPv4 text gives "host:8080".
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
        // Mid-frame the wait is the smaller of the deadline and the stall limit; between frames
        // the deadline alone, where -1 lets poll wait for ever.
        const int n = ::poll(&p, 1, midFrame ? patience.waitMs() : patience.deadline.remainingMs());
        if (n > 0)
            return;   // ready, or an error/hang-up the next recv/send will report
        if (n == 0)
            throw WireError(WireError::Timeout, QStringLiteral("等待对方超时"));
        // An interrupted poll is simply repeated; any other failure becomes Io with the system's
        // reason.
        if (errno != EINTR)
            throw WireError(WireError::Io, errnoText(errno));
    }
}

// After a TLS call that did not succeed: the socket event to wait for, 0 to call again, or
// -1 when the peer ended the stream. Throws an I/O error as Io, one of TLS itself as tlsKind.
int tlsState(ssl_st *ssl, int rc, WireError::Kind tlsKind, const QString &tlsText)
{
    // Saved before SSL_get_error runs, since the SYSCALL case must read the errno that the failing
    // TLS call left.
    const int saved = errno;
    switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        return POLLIN;
    case SSL_ERROR_WANT_WRITE:
        return POLLOUT;
    case SSL_ERROR_ZERO_RETURN:   // close_notify, or (as configured) a bare end of stream
        return -1;
    // With errno 0 this is an end of stream without close_notify and is reported as -1, like
    // ZERO_RETURN; EINTR gives 0 so the caller retries.
    case SSL_ERROR_SYSCALL:
        ERR_clear_error();
        if (saved == EINTR)
            return 0;
        if (saved != 0)
            throw WireError(WireError::Io, errnoText(saved));
        return -1;
    default:
        throw WireError(tlsKind, tlsText.arg(Tls::lastError()));
    }
}

// The same for a read or write of frames; reading tells how an orderly close is reported.
short wantOf(ssl_st *ssl, int rc, bool reading, bool midFrame)
{
    const int state = tlsState(ssl, rc, WireError::Io, QStringLiteral("TLS 出错：%1"));
    if (state >= 0)
        return short(state);
    // A write that finds the stream ended is reported as a broken pipe, since a closed peer can
    // take no more bytes.
    if (!reading)
        throw WireError(WireError::Io, errnoText(EPIPE));
    // For a read the position decides the kind: an end inside a frame is Truncated, one between
    // frames an orderly Closed.
    if (midFrame)
        throw WireError(WireError::Truncated, QStringLiteral("连接在一帧的中途断开"));
    throw WireError(WireError::Closed, QStringLiteral("对方关闭了连接"));
}

[[noreturn]] void notCbor(const QCborError &err)
{
    throw WireError(WireError::NotCbor, QStringLiteral("帧内容不是有效的 CBOR：%1").arg(err.toString()));
}

} // namespace

Deadline Deadline::in(int ms)
{
    Deadline d;
    // ms <= 0 leaves the default, an infinite deadline.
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
    // Rounded up so a wait never ends early (1500 µs left gives 2 ms, not 1), and capped at one
    // day so the value fits poll's int.
    return int(std::min<long long>((left + 999) / 1000, 24LL * 3600 * 1000));
}

int Patience::waitMs() const
{
    const int left = deadline.remainingMs();
    if (stallMs <= 0)
        return left;
    // The smaller of the two limits; with an infinite deadline the stall limit alone, e.g. 5000 ms
    // left and stall 2000 gives 2000.
    return left < 0 ? stallMs : std::min(left, stallMs);
}

Socket &Socket::operator=(Socket &&o) noexcept
{
    // Without this guard a self-move would close the descriptor it is about to keep.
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
    // Common connection failures get their own text; any other code falls back to Qt's system
    // error string.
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
    // TCP_NODELAY sends a small frame at once instead of holding it back to merge with later
    // bytes.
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
    // Only the first maxChars UTF-16 units are examined; the rest is counted below.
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
            // A high surrogate whose low half lies within the kept n units is copied as a pair; a
            // lone half, or one split by the cut, is escaped.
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
    // e.g. a 250-unit text with the default 200 keeps 200 units and appends "…(50 more)".
    if (text.size() > n)
        out += QStringLiteral("…(%1 more)").arg(text.size() - n);
    return out;
}

QString peerName(int fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // An unconnected socket, or a family other than IPv4 or IPv6 below, yields the placeholder.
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
    // AF_UNSPEC lets the resolver return both IPv4 and IPv6 addresses, tried in the order given.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray portText = QByteArray::number(port);
    const int rc = ::getaddrinfo(host.toUtf8().constData(), portText.constData(), &hints, &list);
    if (rc != 0 || !list) {
        // With EAI_SYSTEM the real cause is in errno, not in gai_strerror.
        const QString why = rc == EAI_SYSTEM ? errnoText(errno) : QString::fromLocal8Bit(::gai_strerror(rc));
        throw RpcError(QStringLiteral("找不到服务器 %1：%2").arg(host, why));
    }
    // Frees the address list on every exit, thrown errors included.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);

    // One deadline for all addresses, so trying several cannot stretch the total wait past
    // timeoutMs.
    const Deadline deadline = Deadline::in(timeoutMs);
    int lastError = ECONNREFUSED;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        // Non-blocking so connect returns EINPROGRESS and the wait can be bounded by poll; CLOEXEC
        // keeps the descriptor out of child processes.
        Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
        if (!s.isValid()) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(s.fd(), ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            // The socket becomes writable once the connect has finished; whether it succeeded is
            // read from SO_ERROR.
            if (err == EINPROGRESS) {
                try {
                    waitFor(s.fd(), POLLOUT, deadline);
                } catch (const WireError &e) {
                    // A timeout ends the whole attempt rather than moving to the next address,
                    // since the shared deadline has passed.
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
        // The failed socket is closed when s leaves scope and the next address is tried.
        if (err != 0) {
            lastError = err;
            continue;
        }
        tuneConnection(s.fd());
        return s;
    }
    // Every address failed; the message names the last one's error.
    throw RpcError(QStringLiteral("无法连接服务器 %1：%2").arg(endpoint, errnoText(lastError)));
}

void sendFrame(Link &link, const QByteArray &body, Patience patience, quint32 maxLength)
{
    sendFrame(link, std::vector<QByteArray>{body}, patience, maxLength);
}

void sendFrame(Link &link, const std::vector<QByteArray> &body, Patience patience, quint32 maxLength)
{
    // Summed in 64 bits so the comparison with maxLength cannot wrap; after it the length fits the
    // 32-bit header.
    quint64 length = 0;
    for (const QByteArray &part : body)
        length += quint64(part.size());
    if (length > maxLength)
        throw WireError(WireError::TooLong,
                        QStringLiteral("要发送的数据有 %1 字节，超过一帧的上限 %2 字节")
                            .arg(length).arg(maxLength));
    // Bytes go out in whole TLS records: the header and the small parts are gathered into
    // one record's worth, which a large part tops up before the rest of it is written from
    // its own bytes. A small frame is one record.
    constexpr qsizetype OneRecord = 16 * 1024;
    // e.g. a 4-byte header, a 100-byte part and a 1 MiB part: the record takes 4 + 100 bytes, then
    // 16280 of the large part fill it and it is written, and the rest of that part goes out
    // directly.
    char record[OneRecord];
    qToBigEndian(quint32(length), record);
    qsizetype held = 4;
    for (const QByteArray &part : body) {
        const char *p = part.constData();
        qsizetype left = part.size();
        while (left > 0) {
            // Only with an empty record and at least a record's worth left is the part written
            // from its own bytes, skipping the copy.
            if (held == 0 && left >= OneRecord) {
                link.writeAll(p, left, patience);
                break;
            }
            const qsizetype n = std::min(left, OneRecord - held);
            memcpy(record + held, p, size_t(n));
            held += n;
            p += n;
            left -= n;
            if (held == OneRecord) {
                link.writeAll(record, held, patience);
                held = 0;
            }
        }
    }
    // Writes the last partly filled record, which for a small frame is the whole frame.
    if (held > 0)
        link.writeAll(record, held, patience);
}

void sendFrame(Link &link, const QCborValue &value, Patience patience)
{
    sendFrame(link, value.toCbor(), patience);
}

Link &Link::operator=(Link &&o) noexcept
{
    if (this != &o) {
        close();
        m_ssl = std::move(o.m_ssl);
        m_socket = std::move(o.m_socket);
    }
    return *this;
}

void Link::close()
{
    // The session was created on this socket's descriptor, so it is freed before the descriptor is
    // closed.
    m_ssl.reset();
    m_socket.close();
}

qsizetype Link::readSome(char *buf, qsizetype len, const Patience &patience, bool midFrame)
{
    for (;;) {
        short want = 0;
        if (const qsizetype n = tryRead(buf, len, midFrame, &want))
            return n;
        try {
            waitFor(fd(), want, patience, midFrame);
        } catch (const WireError &e) {
            // Between frames the error passes through unchanged; mid-frame a timeout gets a
            // message saying the peer stopped sending inside a frame.
            if (midFrame && e.kind() == WireError::Timeout)
                throw WireError(WireError::Timeout, QStringLiteral("对方在一帧的中途停止了发送"));
            throw;
        }
    }
}

qsizetype Link::tryRead(char *buf, qsizetype len, bool midFrame, short *waitFor)
{
    for (;;) {
        // Clears the thread's TLS error queue so SSL_get_error judges this call alone.
        ERR_clear_error();
        const int n = SSL_read(m_ssl.get(), buf, int(std::min<qsizetype>(len, INT_MAX)));
        if (n > 0)
            return n;
        // A nonzero event means nothing is ready and the caller should poll for it; a zero
        // (interrupted call) retries at once, and a close or error throws.
        if ((*waitFor = wantOf(m_ssl.get(), n, true, midFrame)) != 0)
            return 0;
    }
}

void Link::writeAll(const char *data, qsizetype len, const Patience &patience)
{
    while (len > 0) {
        ERR_clear_error();
        // At most 1 GiB per call so the length fits SSL_write's int.
        const int n = SSL_write(m_ssl.get(), data, int(std::min<qsizetype>(len, 1 << 30)));
        if (n > 0) {
            data += n;
            len -= n;
            continue;
        }
        // A write always counts as mid-frame, so its waits also obey the stall limit.
        if (const short want = wantOf(m_ssl.get(), n, false, true))
            waitFor(fd(), want, patience);
    }
}

bool Link::hasPending() const
{
    // Decrypted bytes are no longer on the socket and would not wake poll, so they must be checked
    // first.
    return m_ssl && SSL_has_pending(m_ssl.get());
}

void Link::awaitReadable(const Patience &patience)
{
    // A between-frames wait, bounded by the deadline only.
    if (!hasPending())
        waitFor(fd(), POLLIN, patience, false);
}

short handshakeStep(ssl_st *ssl, bool server)
{
    ERR_clear_error();
    const int rc = server ? SSL_accept(ssl) : SSL_connect(ssl);
    if (rc == 1)
        return 0;
    // A peer that is not TLS at all reads as one that is not our server.
    const int state = tlsState(ssl, rc, WireError::NotCbor, QStringLiteral("TLS 握手失败：%1"));
    // A positive state is POLLIN or POLLOUT, the event to wait for.
    if (state > 0)
        return short(state);
    if (state == 0)
        return POLLIN | POLLOUT;   // interrupted: call again at once
    // The only remaining state, -1: the peer ended the stream during the handshake.
    throw WireError(WireError::Closed, QStringLiteral("对方在 TLS 握手中关闭了连接"));
}

Link startTls(Socket socket, const Tls::Context &context, Deadline deadline)
{
    Tls::Ssl ssl = Tls::newSsl(context, socket.fd());
    while (const short want = handshakeStep(ssl.get(), false))
        waitFor(socket.fd(), want, Patience(deadline));
    return Link(std::move(socket), std::move(ssl));
}

QCborValue decodeOne(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    const QCborError err = reader.lastError();
    if (err != QCborError::NoError)
        notCbor(err);
    // Catches bytes left after the first value, such as two values sent back to back in one frame.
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
        // A container with no items left is closed; closing the outermost one ends the walk.
        if (depth > 0 && !r.hasNext()) {
            r.leaveContainer();
            if (--depth == 0)
                break;
            continue;
        }
        // Every item counts, containers, map keys and tags included: the map {1: "a"} counts 3.
        if (++items > maxItems)
            throw WireError(WireError::TooComplex, QStringLiteral("帧内容的项数超过 %1").arg(maxItems));
        if (r.isArray() || r.isMap()) {
            if (++depth > maxDepth)
                throw WireError(WireError::TooComplex, QStringLiteral("帧内容的嵌套超过 %1 层").arg(maxDepth));
            r.enterContainer();
            continue;
        }
        // A tag's content is the next item, so after a tag the walk goes on even at top level; a
        // plain item at depth 0 is the whole value.
        const bool tag = r.isTag();   // the tagged item follows as an item of its own
        // A reference is for packets inside this process: one from a peer would name a
        // buffer of another call.
        if (tag && r.toTag() == RpcValue::ShelfTag)
            throw WireError(WireError::NotCbor, QStringLiteral("帧内容含有本程序内部的引用标记"));
        r.next();
        if (!tag && depth == 0)
            break;
    }
    // Catches an error raised by the last advance.
    if (r.lastError() != QCborError::NoError)
        notCbor(r.lastError());
}

void FrameReader::reset(Link *link)
{
    // Discards any buffered bytes, which belonged to the previous link.
    m_link = link;
    m_pos = m_end = 0;
}

void FrameReader::readExact(char *dst, qsizetype len, const Patience &patience, bool atFrameStart)
{
    // Only the first read of a frame's header is between frames; once any byte is in, a close
    // counts as Truncated and the stall limit applies.
    bool midFrame = !atFrameStart;
    while (len > 0) {
        if (m_pos == m_end) {
            // Smaller requests go through the buffer, so bytes of the next frame that arrive with
            // them are kept.
            if (len >= qsizetype(sizeof m_buffer)) {   // a large body goes straight to its place
                const qsizetype n = m_link->readSome(dst, len, patience, midFrame);
                QZ_CHECK(n > 0 && n <= len);
                dst += n;
                len -= n;
                midFrame = true;
                continue;
            }
            m_pos = 0;
            m_end = m_link->readSome(m_buffer, sizeof m_buffer, patience, midFrame);
            QZ_CHECK(m_end > 0 && m_end <= qsizetype(sizeof m_buffer));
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

QByteArray FrameReader::receiveReply(quint32 maxLength, Patience patience)
{
    // Bytes already buffered hold the reply's start, so the socket wait is skipped.
    if (m_pos == m_end)
        m_link->awaitReadable(patience);
    return receiveBody(maxLength, patience);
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
    // No CBOR value is zero bytes long, so an empty frame is refused before beforeBody runs.
    if (length == 0)
        throw WireError(WireError::NotCbor, QStringLiteral("收到空帧"));
    if (beforeBody)
        beforeBody(length);

    // e.g. a 10 MB frame is allocated at once; a 100 MB claim takes the growing path below.
    if (qsizetype(length) <= WholeUpTo) {
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        readExact(body.data(), body.size(), patience, false);
        return body;
    }
    // Grow with the bytes that really arrive, so a claimed length costs nothing up front.
    QByteArray body;
    qsizetype got = 0;
    while (got < qsizetype(length)) {
        // For 100 MiB the steps are 1, 1, 2, 4, 8, 16 and 32 MiB, then the last 36, so a peer that
        // claims much and sends little makes us allocate at most about twice what it sent.
        const qsizetype step = std::min<qsizetype>(length - got, std::max<qsizetype>(got, FirstChunk));
        body.resize(got + step);
        readExact(body.data() + got, step, patience, false);
        got += step;
    }
    return body;
}

} // namespace Rpc::Wire
