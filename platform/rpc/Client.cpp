#include "platform/rpc/Rpc.h"

#include <poll.h>
#include "platform/rpc/Wire.h"

#include <QCborMap>
#include <QMessageAuthenticationCode>

#include <openssl/ssl.h>
#include <openssl/x509.h>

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
    qint64 seq = 0;
    int callTimeoutMs = 0;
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
    if (!d->link.isValid() || d->link.hasPending())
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

QCborValue Client::call(const QString &method, QCborArray &params)
{
    return call(method, params, QString());
}

QCborValue Client::call(const QString &method, QCborArray &params, const QString &requestId)
{
    if (!isOpen())
        throw RpcError(QStringLiteral("没有连接服务器"));
    const qint64 seq = ++d->seq;
    QCborArray frame{seq, QStringLiteral("TServerMethods1.") + method, params};
    if (!requestId.isEmpty())
        frame.append(QCborMap{{QStringLiteral("rid"), requestId}});
    const QByteArray request = QCborValue(frame).toCbor();
    if (quint64(request.size()) > MaxFrame)   // nothing sent: the connection stays usable
        throw RpcError(QStringLiteral("调用 %1 的参数有 %2 字节，超过一次调用的上限 %3 字节")
                           .arg(method).arg(request.size()).arg(MaxFrame));

    QCborValue reply;
    try {
        const Wire::Deadline deadline = Wire::Deadline::in(d->callTimeoutMs);
        Wire::sendFrame(d->link, request, deadline);
        // A result may be far larger than a call: the server's reply limit bounds it.
        reply = d->reader.receiveFrame(MaxReplyFrame, deadline);
    } catch (const Wire::WireError &e) {
        close();
        if (e.kind() == Wire::WireError::Timeout)
            throw CallTimeout(callFailureText(e, d->callTimeoutMs));
        throw RpcError(callFailureText(e, d->callTimeoutMs));
    } catch (const std::bad_alloc &) {
        close();
        throw RpcError(QStringLiteral("本机内存不足，无法接收 %1 的结果，请缩小查询范围").arg(method));
    }

    QCborArray a = reply.toArray();
    const bool seqOk = reply.isArray() && a.size() >= 3 && a.at(0).isInteger() && a.at(0).toInteger() == seq;
    if (seqOk && a.at(1) == QCborValue(0) && a.size() == 4 && a.at(2).isArray()
        && a.at(2).toArray().size() == params.size()) {
        params = a.at(2).toArray();
        return a.at(3);
    }
    if (seqOk && a.at(1) == QCborValue(1) && a.size() == 3 && a.at(2).isString())
        throw RemoteError(a.at(2).toString());
    close();
    throw RpcError(QStringLiteral("服务器对 %1 的应答格式不正确").arg(method));
}

} // namespace Rpc
