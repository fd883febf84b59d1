#include "platform/rpc/Rpc.h"

#include "platform/dataset/DataTable.h"
#include "platform/dataset/Packet.h"
#include "platform/rpc/Values.h"
#include "platform/rpc/Wire.h"

#include <poll.h>

#include <QCborMap>
#include <QCborStreamReader>
#include <QMessageAuthenticationCode>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <vector>

namespace Rpc {

namespace {

const QString NotOurServer = QStringLiteral("不是本系统的服务器");

bool isHello(const QCborValue &v)
{
    const QCborArray a = v.toArray();
    return v.isArray() && a.size() == 3 && a.at(0).toString() == QLatin1String("QZORIN")
        && a.at(1).isInteger() && a.at(2).isByteArray() && a.at(2).toByteArray().size() == NonceSize;
}

// A failure while talking to a server that has already proven to be ours.
QString callFailureText(const Wire::WireError &e, int timeoutMs)
{
    switch (e.kind()) {
    case Wire::WireError::Closed:
    case Wire::WireError::Truncated:
        return QStringLiteral("与服务器的连接已断开");
    case Wire::WireError::Timeout:
        if (timeoutMs % 1000 == 0)
            return QStringLiteral("服务器在 %1 秒内没有应答").arg(timeoutMs / 1000);
        return QStringLiteral("服务器在 %1 毫秒内没有应答").arg(timeoutMs);
    case Wire::WireError::TooLong:
    case Wire::WireError::NotCbor:
    case Wire::WireError::TooComplex:
        return QStringLiteral("服务器发来的数据无法解读：%1").arg(e.message());
    case Wire::WireError::Io:
        break;
    }
    return QStringLiteral("与服务器的通讯出错：%1").arg(e.message());
}

// The head of a CBOR item at pos: its major type and argument; false for an indefinite
// length, a reserved head or the end of the bytes.
bool readHead(const uchar *p, qsizetype n, qsizetype &pos, int *major, quint64 *arg)
{
    if (pos >= n)
        return false;
    *major = p[pos] >> 5;
    const int info = p[pos] & 31;
    ++pos;
    if (info < 24) {
        *arg = quint64(info);
        return true;
    }
    if (info > 27)
        return false;
    const int k = 1 << (info - 24);
    if (n - pos < k)
        return false;
    quint64 v = 0;
    for (int i = 0; i < k; ++i)
        v = (v << 8) | p[pos + i];
    pos += k;
    *arg = v;
    return true;
}

// One whole item of body from pos on, decoded by Qt.
bool readItem(const QByteArray &body, qsizetype &pos, QCborValue *item)
{
    QCborStreamReader r(body.constData() + pos, body.size() - pos);
    *item = QCborValue::fromCbor(r);
    if (r.lastError() != QCborError::NoError)
        return false;
    pos += r.currentOffset();
    return true;
}

// A reply [seq, 0, [params], result] (and its extra item) in which each large packet among the params and the
// result is left in the frame's own bytes and put on the shelf, instead of being copied into
// the tree and out of it again. The largest keeps the frame's buffer itself. Anything else
// (an error reply, a frame not of this shape) is decoded as it is. The shelf is made only for
// a reply that holds such a packet: most replies hold none.
QCborValue decodeReply(QByteArray body, std::unique_ptr<RpcValue::PacketShelf> &shelf)
{
    if (body.size() < RpcValue::ShelvedBytes)   // too small to hold a packet that is shelved
        return Wire::decodeOne(body);
    struct Slice
    {
        qsizetype param;   // -1: the result
        qsizetype from, len;
    };
    const auto *p = reinterpret_cast<const uchar *>(body.constData());
    const qsizetype n = body.size();
    qsizetype pos = 0;
    int major = 0;
    quint64 count = 0;
    QCborValue seq, status, result, extra;
    if (!readHead(p, n, pos, &major, &count) || major != 4 || (count != 4 && count != 5))
        return Wire::decodeOne(body);
    const bool hasExtra = count == 5;
    if (!readItem(body, pos, &seq)
        || !readItem(body, pos, &status) || !readHead(p, n, pos, &major, &count) || major != 4
        || count > quint64(n - pos))
        return Wire::decodeOne(body);
    std::vector<Slice> slices;
    QCborArray params;
    // A packet: tag 24 around a definite byte string.
    auto packetAt = [&](qsizetype param) {
        qsizetype at = pos;
        quint64 tag = 0, len = 0;
        if (!readHead(p, n, at, &major, &tag) || major != 6 || tag != 24 || !readHead(p, n, at, &major, &len)
            || major != 2 || len < quint64(RpcValue::ShelvedBytes) || len > quint64(n - at))
            return false;
        slices.push_back({param, at, qsizetype(len)});
        pos = at + qsizetype(len);
        return true;
    };
    for (quint64 i = 0; i < count; ++i) {
        QCborValue item;
        if (packetAt(params.size()))
            params.append(QCborValue());
        else if (readItem(body, pos, &item))
            params.append(item);
        else
            return Wire::decodeOne(body);
    }
    if (!packetAt(-1) && !readItem(body, pos, &result))
        return Wire::decodeOne(body);
    if (hasExtra && !readItem(body, pos, &extra))
        return Wire::decodeOne(body);
    if (pos != n)
        return Wire::decodeOne(body);

    // The others are copied out before the largest takes the buffer (moving its front drops
    // the bytes before it, shrinking it the bytes after).
    const auto largest = std::max_element(slices.begin(), slices.end(),
                                          [](const Slice &a, const Slice &b) { return a.len < b.len; });
    std::vector<QByteArray> packets(slices.size());
    for (size_t i = 0; i < slices.size(); ++i)
        if (slices.begin() + qsizetype(i) != largest)
            packets[i] = QByteArray(body.constData() + slices[i].from, slices[i].len);
    if (largest != slices.end()) {
        QByteArray &own = packets[size_t(largest - slices.begin())];
        own = std::move(body);
        own.remove(0, largest->from);
        own.truncate(largest->len);
    }
    if (!slices.empty())
        shelf = std::make_unique<RpcValue::PacketShelf>();
    for (size_t i = 0; i < slices.size(); ++i) {
        const QCborValue ref = shelf->put(packets[i]);
        if (slices[i].param < 0)
            result = ref;
        else
            params[slices[i].param] = ref;
    }
    QCborArray reply{seq, status, params, result};
    if (hasExtra)
        reply.append(extra);
    return reply;
}

// A part of an answer: [seq, 2, fields packet] or [seq, 3, count, rows]. False for any other
// frame; RpcError for one that starts as a part of this call and is not well-formed.
bool readPart(const QByteArray &body, qint64 seq, int *kind, qint64 *count, QByteArrayView *bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(body.constData());
    const qsizetype n = body.size();
    qsizetype pos = 0;
    int major = 0;
    quint64 items = 0, s = 0, k = 0;
    if (!readHead(p, n, pos, &major, &items) || major != 4 || (items != 3 && items != 4))
        return false;
    if (!readHead(p, n, pos, &major, &s) || (major != 0 && major != 1))
        return false;
    const bool sameSeq = major == 0 ? s == quint64(seq) : seq < 0 && s == ~quint64(seq);
    if (!readHead(p, n, pos, &major, &k) || major != 0 || (k != 2 && k != 3))
        return false;
    const QString bad = QStringLiteral("服务器发来的数据无法解读：结果的一部分格式不正确");
    if (!sameSeq)
        throw RpcError(QStringLiteral("服务器发来了不属于这次调用的结果"));
    if ((k == 2) != (items == 3))
        throw RpcError(bad);
    *kind = int(k);
    *count = 0;
    if (k == 3) {
        quint64 c = 0;
        if (!readHead(p, n, pos, &major, &c) || major != 0 || c > quint64(INT_MAX))
            throw RpcError(bad);
        *count = qint64(c);
    }
    quint64 len = 0;
    if (!readHead(p, n, pos, &major, &len) || major != 2 || len != quint64(n - pos))
        throw RpcError(bad);
    *bytes = QByteArrayView(body.constData() + pos, qsizetype(len));
    return true;
}

// A packet of the reply in its place in the tree (a parameter or the result).
bool holdsPacket(const QCborValue &v)
{
    return (v.isTag() && v.tag() == QCborKnownTags::EncodedCbor && v.taggedValue().isByteArray())
        || (v.isTag() && v.tag() == RpcValue::ShelfTag);
}

// The reply to a call whose packet came in parts: the tail in the packet's place is replaced
// by the packet put together. A reply that is not a success uses no parts; one that is holds
// the tail exactly once.
QCborValue joinParts(const QCborValue &reply, PacketAssembler &assembler,
                      std::unique_ptr<RpcValue::PacketShelf> &shelf)
{
    QCborArray a = reply.toArray();
    if (!reply.isArray() || a.size() < 4 || a.at(1) != QCborValue(0) || !a.at(2).isArray())
        return reply;
    QCborArray params = a.at(2).toArray();
    int tails = 0;
    auto join = [&](QCborValue &v) {
        if (!holdsPacket(v))
            return;
        const QByteArray packet = RpcValue::toPacket(v);
        if (!Packet::isTail(packet))
            return;
        if (++tails > 1 || !assembler.started())
            throw DataSetError(QStringLiteral("the end of a packet in parts without its parts"));
        if (!shelf)
            shelf = std::make_unique<RpcValue::PacketShelf>();
        v = shelf->put(assembler.finish(packet));
    };
    for (qsizetype i = 0; i < params.size(); ++i) {
        QCborValue v = params.at(i);
        join(v);
        params[i] = v;
    }
    QCborValue result = a.at(3);
    join(result);
    a[2] = params;
    a[3] = result;
    return a;
}

} // namespace

QByteArray proof(const QString &password, const QByteArray &nonce, const QString &user)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    mac.addData(nonce);
    mac.addData(user.toUtf8());
    return mac.result();
}

// A failure before the server has said who it is.
[[noreturn]] void greetingFailed(const Wire::WireError &e, int timeoutMs)
{
    if (e.kind() == Wire::WireError::Timeout)
        throw RpcError(QStringLiteral("服务器在 %1 毫秒内没有应答（%2？）").arg(timeoutMs).arg(NotOurServer));
    if (e.kind() == Wire::WireError::Closed || e.kind() == Wire::WireError::Io)
        throw RpcError(QStringLiteral("服务器在握手时断开了连接：%1").arg(e.message()));
    throw RpcError(NotOurServer);
}

const Tls::Context &clientTls()
{
    static const Tls::Context context = Tls::clientContext();
    return context;
}

struct Client::Impl
{
    Wire::Link link;
    Wire::FrameReader reader{&link};
    // The large packets of the last reply, until the next call.
    std::unique_ptr<RpcValue::PacketShelf> shelf;
    qint64 seq = 0;
    int callTimeoutMs = 0;
    QStringList partedMethods;
    QString pinned;
    QString met;

    void startTls(Wire::Socket socket, const QString &endpoint, Wire::Deadline deadline, int timeoutMs);
    void handshake(const QString &user, const QString &password, Wire::Deadline deadline, int timeoutMs);
};

void Client::Impl::startTls(Wire::Socket socket, const QString &endpoint, Wire::Deadline deadline, int timeoutMs)
{
    try {
        link = Wire::startTls(std::move(socket), clientTls(), deadline);
    } catch (const Wire::WireError &e) {
        greetingFailed(e, timeoutMs);
    }
    X509 *cert = SSL_get1_peer_certificate(link.ssl());
    met = Tls::fingerprint(cert);
    X509_free(cert);
    if (met.isEmpty())
        throw RpcError(NotOurServer);
    if (!pinned.isEmpty() && met != pinned)
        throw CertificateChanged(
            QStringLiteral("服务器证书已改变：%1 出示的证书指纹是 %2，与本机记下的 %3 不同。"
                           "可能有人冒充服务器，连接没有使用。如果服务器确实换了证书，请在服务器的启动信息或日志中"
                           "核对它的指纹，再在“数据库设置”中清除或改为新指纹。")
                .arg(endpoint, met, pinned));
}

void Client::Impl::handshake(const QString &user, const QString &password, Wire::Deadline deadline, int timeoutMs)
{
    QCborValue hello;
    try {
        hello = reader.receiveFrame(Wire::HandshakeMaxFrame, deadline);
    } catch (const Wire::WireError &e) {
        greetingFailed(e, timeoutMs);
    }
    if (!isHello(hello))
        throw RpcError(NotOurServer);
    if (hello.toArray().at(1).toInteger() != 1)
        throw RpcError(QStringLiteral("服务器的通讯协议版本（%1）与本程序不符")
                           .arg(hello.toArray().at(1).toInteger()));
    const QByteArray nonce = hello.toArray().at(2).toByteArray();

    QCborValue answer;
    try {
        Wire::sendFrame(link, QCborValue(QCborArray{user, proof(password, nonce, user)}), deadline);
        answer = reader.receiveFrame(Wire::HandshakeMaxFrame, deadline);
    } catch (const Wire::WireError &e) {
        throw RpcError(QStringLiteral("登录服务器时出错：%1").arg(callFailureText(e, timeoutMs)));
    }
    const QCborArray a = answer.toArray();
    if (!answer.isArray() || a.isEmpty() || !a.at(0).isInteger())
        throw RpcError(NotOurServer);
    if (a.at(0).toInteger() == 0 && a.size() == 1)
        return;
    if (a.at(0).toInteger() == 1 && a.size() == 2 && a.at(1).isString())
        throw RpcError(a.at(1).toString());
    throw RpcError(NotOurServer);
}

Client::Client() : d(std::make_unique<Impl>()) {}

Client::~Client() = default;

void Client::open(const QString &host, quint16 port, const QString &user, const QString &password,
                  int connectTimeoutMs)
{
    close();
    d->met.clear();
    Wire::Socket socket = Wire::connectTo(host, port, connectTimeoutMs);
    const Wire::Deadline deadline = Wire::Deadline::in(connectTimeoutMs);
    try {
        const QString endpoint = host.contains(u':') ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                                     : QStringLiteral("%1:%2").arg(host).arg(port);
        d->startTls(std::move(socket), endpoint, deadline, connectTimeoutMs);
        d->reader.reset(&d->link);
        d->handshake(user, password, deadline, connectTimeoutMs);
    } catch (...) {
        close();
        throw;
    }
}

void Client::close()
{
    d->link.close();
    d->reader.reset(&d->link);
    d->seq = 0;
}

bool Client::isOpen() const
{
    return d->link.isValid();
}

void Client::setPinnedFingerprint(const QString &fingerprint)
{
    // A pin that is not a fingerprint at all matches no server rather than any.
    const QString normal = Tls::normalizedFingerprint(fingerprint);
    d->pinned = normal.isEmpty() ? fingerprint.trimmed() : normal;
}

QString Client::pinnedFingerprint() const
{
    return d->pinned;
}

QString Client::serverFingerprint() const
{
    return d->met;
}

bool Client::stillConnected() const
{
    if (!d->link.isValid() || d->link.hasPending() || d->reader.hasBuffered())
        return false;
    pollfd p{d->link.fd(), short(POLLIN | POLLRDHUP), 0};
    const int n = ::poll(&p, 1, 0);
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL))
        return false;
    // Readable between calls: the peer closed, or sent bytes outside a call.
    return false;
}

void Client::setCallTimeout(int ms)
{
    d->callTimeoutMs = ms;
}

void Client::setPartedMethods(const QStringList &methods)
{
    d->partedMethods = methods;
}

QCborValue Client::call(const QString &method, QCborArray &params)
{
    return call(method, params, QString());
}

QCborValue Client::call(const QString &method, QCborArray &params, const QString &requestId)
{
    return call(method, params, requestId, nullptr);
}

QCborValue Client::call(const QString &method, QCborArray &params, const QString &requestId, QCborMap *extra)
{
    if (extra)
        *extra = QCborMap();
    if (!isOpen())
        throw RpcError(QStringLiteral("没有连接服务器"));
    const qint64 seq = ++d->seq;
    const bool inParts = d->partedMethods.contains(method);
    // [seq, name, params] and the options, written item by item.
    const int options = int(!requestId.isEmpty()) + int(extra != nullptr) + int(inParts);
    RpcValue::Encoder frame;
    frame.beginArray(options > 0 ? 4 : 3);
    frame.integer(seq);
    frame.text(u"TServerMethods1.", method);
    // A packet of the last reply sent on goes as its bytes; then that reply's are let go.
    frame.value(params);
    if (options > 0) {
        frame.beginMap(quint64(options));
        if (!requestId.isEmpty()) {
            frame.text(u"rid");
            frame.text(requestId);
        }
        if (extra) {
            frame.text(u"extra");
            frame.boolean(true);
        }
        if (inParts) {
            frame.text(u"parts");
            frame.boolean(true);
        }
    }
    const RpcValue::Encoded request = frame.finish();
    d->shelf.reset();
    DataTable::dropOffered();
    if (quint64(request.size) > MaxFrame)   // nothing sent: the connection stays usable
        throw RpcError(QStringLiteral("调用 %1 的参数有 %2 字节，超过一次调用的上限 %3 字节")
                           .arg(method).arg(request.size).arg(MaxFrame));

    QCborValue reply;
    try {
        const Wire::Deadline deadline = Wire::Deadline::in(d->callTimeoutMs);
        Wire::sendFrame(d->link, request.parts, deadline);
        // A result may be far larger than a call: the server's reply limit bounds it.
        std::unique_ptr<RpcValue::PacketShelf> shelf;
        // The parts of a packet are bounded by what one packet can hold, a start over included.
        PacketAssembler assembler(qint64(DataTable::HeapBit));
        for (;;) {
            QByteArray body = d->reader.receiveReply(MaxReplyFrame, deadline);
            int kind = 0;
            qint64 count = 0;
            QByteArrayView bytes;
            if (inParts && readPart(body, seq, &kind, &count, &bytes)) {
                // Parts that keep coming never wait on the socket, where the time is checked.
                if (deadline.remainingMs() == 0)
                    throw Wire::WireError(Wire::WireError::Timeout, QStringLiteral("the answer's parts did not end in time"));
                if (kind == 2)
                    assembler.begin(QByteArray(bytes.data(), bytes.size()));
                else
                    assembler.addRows(count, bytes);
                continue;
            }
            reply = decodeReply(std::move(body), shelf);
            break;
        }
        if (inParts)
            reply = joinParts(reply, assembler, shelf);
        d->shelf = std::move(shelf);
    } catch (const DataSetError &e) {
        close();
        throw RpcError(QStringLiteral("服务器发来的数据无法解读：%1").arg(e.message()));
    } catch (const Wire::WireError &e) {
        close();
        if (e.kind() == Wire::WireError::Timeout)
            throw CallTimeout(callFailureText(e, d->callTimeoutMs));
        throw RpcError(callFailureText(e, d->callTimeoutMs));
    } catch (const RpcError &) {
        close();
        throw;
    } catch (const std::bad_alloc &) {
        close();
        throw RpcError(QStringLiteral("本机内存不足，无法接收 %1 的结果，请缩小查询范围").arg(method));
    }

    QCborArray a = reply.toArray();
    const bool seqOk = reply.isArray() && a.size() >= 3 && a.at(0).isInteger() && a.at(0).toInteger() == seq;
    // Only a caller that asked is sent the extra item.
    const bool extraOk = a.size() == 4 || (extra && a.size() == 5 && a.at(4).isMap());
    if (seqOk && a.at(1) == QCborValue(0) && extraOk && a.at(2).isArray()
        && a.at(2).toArray().size() == params.size()) {
        params = a.at(2).toArray();
        if (a.size() == 5)
            *extra = a.at(4).toMap();
        return a.at(3);
    }
    if (seqOk && a.at(1) == QCborValue(1) && a.size() == 3 && a.at(2).isString())
        throw RemoteError(a.at(2).toString());
    close();
    throw RpcError(QStringLiteral("服务器对 %1 的应答格式不正确").arg(method));
}

} // namespace Rpc
